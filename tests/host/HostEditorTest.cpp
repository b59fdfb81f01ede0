// Opens the module's editor the way a host does: through JUCE's VST3 hosting,
// which attaches the plug-in's view to a real window and runs its event loop.
#include "MessagePump.h"
#include "TestDisplay.h"
#include "VantrelHost.h"

#include <gtest/gtest.h>

namespace
{
const juce::File bundle { VANTREL_VST3_BUNDLE };

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quorlane Audio/Vantrel/Settings.json");
}

int savedWidth()
{
    const auto parsed = juce::JSON::parse (settingsFile());
    return parsed.hasProperty ("PluginWidth") ? static_cast<int> (parsed["PluginWidth"]) : -2;
}

// A bare top-level window holding the host-side view, as a host's plug-in window would.
struct HostWindow
{
    explicit HostWindow (juce::AudioProcessorEditor* e, bool letItSettle = true) : editor (e)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (letItSettle)
            pumpMessages (300);
    }

    ~HostWindow() { editor.reset(); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

class HostEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settingsFile().deleteFile();
        loaded = vantrelHost::load (bundle, 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        ASSERT_TRUE (loaded.instance->hasEditor());
    }

    void TearDown() override
    {
        loaded.instance.reset();
        pumpMessages (50);
    }

    vantrelHost::Loaded loaded;
};

TEST_F (HostEditorTest, OpensAtTheDesignSizeAndFollowsTheHostScale)
{
    SKIP_WITHOUT_TEST_DISPLAY();

    HostWindow window (loaded.instance->createEditorIfNeeded());
    auto& view = *window.editor;

    // On the 1920-wide test display the default width is the design width.
    EXPECT_EQ (view.getWidth(), 620);
    EXPECT_EQ (view.getHeight(), 360);

    // The host reports a scale: the module re-derives its limits, remembers the
    // width it had and resizes its view through the host.
    view.setScaleFactor (1.5f);
    pumpMessages (500);
    EXPECT_EQ (savedWidth(), 620);
    EXPECT_NE (view.getWidth(), 620);
    EXPECT_NEAR (static_cast<double> (view.getWidth()) / view.getHeight(), 620.0 / 360.0, 0.02);
}

TEST_F (HostEditorTest, ClosingWithCallbacksQueuedIsSafe)
{
    SKIP_WITHOUT_DISPLAY();

    for (int round = 0; round < 3; ++round)
    {
        {
            // Closed before the module's message loop runs again: the width
            // re-application and the read-out refresh are still queued.
            HostWindow window (loaded.instance->createEditorIfNeeded(), false);
            window.editor->setScaleFactor (2.0f);
            window.editor->setVisible (false);    // and another one with the read-out refresh
        }
        pumpMessages (200);
    }

    // The queued callbacks found their editor gone (the sanitizer build would
    // report a use after free otherwise), and the module still works.
    // The module still works afterwards.
    std::vector<float> samples (4096, 0.25f);
    vantrelHost::process (*loaded.instance, samples, 512);
    for (float s : samples)
        ASSERT_TRUE (std::isfinite (s));
}

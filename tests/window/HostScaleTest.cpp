/*
 * Calls setScaleFactor as a host would, then checks the limits, the transform, the window size and
 * the saved PluginWidth in memory and in Settings.json. The resize after a scale change happens in
 * a deferred callback, so every test runs the queued messages before checking the size. A
 * PluginWidth of -1 means no width has been saved.
 */
#include "WindowTestSupport.h"

namespace
{
juce::String savedWidthInFile()
{
    // A missing key gives "(none)", so a test can tell a width that was never written from any
    // written value.
    auto parsed = juce::JSON::parse (juce::File (getDataFolderPath()).getChildFile ("Settings.json"));
    return parsed.hasProperty ("PluginWidth") ? parsed["PluginWidth"].toString() : juce::String ("(none)");
}
} // namespace

// Scale 0 is refused: limits and transform stay as they were. The deferred callback still resizes
// to the default 620 x 360, without saving anything or touching the file.
TEST_F (EditorFixture, ScaleZeroKeepsLimitsAndTransformAndSavesNothing)
{
    SKIP_WITHOUT_TEST_DISPLAY(); // the default width is that display's

    const auto before = std::tuple (editor->minWidth, editor->maxWidth, editor->maxHeight);
    editor->setSize (500, 290);
    const auto fileBefore = settingsFile().loadFileAsString();

    editor->setScaleFactor (0.0f);
    EXPECT_EQ (std::tuple (editor->minWidth, editor->maxWidth, editor->maxHeight), before);
    EXPECT_TRUE (editor->getTransform().isIdentity());
    EXPECT_EQ (editor->getWidth(), 500); // resized only by the deferred callback

    runMessages();
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 360);
    EXPECT_EQ (pluginSettings.PluginWidth, -1);
    EXPECT_EQ (settingsFile().loadFileAsString(), fileBefore);
}

TEST_F (EditorFixture, FirstHostScaleStoresThePreviousWidthThenAppliesTheDefault)
{
    SKIP_WITHOUT_TEST_DISPLAY();

    editor->setScaleFactor (1.5f);
    // Limits for 1.5: min 400 / 1.5, max 40 % of 1920 / 1.5 = 512 wide, 297 high.
    EXPECT_EQ (editor->minWidth, 266);
    EXPECT_EQ (editor->maxWidth, 512);
    EXPECT_EQ (editor->maxHeight, 297);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (1.5f));

    runMessages();
    // The width stored is the 620 the window had before the callback shrank it to the 1.5 limit of
    // 512.
    EXPECT_EQ (pluginSettings.PluginWidth, 620); // the width before the callback resized
    EXPECT_EQ (savedWidthInFile(), "620");
    EXPECT_EQ (editor->getWidth(), 512);
    EXPECT_EQ (editor->getHeight(), 297);

    // The next callback finds the stored width and never changes it.
    editor->setScaleFactor (1.5f);
    runMessages();
    EXPECT_EQ (pluginSettings.PluginWidth, 620);
    EXPECT_EQ (editor->getWidth(), 512);
}

// maxWidth is set directly, so the saved 900 is clamped to 700 x 406 on screen but stays 900 in
// the settings.
TEST_F (EditorFixture, SavedWidthAboveTheLimitIsClampedButKept)
{
    editor->setSize (500, 290); // so that only the callback can bring it to the limit
    pluginSettings.PluginWidth = 900;
    editor->maxWidth = 700;
    editor->setScaleFactor (0.0f);
    runMessages();
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 406);
    EXPECT_EQ (pluginSettings.PluginWidth, 900);
}

// Two callbacks are queued and the editor is destroyed before either runs; neither saves a width,
// and any file left behind still holds -1.
TEST_F (EditorFixture, CallbacksQueuedForADestroyedEditorDoNothing)
{
    editor->setScaleFactor (2.0f);
    editor->setScaleFactor (0.0f);
    editor->setVisible (false);
    closeEditor();
    runMessages();
    EXPECT_EQ (pluginSettings.PluginWidth, -1);
    EXPECT_FALSE (settingsFile().existsAsFile() && savedWidthInFile() != "-1");
}

// Changing visibility alone refreshes the readouts, both when showing and when hiding. Mode at 0
// reads "1", and Pitch at 1.0 reads "10 cent".
TEST_F (EditorFixture, ShowingOrHidingRefreshesTheReadouts)
{
    processor->apvts.getParameter ("Mode")->setValueNotifyingHost (0.0f);
    processor->apvts.getParameter ("Timing")->setValueNotifyingHost (0.2f);
    processor->apvts.getParameter ("Pitch")->setValueNotifyingHost (1.0f);
    for (auto& label : editor->valueLabels)
        label.setText ("----", juce::dontSendNotification);

    editor->setVisible (true);
    runMessages();
    EXPECT_EQ (editor->valueLabels[0].getText(), "1");
    EXPECT_EQ (editor->valueLabels[1].getText(), "15 ms"); // the stored value is 0.19999999
    EXPECT_EQ (editor->valueLabels[2].getText(), "10 cent");

    for (auto& label : editor->valueLabels)
        label.setText ("----", juce::dontSendNotification);
    editor->setVisible (false);
    runMessages();
    EXPECT_EQ (editor->valueLabels[0].getText(), "1");
}

TEST_F (EditorFixture, AutomationFromAnotherThreadReachesTheReadouts)
{
    runMessages();
    for (auto& label : editor->valueLabels)
        label.setText ("----", juce::dontSendNotification);

    // Parameter changes made on another thread reach the labels only through the message loop,
    // which runMessages drives after the join.
    std::thread automation ([this] {
        for (int i = 0; i <= 100; ++i)
            processor->apvts.getParameter ("Timing")->setValueNotifyingHost (static_cast<float> (i) / 100.0f);
    });
    automation.join();
    runMessages (100);
    // The last value, 1.0, is the one shown; labels of parameters that were not touched keep the
    // placeholder.
    EXPECT_EQ (editor->valueLabels[1].getText(), "40 ms");
    EXPECT_EQ (editor->valueLabels[0].getText(), "----"); // untouched parameters keep their text
}

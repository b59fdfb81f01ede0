#include "HeadlessDisplay.h"
#include "PrivateHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// JUCE's GUI needs its message manager, and the window tests a display that
// a bare Xvfb can serve. Both are set up when the tests run, not when CTest
// lists them at build time, where there may be no display.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        prepareHeadlessDisplay();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
    const PrivateHome home;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
    return RUN_ALL_TESTS();
}

#include "HeadlessDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Settings.json and the data folders go to a private home, never the user's.
    const auto home = juce::File::createTempFile ("vantrel-window-home");
    home.createDirectory();
    home.getChildFile ("Documents").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    prepareHeadlessDisplay();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}

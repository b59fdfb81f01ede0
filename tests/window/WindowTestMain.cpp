/*
 * Sets up a private home and headless display, then runs every Google Test inside a JUCE GUI
 * scope.
 */
#include "HeadlessDisplay.h"
#include "PrivateHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const PrivateHome home;
    prepareHeadlessDisplay();

    // The result is kept so the JUCE scope ends before returning.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}

#include "HeadlessDisplay.h"
#include "PrivateHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const PrivateHome home;
    prepareHeadlessDisplay();

    // JUCE's VST3 hosting runs on a message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

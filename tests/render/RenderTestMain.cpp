#include "PrivateHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const PrivateHome home;
    // The tests write their fixtures with JUCE and load the module themselves
    // to know what a render must hold.
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

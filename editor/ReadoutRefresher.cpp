/*
 * Polls three read-out flags every 20 ms and copies each changed text to its label.
 */
#include "ReadoutRefresher.h"

#include "VantrelerAudioProcessor.h"

ReadoutRefresher::ReadoutRefresher (VantrelerAudioProcessor& p, juce::Label* l)
    : processor (p), labels (l)
{
    startTimer (intervalMs);
}

ReadoutRefresher::~ReadoutRefresher()
{
    stopTimer();
}

void ReadoutRefresher::refreshNow()
{
    // labels must point to at least three labels, indexed like the read-outs.
    for (int i = 0; i < 3; ++i)
        if (processor.takeReadoutChange (i))
            labels[i].setText (processor.readoutText (i), juce::sendNotificationAsync);
}

void ReadoutRefresher::timerCallback()
{
    refreshNow();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VantrelerAudioProcessor;

// Brings the processor's read-out changes to the editor's labels on the
// message thread. Parameter changes (automation arrives on the audio thread)
// only raise flags in the processor; this polls them, so nothing is ever
// allocated, locked or posted for a read-out on the audio thread, and no text
// can reach labels whose editor is gone: the refresher dies with the editor.
class ReadoutRefresher : private juce::Timer
{
public:
    static constexpr int intervalMs = 20;

    ReadoutRefresher (VantrelerAudioProcessor& processor, juce::Label* labels);
    ~ReadoutRefresher() override;

    // Shows every pending change now.
    void refreshNow();

private:
    void timerCallback() override;

    VantrelerAudioProcessor& processor;
    juce::Label* labels;
};

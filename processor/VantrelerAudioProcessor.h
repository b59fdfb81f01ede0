#pragma once

#include "DoublingEngine.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// The plug-in as JUCE's VST3 client sees it: one mono input, one mono output,
// the four parameters and the doubling engine.
//
// Threads: only the audio thread touches `engine` once the constructor has
// returned. Parameter changes, reset, prepareToPlay and state restores, from
// whatever thread, leave their request in atomics; processBlock applies them
// at the start of the next block (settings, then a rate set-up, then a reset),
// so every block runs with everything requested before it began.
class VantrelerAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorParameter::Listener
{
public:
    VantrelerAudioProcessor();
    ~VantrelerAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Sends every parameter's current value through parameterValueChanged again.
    void refreshAllParameters();

    // Read-out seam: parameterValueChanged only raises a flag per parameter
    // (Mode, Timing, Pitch); an editor polls this on the message thread and
    // shows readoutText for every index that returns true.
    bool takeReadoutChange (int parameterIndex) noexcept;
    juce::String readoutText (int parameterIndex) const;

    juce::AudioProcessorValueTreeState apvts;
    DoublingEngine engine;

private:
    enum PendingChange : std::uint32_t
    {
        modeChanged = 1u << 0,
        timingChanged = 1u << 1,
        pitchChanged = 1u << 2,
        phaseChanged = 1u << 3,
        rateSetUpRequested = 1u << 4,
        resetRequested = 1u << 5
    };

    void request (std::uint32_t change) noexcept;
    void applyPendingChanges() noexcept;

    std::atomic<std::int32_t> pendingMode { 1 };
    std::atomic<double> pendingTimingMs { 10.0 };
    std::atomic<float> pendingDriftDepth { 1.0f };
    std::atomic<bool> pendingPhaseInverted { true };
    std::atomic<std::int32_t> pendingSampleRate { 48000 };
    // The rate the engine has once every pending set-up has run; prepareToPlay compares against it.
    std::atomic<std::int32_t> scheduledSampleRate { 48000 };
    std::atomic<std::uint32_t> pendingChanges { 0 };
    std::atomic<bool> readoutPending[3] {};

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                       && std::atomic<std::uint32_t>::is_always_lock_free,
                   "the audio thread may only use lock-free atomics");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantrelerAudioProcessor)
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The doubling engine in its straightforward form: every stage, and every
// all-pass section, runs over the whole block before the next one starts.
// Kept beside the optimised engine as the oracle for the differential test and
// as the baseline of the benchmark; never part of the plug-in.
//
// It draws its onset randomness from its own generator (same recurrence and
// start value as RandomSource), so it sees the same sequence as an optimised
// engine running on a fresh thread, whichever thread it runs on itself.
class ReferenceEngine
{
public:
    static constexpr int fixedRingSize = 48000;
    static constexpr int maxFixedDelay = 47900;
    static constexpr int workBufferSize = 96000;
    static constexpr int numSections = 12;
    static constexpr int maxSampleRate = 2400000;
    static constexpr int maxSinglePrecisionRate = 384000;

    struct Section
    {
        double sampleRate = 48000.0;
        float frequency = 500.0f;
        float q = 1.0f;
        bool needsUpdate = true;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        void updateCoefficients();
        void process (float* samples, int numSamples);
    };

    // Above maxSinglePrecisionRate: the section in double precision, a2 = b0.
    struct PreciseSection
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        void updateCoefficients (const Section& designed);
        void process (double* samples, int numSamples);
    };

    struct Drift
    {
        static constexpr int ringSize = 48000;
        static constexpr int historySize = 500;
        static constexpr std::int32_t resetStepsSinceChange = 100000;

        float ring[ringSize] = {};
        float sampleRate = 48000.0f;
        float centreDelay = 480.0f;
        float minDelay = 96.0f;
        float maxDelay = 960.0f;
        std::int32_t writeIndex = 0;
        float currentDelay = 480.0f;
        float delayVelocity = 0.0f;
        float driftDepth = 1.0f;
        float levelHistory[historySize] = {};
        float fastPower = 0.0f;
        float slowPower = 0.0f;
        bool onsetArmed = false;
        std::int32_t historyIndex = 0;
        std::int32_t stepsSinceChange = resetStepsSinceChange;

        std::uint32_t randomState = 1u;
        // Accepted onsets since construction: lets tests check that onsets happened.
        std::int64_t acceptedOnsets = 0;

        void setUp (int rate);
        void reset();
        void process (const float* input, float* output, int numSamples);

    private:
        int nextRandom() noexcept;
        void analyse (float x);
        void acceptOnset();
    };

    void setSampleRate (int newRate);
    void reset();
    void setMode (int newMode);
    void setTiming (double timingMs);
    void process (juce::AudioBuffer<float>& buffer);
    void processFixedDelay (const float* input, float* output, int numSamples);

    float fixedRing[fixedRingSize] = {};
    std::int32_t fixedWrite = 0;
    std::int32_t fixedRead = 0;
    Section sections[numSections];
    PreciseSection preciseSections[numSections];
    Drift drift;
    float workBuffer[workBufferSize] = {};
    double preciseBuffer[workBufferSize] = {};
    std::int32_t numActiveSections = 3;
    std::int32_t sampleRate = 48000;
    std::int32_t mode = 1;
    float timingOffsetMs = 0.0f;
    bool phaseInverted = true;

private:
    void updateFixedRead();
    void processChunk (float* x, int numSamples);
};

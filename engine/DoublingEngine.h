#pragma once

#include "AllPassSection.h"
#include "DriftDelay.h"
#include "PreciseAllPassSection.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The doubling chain on channel 0 of a block: drift delay, all-pass cascade,
// fixed timing delay and polarity flip. All buffers are fixed-size members,
// so nothing is allocated after construction. Not thread-safe by itself: the
// owner hands settings to the audio thread.
class DoublingEngine
{
public:
    static constexpr int fixedRingSize = 48000;
    static constexpr int maxFixedDelay = 47900;
    static constexpr int workBufferSize = 96000;
    static constexpr int numSections = 12;
    // Rates outside 1..maxSampleRate are outside the design (the drift ring
    // holds 20 ms up to this rate); setSampleRate keeps the previous rate then.
    static constexpr int maxSampleRate = 2400000;
    // Up to this rate the cascade runs as designed, in single precision.
    // Above it the sections run in double precision as exact all-passes
    // (preciseSections): the designed ones lose their stability there.
    static constexpr int maxSinglePrecisionRate = 384000;

    DoublingEngine() = default;

    void setSampleRate (int newRate);
    void reset();
    void setMode (int newMode);
    void setTiming (double timingMs);
    void process (juce::AudioBuffer<float>& buffer);

    // Passes numSamples samples through the fixed timing delay; input and
    // output are either distinct buffers or the same one.
    void processFixedDelay (const float* input, float* output, int numSamples);

    float fixedRing[fixedRingSize] = {};
    std::int32_t fixedWrite = 0;
    std::int32_t fixedRead = 0;
    AllPassSection sections[numSections];
    DriftDelay drift;
    float workBuffer[workBufferSize] = {};
    std::int32_t numActiveSections = 3;
    std::int32_t sampleRate = 48000;
    std::int32_t mode = 1;
    float timingOffsetMs = 0.0f;
    bool phaseInverted = true;

    bool runsCascadeInDoublePrecision() const noexcept { return sampleRate > maxSinglePrecisionRate; }

private:
    // b0, b1, b2, a1, a2 of the twelve sections, row by row, for the cascade's vectors.
    alignas (16) float packedCoefficients[5][numSections] = {};
    alignas (16) double precisePackedCoefficients[5][numSections] = {};
    // The sections' coefficients and states in double precision, kept up to
    // date only while the rate is above maxSinglePrecisionRate. Last, so the
    // single-precision path's data keeps its place in memory.
    PreciseAllPassSection preciseSections[numSections];

    void updateFixedRead();
    void processChunk (float* x, int numSamples);

    // A non-finite sample would otherwise stay in the delay lines and the
    // filters and turn every later output sample into NaN until a reset.
    static bool containsNonFinite (const float* samples, int numSamples) noexcept;
    bool holdsNonFiniteState() const noexcept;

    // The fixed delay from input into a distinct output, flipping the polarity on the way if asked.
    template <bool flip>
    void runFixedDelay (const float* input, float* output, int numSamples);

    // Drift delay and cascade in one pass from x into workBuffer: each sample
    // goes into the cascade's pipeline as soon as the drift delay has it.
    // Scalar is the cascade's precision; Section holds its states.
    // runFittingCascade<1> picks the fewest vectors that hold the active sections.
    template <std::size_t numVectors, typename Scalar, typename Section>
    void runFittingCascade (const float* x, int numSamples, int numActive,
                            const Scalar (*coefficients)[numSections], Section* cascade);

    template <std::size_t numVectors, bool everyOther, typename Scalar, typename Section>
    void runDriftAndCascade (const float* x, int numSamples, int numActive,
                             const Scalar (*coefficients)[numSections], Section* cascade);
};

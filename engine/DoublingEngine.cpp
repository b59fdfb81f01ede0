#include "DoublingEngine.h"

#include "AllPassPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <iterator>

namespace
{
struct ModeRow
{
    int numSections;
    float frequencies[DoublingEngine::numSections];
};

constexpr ModeRow modeTable[] = {
    { 3, { 210.0f, 1100.0f, 1520.0f } },
    { 4, { 170.0f, 330.0f, 820.0f, 1600.0f } },
    { 5, { 145.0f, 270.0f, 510.0f, 950.0f, 1850.0f } },
    { 12, { 120.0f, 165.0f, 220.0f, 310.0f, 460.0f, 670.0f, 910.0f, 1180.0f, 1550.0f, 2010.0f, 2600.0f, 3200.0f } },
};
} // namespace

void DoublingEngine::setSampleRate (int newRate)
{
    // A rate the buffers cannot serve (or one that would divide by zero) keeps the previous one.
    if (newRate >= 1 && newRate <= maxSampleRate)
        sampleRate = newRate;

    for (auto& section : sections)
    {
        section.frequency = 500.0f;
        section.q = 1.0f;
        section.needsUpdate = true;
        section.sampleRate = static_cast<double> (sampleRate);
        section.s1 = 0.0f;
        section.s2 = 0.0f;
        section.updateCoefficients();
    }

    drift.setUp (sampleRate);
    updateFixedRead();
    setMode (mode);
    reset();
}

void DoublingEngine::reset()
{
    std::fill (std::begin (fixedRing), std::end (fixedRing), 0.0f);
    drift.reset();

    for (auto& section : sections)
    {
        section.s1 = 0.0f;
        section.s2 = 0.0f;
    }

    for (auto& section : preciseSections)
    {
        section.s1 = 0.0;
        section.s2 = 0.0;
    }
}

void DoublingEngine::setMode (int newMode)
{
    mode = newMode;

    // Other values keep the previous mode's sections running.
    if (newMode >= 1 && newMode <= 4)
    {
        const auto& row = modeTable[newMode - 1];

        for (int i = 0; i < row.numSections; ++i)
        {
            sections[i].frequency = row.frequencies[i];
            sections[i].needsUpdate = true;
        }

        numActiveSections = row.numSections;
    }

    const bool precise = runsCascadeInDoublePrecision();

    for (int k = 0; k < numSections; ++k)
    {
        auto& section = sections[k];
        if (section.needsUpdate)
        {
            section.updateCoefficients();
            if (precise)
                preciseSections[k].updateCoefficients (static_cast<double> (section.frequency), static_cast<double> (section.q),
                                                       section.sampleRate);
            section.needsUpdate = false;
        }
    }

    // Coefficients change only here (the set-up ends with this call too), so
    // the cascade's vector form of them is kept up to date here.
    for (int k = 0; k < numSections; ++k)
    {
        packedCoefficients[0][k] = sections[k].b0;
        packedCoefficients[1][k] = sections[k].b1;
        packedCoefficients[2][k] = sections[k].b2;
        packedCoefficients[3][k] = sections[k].a1;
        packedCoefficients[4][k] = sections[k].a2;
        precisePackedCoefficients[0][k] = preciseSections[k].b0;
        precisePackedCoefficients[1][k] = preciseSections[k].b1;
        precisePackedCoefficients[2][k] = preciseSections[k].b2;
        precisePackedCoefficients[3][k] = preciseSections[k].a1;
        precisePackedCoefficients[4][k] = preciseSections[k].a2;
    }
}

void DoublingEngine::setTiming (double timingMs)
{
    timingOffsetMs = static_cast<float> (timingMs - 10.0);
    updateFixedRead();
}

void DoublingEngine::updateFixedRead()
{
    const double samples = static_cast<double> (sampleRate) * (static_cast<double> (timingOffsetMs) / 1000.0);

    // Clamp before converting, so a huge or non-finite value never reaches the int conversion.
    int delay;
    if (! (samples >= 1.0))
        delay = 1;
    else if (samples > static_cast<double> (maxFixedDelay))
        delay = maxFixedDelay;
    else
        delay = static_cast<int> (samples);

    fixedRead = (fixedWrite - delay + fixedRingSize) % fixedRingSize;
}

namespace
{
// Copies count samples, optionally with the polarity flip. Short copies are
// the rule (one host block), so they stay inline instead of calling memcpy.
template <bool flip>
inline void copySamples (float* dst, const float* src, int count) noexcept
{
    if constexpr (flip)
    {
        // The same expression as the flip pass it replaces, so it compiles to the same operation.
        for (int i = 0; i < count; ++i)
            dst[i] = src[i] * -1.0f;
    }
    else
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (dst + i, _mm_loadu_ps (src + i));
        for (; i < count; ++i)
            dst[i] = src[i];
    }
}
} // namespace

void DoublingEngine::processFixedDelay (const float* input, float* output, int numSamples)
{
    if (input == output)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            fixedRing[fixedWrite] = input[i];
            output[i] = fixedRing[fixedRead];
            fixedWrite = fixedWrite + 1 == fixedRingSize ? 0 : fixedWrite + 1;
            fixedRead = fixedRead + 1 == fixedRingSize ? 0 : fixedRead + 1;
        }
        return;
    }

    runFixedDelay<false> (input, output, numSamples);
}

template <bool flip>
void DoublingEngine::runFixedDelay (const float* input, float* output, int numSamples)
{
    if (numSamples <= 0)
        return;

    // Sample by sample, output[i] is the ring's entry delay samples back, written
    // before it: older input for i < delay, this call's input[i - delay] after.
    // So the ring is read first, then the input copied, then the ring refilled.
    // Ring positions wrap by comparison: a division here costs more than a short block's copies.
    const auto wrap = [] (int position) { return position >= fixedRingSize ? position - fixedRingSize : position; };
    const int delay = wrap (fixedWrite - fixedRead + fixedRingSize);
    const int fromRing = std::min (delay, numSamples);

    const int firstPart = std::min (fromRing, fixedRingSize - fixedRead);
    copySamples<flip> (output, fixedRing + fixedRead, firstPart);
    copySamples<flip> (output + firstPart, fixedRing, fromRing - firstPart);

    if (numSamples > delay)
        copySamples<flip> (output + delay, input, numSamples - delay);

    // Only the last ring-full of input survives in the ring.
    const int kept = std::min (numSamples, fixedRingSize);
    const int keptStart = wrap (fixedWrite + (numSamples - kept));
    const int keptFirst = std::min (kept, fixedRingSize - keptStart);
    copySamples<false> (fixedRing + keptStart, input + (numSamples - kept), keptFirst);
    copySamples<false> (fixedRing, input + (numSamples - kept) + keptFirst, kept - keptFirst);

    const int advance = numSamples % fixedRingSize;
    fixedWrite = wrap (fixedWrite + advance);
    fixedRead = wrap (fixedRead + advance);
}

template <std::size_t numVectors, typename Scalar, typename Section>
void DoublingEngine::runFittingCascade (const float* x, int numSamples, int numActive,
                                        const Scalar (*coefficients)[numSections], Section* cascade)
{
    // Exactly as many vectors as hold the active sections: the last one delivers the output.
    constexpr int capacity = static_cast<int> (numVectors) * SseLanes<Scalar>::count;
    if constexpr (capacity < numSections)
    {
        if (numActive > capacity)
            return runFittingCascade<numVectors + 1> (x, numSamples, numActive, coefficients, cascade);
    }

    if (drift.analysesEveryOtherSample())
        runDriftAndCascade<numVectors, true> (x, numSamples, numActive, coefficients, cascade);
    else
        runDriftAndCascade<numVectors, false> (x, numSamples, numActive, coefficients, cascade);
}

template <std::size_t numVectors, bool everyOther, typename Scalar, typename Section>
void DoublingEngine::runDriftAndCascade (const float* x, int numSamples, int numActive,
                                         const Scalar (*coefficients)[numSections], Section* sectionsRun)
{
    AllPassPipeline<Scalar, numVectors> cascade;
    cascade.load (coefficients, sectionsRun, numActive, numSamples);

    // The last section finishes sample t - lag at step t.
    const int lag = numActive - 1;
    float* const out = workBuffer;
    const int filled = std::min (numSamples, lag);

    if (numSamples > lag)
        drift.run<everyOther> (x, 0, filled, [&cascade] (int t, float w) { cascade.stepStarting (w, t); });
    else
        drift.run<everyOther> (x, 0, filled, [&cascade] (int t, float w) { cascade.stepMasked (w, t); });

    drift.run<everyOther> (x, filled, numSamples, [&cascade, out, lag] (int t, float w) {
        cascade.step (w);
        out[t - lag] = cascade.output();
    });

    if (numSamples > lag)
    {
        cascade.drainInto (sectionsRun, numActive, [out, lag] (int t, float y) { out[t - lag] = y; });
        return;
    }

    for (int t = numSamples; t < numSamples + lag; ++t)
    {
        cascade.stepMasked (0.0f, t);
        if (t >= lag)
            out[t - lag] = cascade.output();
    }

    cascade.store (sectionsRun, numActive);
}

void DoublingEngine::processChunk (float* x, int numSamples)
{
    const int numActive = std::min (static_cast<int> (numActiveSections), static_cast<int> (numSections));

    if (numActive <= 0)
        drift.process (x, workBuffer, numSamples);
    else if (runsCascadeInDoublePrecision())
        runFittingCascade<1> (x, numSamples, numActive, precisePackedCoefficients, preciseSections);
    else
        runFittingCascade<1> (x, numSamples, numActive, packedCoefficients, sections);

    // The fixed delay into channel 0, with the polarity flip on the way.
    if (phaseInverted)
        runFixedDelay<true> (workBuffer, x, numSamples);
    else
        runFixedDelay<false> (workBuffer, x, numSamples);
}

void DoublingEngine::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    float* x = buffer.getWritePointer (0);

    // Longer blocks run in pieces that fit the work buffer. The piece length is
    // even, so the drift delay's every-other-sample analysis keeps the parity it
    // would have over the whole block.
    static_assert (workBufferSize % 2 == 0, "pieces must keep the analysis parity");

    for (int start = 0; start < numSamples; start += workBufferSize)
    {
        float* chunk = x + start;
        const int n = std::min (workBufferSize, numSamples - start);
        const bool nonFiniteInput = containsNonFinite (chunk, n);

        processChunk (chunk, n);

        // Clear what the bad values reached, as a reset does, so the output
        // is finite again once the delay has passed. Finite input never gets here.
        if (nonFiniteInput || holdsNonFiniteState())
            reset();
    }
}

bool DoublingEngine::containsNonFinite (const float* samples, int numSamples) noexcept
{
    // Exponent bits all set: infinity or NaN. No early exit, so the loop vectorises.
    std::uint32_t found = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        found |= static_cast<std::uint32_t> ((bits & 0x7F800000u) == 0x7F800000u);
    }
    return found != 0;
}

bool DoublingEngine::holdsNonFiniteState() const noexcept
{
    // The detector's envelopes are left out on purpose: finite input too loud
    // to square only freezes the detector, as it always has, and must keep
    // its output. What reaches the audio path is the glide and the filters.
    float values[2 + 2 * numSections] = { drift.currentDelay, drift.delayVelocity };
    for (int i = 0; i < numSections; ++i)
    {
        values[2 + 2 * i] = sections[i].s1;
        values[3 + 2 * i] = sections[i].s2;
    }

    // The double-precision states change only while the cascade runs in them.
    bool preciseNonFinite = false;
    if (runsCascadeInDoublePrecision())
        for (const auto& section : preciseSections)
            preciseNonFinite = preciseNonFinite || ! std::isfinite (section.s1) || ! std::isfinite (section.s2);

    return preciseNonFinite || containsNonFinite (values, static_cast<int> (std::size (values)));
}

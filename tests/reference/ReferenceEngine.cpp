/*
 * Processes one mono channel through a fixed chain: a drift delay whose length glides after
 * detected onsets, then up to twelve second-order sections whose centre frequencies come from a
 * mode table, then a fixed delay set by the timing value, with an optional sign flip. Above
 * maxSinglePrecisionRate the sections run in double precision from parallel PreciseSection copies,
 * whose coefficients setMode derives from the float sections. setSampleRate rebuilds every piece
 * and must come before processing. process splits the buffer into chunks of workBufferSize and
 * resets all state after any chunk that saw or produced a non-finite value.
 */
#include "ReferenceEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
struct ModeRow
{
    int numSections;
    float frequencies[ReferenceEngine::numSections];
};

// Rows are indexed by mode minus 1; each row lists how many sections are active and their
// frequencies in Hz.
constexpr ModeRow modeTable[] = {
    { 3, { 210.0f, 1100.0f, 1520.0f } },
    { 4, { 170.0f, 330.0f, 820.0f, 1600.0f } },
    { 5, { 145.0f, 270.0f, 510.0f, 950.0f, 1850.0f } },
    { 12, { 120.0f, 165.0f, 220.0f, 310.0f, 460.0f, 670.0f, 910.0f, 1180.0f, 1550.0f, 2010.0f, 2600.0f, 3200.0f } },
};

// One-pole smoothing weight: each analysed sample contributes 0.001, and the previous value keeps
// 0.999.
constexpr double fastInputWeight = 1.0 - 0.999;
// Largest drift glide rate, in samples of delay change per sample, before scaling by r2 and
// driftDepth.
constexpr double maxDriftSpeed = 0.00576;
// Rate at which the delay moves back inward after it hits a bound.
constexpr float boundVelocity = 0.0001f;
} // namespace

//==============================================================================
void ReferenceEngine::Section::updateCoefficients()
{
    // w is the section frequency in radians per sample; at 48000 Hz, 500 Hz gives about 0.0654.
    const float w = (frequency * 6.2831855f) / static_cast<float> (sampleRate);
    const float alpha = std::sin (w) / (q + q);
    const float n = alpha + 1.0f;
    b0 = (1.0f - alpha) / n;
    b1 = (std::cos (w) * -2.0f) / n;
    a1 = b1;
    b2 = n / n;
    a2 = b0 * 0.999999f;
}

void ReferenceEngine::Section::process (float* samples, int numSamples)
{
    float z1 = s1, z2 = s2;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float y = x * b0 + z1;
        z1 = (x * b1 - y * a1) + z2;
        z2 = x * b2 - y * a2;
        samples[i] = y;
    }

    s1 = z1;
    s2 = z2;
}

void ReferenceEngine::PreciseSection::updateCoefficients (const Section& designed)
{
    // The same design in double precision, taking frequency, q and rate from the float section.
    // With b2 = 1, a2 = b0 and a1 = b1, the numerator is the denominator reversed.
    const double w = (static_cast<double> (designed.frequency) * 6.283185307179586) / designed.sampleRate;
    const double alpha = std::sin (w) / (static_cast<double> (designed.q) + static_cast<double> (designed.q));
    const double n = alpha + 1.0;
    b0 = (1.0 - alpha) / n;
    b1 = (std::cos (w) * -2.0) / n;
    a1 = b1;
    b2 = 1.0;
    a2 = b0;
}

// Transposed direct form II: s1 and s2 carry state from one call to the next, so a block split in
// two gives the same output as the whole block.
void ReferenceEngine::PreciseSection::process (double* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = samples[i];
        const double y = x * b0 + s1;
        s1 = (x * b1 - y * a1) + s2;
        s2 = x * b2 - y * a2;
        samples[i] = y;
    }
}

//==============================================================================
void ReferenceEngine::Drift::setUp (int rate)
{
    sampleRate = static_cast<float> (rate);
    // Centre 10 ms, minimum 2 ms, maximum 20 ms, in samples: at 48000 Hz that is 480, 96 and 960.
    centreDelay = static_cast<float> (static_cast<double> (sampleRate) * 0.01);
    minDelay = static_cast<float> (static_cast<double> (sampleRate) * 0.002);
    maxDelay = static_cast<float> (static_cast<double> (sampleRate) * 0.02);
    currentDelay = centreDelay;
}

void ReferenceEngine::Drift::reset()
{
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    currentDelay = centreDelay;
    delayVelocity = 0.0f;
    std::fill (std::begin (levelHistory), std::end (levelHistory), 0.0f);
    fastPower = 0.0f;
    slowPower = 0.0f;
    onsetArmed = false;
    historyIndex = 0;
    // The constant sets how soon after a reset the next onset may be accepted.
    stepsSinceChange = resetStepsSinceChange;
}

int ReferenceEngine::Drift::nextRandom() noexcept
{
    // A 32-bit linear congruential step. The result keeps 15 bits of the state, so it lies between
    // 0 and 32767.
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int> ((randomState >> 16) & 0x7FFFu);
}

void ReferenceEngine::Drift::acceptOnset()
{
    ++acceptedOnsets;
    stepsSinceChange = 0;

    const float r1 = static_cast<float> (nextRandom()) / 32767.0f;
    const float r2 = static_cast<float> (nextRandom()) / 32767.0f;

    // The glide direction is biased back toward the centre: below it the delay grows with
    // probability 0.7, above it with 0.3, and at a bound the direction is forced away from that
    // bound.
    float pGrow;
    if (currentDelay <= minDelay)
        pGrow = 1.0f;
    else if (currentDelay >= maxDelay)
        pGrow = 0.0f;
    else if (currentDelay < centreDelay)
        pGrow = 0.7f;
    else if (currentDelay > centreDelay)
        pGrow = 0.3f;
    else
        pGrow = 0.5f;

    const double s = r1 <= pGrow ? maxDriftSpeed : -maxDriftSpeed;
    // Example: with r1 = 0.2 below centre, r2 = 0.5 and driftDepth 1, the velocity is +0.00288
    // samples per sample, about 138 samples (2.9 ms) of change per second at 48000 Hz.
    delayVelocity = static_cast<float> (static_cast<double> (r2) * s * static_cast<double> (driftDepth));
}

void ReferenceEngine::Drift::analyse (float x)
{
    // fastPower smooths the squared input, and slowPower smooths fastPower again, so slowLevel
    // trails fastLevel when the level rises.
    fastPower = static_cast<float> (static_cast<double> (x * x) * fastInputWeight
                                    + static_cast<double> (fastPower) * 0.999);
    slowPower = static_cast<float> (static_cast<double> (slowPower) * 0.999
                                    + static_cast<double> (fastPower) * 0.001);

    const float slowLevel = std::sqrt (slowPower);
    const float fastLevel = std::sqrt (fastPower);

    levelHistory[historyIndex] = fastLevel;
    historyIndex = (historyIndex + 1) % historySize;
    // After the increment this slot was written historySize - 3 analyses ago, which is the
    // reference the new level must exceed by 20%.
    const float pastLevel = levelHistory[(historyIndex + 2) % historySize];

    // An onset needs a rising level, a 20% jump, an absolute level above 0.02 and the armed flag.
    // The flag is re-armed only once the slow level exceeds the fast one, so one rise yields at
    // most one onset.
    const bool onset = fastLevel > slowLevel
                    && static_cast<double> (fastLevel) > static_cast<double> (pastLevel) * 1.2
                    && static_cast<double> (fastLevel) > 0.02
                    && onsetArmed;

    if (onset)
        onsetArmed = false;

    if (slowLevel > fastLevel)
        onsetArmed = true;

    if (stepsSinceChange < std::numeric_limits<std::int32_t>::max())
        ++stepsSinceChange;

    // stepsSinceChange counts analyses, not samples. At 48000 Hz an onset needs 4800 analyses (0.1
    // s) since the last change; at 96000 Hz, with analysis on every other sample, 9600 analyses,
    // which is 0.2 s.
    if (onset && ! (static_cast<double> (sampleRate) * 0.1 > static_cast<double> (stepsSinceChange)))
        acceptOnset();
}

void ReferenceEngine::Drift::process (const float* input, float* output, int numSamples)
{
    // At 50 kHz and above, only even-indexed samples of each block are analysed.
    const int analysisStride = sampleRate < 50000.0f ? 1 : 2;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];

        if (i % analysisStride == 0)
            analyse (x);

        double pos = static_cast<double> (static_cast<float> (writeIndex) - currentDelay);
        if (pos < 0.0)
            pos += 48000.0;

        // Also catches NaN. The fallback reads the slot about to be written with frac 0, so that
        // sample passes through undelayed.
        if (! (pos >= 0.0 && pos < static_cast<double> (ringSize)))
            pos = static_cast<double> (writeIndex);

        // Written before the read, so a position equal to writeIndex reads the current input.
        ring[writeIndex] = x;

        const int k = static_cast<int> (pos);
        // Linear interpolation between the two neighbouring slots; k1 wraps to slot 0 at the end
        // of the ring.
        const float frac = static_cast<float> (pos - static_cast<double> (k));
        const int k1 = k + 1 == ringSize ? 0 : k + 1;
        output[i] = (1.0f - frac) * ring[k] + frac * ring[k1];

        writeIndex = writeIndex + 1 == ringSize ? 0 : writeIndex + 1;
        currentDelay = currentDelay + delayVelocity;

        // At a bound the delay is clamped and the velocity reversed to a slow inward drift.
        if (currentDelay < minDelay)
        {
            currentDelay = minDelay;
            delayVelocity = boundVelocity;
        }

        if (currentDelay > maxDelay)
        {
            currentDelay = maxDelay;
            delayVelocity = -boundVelocity;
        }
    }
}

//==============================================================================
void ReferenceEngine::setSampleRate (int newRate)
{
    // A rate outside 1..maxSampleRate keeps the previous rate, but everything below is still
    // rebuilt with it.
    if (newRate >= 1 && newRate <= maxSampleRate)
        sampleRate = newRate;

    // All sections return to 500 Hz and Q 1 and are flagged, so that setMode recomputes them and,
    // at high rates, their precise copies.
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

    // drift.setUp must come before reset, which restores currentDelay from the new centreDelay.
    drift.setUp (sampleRate);
    updateFixedRead();
    setMode (mode);
    reset();
}

void ReferenceEngine::reset()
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

void ReferenceEngine::setMode (int newMode)
{
    // The mode is stored even outside 1..4; then the sections keep their previous frequencies and
    // active count.
    mode = newMode;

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

    // Only flagged sections are recomputed. Precise coefficients are derived only above
    // maxSinglePrecisionRate, because only that path uses them.
    for (int k = 0; k < numSections; ++k)
    {
        if (sections[k].needsUpdate)
        {
            sections[k].updateCoefficients();
            if (sampleRate > maxSinglePrecisionRate)
                preciseSections[k].updateCoefficients (sections[k]);
            sections[k].needsUpdate = false;
        }
    }
}

void ReferenceEngine::setTiming (double timingMs)
{
    // Example: 15 ms gives an offset of 5 ms, which is 240 samples at 48000 Hz.
    timingOffsetMs = static_cast<float> (timingMs - 10.0);
    updateFixedRead();
}

void ReferenceEngine::updateFixedRead()
{
    const double samples = static_cast<double> (sampleRate) * (static_cast<double> (timingOffsetMs) / 1000.0);

    int delay;
    // The negated test also catches NaN: offsets under one sample, including negative ones, become
    // a 1-sample delay.
    if (! (samples >= 1.0))
        delay = 1;
    else if (samples > static_cast<double> (maxFixedDelay))
        delay = maxFixedDelay;
    else
        delay = static_cast<int> (samples);

    // Adding fixedRingSize before the modulo keeps the index non-negative when delay exceeds
    // fixedWrite.
    fixedRead = (fixedWrite - delay + fixedRingSize) % fixedRingSize;
}

// Read and write advance together, so their distance, and with it the delay, stays fixed between
// updateFixedRead calls.
void ReferenceEngine::processFixedDelay (const float* input, float* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        fixedRing[fixedWrite] = input[i];
        output[i] = fixedRing[fixedRead];
        fixedWrite = fixedWrite + 1 == fixedRingSize ? 0 : fixedWrite + 1;
        fixedRead = fixedRead + 1 == fixedRingSize ? 0 : fixedRead + 1;
    }
}

void ReferenceEngine::processChunk (float* x, int numSamples)
{
    // The drift delay reads from x into workBuffer, and the fixed delay writes back into x, so the
    // chain runs in place from the caller's point of view.
    drift.process (x, workBuffer, numSamples);

    if (sampleRate > maxSinglePrecisionRate)
    {
        // Double precision from the drift delay's output to the last section's.
        for (int i = 0; i < numSamples; ++i)
            preciseBuffer[i] = static_cast<double> (workBuffer[i]);
        for (int s = 0; s < numActiveSections; ++s)
            preciseSections[s].process (preciseBuffer, numSamples);
        for (int i = 0; i < numSamples; ++i)
            workBuffer[i] = static_cast<float> (preciseBuffer[i]);
    }
    else
    {
        for (int s = 0; s < numActiveSections; ++s)
            sections[s].process (workBuffer, numSamples);
    }

    // The fixed delay is last in the chain, so its ring holds filtered samples.
    processFixedDelay (workBuffer, x, numSamples);

    if (phaseInverted)
        for (int i = 0; i < numSamples; ++i)
            x[i] = x[i] * -1.0f;
}

void ReferenceEngine::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    // Only channel 0 is processed; any other channels are left untouched.
    float* x = buffer.getWritePointer (0);

    for (int start = 0; start < numSamples; start += workBufferSize)
    {
        const int n = std::min (workBufferSize, numSamples - start);
        bool nonFinite = false;
        // Checked before processChunk overwrites x with output.
        for (int i = 0; i < n; ++i)
            nonFinite = nonFinite || ! std::isfinite (x[start + i]);

        processChunk (x + start, n);

        // A non-finite input sample, glide or filter state clears the audio state.
        nonFinite = nonFinite || ! std::isfinite (drift.currentDelay) || ! std::isfinite (drift.delayVelocity);
        for (const auto& section : sections)
            nonFinite = nonFinite || ! std::isfinite (section.s1) || ! std::isfinite (section.s2);
        for (const auto& section : preciseSections)
            nonFinite = nonFinite || ! std::isfinite (section.s1) || ! std::isfinite (section.s2);
        // The chunk's output is kept; the reset only clears delay lines, filter state and onset
        // detection for the next chunk.
        if (nonFinite)
            reset();
    }
}

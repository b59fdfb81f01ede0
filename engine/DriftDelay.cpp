#include "DriftDelay.h"

#include "RandomSource.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

namespace
{
// 1 - 0.999 evaluated in double (0.0010000000000000009), not the double nearest 0.001.
constexpr double fastInputWeight = 1.0 - 0.999;
constexpr double maxDriftSpeed = 0.00576;
constexpr float boundVelocity = 0.0001f;
} // namespace

void DriftDelay::setUp (int rate)
{
    sampleRate = static_cast<float> (rate);
    centreDelay = static_cast<float> (static_cast<double> (sampleRate) * 0.01);
    minDelay = static_cast<float> (static_cast<double> (sampleRate) * 0.002);
    maxDelay = static_cast<float> (static_cast<double> (sampleRate) * 0.02);
    currentDelay = centreDelay;
}

void DriftDelay::reset()
{
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    currentDelay = centreDelay;
    delayVelocity = 0.0f;
    std::fill (std::begin (levelHistory), std::end (levelHistory), 0.0f);
    fastPower = 0.0f;
    slowPower = 0.0f;
    onsetArmed = false;
    historyIndex = 0;
    stepsSinceChange = resetStepsSinceChange;
}

void DriftDelay::acceptOnset()
{
    stepsSinceChange = 0;

    const float r1 = static_cast<float> (RandomSource::next()) / 32767.0f;
    const float r2 = static_cast<float> (RandomSource::next()) / 32767.0f;

    // Bounds first, then lean back toward the centre.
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
    delayVelocity = static_cast<float> (static_cast<double> (r2) * s * static_cast<double> (driftDepth));
}

void DriftDelay::analyse (float x)
{
    fastPower = static_cast<float> (static_cast<double> (x * x) * fastInputWeight
                                    + static_cast<double> (fastPower) * 0.999);
    slowPower = static_cast<float> (static_cast<double> (slowPower) * 0.999
                                    + static_cast<double> (fastPower) * 0.001);

    const float slowLevel = std::sqrt (slowPower);
    const float fastLevel = std::sqrt (fastPower);

    levelHistory[historyIndex] = fastLevel;
    historyIndex = (historyIndex + 1) % historySize;
    // The fast level of 497 analysis steps ago.
    const float pastLevel = levelHistory[(historyIndex + 2) % historySize];

    const bool onset = fastLevel > slowLevel
                    && static_cast<double> (fastLevel) > static_cast<double> (pastLevel) * 1.2
                    && static_cast<double> (fastLevel) > 0.02
                    && onsetArmed;

    if (onset)
        onsetArmed = false;

    if (slowLevel > fastLevel)
        onsetArmed = true;

    // Saturate: after ~12 hours without an onset the count must not wrap.
    if (stepsSinceChange < std::numeric_limits<std::int32_t>::max())
        ++stepsSinceChange;

    if (onset && ! (static_cast<double> (sampleRate) * 0.1 > static_cast<double> (stepsSinceChange)))
        acceptOnset();
}

void DriftDelay::process (const float* input, float* output, int numSamples)
{
    // From 50 kHz up the detector looks at every other sample of the call.
    const int analysisStride = sampleRate < 50000.0f ? 1 : 2;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];

        if (i % analysisStride == 0)
            analyse (x);

        double pos = static_cast<double> (static_cast<float> (writeIndex) - currentDelay);
        if (pos < 0.0)
            pos += 48000.0;

        // Only a non-finite delay can put pos outside the ring; never index with it.
        if (! (pos >= 0.0 && pos < static_cast<double> (ringSize)))
            pos = static_cast<double> (writeIndex);

        ring[writeIndex] = x;

        const int k = static_cast<int> (pos);
        const float frac = static_cast<float> (pos - static_cast<double> (k));
        const int k1 = k + 1 == ringSize ? 0 : k + 1;
        output[i] = (1.0f - frac) * ring[k] + frac * ring[k1];

        writeIndex = writeIndex + 1 == ringSize ? 0 : writeIndex + 1;
        currentDelay = currentDelay + delayVelocity;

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

/*
 * Sets the drift delay's bounds from the sample rate, clears its audio and onset-detector state,
 * draws a new glide speed when run detects an onset, and wraps run for plain block processing.
 * reset recentres on whatever centreDelay setUp last derived.
 */
#include "DriftDelay.h"

#include "RandomSource.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr double maxDriftSpeed = 0.00576;
} // namespace

void DriftDelay::setUp (int rate)
{
    sampleRate = static_cast<float> (rate);
    // At 48000 Hz: centre 480, minimum 96 and maximum 960 samples (10, 2 and 20 ms).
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

float DriftDelay::drawVelocity (float delay) const
{
    const float r1 = static_cast<float> (RandomSource::next()) / 32767.0f;
    const float r2 = static_cast<float> (RandomSource::next()) / 32767.0f;

    // Bounds first, then lean back toward the centre.
    float pGrow;
    if (delay <= minDelay)
        pGrow = 1.0f;
    else if (delay >= maxDelay)
        pGrow = 0.0f;
    else if (delay < centreDelay)
        pGrow = 0.7f;
    else if (delay > centreDelay)
        pGrow = 0.3f;
    else
        pGrow = 0.5f;

    // Roughly with probability pGrow the speed is positive, so the delay grows; r2 scales its size
    // from 0 to maxDriftSpeed * driftDepth samples per sample.
    const double s = r1 <= pGrow ? maxDriftSpeed : -maxDriftSpeed;
    return static_cast<float> (static_cast<double> (r2) * s * static_cast<double> (driftDepth));
}

void DriftDelay::process (const float* input, float* output, int numSamples)
{
    const auto store = [output] (int i, float y) { output[i] = y; };

    if (analysesEveryOtherSample())
        run<true> (input, 0, numSamples, store);
    else
        run<false> (input, 0, numSamples, store);
}

#pragma once

#include <cstdint>
#include <emmintrin.h>
#include <limits>

// Fractional delay of 2..20 ms around a 10 ms centre whose glide speed is
// redrawn at random when an onset is detected in the input. The glide makes
// the copy drift in time and detunes it by up to driftDepth * 10 cents.
struct DriftDelay
{
    static constexpr int ringSize = 48000;
    static constexpr int historySize = 500;
    // Hold-off counter value after a reset: the first onset is accepted at
    // once at every rate up to 1 MHz.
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

    // Derives the delay bounds from an integer rate in Hz and centres the delay.
    void setUp (int rate);

    // Clears the audio and detector state; keeps the rate, bounds, depth and writeIndex.
    void reset();

    // input and output must be distinct buffers of at least numSamples floats.
    void process (const float* input, float* output, int numSamples);

private:
    // The engine runs the cascade on each output sample as it comes.
    friend class DoublingEngine;

    // From 50 kHz up the detector looks only at even positions of each call.
    bool analysesEveryOtherSample() const noexcept { return ! (sampleRate < 50000.0f); }

    // The body of process for positions [begin, end) of one call (positions
    // count from input[0]), handing each output sample to sink (position, value)
    // instead of storing it, so that the engine can run the cascade on it at
    // once. everyOther must equal analysesEveryOtherSample().
    template <bool everyOther, typename Sink>
    void run (const float* input, int begin, int end, Sink&& sink);

    // An accepted onset's new glide speed, drawn at random for the given delay.
    float drawVelocity (float delay) const;
};

template <bool everyOther, typename Sink>
inline void DriftDelay::run (const float* input, int begin, int end, Sink&& sink)
{
    // 1 - 0.999 evaluated in double (0.0010000000000000009), not the double nearest 0.001.
    constexpr double fastInputWeight = 1.0 - 0.999;
    constexpr float boundVelocity = 0.0001f;

    // The running state lives in locals, so the detector's and the glide's
    // recurrences stay in registers across the loop.
    float delay = currentDelay, velocity = delayVelocity;
    float fast = fastPower, slow = slowPower;
    bool armed = onsetArmed;
    std::int32_t history = historyIndex, steps = stepsSinceChange, write = writeIndex;
    const float lowest = minDelay, highest = maxDelay;
    const double holdOff = static_cast<double> (sampleRate) * 0.1;

    for (int i = begin; i < end; ++i)
    {
        const float x = input[i];

        if (! everyOther || (i & 1) == 0)
        {
            fast = static_cast<float> (static_cast<double> (x * x) * fastInputWeight + static_cast<double> (fast) * 0.999);
            slow = static_cast<float> (static_cast<double> (slow) * 0.999 + static_cast<double> (fast) * 0.001);

            // Both square roots in one sqrtps (sqrtf's correctly rounded result,
            // without the errno branch the library call carries).
            const __m128 levels = _mm_sqrt_ps (_mm_unpacklo_ps (_mm_set1_ps (slow), _mm_set1_ps (fast)));
            const float slowLevel = _mm_cvtss_f32 (levels);
            const float fastLevel = _mm_cvtss_f32 (_mm_shuffle_ps (levels, levels, _MM_SHUFFLE (1, 1, 1, 1)));

            levelHistory[history] = fastLevel;
            history = history + 1 == historySize ? 0 : history + 1;
            // The fast level of 497 analysis steps ago.
            const float pastLevel = levelHistory[history + 2 >= historySize ? history + 2 - historySize : history + 2];

            const bool onset = fastLevel > slowLevel
                            && static_cast<double> (fastLevel) > static_cast<double> (pastLevel) * 1.2
                            && static_cast<double> (fastLevel) > 0.02
                            && armed;

            if (onset)
                armed = false;

            if (slowLevel > fastLevel)
                armed = true;

            // Saturate: after ~12 hours without an onset the count must not wrap.
            if (steps < std::numeric_limits<std::int32_t>::max())
                ++steps;

            if (onset && ! (holdOff > static_cast<double> (steps)))
            {
                steps = 0;
                velocity = drawVelocity (delay);
            }
        }

        const float position = static_cast<float> (write) - delay;
        float y;

        if (position >= 0.0f && position < static_cast<float> (ringSize))
        {
            // The usual case, in single precision: for a position in the ring
            // the double arithmetic below gives the same index, and the
            // fraction of a float is exactly representable as a float.
            ring[write] = x;

            const int k = static_cast<int> (position);
            const float frac = position - static_cast<float> (k);
            const int k1 = k + 1 == ringSize ? 0 : k + 1;
            y = (1.0f - frac) * ring[k] + frac * ring[k1];
        }
        else
        {
            double pos = static_cast<double> (position);
            if (pos < 0.0)
                pos += 48000.0;

            // Only a non-finite delay can put pos outside the ring; never index with it.
            if (! (pos >= 0.0 && pos < static_cast<double> (ringSize)))
                pos = static_cast<double> (write);

            ring[write] = x;

            const int k = static_cast<int> (pos);
            const float frac = static_cast<float> (pos - static_cast<double> (k));
            const int k1 = k + 1 == ringSize ? 0 : k + 1;
            y = (1.0f - frac) * ring[k] + frac * ring[k1];
        }

        write = write + 1 == ringSize ? 0 : write + 1;
        delay = delay + velocity;

        if (delay < lowest)
        {
            delay = lowest;
            velocity = boundVelocity;
        }

        if (delay > highest)
        {
            delay = highest;
            velocity = -boundVelocity;
        }

        sink (i, y);
    }

    currentDelay = delay;
    delayVelocity = velocity;
    fastPower = fast;
    slowPower = slow;
    onsetArmed = armed;
    historyIndex = history;
    stepsSinceChange = steps;
    writeIndex = write;
}

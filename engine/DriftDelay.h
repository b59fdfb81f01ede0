#pragma once

#include <cstdint>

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
    void analyse (float x);
    void acceptOnset();
};

#pragma once

// One second-order all-pass section in transposed direct form II.
// Coefficients are normalised so that a0 = 1; a2 is scaled slightly below b0
// on purpose (the cascade is tuned with that tiny damping).
struct AllPassSection
{
    double sampleRate = 48000.0;
    float frequency = 500.0f;
    float q = 1.0f;
    bool needsUpdate = true;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    void updateCoefficients();

    // Runs the section in place over numSamples samples.
    void process (float* samples, int numSamples);
};

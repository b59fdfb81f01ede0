/*
 * Computes the section's coefficients from frequency, q and sampleRate, then filters blocks in
 * place, carrying s1 and s2 between calls so consecutive blocks form one continuous stream.
 */
#include "AllPassSection.h"

#include <cmath>

void AllPassSection::updateCoefficients()
{
    // Single precision throughout; 6.2831855f is 2*pi rounded to float.
    const float w = (frequency * 6.2831855f) / static_cast<float> (sampleRate);
    const float alpha = std::sin (w) / (q + q);
    const float n = alpha + 1.0f;
    b0 = (1.0f - alpha) / n;
    b1 = (std::cos (w) * -2.0f) / n;
    // An all-pass's numerator mirrors its denominator, so a1 equals b1.
    a1 = b1;
    b2 = n / n;
    a2 = b0 * 0.999999f;
}

void AllPassSection::process (float* samples, int numSamples)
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

#pragma once

// The all-pass section in double precision, with a2 equal to b0, which makes
// it exactly an all-pass. The cascade runs these above 384 kHz: there the
// single-precision section's slightly lowered a2 lifts its gain near DC ever
// more, until from about 768 kHz a pole reaches z = 1 and the output runs away.
struct PreciseAllPassSection
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    void updateCoefficients (double frequency, double q, double sampleRate);
};

/*
 * Derives the same coefficients as AllPassSection in double precision, but with b2 exactly 1 and
 * a2 equal to b0.
 */
#include "PreciseAllPassSection.h"

#include <cmath>

void PreciseAllPassSection::updateCoefficients (double frequency, double q, double sampleRate)
{
    const double w = (frequency * 6.283185307179586) / sampleRate;
    const double alpha = std::sin (w) / (q + q);
    const double n = alpha + 1.0;
    b0 = (1.0 - alpha) / n;
    b1 = (std::cos (w) * -2.0) / n;
    a1 = b1;
    b2 = 1.0;
    a2 = b0;
}

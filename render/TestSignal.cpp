#include "TestSignal.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace testSignal
{
std::vector<float> make (double sampleRate)
{
    const auto length = static_cast<size_t> (sampleRate * 4.0);
    std::vector<float> out (length, 0.0f);
    juce::Random random (20261212);

    // Four plucked notes, each with a few harmonics and a sharp onset.
    const double notes[] = { 196.0, 246.94, 293.66, 392.0 };
    for (int n = 0; n < 4; ++n)
    {
        const auto start = static_cast<size_t> (sampleRate * 0.5 * n);
        for (size_t i = 0; start + i < length && i < static_cast<size_t> (sampleRate * 0.45); ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            double s = 0.0;
            for (int h = 1; h <= 4; ++h)
                s += std::sin (2.0 * juce::MathConstants<double>::pi * notes[n] * h * t) / h;
            out[start + i] += static_cast<float> (0.3 * s * std::exp (-6.0 * t));
        }
    }

    // A breathy, voice-like burst: noise shaped by a slow envelope.
    const auto burstStart = static_cast<size_t> (sampleRate * 2.2);
    for (size_t i = 0; burstStart + i < length && i < static_cast<size_t> (sampleRate * 0.8); ++i)
    {
        const double t = static_cast<double> (i) / (sampleRate * 0.8);
        out[burstStart + i] += 0.2f * (random.nextFloat() * 2.0f - 1.0f) * static_cast<float> (std::sin (juce::MathConstants<double>::pi * t));
    }

    // Three clicks, which show the drift and Timing delays plainly.
    for (double at : { 3.2, 3.5, 3.8 })
        out[static_cast<size_t> (sampleRate * at)] = 0.8f;

    return out;
}
} // namespace testSignal

#pragma once

#include <vector>

// What the render tool processes when it is given no input file, and what the
// build writes as test-signal.wav.
namespace testSignal
{
// Four seconds of mono: plucked tones, a voice-like noise burst and clicks.
std::vector<float> make (double sampleRate);
} // namespace testSignal

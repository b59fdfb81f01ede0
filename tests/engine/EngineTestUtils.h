#pragma once

#include "DoublingEngine.h"
#include "TestSignals.h"

#include <memory>
#include <vector>

using testSignals::firstNonZero;
using testSignals::impulse;
using testSignals::noise;

// The engine is ~1.4 MB: keep it off the stack.
inline std::unique_ptr<DoublingEngine> makeEngine (int rate = 48000)
{
    auto engine = std::make_unique<DoublingEngine>();
    engine->setSampleRate (rate);
    engine->reset();
    return engine;
}

// Runs samples through the engine in blocks of blockSize (the last may be shorter).
inline std::vector<float> runEngine (DoublingEngine& engine, std::vector<float> samples, int blockSize)
{
    for (size_t start = 0; start < samples.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (samples.size() - start, static_cast<size_t> (blockSize)));
        float* channels[] = { samples.data() + start };
        juce::AudioBuffer<float> buffer (channels, 1, n);
        engine.process (buffer);
    }
    return samples;
}

inline int fixedDelayOf (const DoublingEngine& e)
{
    return (e.fixedWrite - e.fixedRead + DoublingEngine::fixedRingSize) % DoublingEngine::fixedRingSize;
}

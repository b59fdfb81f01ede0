#pragma once

#include <random>
#include <vector>

// Signals the engine, processor and host tests feed in.
namespace testSignals
{
// Uniform noise in -1..1; the seed makes each test's signal its own and repeatable.
inline std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

inline std::vector<float> impulse (size_t length)
{
    std::vector<float> v (length, 0.0f);
    v[0] = 1.0f;
    return v;
}

inline int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}
} // namespace testSignals

#pragma once

#include <cstdint>

// The classic C library linear congruential generator (range 0..32767), one
// state per thread, starting at 1 and never reseeded. glibc's rand() has a
// different range and takes a lock, neither of which the audio thread can
// accept, so the engine draws from this instead.
class RandomSource
{
public:
    static constexpr int maxValue = 32767;

    // Next value in 0..maxValue for the calling thread.
    static int next() noexcept;

private:
    static thread_local std::uint32_t state;
};

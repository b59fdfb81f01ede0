#include "RandomSource.h"

thread_local std::uint32_t RandomSource::state = 1u;

int RandomSource::next() noexcept
{
    // Unsigned arithmetic wraps modulo 2^32; bits 16..30 give the result.
    state = state * 214013u + 2531011u;
    return static_cast<int> ((state >> 16) & 0x7FFFu);
}

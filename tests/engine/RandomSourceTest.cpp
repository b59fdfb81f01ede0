/*
 * Checks RandomSource::next as seen from fresh threads: which sequence a thread starts with and
 * the range of every value. Each draw runs in a thread made for it, so earlier draws on the test's
 * own thread cannot shift the sequence.
 */
#include "RandomSource.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
std::vector<int> draw (int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back (RandomSource::next());
    return v;
}
} // namespace

// Each thread starts its own sequence at seed 1: the classic C library values.
TEST (RandomSource, EveryThreadStartsTheClassicSequence)
{
    const std::vector<int> expected { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358 };

    for (int t = 0; t < 2; ++t)
    {
        std::vector<int> got;
        // A new thread each round shows that the second thread also starts at the beginning.
        std::thread ([&] { got = draw (8); }).join();
        EXPECT_EQ (got, expected);
    }
}

TEST (RandomSource, StaysInRange)
{
    std::thread ([] {
        // A failing ASSERT leaves the lambda at the first value out of range.
        for (int v : draw (200000))
            ASSERT_TRUE (v >= 0 && v <= RandomSource::maxValue);
    }).join();
}

/*
 * Tests the engine's fixed delay, whose length is the distance between the ring's write and read
 * positions as fixedDelayOf measures it. setTiming turns milliseconds into that distance, and
 * processFixedDelay moves samples through the ring. From the cases, the length is the timing above
 * 10 ms at the current rate, truncated, at least 1 and capped: 16 ms at 44100 Hz gives 6 × 44.1 =
 * 264.6, so 264. Each test builds its own heap engine through makeEngine.
 */
#include "EngineTestUtils.h"

#include <gtest/gtest.h>

struct DelayCase
{
    int rate;
    double timingMs;
    int expectedSamples;
};

TEST (FixedDelay, DelayInSamplesForRateAndTiming)
{
    // At 9 and 10.01 ms the delay stays at 1. At 1.6 MHz, 30 ms is exactly 48000 samples, and 2
    // MHz asks for 60000; both stop at the same ceiling of 47900.
    const DelayCase cases[] = {
        { 48000, 10.0, 1 },   { 48000, 16.0, 288 },  { 48000, 25.0, 720 },   { 48000, 40.0, 1440 },
        { 44100, 16.0, 264 }, { 44100, 40.0, 1323 }, { 48000, 9.0, 1 },      { 48000, 10.01, 1 },
        { 96000, 16.0, 576 }, { 2000000, 40.0, 47900 }, { 1600000, 40.0, 47900 },
    };

    for (const auto& c : cases)
    {
        auto e = makeEngine (c.rate);
        e->setTiming (c.timingMs);
        EXPECT_EQ (fixedDelayOf (*e), c.expectedSamples) << c.rate << " Hz, " << c.timingMs << " ms";
    }
}

TEST (FixedDelay, RateChangeKeepsTimingInMilliseconds)
{
    auto e = makeEngine (48000);
    e->setTiming (16.0);
    e->setSampleRate (96000);
    EXPECT_EQ (fixedDelayOf (*e), 576);
    // The 576 comes from the 6 ms kept above 10 ms, now taken at 96 samples per ms.
    EXPECT_FLOAT_EQ (e->timingOffsetMs, 6.0f);
}

TEST (FixedDelay, ImpulseComesOutAfterTheDelayAcrossBlocks)
{
    auto e = makeEngine();
    e->setTiming (16.0);

    // The output starts at -1, so any sample the engine fails to write shows up as non-zero.
    std::vector<float> in (1000, 0.0f), out (1000, -1.0f);
    in[0] = 0.5f;
    for (int start = 0; start < 1000; start += 100)
        e->processFixedDelay (in.data() + start, out.data() + start, 100);

    // The impulse comes out in the third block of 100, so the delay carries across calls.
    EXPECT_EQ (firstNonZero (out), 288);
    EXPECT_EQ (out[288], 0.5f);
}

TEST (FixedDelay, ResetClearsTheRingButKeepsTheDelay)
{
    auto e = makeEngine();
    e->setTiming (16.0);
    std::vector<float> in (300, 1.0f), out (300);
    e->processFixedDelay (in.data(), out.data(), 300);

    e->reset();
    EXPECT_EQ (fixedDelayOf (*e), 288);
    e->processFixedDelay (in.data(), out.data(), 300);
    for (size_t i = 0; i < 288; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    // The 300 ones written before the reset must not show; only the new input appears after 288
    // samples.
    EXPECT_EQ (out[288], 1.0f);
}

TEST (FixedDelay, RaisingTimingRepeatsOlderInputLoweringSkips)
{
    auto e = makeEngine();
    e->setTiming (11.0); // 48 samples
    std::vector<float> in (100), out (100);
    for (size_t i = 0; i < 100; ++i)
        in[i] = static_cast<float> (i + 1);
    e->processFixedDelay (in.data(), out.data(), 100);
    // With 48 samples of delay, the 100th output is the input at index 51, which holds 52.
    EXPECT_EQ (out[99], 52.0f);

    e->setTiming (12.0); // 96 samples: goes back in time
    std::vector<float> next (1, 101.0f), o (1);
    e->processFixedDelay (next.data(), o.data(), 1);
    // The write position is at 100 and the read goes to 100 − 96 = 4, which holds 5.
    EXPECT_EQ (o[0], 5.0f);

    e->setTiming (10.0); // 1 sample: skips ahead
    next[0] = 102.0f;
    e->processFixedDelay (next.data(), o.data(), 1);
    // With one sample of delay, the output is the 101 written just before.
    EXPECT_EQ (o[0], 101.0f);
}

TEST (FixedDelay, ZeroSamplesChangesNothing)
{
    auto e = makeEngine();
    const auto w = e->fixedWrite, r = e->fixedRead;
    // Null buffers are passed with a count of zero, so nothing may be read or written.
    e->processFixedDelay (nullptr, nullptr, 0);
    EXPECT_EQ (e->fixedWrite, w);
    EXPECT_EQ (e->fixedRead, r);
}

TEST (FixedDelay, NonFiniteTimingStaysInsideTheRing)
{
    auto e = makeEngine();
    for (double t : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300 })
    {
        e->setTiming (t);
        const int d = fixedDelayOf (*e);
        EXPECT_TRUE (d >= 1 && d <= DoublingEngine::maxFixedDelay) << t;
    }
}

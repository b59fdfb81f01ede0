/*
 * Tests the drift delay on its own: its per-rate bounds, whole-sample delay at the centre, the
 * onset detector's arming, hold-off and limits, every-other-sample analysis at high rates, and
 * what happens on zero-length or non-finite input. Each test builds a delay with makeDrift, which
 * sets it up for a rate and resets it, then runs samples through process and reads its public
 * fields such as currentDelay, delayVelocity, onsetArmed and stepsSinceChange.
 */
#include "DriftDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<DriftDelay> makeDrift (int rate = 48000)
{
    auto d = std::make_unique<DriftDelay>();
    // Set-up is followed by reset, so the delay starts at its centre with its detector in the
    // reset state.
    d->setUp (rate);
    d->reset();
    return d;
}

std::vector<float> run (DriftDelay& d, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    // The whole input goes through a single process call, so the block is as long as the input.
    d.process (in.data(), out.data(), static_cast<int> (in.size()));
    return out;
}

// A loud burst after quiet: arms the detector on the decay and fires on the next rise.
std::vector<float> burstsEvery (int period, int length, int count)
{
    // Samples after the burst in each period stay zero, giving the quiet that lets the level decay
    // and arm the detector.
    std::vector<float> v (static_cast<size_t> (period * count), 0.0f);
    for (int b = 0; b < count; ++b)
        for (int i = 0; i < length; ++i)
            v[static_cast<size_t> (b * period + i)] = (i % 2 ? 0.9f : -0.9f);
    return v;
}
} // namespace

TEST (DriftDelay, SetUpValuesPerRate)
{
    struct Case { int rate; float centre, min, max; };
    // The expected values are 1%, 0.2% and 2% of the rate, e.g. 480, 96 and 960 samples at 48 kHz.
    for (const auto& c : { Case { 48000, 480.0f, 96.0f, 960.0f }, Case { 44100, 441.0f, 88.2f, 882.0f },
                           Case { 96000, 960.0f, 192.0f, 1920.0f } })
    {
        auto d = makeDrift (c.rate);
        EXPECT_EQ (d->centreDelay, c.centre);
        EXPECT_EQ (d->minDelay, c.min);
        EXPECT_EQ (d->maxDelay, c.max);
        EXPECT_EQ (d->currentDelay, c.centre);
    }
}

TEST (DriftDelay, ImpulseComesOutAtTheCentreDelay)
{
    auto d = makeDrift();
    std::vector<float> in (1000, 0.0f);
    in[0] = 1.0f;
    const auto out = run (*d, in);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << i;
    // At the centre the delay is a whole number of samples, so the impulse comes out once,
    // unscaled, at 480, and nothing follows at 481.
    EXPECT_EQ (out[480], 1.0f);
    EXPECT_EQ (out[481], 0.0f);
}

TEST (DriftDelay, SilenceAfterResetLeavesDetectorDisarmed)
{
    auto d = makeDrift();
    const auto out = run (*d, std::vector<float> (5000, 0.0f));
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (d->fastPower, 0.0f);
    EXPECT_EQ (d->slowPower, 0.0f);
    EXPECT_FALSE (d->onsetArmed);
    // At 48 kHz every sample is analysed, so the hold-off counter grows by one per sample from its
    // reset value.
    EXPECT_EQ (d->stepsSinceChange, DriftDelay::resetStepsSinceChange + 5000);
}

TEST (DriftDelay, ZeroSamplesChangesNothing)
{
    auto d = makeDrift();
    // Null pointers with a count of zero must touch neither the ring's write position nor the
    // counter.
    d->process (nullptr, nullptr, 0);
    EXPECT_EQ (d->writeIndex, 0);
    EXPECT_EQ (d->stepsSinceChange, DriftDelay::resetStepsSinceChange);
}

TEST (DriftDelay, OnsetsRespectTheHoldOffAndKeepDelayInBounds)
{
    // Bursts every 1000 samples: far more often than the 4800-step hold-off at 48 kHz.
    auto d = makeDrift();
    const auto in = burstsEvery (1000, 200, 60);
    std::vector<int> accepted;
    float out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // One sample per call, so stepsSinceChange can be read after each one; a zero means an
        // onset was accepted at that sample.
        d->process (&in[i], &out, 1);
        if (d->stepsSinceChange == 0)
            accepted.push_back (static_cast<int> (i));
        ASSERT_GE (d->currentDelay, d->minDelay);
        ASSERT_LE (d->currentDelay, d->maxDelay);
    }

    // 60 bursts over 60000 samples must still produce at least five onsets, each at least 4800
    // samples after the one before.
    ASSERT_GE (accepted.size(), 5u);
    for (size_t k = 1; k < accepted.size(); ++k)
        EXPECT_GE (accepted[k] - accepted[k - 1], 4800);
}

TEST (DriftDelay, FirstRiseAfterResetNeverChangesTheGlide)
{
    auto d = makeDrift();
    std::vector<float> rise (300, 0.9f);
    // A steady rise with nothing armed beforehand is never accepted, so the glide stays at zero
    // and the counter only counts.
    run (*d, rise);
    EXPECT_FALSE (d->onsetArmed);
    EXPECT_EQ (d->delayVelocity, 0.0f);
    EXPECT_EQ (d->stepsSinceChange, DriftDelay::resetStepsSinceChange + 300);
}

TEST (DriftDelay, ZeroDepthOnsetStopsTheGlide)
{
    auto d = makeDrift();
    d->driftDepth = 0.0f;
    d->delayVelocity = 0.003f;
    d->onsetArmed = true;
    run (*d, std::vector<float> (50, 0.9f));
    // The onset is accepted on the first sample, so after 49 more samples the counter reads 49.
    EXPECT_EQ (d->stepsSinceChange, 49); // accepted at the first sample
    EXPECT_EQ (d->delayVelocity, 0.0f);
}

TEST (DriftDelay, OnsetAtTheLowerBoundAlwaysGrows)
{
    // Repeated 20 times so that different draws of the new glide speed are checked.
    for (int trial = 0; trial < 20; ++trial)
    {
        auto d = makeDrift();
        d->currentDelay = d->minDelay;
        d->onsetArmed = true;
        float x = 0.9f, y;
        d->process (&x, &y, 1);
        ASSERT_EQ (d->stepsSinceChange, 0);
        EXPECT_GE (d->delayVelocity, 0.0f);
        // Starting at the lower bound, an accepted onset must give a glide speed from 0 up to
        // 0.00576 samples per sample, never a shrinking one.
        EXPECT_LE (d->delayVelocity, 0.00576f);
    }
}

TEST (DriftDelay, HighRatesAnalyseEveryOtherSampleRestartingEachBlock)
{
    // Odd blocks of 3 at 96 kHz: positions 0 and 2 of each block are analysed.
    auto d = makeDrift (96000);
    const std::vector<float> block (3, 0.0f);
    run (*d, block);
    run (*d, block);
    // Two blocks of 3 at 96 kHz analyse two samples each, four in all; just under 50 kHz all three
    // samples of the block are analysed.
    EXPECT_EQ (d->stepsSinceChange, DriftDelay::resetStepsSinceChange + 4);

    auto low = makeDrift (49999);
    run (*low, block);
    EXPECT_EQ (low->stepsSinceChange, DriftDelay::resetStepsSinceChange + 3);
}

TEST (DriftDelay, HoldOffCounterSaturates)
{
    auto d = makeDrift();
    d->stepsSinceChange = std::numeric_limits<std::int32_t>::max() - 2;
    // Starting 2 below the 32-bit maximum, ten analysed samples must stop the counter at the
    // maximum rather than let it overflow.
    run (*d, std::vector<float> (10, 0.0f));
    EXPECT_EQ (d->stepsSinceChange, std::numeric_limits<std::int32_t>::max());
}

TEST (DriftDelay, NonFiniteInputFreezesDetectorButNeverLeavesTheRing)
{
    auto d = makeDrift();
    std::vector<float> in (2000, 0.1f);
    in[10] = std::numeric_limits<float>::quiet_NaN();
    in[20] = std::numeric_limits<float>::infinity();
    run (*d, in);
    EXPECT_FALSE (std::isfinite (d->fastPower));
    EXPECT_FALSE (d->onsetArmed);

    // A non-finite glide must not turn into an index outside the ring.
    d->delayVelocity = std::numeric_limits<float>::quiet_NaN();
    run (*d, in);
    EXPECT_GE (d->writeIndex, 0);
    EXPECT_LT (d->writeIndex, DriftDelay::ringSize);
}

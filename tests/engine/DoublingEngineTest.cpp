/*
 * Checks the doubling engine as a whole: its fresh state, where an impulse comes out and with what
 * sign, exact equivalences between runs (polarity, block size, empty blocks), what reset and a new
 * set-up clear, which sample rates it accepts, and how it recovers from non-finite or overflowing
 * input. Each test builds its engine with makeEngine and feeds it through runEngine in fixed-size
 * blocks, then reads the engine's public fields, its drift delay and its all-pass sections
 * directly.
 */
#include "EngineTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Multiplies the active sections' b0 in cascade order, one float multiply at a time, so the result
// can be compared with EXPECT_EQ against an impulse's first output rather than within a tolerance.
float productOfActiveB0 (const DoublingEngine& e)
{
    float p = 1.0f;
    for (int i = 0; i < e.numActiveSections; ++i)
        p = p * e.sections[i].b0;
    return p;
}
} // namespace

TEST (DoublingEngine, FreshEngineState)
{
    // The default rate is 48 kHz and mode 1 runs three sections; the fixed delay starts at a
    // single sample.
    auto e = makeEngine();
    EXPECT_EQ (e->sampleRate, 48000);
    EXPECT_EQ (e->mode, 1);
    EXPECT_EQ (e->numActiveSections, 3);
    EXPECT_EQ (fixedDelayOf (*e), 1);
    EXPECT_EQ (e->drift.driftDepth, 1.0f);
    EXPECT_TRUE (e->phaseInverted);
}

TEST (DoublingEngine, ImpulsePositionsAndSigns)
{
    struct Case { int mode; double timingMs; int expectedPosition; };
    // Each expected position is the drift delay's 480-sample centre at 48 kHz plus the fixed
    // delay, e.g. 16 ms is 768 samples, so the fixed part is 288; at 10 ms the total is 481, one
    // sample past the centre.
    for (const auto& c : { Case { 1, 10.0, 481 }, Case { 4, 16.0, 768 }, Case { 2, 25.0, 1200 } })
    {
        auto e = makeEngine();
        e->setMode (c.mode);
        e->setTiming (c.timingMs);
        e->reset();
        const auto out = runEngine (*e, impulse (2000), 512);
        EXPECT_EQ (firstNonZero (out), c.expectedPosition) << "mode " << c.mode;
        // A fresh engine inverts polarity, so the first nonzero sample is the negated cascade gain
        // for an impulse, and the strict check below confirms the sign.
        EXPECT_EQ (out[static_cast<size_t> (c.expectedPosition)], -productOfActiveB0 (*e)) << "mode " << c.mode;
        EXPECT_LT (out[static_cast<size_t> (c.expectedPosition)], 0.0f);
    }
}

TEST (DoublingEngine, PolarityFlipIsTheOnlyDifference)
{
    // Noise in blocks of 333 samples, an odd size that does not divide the 20000-sample input, so
    // a partial last block is run as well.
    const auto in = noise (20000, 7);
    auto flipped = makeEngine();
    auto straight = makeEngine();
    straight->phaseInverted = false;
    const auto a = runEngine (*flipped, in, 333);
    const auto b = runEngine (*straight, in, 333);
    // Exact negation on every sample shows the polarity switch flips the sign only and changes no
    // other arithmetic.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (a[i], -b[i]) << i;
}

TEST (DoublingEngine, BlockSizeDoesNotChangeTheOutput)
{
    // Below 50 kHz every sample is analysed, so any split gives the same samples;
    // from 50 kHz up, even splits keep the analysis parity. Blocks above the
    // 96000-sample work buffer are processed whole.
    struct Case { int rate; int blockA; int blockB; };
    const auto in = noise (250001, 11);
    // Mode 4 uses all twelve sections; the 44100 Hz case sets the whole 250001-sample input as one
    // block against single-sample blocks.
    for (const auto& c : { Case { 44100, 250001, 1 }, Case { 48000, 100000, 37 }, Case { 96000, 200000, 64 } })
    {
        auto a = makeEngine (c.rate);
        auto b = makeEngine (c.rate);
        a->setMode (4);
        b->setMode (4);
        const auto outA = runEngine (*a, in, c.blockA);
        const auto outB = runEngine (*b, in, c.blockB);
        ASSERT_EQ (outA, outB) << c.rate << " Hz";
    }
}

TEST (DoublingEngine, SecondChannelIsLeftAlone)
{
    auto e = makeEngine();
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.25f);
        // The second channel holds a ramp so that any write to it would show as a changed sample.
        buffer.setSample (1, i, static_cast<float> (i));
    }
    e->process (buffer);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), static_cast<float> (i));
}

TEST (DoublingEngine, EmptyBlocksChangeNothing)
{
    auto e = makeEngine();
    // Reference output from an untouched engine; the engine under test must match it exactly after
    // processing a zero-length buffer and a buffer with no channels.
    const auto reference = runEngine (*makeEngine(), noise (3000, 7), 100);

    juce::AudioBuffer<float> empty (1, 0);
    juce::AudioBuffer<float> noChannels (0, 64);
    e->process (empty);
    e->process (noChannels);
    EXPECT_EQ (runEngine (*e, noise (3000, 7), 100), reference);
}

TEST (DoublingEngine, ResetClearsAudioButKeepsSettings)
{
    auto e = makeEngine();
    e->setMode (3);
    e->setTiming (30.0);
    e->drift.driftDepth = 0.4f;
    e->phaseInverted = false;
    // Runs long enough that delays, sections and the drift's glide all hold nonzero state before
    // the reset.
    runEngine (*e, noise (30000, 7), 512);

    e->reset();
    EXPECT_EQ (e->mode, 3);
    EXPECT_EQ (e->numActiveSections, 5);
    // 30 ms is 1440 samples at 48 kHz; less the 480-sample drift centre that leaves 960.
    EXPECT_EQ (fixedDelayOf (*e), 960);
    EXPECT_EQ (e->drift.driftDepth, 0.4f);
    EXPECT_FALSE (e->phaseInverted);
    EXPECT_EQ (e->drift.currentDelay, e->drift.centreDelay);
    EXPECT_EQ (e->drift.delayVelocity, 0.0f);
    EXPECT_FALSE (e->drift.onsetArmed);

    // All-zero output after reset shows no delayed or filtered signal survives it.
    const auto out = runEngine (*e, std::vector<float> (4000, 0.0f), 512);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (DoublingEngine, SetUpAtTheSameRateStillClearsState)
{
    auto e = makeEngine();
    runEngine (*e, noise (5000, 7), 512);
    // Setting up again at the rate already in use must still clear the audio state, as the silent
    // output below shows.
    e->setSampleRate (48000);
    const auto out = runEngine (*e, std::vector<float> (2000, 0.0f), 512);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (DoublingEngine, RatesOutsideTheDesignKeepThePreviousRate)
{
    for (int bad : { 0, -1, -48000, DoublingEngine::maxSampleRate + 1, std::numeric_limits<int>::max(),
                     std::numeric_limits<int>::min() })
    {
        auto e = makeEngine (44100);
        e->setTiming (40.0);
        e->setSampleRate (bad);
        EXPECT_EQ (e->sampleRate, 44100) << bad;
        // 40 ms at 44100 Hz is 1764 samples; less the 441-sample drift centre that leaves 1323,
        // which a rejected rate must leave unchanged.
        EXPECT_EQ (fixedDelayOf (*e), 1323) << bad;
        const auto out = runEngine (*e, noise (4096, 7), 4096);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v)) << bad;
    }

    auto top = makeEngine (DoublingEngine::maxSampleRate);
    top->setMode (4);
    // At the top rate the drift delay's upper bound is 48000 samples.
    EXPECT_EQ (top->drift.maxDelay, 48000.0f);
    const auto out = runEngine (*top, noise (100000, 7), 4096);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (DoublingEngine, NonFiniteInputNeverSilencesTheEngineForGood)
{
    struct Case { int rate; int mode; float bad; size_t position; };
    const Case cases[] = {
        { 48000, 1, std::numeric_limits<float>::quiet_NaN(), 10 },
        { 48000, 4, std::numeric_limits<float>::infinity(), 200 },
        { 44100, 2, -std::numeric_limits<float>::infinity(), 511 },
        { 96000, 3, std::numeric_limits<float>::quiet_NaN(), 301 }, // odd position: not analysed at 96 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, mode " << c.mode << ", " << c.bad);
        auto e = makeEngine (c.rate);
        e->setMode (c.mode);
        e->setTiming (40.0);

        auto block = noise (512, 7);
        block[c.position] = c.bad;
        runEngine (*e, block, 512);

        // Everything after the block that held the bad sample is finite again,
        // and the engine still passes signal.
        const auto later = runEngine (*e, noise (20000, 3), 512);
        for (float v : later)
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_NE (later.back(), 0.0f);
    }
}

TEST (DoublingEngine, LoudButFiniteInputKeepsItsOutput)
{
    // Too loud to square: the detector freezes, the audio path carries on.
    auto e = makeEngine();
    auto in = noise (4000, 7);
    for (auto& s : in)
        s *= 1.0e20f;
    const auto out = runEngine (*e, in, 512);
    // 1e20 squared exceeds the largest float, so the detector's power becomes infinite.
    EXPECT_FALSE (std::isfinite (e->drift.fastPower));
    // From sample 481, the fresh engine's total delay, every output must be finite and nonzero.
    for (size_t i = 481; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i]) && out[i] != 0.0f) << i;
}

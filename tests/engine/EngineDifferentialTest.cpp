#include "EngineTestUtils.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>

// The optimised engine against the straightforward form, bit for bit, over
// random signals, block sizes, settings, resets and rate changes.
namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

enum class Signal { silence, bursts, noise, specials };

void fill (std::vector<float>& v, Signal kind, std::mt19937& rng)
{
    std::uniform_real_distribution<float> full (-1.0f, 1.0f);
    std::uniform_int_distribution<int> period (200, 4000);

    switch (kind)
    {
        case Signal::silence:
            std::fill (v.begin(), v.end(), 0.0f);
            break;

        case Signal::noise:
            for (auto& s : v)
                s = full (rng);
            break;

        case Signal::bursts:
        {
            // Loud noise after quiet: the level falls (arming the detector) and rises again.
            const int p = period (rng), on = p / 3;
            const int phase = std::uniform_int_distribution<int> (0, p - 1) (rng);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = ((static_cast<int> (i) + phase) % p) < on ? full (rng) : 0.001f * full (rng);
            break;
        }

        case Signal::specials:
        {
            // Mostly noise with the odd value that only bit-exact code passes unchanged.
            const float odd[] = { -0.0f, std::numeric_limits<float>::denorm_min(), -1.0e-40f, 3.0e38f,
                                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
            std::uniform_int_distribution<int> pick (0, 5), chance (0, 499);
            for (auto& s : v)
                s = chance (rng) == 0 ? odd[pick (rng)] : full (rng);
            break;
        }
    }
}

int randomBlockSize (std::mt19937& rng)
{
    const int r = std::uniform_int_distribution<int> (0, 99) (rng);
    if (r < 10) return 1;
    if (r < 20) return std::uniform_int_distribution<int> (2, 16) (rng);
    if (r < 80) return std::uniform_int_distribution<int> (17, 700) (rng);
    if (r < 98) return std::uniform_int_distribution<int> (701, 6000) (rng);
    return std::uniform_int_distribution<int> (96001, 120000) (rng);
}

// The same input through both engines: `b` becomes a copy of `a`, then each
// engine processes its own copy in place.
template <typename Engine>
void processBoth (Engine& engine, ReferenceEngine& reference, std::vector<float>& a, std::vector<float>& b)
{
    b = a;
    const int n = static_cast<int> (a.size());
    float* pa[] = { a.data() };
    float* pb[] = { b.data() };
    juce::AudioBuffer<float> ba (pa, 1, n), bb (pb, 1, n);
    engine.process (ba);
    reference.process (bb);
}

struct Outcome
{
    std::string firstMismatch;
    std::int64_t samplesCompared = 0;
    std::int64_t onsets = 0;
};

// One scenario; runs on a fresh thread so the optimised engine's random
// sequence starts where the reference's own generator starts.
Outcome runScenario (int rate, int startMode, unsigned seed, std::int64_t totalSamples, bool changeRates = true)
{
    Outcome outcome;
    std::mt19937 rng (seed);

    auto engine = makeEngine (rate);
    auto reference = std::make_unique<ReferenceEngine>();
    reference->setSampleRate (rate);
    reference->reset();

    const int rates[] = { 44100, 48000, 96000 };
    const int modes[] = { 1, 2, 3, 4, 0, 5, -7 };
    std::vector<float> a, b;
    int block = 0;

    engine->setMode (startMode);
    reference->setMode (startMode);

    while (outcome.samplesCompared < totalSamples)
    {
        // Settings between blocks, each now and then.
        std::uniform_int_distribution<int> die (0, 99);
        if (die (rng) < 8)
        {
            // Mostly the scenario's own mode, sometimes another or one out of range.
            const int m = die (rng) < 50 ? startMode : modes[std::uniform_int_distribution<int> (0, 6) (rng)];
            engine->setMode (m);
            reference->setMode (m);
        }
        if (die (rng) < 8)
        {
            const double t = std::uniform_real_distribution<double> (die (rng) < 10 ? 0.0 : 10.0, 40.0) (rng);
            engine->setTiming (t);
            reference->setTiming (t);
        }
        if (die (rng) < 8)
        {
            const float d = static_cast<float> (std::uniform_int_distribution<int> (0, 100) (rng)) * 0.01f;
            engine->drift.driftDepth = d;
            reference->drift.driftDepth = d;
        }
        if (die (rng) < 10)
        {
            const bool p = die (rng) < 50;
            engine->phaseInverted = p;
            reference->phaseInverted = p;
        }
        if (die (rng) < 3)
        {
            engine->reset();
            reference->reset();
        }
        if (changeRates && die (rng) < 2)
        {
            const int r = rates[std::uniform_int_distribution<int> (0, 2) (rng)];
            engine->setSampleRate (r);
            reference->setSampleRate (r);
        }

        const int n = randomBlockSize (rng);
        const int kind = die (rng);
        a.resize (static_cast<size_t> (n));
        fill (a, kind < 15 ? Signal::silence : kind < 70 ? Signal::bursts : kind < 97 ? Signal::noise : Signal::specials, rng);
        processBoth (*engine, *reference, a, b);

        for (int i = 0; i < n; ++i)
            // Any NaN matches any NaN: when both operands of an operation are
            // NaN, which one's sign and payload comes out depends on the operand
            // order the compiler picks, not on the arithmetic.
            if (bitsOf (a[static_cast<size_t> (i)]) != bitsOf (b[static_cast<size_t> (i)])
                && ! (std::isnan (a[static_cast<size_t> (i)]) && std::isnan (b[static_cast<size_t> (i)])))
            {
                std::ostringstream s;
                s << "block " << block << " (" << n << " samples) sample " << i << ": " << a[static_cast<size_t> (i)]
                  << " vs reference " << b[static_cast<size_t> (i)] << ", mode " << reference->mode
                  << ", rate " << reference->sampleRate;
                outcome.firstMismatch = s.str();
                return outcome;
            }

        outcome.samplesCompared += n;
        ++block;
    }

    outcome.onsets = reference->drift.acceptedOnsets;
    return outcome;
}
} // namespace

TEST (EngineDifferential, IdenticalToTheStraightforwardFormSampleForSample)
{
    unsigned seed = 1;
    for (int rate : { 44100, 48000, 96000 })
        for (int mode = 1; mode <= 4; ++mode)
        {
            Outcome outcome;
            std::thread ([&] { outcome = runScenario (rate, mode, seed, 800000); }).join();
            ++seed;

            SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode);
            EXPECT_EQ (outcome.firstMismatch, "");
            // The scenario must have exercised the onset path, not only the plain delay.
            EXPECT_GT (outcome.onsets, 3);
        }
}

// Every rate a host may run, and the edges of the design: below 1 kHz the
// read position can fall within a sample of the write position; at 8 kHz
// mode 4's highest section is just below half the rate; up to 384 kHz the
// cascade runs in single precision, above it in double precision, and near
// the top the delay nearly spans the ring. A fraction of a second each.
TEST (EngineDifferential, IdenticalAtEveryRateInEveryMode)
{
    unsigned seed = 100;
    for (int rate : { 400, 8000, 22050, 88200, 176400, 192000, 352800, 384000, 384001, 705600, 768000, 1411200,
                      2000000, DoublingEngine::maxSampleRate })
        for (int mode = 1; mode <= 4; ++mode)
        {
            Outcome outcome;
            std::thread ([&] { outcome = runScenario (rate, mode, seed, std::max (rate / 5, 48000), false); }).join();
            ++seed;

            SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode);
            EXPECT_EQ (outcome.firstMismatch, "");
        }
}

// The modes use 3, 4, 5 and 12 sections; cascades of every other length
// exercise the remaining shapes of the pipeline (partly filled vectors, no
// lag at all) and blocks shorter than the cascade, in single precision and,
// at 768 kHz, in double precision (two sections to a vector instead of four).
TEST (EngineDifferential, IdenticalForEveryCascadeLength)
{
    for (int rate : { 48000, 768000 })
        for (int length = 0; length <= DoublingEngine::numSections; ++length)
        {
            std::string mismatch;
            std::thread ([&] {
                auto engine = makeEngine (rate);
                auto reference = std::make_unique<ReferenceEngine>();
                reference->setSampleRate (rate);
                reference->reset();
                engine->setMode (4);
                reference->setMode (4);
                engine->numActiveSections = length;
                reference->numActiveSections = length;

                std::mt19937 rng (static_cast<unsigned> (length) + 1000u);
                std::vector<float> a, b;
                for (int block = 0; block < 200 && mismatch.empty(); ++block)
                {
                    const int n = block % 3 == 0 ? std::uniform_int_distribution<int> (1, 14) (rng) : randomBlockSize (rng) % 2000 + 1;
                    a.resize (static_cast<size_t> (n));
                    fill (a, block % 5 == 0 ? Signal::silence : Signal::bursts, rng);
                    processBoth (*engine, *reference, a, b);

                    for (int i = 0; i < n && mismatch.empty(); ++i)
                        if (bitsOf (a[static_cast<size_t> (i)]) != bitsOf (b[static_cast<size_t> (i)]))
                            mismatch = "block " + std::to_string (block) + " sample " + std::to_string (i);
                }
            }).join();

            EXPECT_EQ (mismatch, "") << rate << " Hz, " << length << " sections";
        }
}

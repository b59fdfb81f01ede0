#include "EngineTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
struct ModeCase
{
    int mode;
    std::vector<float> frequencies;
};

const ModeCase modeCases[] = {
    { 1, { 210, 1100, 1520 } },
    { 2, { 170, 330, 820, 1600 } },
    { 3, { 145, 270, 510, 950, 1850 } },
    { 4, { 120, 165, 220, 310, 460, 670, 910, 1180, 1550, 2010, 2600, 3200 } },
};

// Straight from the textbook formulas, in single precision.
void expectCoefficientsFor (const AllPassSection& s, float frequency, double rate)
{
    const float w = (frequency * 6.2831855f) / static_cast<float> (rate);
    const float alpha = std::sin (w) / 2.0f;
    const float n = alpha + 1.0f;
    EXPECT_EQ (s.frequency, frequency);
    EXPECT_EQ (s.b0, (1.0f - alpha) / n);
    EXPECT_EQ (s.b1, (std::cos (w) * -2.0f) / n);
    EXPECT_EQ (s.a1, s.b1);
    EXPECT_EQ (s.b2, 1.0f);
    EXPECT_EQ (s.a2, s.b0 * 0.99999899f);
    EXPECT_NE (s.a2, s.b0);
    EXPECT_FALSE (s.needsUpdate);
}
} // namespace

TEST (AllPassCascade, ModeTableAtCommonRates)
{
    for (int rate : { 44100, 48000, 96000 })
        for (const auto& c : modeCases)
        {
            auto e = makeEngine (rate);
            e->setMode (c.mode);
            SCOPED_TRACE (testing::Message() << "rate " << rate << " mode " << c.mode);
            EXPECT_EQ (e->numActiveSections, static_cast<int> (c.frequencies.size()));

            for (size_t i = 0; i < c.frequencies.size(); ++i)
                expectCoefficientsFor (e->sections[i], c.frequencies[i], rate);

            // Sections the mode does not use keep the set-up's 500 Hz, unless mode 4 used them.
            for (size_t i = c.frequencies.size(); i < 12; ++i)
                expectCoefficientsFor (e->sections[i], 500.0f, rate);
        }
}

TEST (AllPassCascade, OutOfRangeModeKeepsThePreviousSections)
{
    for (int bad : { 0, 5, -1, 1000 })
    {
        auto e = makeEngine();
        e->setMode (2);
        e->setMode (bad);
        EXPECT_EQ (e->mode, bad);
        EXPECT_EQ (e->numActiveSections, 4);
        EXPECT_EQ (e->sections[3].frequency, 1600.0f);

        // A later set-up applies the stored (bad) mode: the count stays as the previous mode left it.
        e->setSampleRate (44100);
        EXPECT_EQ (e->numActiveSections, 4);
    }
}

TEST (AllPassCascade, FirstOutputOfAnImpulseIsTheProductOfActiveB0)
{
    for (const auto& c : modeCases)
    {
        auto e = makeEngine();
        e->setMode (c.mode);
        float expected = 1.0f;
        for (int i = 0; i < e->numActiveSections; ++i)
            expected = expected * e->sections[i].b0;

        std::vector<float> buf = impulse (8);
        for (int i = 0; i < e->numActiveSections; ++i)
            e->sections[i].process (buf.data(), 8);
        EXPECT_EQ (buf[0], expected) << "mode " << c.mode;
    }
}

TEST (AllPassCascade, InactiveSectionsResumeTheirStateUnlessReset)
{
    auto e = makeEngine();
    e->setMode (4);
    e->phaseInverted = false;
    std::vector<float> noise (2000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin (0.37f * static_cast<float> (i));
    runEngine (*e, noise, 256);

    float saved[12][2];
    for (int i = 0; i < 12; ++i)
        saved[i][0] = e->sections[i].s1, saved[i][1] = e->sections[i].s2;

    e->setMode (1);
    runEngine (*e, noise, 256);
    e->setMode (4);
    for (int i = 3; i < 12; ++i)
    {
        EXPECT_EQ (e->sections[i].s1, saved[i][0]) << i;
        EXPECT_EQ (e->sections[i].s2, saved[i][1]) << i;
        EXPECT_NE (e->sections[i].s1, 0.0f) << i;
    }

    e->reset();
    for (const auto& s : e->sections)
        EXPECT_TRUE (s.s1 == 0.0f && s.s2 == 0.0f);
}

// Above 384 kHz the designed sections' lowered a2 no longer keeps the cascade
// an all-pass (at 768 kHz a pole sits at z = 1, from 1 MHz the output runs
// away); there the cascade must pass every level unchanged and stay finite.
// With no drift the delays are whole samples, so the engine's level is the
// cascade's.
TEST (AllPassCascade, AboveTheDesignedRatesEveryModeKeepsTheLevel)
{
    struct Signal { const char* name; double frequency; };  // 0: DC; < 0: noise
    const Signal signals[] = { { "DC", 0.0 }, { "20 Hz", 20.0 }, { "100 Hz", 100.0 }, { "1 kHz", 1000.0 }, { "noise", -1.0 } };

    // 384100 Hz: just above the designed rates, with a whole-sample drift delay.
    for (int rate : { 384100, 705600, 768000, 1000000, 1411200, DoublingEngine::maxSampleRate })
        for (int mode = 1; mode <= 4; ++mode)
            for (const auto& signal : signals)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode << ", " << signal.name);
                auto e = makeEngine (rate);
                e->setMode (mode);
                e->drift.driftDepth = 0.0f;

                // 10 ms of drift delay, 40 ms to settle (the slowest section's
                // time constant is under 3 ms at any rate), then one period of 20 Hz.
                const size_t window = static_cast<size_t> (rate / 20);
                const size_t length = static_cast<size_t> (rate / 20) + window;
                std::vector<float> in = signal.frequency < 0.0 ? noise (length, static_cast<unsigned> (mode))
                                                               : std::vector<float> (length, 0.5f);
                if (signal.frequency > 0.0)
                    for (size_t i = 0; i < length; ++i)
                        in[i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * signal.frequency * static_cast<double> (i) / rate));

                const auto out = runEngine (*e, in, 4096);
                ASSERT_TRUE (std::all_of (out.begin(), out.end(), [] (float y) { return std::isfinite (y); }));

                // Whole periods of the input in the window, delayed as the output is.
                const size_t delay = static_cast<size_t> (rate / 100) + 1;
                double outPower = 0.0, inPower = 0.0;
                for (size_t i = length - window; i < length; ++i)
                {
                    outPower += static_cast<double> (out[i]) * static_cast<double> (out[i]);
                    inPower += static_cast<double> (in[i - delay]) * static_cast<double> (in[i - delay]);
                }
                EXPECT_NEAR (10.0 * std::log10 (outPower / inPower), 0.0, 0.1);
            }
}

// One thread processes blocks (with automation arriving on it, as JUCE's VST3
// client delivers it) while two others change every parameter, restore states,
// reset and prepare. Run under ThreadSanitizer by scripts/test.sh, where it
// must report no data race; everywhere, the output must stay finite.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

TEST (ConcurrencyStress, ProcessingWhileOtherThreadsChangeEverything)
{
    SandboxedHome home;
    auto processor = std::make_unique<VantrelerAudioProcessor>();

    juce::MemoryBlock states[2];
    processor->getStateInformation (states[0]);
    setParameter (*processor, modeIndex, 0.2f);
    setParameter (*processor, timingIndex, 0.9f);
    processor->getStateInformation (states[1]);

    constexpr int numBlocks = 3000;
    std::atomic<bool> done { false };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&]
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (1, 1024);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            const int n = 1 + static_cast<int> (rng() % 512u);
            buffer.setSize (1, n, false, false, true);
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, dist (rng));

            if (b % 7 == 0) // automation applied on the audio thread just before the block
                setParameter (*processor, b % 4, dist (rng) * 0.5f + 0.5f);

            processor->processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    ++nonFinite;
        }
        done = true;
    });

    std::thread host ([&]
    {
        std::mt19937 rng (2);
        for (int i = 0; ! done; ++i)
        {
            const auto& state = states[i % 2];
            switch (i % 5)
            {
                case 0: processor->setStateInformation (state.getData(), static_cast<int> (state.getSize())); break;
                case 1: processor->reset(); break;
                case 2: processor->prepareToPlay (i % 3 == 0 ? 44100.0 : 48000.0, 512); break;
                case 3: { juce::MemoryBlock m; processor->getStateInformation (m); break; }
                default: processor->refreshAllParameters(); break;
            }
            std::this_thread::yield();
        }
    });

    std::thread editor ([&]
    {
        std::mt19937 rng (3);
        for (int i = 0; ! done; ++i)
        {
            setParameter (*processor, i % 4, static_cast<float> (rng() % 10001u) / 10000.0f);
            processor->takeReadoutChange (i % 3);
            std::this_thread::yield();
        }
    });

    audio.join();
    host.join();
    editor.join();
    EXPECT_EQ (nonFinite.load(), 0);
}

// One thread processes blocks (with automation arriving on it, as JUCE's VST3
// client delivers it) while two others change every parameter, restore states,
// reset and prepare. Run under ThreadSanitizer by scripts/test.sh, where it
// must report no data race; everywhere, the output must stay finite.
#include "MessagePump.h"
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

// The message thread opens and closes the editor over and over (its read-out
// refresher polling, its deferred width callbacks queued) while blocks with
// automation run on the audio thread and a host thread restores states.
TEST (ConcurrencyStress, EditorOpensAndClosesWhileAudioAndRestoresRun)
{
    SandboxedHome home;
    auto processor = std::make_unique<VantrelerAudioProcessor>();
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    std::atomic<bool> done { false };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&]
    {
        std::mt19937 rng (4);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (1, 128);
        juce::MidiBuffer midi;

        while (! done)
        {
            for (int i = 0; i < 128; ++i)
                buffer.setSample (0, i, dist (rng));
            setParameter (*processor, static_cast<int> (rng() % 4u), dist (rng) * 0.5f + 0.5f);
            processor->processBlock (buffer, midi);
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    ++nonFinite;
        }
    });

    std::thread host ([&]
    {
        while (! done)
        {
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true); // refreshes all parameters and queues a width callback
        pumpMessages (30);
        editor->setScaleFactor (1.5f);
        editor.reset(); // with that callback still queued
        pumpMessages (5);
    }

    done = true;
    audio.join();
    host.join();
    EXPECT_EQ (nonFinite.load(), 0);
}

// Processing, editors and the shared settings under concurrent host calls.
// Run under ThreadSanitizer by scripts/test.sh, where they must report no data
// race; everywhere, the output must stay finite and no settings save be lost.
#include "MessagePump.h"
#include "MouseEvents.h"
#include "PluginSettings.h"
#include "ProcessorTestUtils.h"
#include "VantrelerAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

// One thread processes blocks (with automation arriving on it, as JUCE's VST3
// client delivers it) while two others change every parameter, restore states,
// reset and prepare.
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

// A host that builds instances off the message thread: two threads create and
// destroy processors (each constructor loads the settings) while the message
// thread's editor saves widths from a corner drag and from "Reset UI Size".
// Without the settings lock a load lands between the editor's width write and
// its save, and the save writes the file's old width back.
TEST (ConcurrencyStress, InstancesComeAndGoWhileAnEditorSavesWidths)
{
    SandboxedHome home;
    // Long, non-ASCII paths keep each load busy parsing and copying strings.
    const auto irPath = home.root.getFullPathName() + "/"
                        + juce::String::repeatedString (juce::CharPointer_UTF8 ("ir-\xc3\xa9\xe2\x82\xac/"), 300);
    const auto spectrumPath = home.root.getFullPathName() + "/" + juce::String::repeatedString ("spectrum/", 300);
    pluginSettings = PluginSettings();
    pluginSettings.IrSavePath = irPath;
    pluginSettings.SpectrumSavePath = spectrumPath;
    saveSettings (pluginSettings);

    auto processor = std::make_unique<VantrelerAudioProcessor>();
    std::unique_ptr<VantrelerAudioProcessorEditor> editor (
        dynamic_cast<VantrelerAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> constructed[2] { { 0 }, { 0 } };
    std::vector<std::thread> hosts;
    for (auto& count : constructed)
        hosts.emplace_back ([&done, &count]
        {
            while (! done)
            {
                auto instance = std::make_unique<VantrelerAudioProcessor>();
                instance.reset();
                ++count;
            }
        });

    // A corner drag to the target width (within the editor's limits), ending in the save.
    const auto cornerDrag = [&editor] (int target)
    {
        const auto event = [&] (juce::Point<float> at, juce::Point<float> down, bool dragged)
        {
            return mouseEvent (editor->cornerHandle, at, juce::ModifierKeys::leftButtonModifier, down, dragged);
        };
        const auto delta = static_cast<float> (target - editor->getWidth());
        const juce::Point<float> start (5.0f, 5.0f), end (5.0f + delta, 5.0f + delta);
        editor->mouseDown (event (start, start, false));
        editor->mouseDrag (event (end, start, true));
        editor->mouseUp (event (end, start, true));
    };

    // Drags end below 620 (or at the small-display maximum of 400), the reset at
    // 620 or more, so every save changes the width and a lost one shows. The
    // saves go on until both hosts have made some instances, however slowly
    // they build under ThreadSanitizer.
    constexpr int minSaves = 200, minInstances = 20;
    const auto overlapped = [&] { return constructed[0] >= minInstances && constructed[1] >= minInstances; };
    int lostSaves = 0, lastSaved = -1;
    for (int i = 0; i < minSaves || ! overlapped(); ++i)
    {
        if (i % 2 == 0)
            cornerDrag (430 + (i * 37) % 180);
        else
            editor->handleMenuResult (VantrelerAudioProcessorEditor::resetUiSizeItemId);

        // Loads may run between saves, but can only read back the last one.
        lastSaved = editor->getWidth();
        if (readSavedWidth() != lastSaved)
            ++lostSaves;

        if (i == minSaves / 2) // once: an editor is slow to build under ThreadSanitizer
        {
            editor.reset();
            editor.reset (dynamic_cast<VantrelerAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            if (editor == nullptr)
            {
                ADD_FAILURE() << "no editor"; // not an ASSERT: the hosts still have to be joined
                break;
            }
            const auto opened = EditorSizeRules::constrain (lastSaved, { editor->minWidth, editor->maxWidth, editor->maxHeight });
            EXPECT_EQ (editor->getWidth(), opened.width);
        }
    }

    done = true;
    for (auto& host : hosts)
        host.join();

    EXPECT_EQ (lostSaves, 0);
    EXPECT_EQ (pluginSettings.PluginWidth, lastSaved);
    EXPECT_EQ (pluginSettings.IrSavePath, irPath);
    EXPECT_EQ (pluginSettings.SpectrumSavePath, spectrumPath);

    const auto file = juce::JSON::parse (home.settingsFile());
    EXPECT_EQ (static_cast<int> (file["PluginWidth"]), lastSaved);
    EXPECT_EQ (file["IrSavePath"].toString(), irPath);
    EXPECT_EQ (file["SpectrumSavePath"].toString(), spectrumPath);
    EXPECT_EQ (home.dataFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1); // no temporary left

    editor.reset();
    processor.reset();
    pumpMessages (20);
    pluginSettings = PluginSettings();
}

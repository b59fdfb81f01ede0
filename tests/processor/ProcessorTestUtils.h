#pragma once

#include "TestSignals.h"
#include "VantrelerAudioProcessor.h"

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using testSignals::firstNonZero;
using testSignals::impulse;
using testSignals::noise;

// Every test that constructs a processor gets a private HOME, so the settings
// file it writes never lands in the real user's folders.
class SandboxedHome
{
public:
    SandboxedHome()
    {
        previousHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        previousConfig = std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "";
        root = juce::File::createTempFile ("vantrel-home");
        root.createDirectory();
        root.getChildFile ("Documents").createDirectory();
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~SandboxedHome()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    juce::File dataFolder() const { return root.getChildFile (".config/Quorlane Audio/Vantrel"); }
    juce::File settingsFile() const { return dataFolder().getChildFile ("Settings.json"); }

    juce::File root;

private:
    juce::String previousHome, previousConfig;
};

inline void setParameter (VantrelerAudioProcessor& p, int index, float value)
{
    p.apvts.getParameter (parameterIds[index])->setValueNotifyingHost (value);
}

inline float parameterValue (VantrelerAudioProcessor& p, int index)
{
    return p.apvts.getParameter (parameterIds[index])->getValue();
}

// Processes samples in place in blocks of blockSize.
inline void processInBlocks (VantrelerAudioProcessor& p, std::vector<float>& samples, int blockSize)
{
    juce::MidiBuffer midi;
    for (size_t start = 0; start < samples.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (samples.size() - start, static_cast<size_t> (blockSize)));
        float* channels[] = { samples.data() + start };
        juce::AudioBuffer<float> buffer (channels, 1, n);
        p.processBlock (buffer, midi);
    }
}

// A block of no samples: applies whatever is pending and processes nothing.
inline void applyPending (VantrelerAudioProcessor& p)
{
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
}

inline int fixedDelayOf (const DoublingEngine& e)
{
    return (e.fixedWrite - e.fixedRead + DoublingEngine::fixedRingSize) % DoublingEngine::fixedRingSize;
}

// The engine's random draws are per thread; running each side of a comparison
// on a fresh thread gives both the same sequence.
template <typename Fn>
void onFreshThread (Fn&& fn)
{
    std::thread t (std::forward<Fn> (fn));
    t.join();
}

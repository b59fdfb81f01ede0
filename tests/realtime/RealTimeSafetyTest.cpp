// The built Vantrel.vst3, loaded through our VST3 test host, processes blocks
// on an audio thread with automation arriving with every block. While the
// host's process call runs, nothing on that thread may allocate, and our own
// code (processor and engine) may take no lock, wait or post a message.
// JUCE's VST3 client takes locks of its own around our code: those are
// counted apart and printed, not failed.
#include "RealTimeProbe.h"
#include "VantrelHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace
{
const juce::File bundle { VANTREL_VST3_BUNDLE };
const char* const parameterNames[] = { "Mode", "Timing", "Pitch", "Phase" };

// A frame of the module that is our code rather than JUCE's.
bool isOurs (const std::string& frame)
{
    if (frame.rfind ("Vantrel.so: ", 0) != 0)
        return false;
    for (const char* name : { "VantrelerAudioProcessor::", "DoublingEngine::", "DriftDelay::", "AllPassSection::",
                              "AllPassPipeline", "RandomSource::", "parameterDisplayValue", "parameterValueToText" })
        if (frame.find (name) != std::string::npos)
            return true;
    return false;
}

bool isMessagePost (const std::string& frame)
{
    for (const char* name : { "postMessage", "MessageBase::post", "triggerAsyncUpdate", "callAsync" })
        if (frame.find (name) != std::string::npos)
            return true;
    return false;
}

struct Tally
{
    realTimeProbe::Counts total;
    long blocks = 0, messagePosts = 0;
    realTimeProbe::Counts ours;            // with our code on the stack
    std::map<std::string, long> jucesSites; // the code that allocated or wanted a lock -> count
    std::vector<std::string> ourStacks;
};

std::string describe (const realTimeProbe::Event& e)
{
    std::string stack;
    for (const auto& f : e.frames)
        stack += "\n    " + f;
    return stack;
}

// The innermost frame that is neither the probe nor a lock or allocation wrapper.
std::string siteOf (const realTimeProbe::Event& e)
{
    for (const auto& f : e.frames)
        if (f.find ("RealTimeProbe") == std::string::npos && f.find ("note(realTimeProbe") == std::string::npos
            && f.find ("backtrace") == std::string::npos && f.find ("pthread_") == std::string::npos
            && f.find ("CriticalSection::enter") == std::string::npos && f.find ("GenericScopedLock") == std::string::npos
            && f.find ("operator new") == std::string::npos && f.find ("malloc") == std::string::npos
            && f.find ("sanitizer") == std::string::npos && f.find ("asan") == std::string::npos
            && f.find ("__interceptor") == std::string::npos)
            return (e.kind == realTimeProbe::Event::allocation ? "allocation in " : e.kind == realTimeProbe::Event::lock ? "lock in " : "write in ") + f;
    return "?";
}

Tally runBlocks (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (const char* name : parameterNames)
        parameters.push_back (vantrelHost::findParameter (plugin, name));

    Tally tally;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (1, blockSize);
        juce::MidiBuffer midi;
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        constexpr int warmUpBlocks = 20; // first touches of per-thread state

        realTimeProbe::forgetEvents();
        for (int b = 0; b < warmUpBlocks + numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, dist (rng));
            // Automation with every block: each parameter moves, as a host's envelope would.
            for (size_t p = 0; p < parameters.size(); ++p)
                parameters[p]->setValue (static_cast<float> ((b * 7 + static_cast<int> (p) * 3) % 100) / 99.0f);

            if (b < warmUpBlocks)
            {
                plugin.processBlock (buffer, midi);
                continue;
            }

            realTimeProbe::arm();
            plugin.processBlock (buffer, midi);
            const auto c = realTimeProbe::disarm();
            tally.total.allocations += c.allocations;
            tally.total.locks += c.locks;
            tally.total.writes += c.writes;
            ++tally.blocks;
        }
    });
    audio.join();

    for (const auto& e : realTimeProbe::recordedEvents())
    {
        if (std::any_of (e.frames.begin(), e.frames.end(), isMessagePost))
            ++tally.messagePosts;

        if (std::any_of (e.frames.begin(), e.frames.end(), isOurs))
        {
            ++(e.kind == realTimeProbe::Event::allocation ? tally.ours.allocations
               : e.kind == realTimeProbe::Event::lock     ? tally.ours.locks
                                                          : tally.ours.writes);
            if (tally.ourStacks.size() < 5)
                tally.ourStacks.push_back (describe (e));
        }
        else
        {
            ++tally.jucesSites[siteOf (e)];
        }
    }
    return tally;
}

class RealTimeSafetyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        loaded = vantrelHost::load (bundle, 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    }

    vantrelHost::Loaded loaded;
};
} // namespace

TEST_F (RealTimeSafetyTest, AudioThreadAllocatesLocksAndPostsNothingOfOurOwn)
{
    // The probe must see what it is meant to see.
    {
        realTimeProbe::arm();
        std::vector<int> probe (100);
        std::mutex m;
        { std::lock_guard<std::mutex> hold (m); }
        const auto c = realTimeProbe::disarm();
        ASSERT_GT (c.allocations, 0);
        ASSERT_GT (c.locks, 0);
    }

    for (const int blockSize : { 512, 32, 4096 })
    {
        if (blockSize != 512)
        {
            loaded.instance->releaseResources();
            loaded.instance->prepareToPlay (48000.0, blockSize);
        }

        const auto t = runBlocks (*loaded.instance, blockSize, 200);
        std::cout << "[          ] blocks of " << blockSize << ", " << t.blocks << " blocks: allocations " << t.total.allocations
                  << " (ours " << t.ours.allocations << "), lock acquisitions " << t.total.locks << " (ours " << t.ours.locks
                  << "), writes " << t.total.writes << ", message posts " << t.messagePosts << std::endl;
        for (const auto& [site, count] : t.jucesSites)
            std::cout << "[          ]   JUCE, per block: " << static_cast<double> (count) / static_cast<double> (t.blocks) << " x " << site << std::endl;

        EXPECT_EQ (t.ours.allocations, 0) << "block size " << blockSize;
        EXPECT_EQ (t.ours.locks, 0) << "block size " << blockSize;
        EXPECT_EQ (t.total.writes, 0) << "block size " << blockSize;
        EXPECT_EQ (t.messagePosts, 0) << "block size " << blockSize;
        for (const auto& stack : t.ourStacks)
            ADD_FAILURE() << "our code on the stack of:" << stack;
    }
}

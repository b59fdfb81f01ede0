/*
 * Tests VantrelerAudioProcessor as a host drives it: its defaults after construction, its fixed
 * identity answers, its mono-only bus layouts, how parameter requests reach the engine, its
 * readout-change flags, when prepareToPlay clears the engine, and that processBlock allocates
 * nothing. The fixture declares the SandboxedHome before the processor, so HOME is redirected
 * before construction writes any settings and is restored only after the processor is gone. The
 * longest test replays one script of requests and blocks through the processor and through a bare
 * DoublingEngine. Each side runs on its own fresh thread so both draw the same random sequence,
 * and the outputs must match sample for sample.
 */
#include "AllocationCounter.h"
#include "PluginSettings.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
// Exact comparison with zero, since cleared delay lines give exact zeros; an empty vector also
// counts as all zero.
bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float s) { return s == 0.0f; });
}

// Member order matters: home is built before processor and destroyed after it, so the processor
// never touches the real user folders.
class ProcessorTest : public testing::Test
{
protected:
    SandboxedHome home;
    std::unique_ptr<VantrelerAudioProcessor> processor = std::make_unique<VantrelerAudioProcessor>();
};
} // namespace

TEST_F (ProcessorTest, FreshProcessorRunsTheDefaultsAt48k)
{
    const auto& e = processor->engine;
    // No prepareToPlay has been called yet, so the engine is still at the rate it gets at
    // construction.
    EXPECT_EQ (e.sampleRate, 48000);
    EXPECT_EQ (e.mode, 4);
    EXPECT_EQ (e.numActiveSections, 12);
    // The parameters hold 0.2 and 0.4, but getValue reads them snapped to the
    // 0.0001 grid (0.19999999, 0.39999998): Timing 15.9999997 ms, 287 samples.
    EXPECT_EQ (parameterValue (*processor, timingIndex), 0.19999999f);
    EXPECT_EQ (fixedDelayOf (e), 287);
    EXPECT_EQ (e.drift.driftDepth, 0.39999998f);
    EXPECT_TRUE (e.phaseInverted);

    // Before any prepareToPlay: 480 samples of drift delay plus 287 of Timing, inverted.
    auto out = impulse (2000);
    processInBlocks (*processor, out, 512);
    EXPECT_EQ (firstNonZero (out), 767);
    // The impulse is positive, so a negative first output sample shows that the default phase is
    // inverted.
    EXPECT_LT (out[767], 0.0f);
}

TEST_F (ProcessorTest, IdentityAndFixedAnswers)
{
    EXPECT_EQ (processor->getName(), "Vantrel");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());

    // Programs are fixed: there is one, named "Default" whatever index is asked for, and
    // setCurrentProgram and changeProgramName leave both the current program and the name as they
    // were.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (7), "Default");
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Other");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");

    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 1);
}

TEST_F (ProcessorTest, OnlyMonoInAndMonoOutIsAccepted)
{
    using Set = juce::AudioChannelSet;
    // Builds a layout from two lists of channel sets; an empty list leaves that side with no bus
    // at all.
    const auto layout = [] (std::vector<Set> ins, std::vector<Set> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        for (auto& s : ins) l.inputBuses.add (s);
        for (auto& s : outs) l.outputBuses.add (s);
        return l;
    };

    EXPECT_TRUE (processor->checkBusesLayoutSupported (layout ({ Set::mono() }, { Set::mono() })));
    EXPECT_FALSE (processor->checkBusesLayoutSupported (layout ({ Set::stereo() }, { Set::mono() })));
    EXPECT_FALSE (processor->checkBusesLayoutSupported (layout ({ Set::mono() }, { Set::stereo() })));
    EXPECT_FALSE (processor->checkBusesLayoutSupported (layout ({ Set::disabled() }, { Set::mono() })));
    EXPECT_FALSE (processor->checkBusesLayoutSupported (layout ({ Set::mono() }, { Set::disabled() })));
    // These call the processor's override directly, so refusing a missing bus is up to its own
    // check and not the wrapper's bus-count comparison.
    EXPECT_FALSE (processor->isBusesLayoutSupported (layout ({}, { Set::mono() })));
    EXPECT_FALSE (processor->isBusesLayoutSupported (layout ({ Set::mono() }, {})));

    // A refused request leaves the buses mono.
    EXPECT_FALSE (processor->setBusesLayout (layout ({ Set::stereo() }, { Set::stereo() })));
    // Disabling the input bus is refused as well, matching the refusal of a disabled set above.
    EXPECT_FALSE (processor->getBus (true, 0)->enable (false));
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 1);
}

TEST_F (ProcessorTest, ParameterChangesReachTheEngineBeforeTheNextBlock)
{
    setParameter (*processor, modeIndex, 0.30f);
    setParameter (*processor, timingIndex, 0.2f);
    setParameter (*processor, pitchIndex, 1.0f);
    setParameter (*processor, phaseIndex, 0.5f);
    // Requests are applied only at the start of a block, so the empty block is what moves them
    // into the engine.
    applyPending (*processor);

    const auto& e = processor->engine;
    EXPECT_EQ (e.mode, 2);
    // The engine follows the value passed in (0.2 -> 16 ms), the read-out the snapped stored value.
    EXPECT_EQ (fixedDelayOf (e), 288);
    EXPECT_EQ (processor->readoutText (timingIndex), "15 ms");
    EXPECT_EQ (e.drift.driftDepth, 1.0f);
    EXPECT_TRUE (e.phaseInverted);

    // From these two checks, 0.5 maps to a nonzero display value and 0.4999 to zero, so the
    // inversion switches exactly at the midpoint.
    setParameter (*processor, phaseIndex, 0.4999f);
    setParameter (*processor, pitchIndex, 0.0f);
    setParameter (*processor, timingIndex, 1.0f);
    applyPending (*processor);
    EXPECT_FALSE (e.phaseInverted);
    EXPECT_EQ (e.drift.driftDepth, 0.0f);
    EXPECT_EQ (fixedDelayOf (e), 1440);
}

TEST_F (ProcessorTest, ReadoutFlagsForModeTimingPitchOnly)
{
    // Clears any flags raised during construction, so each check below starts from a known false.
    for (int i = 0; i < 3; ++i)
        processor->takeReadoutChange (i);

    setParameter (*processor, phaseIndex, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (processor->takeReadoutChange (i)) << i;

    setParameter (*processor, pitchIndex, 0.35f);
    EXPECT_FALSE (processor->takeReadoutChange (modeIndex));
    EXPECT_TRUE (processor->takeReadoutChange (pitchIndex));
    // takeReadoutChange clears the flag it reports, so a second call without a new change returns
    // false.
    EXPECT_FALSE (processor->takeReadoutChange (pitchIndex)); // consumed
    EXPECT_EQ (processor->readoutText (pitchIndex), "3 cent");

    // Raises the flag for each of the first three indices at once, as if every one of those
    // parameters had just changed.
    processor->refreshAllParameters();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (processor->takeReadoutChange (i)) << i;
    EXPECT_EQ (processor->readoutText (modeIndex), "4");
}

TEST_F (ProcessorTest, PrepareToPlayResetsOnlyWhenTheRateChanges)
{
    // Whether a reset happened shows in the tail: silence after a burst stays silent only after a reset.
    const auto tailAfter = [this] (std::function<void()> action)
    {
        // 4000 samples of noise fill the delay lines, so a tail that stays silent after the action
        // proves the lines were cleared.
        auto burst = noise (4000, 3);
        processInBlocks (*processor, burst, 256);
        action();
        std::vector<float> tail (2000, 0.0f);
        processInBlocks (*processor, tail, 256);
        return tail;
    };

    // Same rate as at construction: nothing is cleared and the burst rings on into the tail.
    EXPECT_FALSE (allZero (tailAfter ([this] { processor->prepareToPlay (48000.0, 512); })));
    EXPECT_EQ (processor->engine.sampleRate, 48000);

    EXPECT_TRUE (allZero (tailAfter ([this] { processor->prepareToPlay (44100.0, 512); })));
    EXPECT_EQ (processor->engine.sampleRate, 44100);
    EXPECT_FALSE (allZero (tailAfter ([this] { processor->prepareToPlay (44100.0, 512); })));

    // The engine keeps an integer rate of 44100, and 44100.5 never equals it, so each call at the
    // fractional rate counts as a change and clears again.
    EXPECT_TRUE (allZero (tailAfter ([this] { processor->prepareToPlay (44100.5, 512); })));
    EXPECT_EQ (processor->engine.sampleRate, 44100);
    EXPECT_TRUE (allZero (tailAfter ([this] { processor->prepareToPlay (44100.5, 512); })));

    EXPECT_TRUE (allZero (tailAfter ([this] { processor->reset(); })));
    // releaseResources leaves the engine's state as it was, unlike reset().
    EXPECT_FALSE (allZero (tailAfter ([this] { processor->releaseResources(); })));
}

TEST_F (ProcessorTest, MidiIsLeftAsItCame)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    processor->processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    // The note-on comes back untouched: processBlock neither clears nor rewrites the MIDI buffer.
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
}

TEST_F (ProcessorTest, ProcessBlockAllocatesNothingEvenWhenApplyingRequests)
{
    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    auto input = noise (512, 3);

    {
        // Sanity check that the counter hooks allocations in this build; otherwise a zero count
        // below would prove nothing.
        allocationCounter::Scope scope;
        std::vector<int> probe (100);
        ASSERT_GT (scope.count(), 0) << "the counter must see allocations";
    }

    onFreshThread ([&]
    {
        // Warm up once on this thread (the first onset touches the engine's per-thread random state).
        buffer.copyFrom (0, 0, input.data(), 512);
        processor->processBlock (buffer, midi);

        for (int round = 0; round < 4; ++round)
        {
            // Cycles through each of the four parameter indices with values 0.1 to 0.4, so each
            // round carries a pending parameter request.
            setParameter (*processor, round % 4, 0.1f * static_cast<float> (round + 1));
            // The rate alternates between 44100 and 96000, so every call is a rate change, and the
            // measured block must apply it together with the reset without allocating.
            processor->prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 512);
            processor->reset();
            buffer.copyFrom (0, 0, input.data(), 512);

            allocationCounter::Scope scope;
            processor->processBlock (buffer, midi);
            EXPECT_EQ (scope.count(), 0) << "round " << round;
        }
    });
}

// The observable contract of the hand-off: a block runs with everything
// requested before it, exactly as if every request had gone straight into
// the engine in the order it came.
TEST_F (ProcessorTest, DeferredRequestsGiveTheSameSamplesAsImmediateOnes)
{
    // One scripted action, given twice: once as the request sent to the processor, once as the
    // direct engine change it should amount to.
    struct Step
    {
        std::function<void (VantrelerAudioProcessor&)> onProcessor;
        std::function<void (DoublingEngine&)> onEngine;
        int blockSize; // 0: no block after this step
    };

    // The engine side converts the normalised value through parameterDisplayValue: mode is
    // truncated to an int, pitch is scaled by 0.1 into driftDepth, and phase inverts on any
    // nonzero display value.
    const auto param = [] (int index, float value) -> Step
    {
        return { [=] (VantrelerAudioProcessor& p) { setParameter (p, index, value); },
                 [=] (DoublingEngine& e)
                 {
                     const double d = parameterDisplayValue (value, index);
                     if (index == modeIndex) e.setMode (static_cast<int> (d));
                     if (index == timingIndex) e.setTiming (d);
                     if (index == pitchIndex) e.drift.driftDepth = static_cast<float> (d * 0.1);
                     if (index == phaseIndex) e.phaseInverted = d != 0.0;
                 },
                 0 };
    };
    const auto block = [] (int n) -> Step { return { [] (auto&) {}, [] (auto&) {}, n }; };
    const auto prepare = [] (double rate) -> Step
    {
        return { [=] (VantrelerAudioProcessor& p) { p.prepareToPlay (rate, 512); },
                 [=] (DoublingEngine& e) { if (rate != static_cast<double> (e.sampleRate)) e.setSampleRate (static_cast<int> (rate)); },
                 0 };
    };
    const Step reset { [] (VantrelerAudioProcessor& p) { p.reset(); }, [] (DoublingEngine& e) { e.reset(); }, 0 };

    // The script piles several requests before single blocks: a reset after parameter changes, two
    // prepares in a row, a repeated rate, and three mode changes of which the last should win.
    const std::vector<Step> steps = {
        block (1500),
        param (modeIndex, 0.1f), param (timingIndex, 0.73f), block (333),
        reset, param (pitchIndex, 1.0f), block (1024),
        param (modeIndex, 1.0f), prepare (44100.0), param (modeIndex, 0.6f), block (512),
        prepare (44100.0), param (phaseIndex, 0.0f), block (96),
        prepare (96000.0), prepare (0.0), param (timingIndex, 0.05f), reset, block (4096),
        param (modeIndex, 0.3f), param (modeIndex, 0.9f), param (modeIndex, 0.3f), block (777),
        prepare (48000.0), param (pitchIndex, 0.25f), block (2000),
    };

    // Parameter values from the freshly built processor, replayed into the bare engine so both
    // sides start from the same settings.
    float defaults[4];
    for (int i = 0; i < 4; ++i)
        defaults[i] = parameterValue (*processor, i);

    const auto input = noise (20000, 9);
    std::vector<float> viaProcessor, viaEngine;

    onFreshThread ([&]
    {
        size_t pos = 0;
        for (const auto& s : steps)
        {
            s.onProcessor (*processor);
            if (s.blockSize == 0)
                continue;
            // Both sides take the same slice of input at pos, so sample i of each output comes
            // from the same input sample.
            std::vector<float> b (input.begin() + static_cast<long> (pos), input.begin() + static_cast<long> (pos + static_cast<size_t> (s.blockSize)));
            // The block size equals the slice length, so this is exactly one processBlock call per
            // scripted block.
            processInBlocks (*processor, b, s.blockSize);
            viaProcessor.insert (viaProcessor.end(), b.begin(), b.end());
            pos += static_cast<size_t> (s.blockSize);
        }
    });

    onFreshThread ([&]
    {
        auto e = std::make_unique<DoublingEngine>();
        // Mirrors a fresh processor, which runs at 48000 before any prepareToPlay.
        e->setSampleRate (48000);
        e->reset();
        for (int i = 0; i < 4; ++i)
            param (i, defaults[i]).onEngine (*e);

        size_t pos = 0;
        for (const auto& s : steps)
        {
            s.onEngine (*e);
            if (s.blockSize == 0)
                continue;
            std::vector<float> b (input.begin() + static_cast<long> (pos), input.begin() + static_cast<long> (pos + static_cast<size_t> (s.blockSize)));
            float* channels[] = { b.data() };
            juce::AudioBuffer<float> buffer (channels, 1, s.blockSize);
            // Denormals are flushed for the engine's block too, since the comparison below is
            // bit-exact.
            juce::ScopedNoDenormals noDenormals;
            e->process (buffer);
            viaEngine.insert (viaEngine.end(), b.begin(), b.end());
            pos += static_cast<size_t> (s.blockSize);
        }
    });

    ASSERT_EQ (viaProcessor.size(), viaEngine.size());
    // ASSERT stops at the first differing sample, so the message names where the two paths
    // diverge.
    for (size_t i = 0; i < viaEngine.size(); ++i)
        ASSERT_EQ (viaProcessor[i], viaEngine[i]) << "sample " << i;
}

TEST_F (ProcessorTest, ConstructionCreatesTheDataFoldersAndSettingsFile)
{
    EXPECT_TRUE (home.dataFolder().getChildFile ("Presets").isDirectory());
    EXPECT_TRUE (home.settingsFile().existsAsFile());

    // The data folder is removed after the first processor is built; a second construction must
    // create it again and write the settings file anew.
    home.dataFolder().deleteRecursively();
    VantrelerAudioProcessor* second = new VantrelerAudioProcessor();
    EXPECT_TRUE (home.settingsFile().existsAsFile());
    delete second;
}

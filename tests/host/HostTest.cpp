// Loads the built Vantrel.vst3 through JUCE's VST3 hosting and checks what a
// host sees, including the checks the community's plug-in validators make.
#include "AllocationCounter.h"
#include "DoublingEngine.h"
#include "TestSignals.h"
#include "VantrelHost.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <dlfcn.h>
#include <random>
#include <thread>

namespace
{
using testSignals::impulse;
using testSignals::noise;

// The bundle path comes from the build through VANTREL_VST3_BUNDLE, and every test in this file
// loads the module from it.
const juce::File bundle { VANTREL_VST3_BUNDLE };
// Names of the four non-bypass parameters in index order. parameter(), the description test and
// applySettings all rely on this order.
const char* const parameterNames[] = { "Mode", "Timing", "Pitch", "Phase" };

// Runs the callable on a new thread and returns only after it finishes, so lambdas can capture
// locals by reference. The allocation counter is thread-local, so a count taken inside sees only
// that thread's allocations.
template <typename Fn>
void onFreshThread (Fn&& fn)
{
    std::thread t (std::forward<Fn> (fn));
    t.join();
}

// Returns the instance's state exactly as a host would store it.
juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

class HostTest : public testing::Test
{
protected:
    // Each test gets its own instance at 48 kHz with 512-sample blocks. A failed load stops the
    // test and prints the loader's error text.
    void SetUp() override
    {
        loaded = vantrelHost::load (bundle, 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    }

    juce::AudioPluginInstance& plugin() { return *loaded.instance; }
    // Looks the parameter up by name, so the index refers to parameterNames rather than to the
    // host's parameter list.
    juce::AudioProcessorParameter& parameter (int index) { return *vantrelHost::findParameter (plugin(), parameterNames[index]); }

    vantrelHost::Loaded loaded;
};

// The engine run directly with the settings the module's parameters give.
void applySettings (DoublingEngine& e, const float values[4])
{
    // Mode maps 0..1 onto 1..4 by truncation: 0 gives 1, 0.3 gives 2.1997 and so 2, and 1.0 gives
    // 4.999 and so 4.
    e.setMode (static_cast<int> (static_cast<double> (values[0]) * 3.999 + 1.0));
    // Timing maps linearly onto 10..40 ms: 0.73 gives 31.9 ms and 1.0 gives 40 ms.
    e.setTiming (static_cast<double> (values[1]) * 30.0 + 10.0);
    e.drift.driftDepth = static_cast<float> (static_cast<double> (values[2]) * 10.0 * 0.1);
    // Phase is inverted from 0.5 upward, so a value of 0 leaves it normal.
    e.phaseInverted = values[3] >= 0.5f;
}

// Copies a zero-terminated char8 field into a std::string so it can be compared with string
// literals.
std::string factoryString (const Steinberg::char8* s) { return std::string (s); }
} // namespace

TEST (HostModule, FactoryAndClassInformation)
{
    const auto library = bundle.getChildFile ("Contents/x86_64-linux/Vantrel.so");
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather than
    // during a later call.
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    using Entry = bool (*) (void*);
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto moduleEntry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    ASSERT_TRUE (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
    // The module entry receives the handle and must succeed before the factory is requested.
    // moduleExit at the end balances this call.
    ASSERT_TRUE (moduleEntry (handle));

    // The factory is a counted reference, released once the class information has been read.
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_EQ (factoryString (info.vendor), "Quorlane Audio");
    EXPECT_EQ (factoryString (info.url), "https://vantrel.example.com");
    EXPECT_EQ (factoryString (info.email), "");

    const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    Steinberg::IPluginFactory2* factory2 = nullptr;
    // queryInterface returns a counted reference, which is released at the end alongside the
    // factory's own reference.
    ASSERT_EQ (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);

    std::map<std::string, Steinberg::PClassInfo2> classes;
    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        // Classes are keyed by category, so a second class of the same category would replace the
        // first. The count check below therefore only proves that each category is present.
        classes[c.category] = c;
    }

    // The processor class and the controller class must both carry the same name, vendor, version
    // and categories.
    for (const char* category : { "Audio Module Class", "Component Controller Class" })
    {
        ASSERT_EQ (classes.count (category), 1u) << category;
        const auto& c = classes[category];
        EXPECT_EQ (factoryString (c.name), "Vantrel") << category;
        EXPECT_EQ (factoryString (c.vendor), "Quorlane Audio") << category;
        EXPECT_EQ (factoryString (c.version), "0.1.1") << category;
        EXPECT_EQ (factoryString (c.subCategories), "Fx|Mastering") << category;
        // rfind starting at position 0 tests only for the prefix, so any later digits of that SDK
        // version pass.
        EXPECT_EQ (factoryString (c.sdkVersion).rfind ("VST 3.7", 0), 0u) << c.sdkVersion;
    }
    // JUCE 7.0.5 (this build) has no "Plugin Compatibility Class"; later JUCE 7 versions add it.
    std::cout << "[          ] classes: " << classes.size() << ", SDK " << classes["Audio Module Class"].sdkVersion << std::endl;

    factory2->release();
    factory->release();
    // Order matters: interfaces are released first, then the module exits, then the library is
    // unloaded.
    moduleExit();
    dlclose (handle);
}

TEST_F (HostTest, DescriptionParametersAndTheTextsAHostShows)
{
    const auto& d = loaded.description;
    EXPECT_EQ (d.name, "Vantrel");
    EXPECT_EQ (d.manufacturerName, "Quorlane Audio");
    EXPECT_EQ (d.version, "0.1.1");
    EXPECT_EQ (d.category, "Fx|Mastering");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 1);
    EXPECT_EQ (d.numOutputChannels, 1);

    const auto& params = plugin().getParameters();
    // Five parameters in all: the four named ones plus the bypass parameter at index 4.
    ASSERT_EQ (params.size(), 5);
    const char* defaultTexts[] = { "4", "15 ms", "3 cent", "Inverted" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (params[i]->getName (100), parameterNames[i]);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), defaultTexts[i]) << parameterNames[i];
        EXPECT_TRUE (params[i]->isAutomatable());
        EXPECT_EQ (params[i]->getLabel(), "");
    }
    EXPECT_EQ (params[4]->getName (100), "Bypass");
    EXPECT_EQ (plugin().getBypassParameter(), params[4]);

    // getText maps a normalised value to text without changing the parameter. A value of 1.0 is
    // the top of Timing's 10 to 40 ms range.
    EXPECT_EQ (params[1]->getText (1.0f, 128), "40 ms");
    EXPECT_EQ (params[3]->getText (0.75f, 128), "Normal");
}

TEST_F (HostTest, BusesLatencyTailAndPrograms)
{
    using Set = juce::AudioChannelSet;
    // Builds a layout with exactly one input bus and one output bus.
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    // Only an inactive instance asks the module; an active one cannot change its buses.
    plugin().releaseResources();
    // Only mono in and mono out is supported; stereo and mixed layouts must be refused.
    EXPECT_TRUE (plugin().checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin().checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin().checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));

    EXPECT_EQ (plugin().getLatencySamples(), 0);
    EXPECT_EQ (plugin().getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin().acceptsMidi());
    EXPECT_FALSE (plugin().producesMidi());

    // The single program "Default", in the program list of the module's unit
    // information (JUCE's hosting lists programs only when there are more).
    struct ComponentOf : juce::ExtensionsVisitor
    {
        // Records the raw VST3 component behind the host's wrapper. This pointer is borrowed and
        // is not released here.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin().getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    const Steinberg::TUID unitInfoIid = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    // Asks the component for its unit information. The reference it hands back is released at the
    // end of the test.
    ASSERT_EQ (component->queryInterface (unitInfoIid, reinterpret_cast<void**> (&unitInfo)), Steinberg::kResultOk);
    ASSERT_EQ (unitInfo->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (unitInfo->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    // list.id from the info call selects the list, and index 0 is its only program.
    ASSERT_EQ (unitInfo->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    // String128 holds UTF-16 text, which is read here up to its terminating zero.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name))), "Default");
    unitInfo->release();
}

// A VST3 host may deactivate buses whatever the layouts the module accepts
// (JUCE's client lets it); the module must keep working through that.
TEST_F (HostTest, BusesDisabledAndRestoredKeepTheModuleWorking)
{
    using Set = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout off, mono;
    off.inputBuses.add (Set::disabled());
    off.outputBuses.add (Set::disabled());
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());

    plugin().releaseResources();
    // With both buses disabled, the block below reaches the module with no active bus. The test
    // only requires that this does not crash and that later output is not silent.
    plugin().setBusesLayout (off);
    plugin().prepareToPlay (48000.0, 512);
    {
        juce::AudioBuffer<float> buffer (1, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin().processBlock (buffer, midi);
    }
    plugin().releaseResources();

    // Re-enabling mono must be accepted and give one channel each way before the instance is
    // prepared again.
    EXPECT_TRUE (plugin().setBusesLayout (mono));
    EXPECT_EQ (plugin().getMainBusNumInputChannels(), 1);
    EXPECT_EQ (plugin().getMainBusNumOutputChannels(), 1);
    plugin().prepareToPlay (48000.0, 512);
    // Any non-zero sample in this 2000-sample impulse render shows that sound flows again after
    // the buses were restored.
    auto out = impulse (2000);
    vantrelHost::process (plugin(), out, 512);
    EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (float s) { return s != 0.0f; }));
}

// The engine's impulse response arrives unchanged through the VST3 path, and
// parameter changes sent with a block apply to that block.
TEST_F (HostTest, ProcessingMatchesTheEngineIncludingChangesSentWithABlock)
{
    // The values in force for the first run, read from the module so that the engine starts from
    // the same settings.
    float values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = parameter (i).getValue();

    // Through applySettings these give mode 2, Timing 40 ms, drift depth 0 and normal phase.
    const float changed[4] = { 0.3f, 1.0f, 0.0f, 0.0f };
    // Two runs, each on a fresh impulse: the first before the parameter change and the second
    // after it.
    std::vector<float> viaModule[2] = { impulse (4000), impulse (4000) };
    std::vector<float> viaEngine[2] = { impulse (4000), impulse (4000) };

    onFreshThread ([&]
    {
        // Both sides use 256-sample blocks, so the block boundaries where changes take effect line
        // up.
        vantrelHost::process (plugin(), viaModule[0], 256);
        for (int i = 0; i < 4; ++i)
            parameter (i).setValue (changed[i]); // queued for the next block, as host automation
        vantrelHost::process (plugin(), viaModule[1], 256);
    });

    onFreshThread ([&]
    {
        auto e = std::make_unique<DoublingEngine>();
        // Runs at the module's rate of 48 kHz and is reset before the first block.
        e->setSampleRate (48000);
        e->reset();
        applySettings (*e, values);
        for (int k = 0; k < 2; ++k)
        {
            // The changed settings take effect from the first block of the second run, matching
            // when the module applies its queued changes.
            if (k == 1)
                applySettings (*e, changed);
            for (size_t start = 0; start < viaEngine[k].size(); start += 256)
            {
                // 4000 samples give fifteen full blocks and a final block of 160.
                const auto n = std::min<size_t> (256, viaEngine[k].size() - start);
                float* channels[] = { viaEngine[k].data() + start };
                juce::AudioBuffer<float> buffer (channels, 1, static_cast<int> (n));
                // Denormal flushing is on while the engine runs. Because the comparison below is
                // exact, a different setting on the module side would show up as a mismatch.
                juce::ScopedNoDenormals noDenormals;
                e->process (buffer);
            }
        }
    });

    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < viaEngine[k].size(); ++i)
            ASSERT_EQ (viaModule[k][i], viaEngine[k][i]) << "run " << k << ", sample " << i;

    // Defaults: mode 4 and Timing 15.9999997 ms (287 samples) after 480 of drift, inverted;
    // then Timing 40 ms (1440 samples), not inverted.
    EXPECT_LT (viaModule[0][767], 0.0f);
    // All 767 samples before it are exactly zero, so sample 767 (480 + 287) is where the first
    // output appears.
    EXPECT_EQ (std::count (viaModule[0].begin(), viaModule[0].begin() + 767, 0.0f), 767);
    // The second run starts from a fresh impulse, so its copy lands at 480 + 1440 = 1920 and is
    // positive now that the phase is normal.
    EXPECT_GT (viaModule[1][480 + 1440], 0.0f);
}

TEST_F (HostTest, StateMovesBetweenInstancesByteIdentical)
{
    const float values[4] = { 0.3f, 0.73f, 0.1f, 0.0f };
    // setValueNotifyingHost goes through the host's path, so host and module agree on the values
    // before the state is saved.
    for (int i = 0; i < 4; ++i)
        parameter (i).setValueNotifyingHost (values[i]);
    const auto saved = stateOf (plugin());

    auto other = vantrelHost::load (bundle, 48000.0, 512);
    ASSERT_NE (other.instance, nullptr);
    // Restoring into a separate instance means nothing left in the first instance can hide a value
    // that failed to restore.
    other.instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    // The restored instance reports the values as stored, on the 0.0001 grid.
    for (int i = 0; i < 4; ++i)
    {
        auto* restored = vantrelHost::findParameter (*other.instance, parameterNames[i]);
        // The tolerance is far below the 0.0001 grid step, so each value must come back at exactly
        // its stored grid point.
        EXPECT_NEAR (restored->getValue(), values[i], 1.0e-7f) << i;
        EXPECT_EQ (restored->getCurrentValueAsText(), parameter (i).getCurrentValueAsText()) << i;
    }
    // 0.73 on the 10..40 ms scale is 31.9 ms, which is displayed as "31 ms".
    EXPECT_EQ (vantrelHost::findParameter (*other.instance, "Timing")->getCurrentValueAsText(), "31 ms");
    // Saving the restored instance must give back exactly the same bytes.
    EXPECT_EQ (stateOf (*other.instance), saved);

    // Save, restore, save on one instance.
    plugin().setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (stateOf (plugin()), saved);
}

TEST_F (HostTest, MalformedStateLeavesTheInstanceWorking)
{
    // A non-default value, so both a reset to defaults and a partial restore would be caught.
    parameter (0).setValueNotifyingHost (0.6f);
    const auto before = stateOf (plugin());

    // Garbage handed to the module's own component state, inside a well-formed host state.
    auto xml = juce::AudioProcessor::getXmlFromBinary (before.getData(), static_cast<int> (before.getSize()));
    ASSERT_NE (xml, nullptr);
    // The host state holds the module's own state as base64 text in this element. The garbage
    // replaces only that text.
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    const char garbageBytes[] = "VC2!\x10\0\0\0<Vantrel><PARAM id=";
    // sizeof counts the embedded zero bytes and the terminating one, so the whole array is copied,
    // not just the text up to the first zero.
    juce::MemoryBlock garbage (garbageBytes, sizeof (garbageBytes));
    component->deleteAllTextElements();
    component->addTextElement (garbage.toBase64Encoding());
    juce::MemoryBlock malformed;
    juce::AudioProcessor::copyXmlToBinary (*xml, malformed);

    // Sixty-four floats are 256 bytes, so this block holds exactly the raw bytes of the noise
    // buffer.
    const juce::MemoryBlock randomBytes (noise (64, 5).data(), 256);
    const juce::MemoryBlock* blocks[] = { &malformed, &randomBytes };
    for (const auto* block : blocks)
    {
        plugin().setStateInformation (block->getData(), static_cast<int> (block->getSize()));
        EXPECT_NEAR (parameter (0).getValue(), 0.6f, 1.0e-7f);
        // Rejected data must leave the whole state unchanged, not just the first parameter.
        EXPECT_EQ (stateOf (plugin()), before);

        auto out = noise (4096, 5);
        vantrelHost::process (plugin(), out, 512);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return std::isfinite (s); }));
        // Output that is finite and not all zero shows the instance still processes after the
        // rejection.
        EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (float s) { return s != 0.0f; }));
    }
}

TEST_F (HostTest, ProcessAllocatesNothing)
{
    // A fresh thread, so the thread-local counter sees only the allocations made on the processing
    // thread.
    onFreshThread ([&]
    {
        juce::AudioBuffer<float> buffer (1, 512);
        juce::MidiBuffer midi;
        const auto input = noise (512, 5);
        long allocations = 0;

        // 300 blocks, each setting one of the four parameters to a tenth between 0 and 0.9, so
        // parameter changes are processed while allocations are counted.
        for (int b = 0; b < 300; ++b)
        {
            buffer.copyFrom (0, 0, input.data(), 512);
            parameter (b % 4).setValue (static_cast<float> (b % 10) / 10.0f);

            // The first 20 blocks are not counted, which leaves 280 counted blocks; that is where
            // the limit below comes from.
            const bool warmingUp = b < 20;
            if (! warmingUp)
                allocationCounter::arm();
            plugin().processBlock (buffer, midi);
            if (! warmingUp)
                allocations += allocationCounter::disarm();
        }
        // Our processBlock allocates nothing (see the processor's unit tests).
        // JUCE 7.0.5's VST3 client copies a channel mapping (a std::vector)
        // once per process call, in ClientBufferMapperData::setUpInputChannels;
        // that one allocation per block is all the whole call may make.
        EXPECT_LE (allocations, 280);
        std::cout << "[          ] allocations in 280 process calls: " << allocations << std::endl;
    });
}

TEST_F (HostTest, ChangesFromTheMessageThreadWhile32SampleBlocksRun)
{
    // stop ends the audio loop, bad counts non-finite samples and blocks counts processed blocks.
    // They are atomics because both threads touch them.
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (1, 32);
        juce::MidiBuffer midi;
        auto input = noise (32 * 64, 5);
        // The loop runs until stop is set and at least 200 blocks are done, so the blocks check
        // below cannot fail just because the changes finished first.
        for (int b = 0; ! stop || b < 200; ++b)
        {
            // Cycles through 64 different 32-sample slices of the noise.
            buffer.copyFrom (0, 0, input.data() + (b % 64) * 32, 32);
            plugin().processBlock (buffer, midi);
            for (int i = 0; i < 32; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    ++bad;
            ++blocks;
        }
    });

    std::mt19937 rng (4);
    for (int round = 0; round < 400; ++round)
    {
        // rng() % 10001 / 10000 gives values from 0 to 1 in 0.0001 steps. The fixed seed makes the
        // sequence identical on every run.
        parameter (round % 4).setValueNotifyingHost (static_cast<float> (rng() % 10001u) / 10000.0f);
        // The short sleep spreads the 400 changes across many audio blocks.
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    const float last[4] = { 0.5f, 0.5f, 0.5f, 0.0f };
    // The final values are set just before stopping. The audio thread keeps running afterwards, so
    // these must be exactly what each parameter reports at the end.
    for (int i = 0; i < 4; ++i)
        parameter (i).setValueNotifyingHost (last[i]);
    stop = true;
    audio.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_GE (blocks.load(), 200);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (parameter (i).getValue(), last[i]) << i;
}

TEST_F (HostTest, OutputIsFiniteAndNeverSubnormal)
{
    struct Signal { const char* name; std::vector<float> samples; };
    std::vector<Signal> signals;
    signals.push_back ({ "noise", noise (48000, 5) });
    signals.push_back ({ "silence", std::vector<float> (48000, 0.0f) });
    // 1e-39 is below FLT_MIN, so every input sample is subnormal.
    signals.push_back ({ "subnormal", std::vector<float> (48000, 1.0e-39f) });
    std::vector<float> square (48000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
    signals.push_back ({ "full-scale square", square });
    std::vector<float> decay (48000);
    for (size_t i = 0; i < decay.size(); ++i)
        decay[i] = (i % 4800 == 0 ? 1.0f : 0.0f);
    signals.push_back ({ "sparse clicks", decay });

    // All four parameters move together to the bottom, middle and top of their range.
    for (float setting : { 0.0f, 0.5f, 1.0f })
    {
        for (int i = 0; i < 4; ++i)
            parameter (i).setValueNotifyingHost (setting);

        // Each signal is taken by copy, so every setting starts from the untouched signal rather
        // than from the previous setting's output.
        for (auto signal : signals)
        {
            vantrelHost::process (plugin(), signal.samples, 480);
            for (size_t i = 0; i < signal.samples.size(); ++i)
            {
                const float s = signal.samples[i];
                ASSERT_TRUE (std::isfinite (s)) << signal.name << " at " << i;
                // Zero is allowed; any other sample must be at least FLT_MIN in magnitude.
                ASSERT_TRUE (s == 0.0f || std::abs (s) >= FLT_MIN) << signal.name << " subnormal at " << i;
            }
        }
    }
}

TEST_F (HostTest, EveryBlockSizeAtEveryRate)
{
    // Every block size from 1 to 1100 samples is sent, 605550 samples per rate.
    constexpr int maxBlock = 1100;
    const auto input = noise (static_cast<size_t> (maxBlock), 5);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        plugin().releaseResources();
        // Rate and maximum block size are set while the instance is inactive, before it is
        // prepared.
        plugin().setRateAndBufferSizeDetails (rate, maxBlock);
        plugin().prepareToPlay (rate, maxBlock);

        juce::AudioBuffer<float> buffer (1, maxBlock);
        juce::MidiBuffer midi;
        // Energy is summed in double over all block sizes of one rate.
        double energy = 0.0;
        for (int n = 1; n <= maxBlock; ++n)
        {
            // Resizes the buffer to n samples without reallocating, since its capacity is already
            // maxBlock.
            buffer.setSize (1, n, false, false, true);
            buffer.copyFrom (0, 0, input.data(), n);
            plugin().processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                const float s = buffer.getSample (0, i);
                ASSERT_TRUE (std::isfinite (s)) << rate << " Hz, block " << n;
                energy += static_cast<double> (s) * s;
            }
        }
        // Non-zero energy shows the output at that rate is not silent.
        EXPECT_GT (energy, 0.0) << rate;
    }
}

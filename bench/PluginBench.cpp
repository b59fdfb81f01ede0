#include "DoublingEngine.h"
#include "VantrelHost.h"

#include "BenchDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The built VST3 module through our own test host (JUCE's VST3 hosting) at
// 64-sample blocks and 48 kHz, beside the engine alone with the same
// settings: the difference is what the plug-in layers cost per sample.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

const std::vector<float>& sourceSignal()
{
    // The engine benchmark's signal: noise bursts of 50 ms every 150 ms.
    static const std::vector<float> source = [] {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> v (48000 * 3);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (i % 7200) < 2400 ? dist (rng) : 0.0f;
        return v;
    }();
    return source;
}

void fill (juce::AudioBuffer<float>& buffer, size_t& offset)
{
    const auto& source = sourceSignal();
    float* samples = buffer.getWritePointer (0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        samples[i] = source[offset];
        offset = offset + 1 == source.size() ? 0 : offset + 1;
    }
}

void setCounters (benchmark::State& state)
{
    const auto samples = static_cast<double> (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

// The module's defaults apart from Mode: Timing 16 ms, Pitch 4 cents, Phase inverted.
void BM_Module (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    auto loaded = vantrelHost::load (juce::File (VANTREL_VST3_BUNDLE), rate, blockSize);
    if (loaded.instance == nullptr)
    {
        state.SkipWithError (loaded.error.toRawUTF8());
        return;
    }

    auto& plugin = *loaded.instance;
    vantrelHost::findParameter (plugin, "Mode")->setValueNotifyingHost (static_cast<float> (mode - 1) / 3.0f);

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    size_t offset = 0;

    for (auto _ : state)
    {
        fill (buffer, offset);
        plugin.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state);
    plugin.releaseResources();
}

void BM_Engine (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    auto engine = std::make_unique<DoublingEngine>();
    engine->setSampleRate (48000);
    engine->reset();
    engine->setMode (mode);
    engine->setTiming (16.0);
    engine->drift.driftDepth = 0.4f;
    engine->phaseInverted = true;

    juce::AudioBuffer<float> buffer (1, blockSize);
    size_t offset = 0;
    // As the processor runs it.
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        fill (buffer, offset);
        engine->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state);
}

// Fastest run per (name, mode): on a shared machine the slower ones measure the neighbours.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::pair<std::string, int>, double> nsPerSample;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto it = run.counters.find ("ns_per_sample");
            if (run.run_type == Run::RT_Aggregate || run.error_occurred || it == run.counters.end())
                continue;

            int mode = 0;
            char name[64] = {};
            if (std::sscanf (run.run_name.str().c_str(), "BM_%63[^/]/%d", name, &mode) != 2)
                continue;

            auto& slot = nsPerSample[{ name, mode }];
            if (slot == 0.0 || it->second.value < slot)
                slot = it->second.value;
        }
    }
};
} // namespace

BENCHMARK (BM_Engine)->DenseRange (1, 4);
BENCHMARK (BM_Module)->DenseRange (1, 4);

int main (int argc, char** argv)
{
    // JUCE's VST3 hosting runs on a message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;

    auto args = withDefaultFlags (argc, argv);
    int count = static_cast<int> (args.size()) - 1;
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    std::printf ("\n%d-sample blocks at 48 kHz\n%-5s %12s %12s %10s %16s %12s\n", blockSize, "mode", "engine ns", "module ns",
                 "module/eng", "layers ns/block", "module RTF");

    for (int mode = 1; mode <= 4; ++mode)
    {
        const double engine = reporter.nsPerSample[{ "Engine", mode }];
        const double module = reporter.nsPerSample[{ "Module", mode }];
        if (engine <= 0.0 || module <= 0.0)
            continue;

        std::printf ("%-5d %12.2f %12.2f %9.2fx %16.0f %12.0f\n", mode, engine, module, module / engine,
                     (module - engine) * blockSize, 1.0e9 / rate / module);
    }

    return 0;
}

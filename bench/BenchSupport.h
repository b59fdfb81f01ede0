#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// What the engine, processor and module benchmarks share: the signal, the
// counters, the run settings and the summary of the fastest runs.
namespace bench
{
constexpr double rate = 48000.0;

// Noise bursts of 50 ms every 150 ms: the onset detector fires on most of them.
inline const std::vector<float>& sourceSignal()
{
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

// Fresh audio every block, so the onset detector sees real signal.
inline void fill (juce::AudioBuffer<float>& buffer, size_t& offset)
{
    const auto& source = sourceSignal();
    float* samples = buffer.getWritePointer (0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        samples[i] = source[offset];
        offset = offset + 1 == source.size() ? 0 : offset + 1;
    }
}

inline void setCounters (benchmark::State& state, int blockSize, double sampleRate = rate)
{
    const auto samples = static_cast<double> (state.iterations() * blockSize);
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

// An engine (ours or the straightforward one) at 48 kHz unless told otherwise,
// processing blocks under flushed denormals as the plug-in does. `configure`
// sets it up.
template <typename Engine, typename Configure>
void runEngine (benchmark::State& state, int blockSize, Configure&& configure, int sampleRate = static_cast<int> (rate))
{
    auto engine = std::make_unique<Engine>();
    engine->setSampleRate (sampleRate);
    engine->reset();
    configure (*engine);

    juce::AudioBuffer<float> buffer (1, blockSize);
    size_t offset = 0;
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        fill (buffer, offset);
        engine->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setCounters (state, blockSize, static_cast<double> (sampleRate));
}

// Repetitions in random order by default: on a shared machine a single run in
// registration order measures the neighbours and the warm-up as much as the
// code. Flags given on the command line come later and win.
inline std::vector<char*> withDefaultFlags (int argc, char** argv)
{
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";

    std::vector<char*> args { argv[0], repetitions, interleaving };
    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);
    // argv ends with a null pointer; so does this.
    args.push_back (nullptr);
    return args;
}

// Collects one counter (ns per sample unless told otherwise) per (name, mode,
// block) while the console shows the runs; benchmarks without a block
// argument count as block 0. With repetitions the fastest run counts: the
// slower ones measure the neighbours.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    explicit SummaryReporter (std::string counterName = "ns_per_sample") : counter (std::move (counterName)) {}

    std::map<std::tuple<std::string, int, int>, double> nsPerSample;

    double get (const char* name, int mode, int block = 0) const
    {
        const auto it = nsPerSample.find ({ name, mode, block });
        return it == nsPerSample.end() ? 0.0 : it->second;
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto it = run.counters.find (counter);
            if (run.run_type == Run::RT_Aggregate || run.error_occurred || it == run.counters.end())
                continue;

            // Names look like "BM_Engine/4/512" or "BM_Module/4", perhaps with decorations after.
            int mode = 0, block = 0;
            char name[64] = {};
            if (std::sscanf (run.run_name.str().c_str(), "BM_%63[^/]/%d/%d", name, &mode, &block) < 2)
                continue;

            auto& slot = nsPerSample[{ name, mode, block }];
            if (slot == 0.0 || it->second.value < slot)
                slot = it->second.value;
        }
    }

private:
    std::string counter;
};

// Runs the registered benchmarks with the default flags; false on bad arguments.
inline bool runBenchmarks (int argc, char** argv, SummaryReporter& reporter)
{
    auto args = withDefaultFlags (argc, argv);
    int count = static_cast<int> (args.size()) - 1;
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return false;

    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return true;
}
} // namespace bench

#include "DoublingEngine.h"
#include "ReferenceEngine.h"

#include "BenchDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The whole engine per sample at 48 kHz, for each mode and block size, side by
// side with the straightforward form it must match bit for bit.
namespace
{
constexpr double rate = 48000.0;

const std::vector<float>& sourceSignal()
{
    // Noise bursts of 50 ms every 150 ms: the onset detector fires on most of them.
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

template <typename Engine>
void runEngine (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    auto engine = std::make_unique<Engine>();
    engine->setSampleRate (48000);
    engine->reset();
    engine->setMode (mode);
    engine->setTiming (16.0);

    const auto& source = sourceSignal();
    juce::AudioBuffer<float> buffer (1, blockSize);
    size_t offset = 0;

    // As in the plug-in, which processes with denormals flushed to zero.
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // Fresh audio every block so the onset detector sees real signal.
        float* samples = buffer.getWritePointer (0);
        for (int i = 0; i < blockSize; ++i)
        {
            samples[i] = source[offset];
            offset = offset + 1 == source.size() ? 0 : offset + 1;
        }

        engine->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto samples = static_cast<double> (state.iterations() * blockSize);
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void BM_Reference (benchmark::State& state) { runEngine<ReferenceEngine> (state); }
void BM_Engine (benchmark::State& state) { runEngine<DoublingEngine> (state); }

const std::vector<int64_t> modes { 1, 2, 3, 4 };
const std::vector<int64_t> blockSizes { 32, 64, 512, 4096 };

// Collects ns per sample per (engine, mode, block) while the console shows the
// runs. With repetitions the fastest run counts: on a shared machine the
// slower ones measure the neighbours, not the engine.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::tuple<std::string, int, int>, double> nsPerSample;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate)
                continue;

            const auto it = run.counters.find ("ns_per_sample");
            if (it == run.counters.end())
                continue;

            // Names look like "BM_Engine/4/512", perhaps with decorations after.
            int mode = 0, block = 0;
            char name[64] = {};
            if (std::sscanf (run.run_name.str().c_str(), "BM_%63[^/]/%d/%d", name, &mode, &block) != 3)
                continue;

            auto& slot = nsPerSample[{ name, mode, block }];
            if (slot == 0.0 || it->second.value < slot)
                slot = it->second.value;
        }
    }
};
} // namespace

BENCHMARK (BM_Reference)->ArgsProduct ({ modes, blockSizes });
BENCHMARK (BM_Engine)->ArgsProduct ({ modes, blockSizes });

int main (int argc, char** argv)
{
    auto args = withDefaultFlags (argc, argv);
    int count = static_cast<int> (args.size()) - 1;
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto& ns = reporter.nsPerSample;
    const auto get = [&ns] (const char* name, int mode, int block) {
        const auto it = ns.find ({ name, mode, block });
        return it == ns.end() ? 0.0 : it->second;
    };

    std::printf ("\nsizeof (DoublingEngine) = %zu bytes\n", sizeof (DoublingEngine));
    std::printf ("\n%-5s %6s %14s %14s %9s %12s %12s\n", "mode", "block", "reference ns", "engine ns", "speed-up",
                 "engine RTF", "cost vs 512");

    for (int mode : { 1, 2, 3, 4 })
        for (int block : { 32, 64, 512, 4096 })
        {
            const double ref = get ("Reference", mode, block), opt = get ("Engine", mode, block);
            const double at512 = get ("Engine", mode, 512);
            if (ref <= 0.0 || opt <= 0.0)
                continue;

            const double realTime = 1.0e9 / rate / opt;
            std::printf ("%-5d %6d %14.2f %14.2f %8.2fx %12.0f %11.2fx\n", mode, block, ref, opt, ref / opt, realTime,
                         at512 > 0.0 ? opt / at512 : 0.0);
        }

    return 0;
}

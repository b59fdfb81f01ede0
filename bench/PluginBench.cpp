#include "DoublingEngine.h"
#include "VantrelHost.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

// The built VST3 module through our own test host (JUCE's VST3 hosting) at
// 64-sample blocks and 48 kHz, beside the engine alone with the same
// settings: the difference is what the plug-in layers cost per sample.
namespace
{
using bench::rate;
constexpr int blockSize = 64;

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
        bench::fill (buffer, offset);
        plugin.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    bench::setCounters (state, blockSize);
    plugin.releaseResources();
}

void BM_Engine (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    bench::runEngine<DoublingEngine> (state, blockSize, [mode] (DoublingEngine& e) {
        e.setMode (mode);
        e.setTiming (16.0);
        e.drift.driftDepth = 0.4f;
        e.phaseInverted = true;
    });
}

} // namespace

BENCHMARK (BM_Engine)->DenseRange (1, 4);
BENCHMARK (BM_Module)->DenseRange (1, 4);

int main (int argc, char** argv)
{
    // JUCE's VST3 hosting runs on a message thread: this one.
    juce::ScopedJuceInitialiser_GUI juce;

    bench::SummaryReporter reporter;
    if (! bench::runBenchmarks (argc, argv, reporter))
        return 1;

    std::printf ("\n%d-sample blocks at 48 kHz\n%-5s %12s %12s %10s %16s %12s\n", blockSize, "mode", "engine ns", "module ns",
                 "module/eng", "layers ns/block", "module RTF");

    for (int mode = 1; mode <= 4; ++mode)
    {
        const double engine = reporter.get ("Engine", mode);
        const double module = reporter.get ("Module", mode);
        if (engine <= 0.0 || module <= 0.0)
            continue;

        std::printf ("%-5d %12.2f %12.2f %9.2fx %16.0f %12.0f\n", mode, engine, module, module / engine,
                     (module - engine) * blockSize, 1.0e9 / rate / module);
    }

    return 0;
}

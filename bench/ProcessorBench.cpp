#include "Parameters.h"
#include "VantrelerAudioProcessor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

// The plug-in's own layer: VantrelerAudioProcessor::processBlock at 64-sample
// blocks and 48 kHz, beside the engine it holds, with the same settings.
// Together with plugin_bench (the module through the host) this splits the
// module's cost into engine, processor and JUCE's wrapper and hosting.
namespace
{
using bench::rate;
constexpr int blockSize = 64;

// The processor's defaults apart from Mode: Timing 16 ms, Pitch 4 cents, Phase inverted.
void BM_Processor (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    auto processor = std::make_unique<VantrelerAudioProcessor>();
    processor->prepareToPlay (rate, blockSize);
    processor->apvts.getParameter (parameterIds[modeIndex])->setValueNotifyingHost (static_cast<float> (mode - 1) / 3.0f);

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    size_t offset = 0;

    for (auto _ : state)
    {
        bench::fill (buffer, offset);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    bench::setCounters (state, blockSize);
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
BENCHMARK (BM_Processor)->DenseRange (1, 4);

int main (int argc, char** argv)
{
    // The processor's parameter tree starts a timer, which needs a message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    bench::SummaryReporter reporter;
    if (! bench::runBenchmarks (argc, argv, reporter))
        return 1;

    std::printf ("\nsizeof (VantrelerAudioProcessor) = %zu bytes, of which DoublingEngine %zu\n",
                 sizeof (VantrelerAudioProcessor), sizeof (DoublingEngine));
    std::printf ("\n%d-sample blocks at 48 kHz\n%-5s %12s %14s %12s %18s\n", blockSize, "mode", "engine ns",
                 "processor ns", "proc/eng", "processor ns/block");

    for (int mode = 1; mode <= 4; ++mode)
    {
        const double engine = reporter.get ("Engine", mode);
        const double processor = reporter.get ("Processor", mode);
        if (engine <= 0.0 || processor <= 0.0)
            continue;

        std::printf ("%-5d %12.2f %14.2f %11.2fx %18.0f\n", mode, engine, processor, processor / engine,
                     (processor - engine) * blockSize);
    }

    return 0;
}

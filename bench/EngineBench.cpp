#include "DoublingEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

// Cost of the whole engine per block, for each mode and block size at 48 kHz.
static void BM_Engine (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    auto engine = std::make_unique<DoublingEngine>();
    engine->setSampleRate (48000);
    engine->reset();
    engine->setMode (mode);
    engine->setTiming (16.0);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    // Noise bursts of 50 ms every 150 ms: the onset detector fires on most of them.
    std::vector<float> source (48000 * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (i % 7200) < 2400 ? dist (rng) : 0.0f;

    juce::AudioBuffer<float> buffer (1, blockSize);
    size_t offset = 0;

    for (auto _ : state)
    {
        // Fresh audio every block so the onset detector sees real signal.
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, source[(offset + static_cast<size_t> (i)) % source.size()]);
        offset += static_cast<size_t> (blockSize);

        engine->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize) * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize) / 48000.0,
                                                            benchmark::Counter::kIsRate);
}

BENCHMARK (BM_Engine)->ArgsProduct ({ { 1, 2, 3, 4 }, { 32, 512, 4096 } });

BENCHMARK_MAIN();

#include "DoublingEngine.h"
#include "ReferenceEngine.h"

#include "BenchSupport.h"

// The whole engine per sample at 48 kHz, for each mode and block size, side by
// side with the straightforward form it must match bit for bit; and at
// 768 kHz, where the cascade runs in double precision.
namespace
{
constexpr int highRate = 768000;

template <typename Engine>
void runMode (benchmark::State& state, int sampleRate = static_cast<int> (bench::rate))
{
    const int mode = static_cast<int> (state.range (0));
    bench::runEngine<Engine> (
        state, static_cast<int> (state.range (1)),
        [mode] (Engine& e) {
            e.setMode (mode);
            e.setTiming (16.0);
        },
        sampleRate);
}

void BM_Reference (benchmark::State& state) { runMode<ReferenceEngine> (state); }
void BM_Engine (benchmark::State& state) { runMode<DoublingEngine> (state); }
void BM_Reference768k (benchmark::State& state) { runMode<ReferenceEngine> (state, highRate); }
void BM_Engine768k (benchmark::State& state) { runMode<DoublingEngine> (state, highRate); }

const std::vector<int64_t> modes { 1, 2, 3, 4 };
const std::vector<int64_t> blockSizes { 32, 64, 512, 4096 };
} // namespace

BENCHMARK (BM_Reference)->ArgsProduct ({ modes, blockSizes });
BENCHMARK (BM_Engine)->ArgsProduct ({ modes, blockSizes });
BENCHMARK (BM_Reference768k)->ArgsProduct ({ modes, { 512 } });
BENCHMARK (BM_Engine768k)->ArgsProduct ({ modes, { 512 } });

int main (int argc, char** argv)
{
    bench::SummaryReporter reporter;
    if (! bench::runBenchmarks (argc, argv, reporter))
        return 1;

    std::printf ("\nsizeof (DoublingEngine) = %zu bytes\n", sizeof (DoublingEngine));
    std::printf ("\n%-5s %6s %14s %14s %9s %12s %12s\n", "mode", "block", "reference ns", "engine ns", "speed-up",
                 "engine RTF", "cost vs 512");

    for (int mode : { 1, 2, 3, 4 })
        for (int block : { 32, 64, 512, 4096 })
        {
            const double ref = reporter.get ("Reference", mode, block), opt = reporter.get ("Engine", mode, block);
            const double at512 = reporter.get ("Engine", mode, 512);
            if (ref <= 0.0 || opt <= 0.0)
                continue;

            const double realTime = 1.0e9 / bench::rate / opt;
            std::printf ("%-5d %6d %14.2f %14.2f %8.2fx %12.0f %11.2fx\n", mode, block, ref, opt, ref / opt, realTime,
                         at512 > 0.0 ? opt / at512 : 0.0);
        }

    // The cascade in double precision costs more per sample; a fraction of
    // that rate's real time all the same.
    std::printf ("\n%-5s %6s %14s %14s %12s %16s\n", "mode", "block", "768k ref ns", "768k engine ns", "engine RTF",
                 "vs 48 kHz engine");

    for (int mode : { 1, 2, 3, 4 })
    {
        const double ref = reporter.get ("Reference768k", mode, 512), opt = reporter.get ("Engine768k", mode, 512);
        const double at48k = reporter.get ("Engine", mode, 512);
        if (opt <= 0.0)
            continue;

        std::printf ("%-5d %6d %14.2f %14.2f %12.0f %15.2fx\n", mode, 512, ref, opt, 1.0e9 / highRate / opt,
                     at48k > 0.0 ? opt / at48k : 0.0);
    }

    return 0;
}

#include <benchmark/benchmark.h>

#include "engine/OpWaveBank.h"

// The bank is built once per process, before audio starts; its cost shows up
// as the delay of the first engine prepare or the first palette paint.
static void waveBankBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        OV::OpWaveBank bank;
        benchmark::DoNotOptimize (bank.waves[0].data());
    }
}
BENCHMARK (waveBankBuild)->Unit (benchmark::kMillisecond);

#include <benchmark/benchmark.h>

#include "model/Params.h"

// Building the whole parameter set happens once per processor; it is measured
// so that a slow value-text or table change shows up.
static void createParameterLayout (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto layout = OV::createParameterLayout();
        benchmark::DoNotOptimize (layout);
    }
}
BENCHMARK (createParameterLayout);


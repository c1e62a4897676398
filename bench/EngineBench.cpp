#include <benchmark/benchmark.h>

#include "EngineScenarios.h"

#include <vector>

// Engine cost at 48 kHz in 512-sample blocks. Counters: "rtf" is audio time
// rendered per second of CPU time (the real-time factor), "voiceOpSample" the
// time per voice, operator and sample.
namespace
{
using OV::Bench::block;
using OV::Bench::rate;
using OV::Bench::Scenario;
using OV::Bench::typicalCase;
using OV::Bench::worstCase;

void run (benchmark::State& state, Scenario& sc, int split)
{
    sc.start();
    std::vector<float> left (block), right (block);
    for (auto _ : state)
    {
        for (int pos = 0; pos < block; pos += split)
        {
            // Stands for the event that splits the block: a controller change.
            sc.engine->modWheel = (float) pos / (float) block;
            sc.engine->render (left.data() + pos, right.data() + pos, split, sc.settings, *sc.routing);
        }
        benchmark::DoNotOptimize (left.data());
    }
    const auto samples = (double) state.iterations() * block;
    state.counters["rtf"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    if (sc.voices > 0)
        state.counters["voiceOpSample"] = benchmark::Counter (samples * sc.voices * sc.instances,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void engineWorstCaseMixedEffects (benchmark::State& state)
{
    Scenario sc;
    worstCase (sc, false);
    run (state, sc, block);
}

void engineWorstCaseAllReverb (benchmark::State& state)
{
    Scenario sc;
    worstCase (sc, true);
    run (state, sc, block);
}

void engineTypicalPatch (benchmark::State& state)
{
    Scenario sc;
    typicalCase (sc);
    run (state, sc, block);
}

void engineWorstCaseEventEvery16 (benchmark::State& state)
{
    Scenario sc;
    worstCase (sc, false);
    run (state, sc, 16);
}
// A factory program with its effects and no note: the argument is the program.
void engineAtRest (benchmark::State& state)
{
    Scenario sc;
    const int program = (int) state.range (0);
    OV::Bench::factoryAtRest (sc, program);
    state.SetLabel (OV::Factory::entries[(size_t) program].name);
    run (state, sc, block);
}
} // namespace

BENCHMARK (engineWorstCaseMixedEffects)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineWorstCaseAllReverb)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineTypicalPatch)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineWorstCaseEventEvery16)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAtRest)->Arg (OV::Bench::restPrograms[0])->Arg (OV::Bench::restPrograms[1])->Arg (OV::Bench::restPrograms[2])->Unit (benchmark::kMicrosecond);

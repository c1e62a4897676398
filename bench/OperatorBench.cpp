#include <benchmark/benchmark.h>

#include "CpuClock.h"
#include "OperatorScenario.h"

#include <chrono>

// Marginal time per voice-operator-sample: each iteration renders one block
// of a chain of 16 instances and one of a chain of 8, and reports only the
// difference, so the paths, mixing and master stage cancel out. The counter
// "voiceOpSample" is that difference per voice, operator and sample in wall
// time, "cpuNs" the same in nanoseconds of the thread's CPU time, which a busy
// machine disturbs less.
namespace
{
using OV::Bench::OperatorChain;
using OV::Bench::OperatorKind;

void operatorMarginal (benchmark::State& state, OperatorKind kind)
{
    const int voices = (int) state.range (0);
    OperatorChain shortChain (kind, voices, 8), longChain (kind, voices, 16);
    using Clock = std::chrono::steady_clock;
    using OV::Bench::threadCpuSeconds;
    double cpuExtra = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const double c0 = threadCpuSeconds();
        longChain.renderBlocks (1);
        const auto t1 = Clock::now();
        const double c1 = threadCpuSeconds();
        shortChain.renderBlocks (1);
        const auto t2 = Clock::now();
        const double c2 = threadCpuSeconds();
        const double extra = std::chrono::duration<double> ((t1 - t0) - (t2 - t1)).count();
        state.SetIterationTime (extra > 0.0 ? extra : 0.0);
        cpuExtra += (c1 - c0) - (c2 - c1);
        benchmark::DoNotOptimize (longChain.left.data());
        benchmark::DoNotOptimize (shortChain.left.data());
    }
    const double work = (double) state.iterations() * OperatorChain::block * voices * 8;
    state.counters["voiceOpSample"] = benchmark::Counter (work, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpuNs"] = cpuExtra * 1.0e9 / work;
}

void operatorSine (benchmark::State& state) { operatorMarginal (state, OperatorKind::sine); }
void operatorFeedback (benchmark::State& state) { operatorMarginal (state, OperatorKind::feedback); }
void operatorMovingEnvelopes (benchmark::State& state) { operatorMarginal (state, OperatorKind::moving); }
void operatorCycle (benchmark::State& state) { operatorMarginal (state, OperatorKind::cycle); }
} // namespace

BENCHMARK (operatorSine)->Arg (16)->Arg (4)->Arg (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (operatorFeedback)->Arg (16)->Arg (4)->Arg (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (operatorMovingEnvelopes)->Arg (16)->Arg (4)->Arg (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (operatorCycle)->Arg (16)->Arg (4)->Arg (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

#include <benchmark/benchmark.h>

#include "engine/FxSlot.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Middle settings of one effect type, the same for every figure.
static OV::FxSettings benchSettings (int type)
{
    OV::FxSettings settings;
    settings.type = type;
    settings.p1 = 0.6f;
    settings.p2 = 0.5f;
    settings.p3 = 0.7f;
    settings.mix = 0.5f;
    settings.time = 0.3f;
    return settings;
}

// Sixteen slots may run in every rendered chunk, so each type's cost per
// sample at 48 kHz bounds what a full patch of that type can spend.
static void fxSlotPerSample (benchmark::State& state)
{
    constexpr int blockSize = 256;
    auto slot = std::make_unique<OV::FxSlot>();
    slot->prepare (48000.0);

    const auto settings = benchSettings ((int) state.range (0));

    juce::Random random (7);
    std::vector<float> source (blockSize), left (blockSize), right (blockSize);
    for (auto& x : source)
        x = 0.5f * (2.0f * random.nextFloat() - 1.0f);

    for (auto _ : state)
    {
        left = source;
        right = source;
        slot->process (left.data(), right.data(), blockSize, settings);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (OV::fxInfo[(size_t) settings.type].name);
    state.counters["perSample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (fxSlotPerSample)->DenseRange (OV::fxNone, OV::numFxTypes - 1);

// The same slots fed silence after a clear: what a resting slot costs per
// sample, its clocks alone.
static void fxSlotAtRestPerSample (benchmark::State& state)
{
    constexpr int blockSize = 256;
    auto slot = std::make_unique<OV::FxSlot>();
    slot->prepare (48000.0);

    const auto settings = benchSettings ((int) state.range (0));

    std::vector<float> left (blockSize, 0.0f), right (blockSize, 0.0f);
    for (auto _ : state)
    {
        slot->process (left.data(), right.data(), blockSize, settings);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetLabel (OV::fxInfo[(size_t) settings.type].name);
    state.counters["perSample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (fxSlotAtRestPerSample)->DenseRange (OV::fxNone + 1, OV::numFxTypes - 1);

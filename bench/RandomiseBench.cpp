#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"

// The player waits for these on the message thread: one new patch of each
// character (argument 1..7), and one medium variation of a patch of it.
namespace
{
void generateOne (benchmark::State& state)
{
    const auto character = (OV::Randomise::Character) state.range (0);
    OrvelProcessor processor;
    juce::Random random (4321);
    for (auto _ : state)
        OV::Randomise::generate (processor, character, 31, random);
    state.SetLabel (OV::Randomise::profiles()[(size_t) character - 1].name.toStdString());
}

void varyOne (benchmark::State& state)
{
    const auto character = (OV::Randomise::Character) state.range (0);
    OrvelProcessor processor;
    juce::Random random (8765);
    OV::Randomise::generate (processor, character, 31, random);
    const auto start = processor.saveState();
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.loadState (start);
        state.ResumeTiming();
        OV::Randomise::vary (processor, 0.3f, random);
    }
    state.SetLabel (OV::Randomise::profiles()[(size_t) character - 1].name.toStdString());
}
} // namespace

BENCHMARK (generateOne)->DenseRange (1, 7)->Unit (benchmark::kMillisecond);
BENCHMARK (varyOne)->DenseRange (1, 7)->Unit (benchmark::kMillisecond);

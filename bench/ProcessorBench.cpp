#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"

// One host block of the first factory patch with an eight-note chord held, the
// cost a host pays per block; the block size is the argument.
static void processBlockHeldChord (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    OrvelProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    juce::MidiBuffer chord;
    for (const int note : { 48, 52, 55, 59, 60, 64, 67, 71 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    processor.processBlock (buffer, chord);

    juce::MidiBuffer none;
    for (auto _ : state)
    {
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (processBlockHeldChord)->Arg (64)->Arg (512);

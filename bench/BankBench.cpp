#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"

// Loading a bank file on the message thread, with the argument's number of
// patches (each a different factory patch with its parameters moved); the
// largest bank Orvel writes must load well under a second.
static void bankFileLoad (benchmark::State& state)
{
    const int patches = (int) state.range (0);
    const auto file = juce::File::createTempFile (".ovbank");

    {
        OrvelProcessor writer;
        juce::Random random (5);
        while (writer.getNumPrograms() < patches)
        {
            writer.selectPatch (writer.getNumPrograms() % 5);
            for (auto* param : writer.getParameters())
                param->setValue (random.nextFloat());
            writer.addPatchCopy();
        }
        if (! writer.saveBankFile (file))
        {
            state.SkipWithError ("the bank could not be written");
            return;
        }
    }

    OrvelProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.loadBankFile (file));

    state.counters["bytes"] = (double) file.getSize();
    file.deleteFile();
}
BENCHMARK (bankFileLoad)->Arg (64)->Arg (OrvelProcessor::maxBankPatches)->Unit (benchmark::kMillisecond);

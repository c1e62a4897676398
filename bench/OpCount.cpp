// Renders one scenario for a fixed number of 512-sample blocks, for counting
// instructions under callgrind, which gives the same count on every run where
// a timer does not:
//
//   valgrind --tool=callgrind --instr-atstart=no orvel_opcount sine 16 16 20
//   valgrind --tool=callgrind --instr-atstart=no orvel_opcount worst 16 16 20
//
// The operator kinds are the chains of OperatorScenario.h (voices, instances);
// "worst" is the benchmarks' worst-case patch, rendered in pieces of `voices`
// samples (16 or 512); "rest" is a factory program with no note, named by its
// index or its name in place of the voices, "held" the same with a chord of
// six notes held for two seconds, "after" the same once a chord has been played and released
// `instances` seconds ago, e.g.
//
//   valgrind --tool=callgrind --instr-atstart=no orvel_opcount rest "Vowel Drift" 0 100
//
// Only the rendering of the blocks is instrumented.
// bench/opcount.sh runs the 8 and 16 instance chains and prints instructions
// per voice-operator-sample.
#include "EngineScenarios.h"
#include "OperatorScenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_include)
 #if __has_include(<valgrind/callgrind.h>)
  #include <valgrind/callgrind.h>
 #endif
#endif
#ifndef CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
#endif

int main (int argc, char** argv)
{
    using namespace OV::Bench;
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s sine|feedback|moving|cycle|worst voices instances blocks\n"
                              "       %s rest|held|after program seconds blocks\n", argv[0], argv[0]);
        return 2;
    }
    const int voices = std::atoi (argv[2]), instances = std::atoi (argv[3]), blocks = std::atoi (argv[4]);

    const bool held = std::strcmp (argv[1], "held") == 0;
    const bool after = std::strcmp (argv[1], "after") == 0;
    if (std::strcmp (argv[1], "rest") == 0 || held || after)
    {
        const int named = factoryProgram (argv[2]);
        const int program = named >= 0 ? named : voices;
        if (program < 0 || program >= (int) OV::Factory::entries.size())
        {
            std::fprintf (stderr, "no factory program %s\n", argv[2]);
            return 2;
        }
        Scenario sc;
        factoryAtRest (sc, program);
        sc.start();
        std::vector<float> left (block), right (block);
        if (held)
        {
            // Counted once the envelopes have had two seconds to settle.
            for (const int note : { 48, 52, 55, 59, 62, 67 })
                sc.engine->noteOn (note, 0.8f, sc.settings, *sc.routing);
            for (int b = 0; b < 2 * (int) rate / block; ++b)
                sc.engine->render (left.data(), right.data(), block, sc.settings, *sc.routing);
        }
        // The first block clears the effects' lines once: not part of resting.
        sc.engine->render (left.data(), right.data(), block, sc.settings, *sc.routing);
        if (after)
        {
            // A chord played for a second, then `instances` seconds of its tails.
            for (const int note : { 48, 52, 55, 59, 62, 67 })
                sc.engine->noteOn (note, 0.8f, sc.settings, *sc.routing);
            const int second = (int) rate / block;
            for (int b = 0; b < second; ++b)
                sc.engine->render (left.data(), right.data(), block, sc.settings, *sc.routing);
            for (const int note : { 48, 52, 55, 59, 62, 67 })
                sc.engine->noteOff (note);
            for (int b = 0; b < second * instances; ++b)
                sc.engine->render (left.data(), right.data(), block, sc.settings, *sc.routing);
        }
        CALLGRIND_START_INSTRUMENTATION;
        for (int b = 0; b < blocks; ++b)
            sc.engine->render (left.data(), right.data(), block, sc.settings, *sc.routing);
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf ("%s %s: %d samples, last %g\n", OV::Factory::entries[(size_t) program].name, held ? "held" : after ? "after its tails" : "at rest", blocks * block,
                     (double) left.back());
        return 0;
    }

    if (std::strcmp (argv[1], "worst") == 0)
    {
        Scenario sc;
        worstCase (sc, false);
        sc.start();
        const int split = voices > 0 && voices <= block ? voices : block;
        std::vector<float> left (block), right (block);
        CALLGRIND_START_INSTRUMENTATION;
        for (int b = 0; b < blocks; ++b)
            for (int pos = 0; pos < block; pos += split)
                sc.engine->render (left.data() + pos, right.data() + pos, std::min (split, block - pos), sc.settings, *sc.routing);
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf ("worst case in pieces of %d: %d samples, last %g\n", split, blocks * block, (double) left.back());
        return 0;
    }

    const auto kind = std::strcmp (argv[1], "feedback") == 0 ? OperatorKind::feedback
                      : std::strcmp (argv[1], "moving") == 0 ? OperatorKind::moving
                      : std::strcmp (argv[1], "cycle") == 0  ? OperatorKind::cycle
                                                              : OperatorKind::sine;
    OperatorChain chain (kind, voices, instances);

    CALLGRIND_START_INSTRUMENTATION;
    chain.renderBlocks (blocks);
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("%s %d voices %d instances: %d samples, last %g\n", kindName (kind), voices, instances,
                 blocks * OperatorChain::block, (double) chain.left.back());
    return 0;
}

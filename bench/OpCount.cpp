// Renders one operator scenario (OperatorScenario.h) for a fixed number of
// blocks, for counting instructions under callgrind, which gives the same
// count on every run where a timer does not:
//
//   valgrind --tool=callgrind --instr-atstart=no orvel_opcount sine 16 16 20
//
// Only the rendering of the blocks is instrumented. bench/opcount.sh runs the
// 8 and 16 instance chains and prints instructions per voice-operator-sample.
#include "OperatorScenario.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        std::fprintf (stderr, "usage: %s sine|feedback|moving|cycle voices instances blocks\n", argv[0]);
        return 2;
    }
    const auto kind = std::strcmp (argv[1], "feedback") == 0 ? OperatorKind::feedback
                      : std::strcmp (argv[1], "moving") == 0 ? OperatorKind::moving
                      : std::strcmp (argv[1], "cycle") == 0  ? OperatorKind::cycle
                                                              : OperatorKind::sine;
    OperatorChain chain (kind, std::atoi (argv[2]), std::atoi (argv[3]));
    const int blocks = std::atoi (argv[4]);

    CALLGRIND_START_INSTRUMENTATION;
    chain.renderBlocks (blocks);
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("%s %d voices %d instances: %d samples, last %g\n", kindName (kind), std::atoi (argv[2]), std::atoi (argv[3]),
                 blocks * OperatorChain::block, (double) chain.left.back());
    return 0;
}

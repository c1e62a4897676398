#pragma once

// The hottest loops are also built for CPUs with AVX and picked at run time:
// the same operations in three-operand form, without fused multiply-adds, so
// every CPU renders the same bits. Only where the toolchain resolves such
// clones itself (GCC on Linux); elsewhere the one baseline build runs.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define OV_TARGET_CLONES __attribute__ ((target_clones ("avx", "default")))
#else
 #define OV_TARGET_CLONES
#endif

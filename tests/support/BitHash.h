#pragma once

// Hashes of raw sample bits for the golden renders: any change to a single
// bit of the output changes the hash. Also the fingerprint of the maths
// library and wave bank those renders depend on.
#include "engine/OpWaveBank.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace OV::Test
{
constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;

// FNV-1a over the bytes of each float's bit pattern.
inline std::uint64_t hashBits (std::uint64_t h, const float* x, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// Both channels of a render, left then right.
inline std::uint64_t hashStereo (const Stereo& out)
{
    const auto n = (std::size_t) out.size();
    return hashBits (hashBits (hashStart, out.left.data(), n), out.right.data(), n);
}

// As a C++ literal, to paste into a table of recorded hashes.
inline std::string hex (std::uint64_t h)
{
    char text[24];
    std::snprintf (text, sizeof text, "0x%016" PRIx64 "ull", h);
    return text;
}

// The hashes of whole-engine renders hold only for the maths library and FFT
// they were recorded with (wave tables, envelope and pitch curves come from
// them). This fingerprint tells whether this build computes those exactly as
// the recording one did.
inline std::uint64_t platformFingerprint()
{
    const auto& bank = OpWaveBank::get();
    std::uint64_t h = hashStart;
    for (const auto& wave : bank.waves)
        h = hashBits (h, wave.data(), wave.size());
    const float values[] = { std::exp (-4.6f / 4800.0f), std::exp (-4.6f / 123.4f), std::pow (2.0f, 7.0f / 12.0f),
                             std::pow (2.0f, -0.37f), std::tan (0.3f), std::sin (2.0f), (float) std::pow (2.0, 0.123) };
    return hashBits (h, values, std::size (values));
}

constexpr std::uint64_t recordedPlatformFingerprint = 0x3794925133b5c1aaull;

// The fixture of tests that compare whole-engine renders with recorded hashes:
// they hold only for the maths library and the compiler (GCC) they were
// recorded with, and are skipped elsewhere.
struct RecordedBitsTest : testing::Test
{
    void SetUp() override
    {
        if (platformFingerprint() != recordedPlatformFingerprint)
            GTEST_SKIP() << "recorded with another maths library; fingerprint " << hex (platformFingerprint());
#if defined(__clang__)
        GTEST_SKIP() << "recorded from a GCC build";
#endif
    }
};
} // namespace OV::Test

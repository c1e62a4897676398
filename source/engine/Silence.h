#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace OV
{
inline std::uint32_t floatBits (float x) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// A state below this (-600 dB) is set to +0. Left alone, a one-pole smoother
// never gets from there to nothing: a little above the smallest normal float
// (around 1e-36) its step rounds away and it stops, and where denormals are
// kept other recurrences stall in them the same way. Set to +0, the parts
// that hold it can rest again. The floor lies far above those stalls, and so
// far below the rounding of any sample a listener could hear that flushing
// leaves every audible sample's bits as they were.
constexpr float silenceFloor = 1.0e-30f;

// x, or +0 when its magnitude is below silenceFloor (a -0 too). A NaN stays.
inline float flushBelowFloor (float x) noexcept
{
    return std::fabs (x) < silenceFloor ? 0.0f : x;
}

// Exactly +0 throughout. A -0 does not count: working on it can turn it into
// +0, and whoever skips the work because of silence must leave the same bits.
inline bool isSilent (const float* x, int n) noexcept
{
    // Stretches short enough to stop early on sound, long enough to vectorise.
    constexpr int stretch = 64;
    int i = 0;
    for (; i + stretch <= n; i += stretch)
    {
        std::uint32_t words[stretch];
        std::memcpy (words, x + i, sizeof words);
        std::uint32_t any = 0;
        for (const auto w : words)
            any |= w;
        if (any != 0)
            return false;
    }
    std::uint32_t any = 0;
    for (; i < n; ++i)
        any |= floatBits (x[i]);
    return any == 0;
}
} // namespace OV

#pragma once

#include <algorithm>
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

#pragma once

#include "model/Settings.h"

#include <cmath>

namespace OV
{
// Positions reach the gain laws from parameters, the wheel, pressure, path
// points read from files and the host's song position: anything outside 0..1,
// NaN included, must not reach a square root.
inline float clampUnit (float v) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// Equal-power blend of the four corners: A (0, 0), B (1, 0), C (0, 1), D (1, 1).
inline void xyGains (float u, float v, float* g) noexcept
{
    u = clampUnit (u);
    v = clampUnit (v);
    g[0] = std::sqrt ((1.0f - u) * (1.0f - v));
    g[1] = std::sqrt (u * (1.0f - v));
    g[2] = std::sqrt ((1.0f - u) * v);
    g[3] = std::sqrt (u * v);
}

// Equal-power crossfade between neighbouring outputs along A..D (0..3).
inline void scanGains (float s, float* g) noexcept
{
    constexpr float halfPi = 1.57079632679489661923f;
    s = 3.0f * clampUnit (s / 3.0f);
    for (int k = 0; k < 4; ++k)
    {
        const float d = std::fabs (s - (float) k);
        g[k] = d < 1.0f ? std::cos (d * halfPi) : 0.0f;
    }
}

// The gains of the morph's mode: the scan position, or the pad at (x, y).
inline void morphGains (const MorphSettings& m, float x, float y, float* g) noexcept
{
    if (m.mode == 1)
        scanGains (m.scan, g);
    else
        xyGains (x, y, g);
}
} // namespace OV

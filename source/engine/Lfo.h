#pragma once

#include <cmath>

namespace OV
{
enum LfoShape
{
    lfoSine = 0,
    lfoTriangle,
    lfoSaw,
    lfoSquare,
    lfoSampleHold,
    lfoSmoothRandom
};

enum LfoTarget
{
    lfoToCutoff = 0,
    lfoToResonance,
    lfoToLevel,
    lfoToPan
};

struct LfoState
{
    float phase = 0.0f; // 0..1 within the current cycle
    float held = 0.0f;  // sample-and-hold value of the cycle
    float from = 0.0f;  // smooth-random glide end points of the cycle
    float to = 0.0f;
};

// The value -1..1 of a shape at phase t; unknown shape numbers glide like "Smooth random".
inline float lfoValue (int shape, float t, const LfoState& st) noexcept
{
    constexpr float twoPi = 6.28318530717958647692f;
    switch (shape)
    {
        case lfoSine: return std::sin (twoPi * t);
        case lfoTriangle: return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
        case lfoSaw: return 2.0f * t - 1.0f;
        case lfoSquare: return t < 0.5f ? 1.0f : -1.0f;
        case lfoSampleHold: return st.held;
        default: return st.from + (st.to - st.from) * t * t * (3.0f - 2.0f * t);
    }
}
} // namespace OV

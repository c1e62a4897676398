#pragma once

#include <cmath>

namespace OV
{
// Trapezoidal (topology-preserving) state-variable filter: stable under fast
// coefficient changes, which the control-rate cutoff sweeps rely on.
struct Svf
{
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
    float low = 0.0f, band = 0.0f, high = 0.0f;

    // g = tan(pi * fc / sampleRate); k = 1 / Q.
    void setCoefs (float g, float damping) noexcept
    {
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    void clearState() noexcept
    {
        ic1eq = ic2eq = 0.0f;
        low = band = high = 0.0f;
    }

    void step (float x) noexcept
    {
        const float d = x - ic2eq;
        const float bp = a1 * ic1eq + a2 * d;
        const float lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        low = lp;
        band = bp;
        high = x - k * bp - lp;
    }
};
} // namespace OV

#pragma once

#include <cmath>

namespace OV
{
// Wraps a running phase into [0, 1) whichever way it left, so that a negative or
// huge rate can never drive it without bound; a non-finite phase restarts at 0.
inline float wrapPhase (float phase) noexcept
{
    if (phase >= 0.0f && phase < 1.0f)
        return phase;
    phase -= std::floor (phase);
    return (phase >= 0.0f && phase < 1.0f) ? phase : 0.0f;
}
} // namespace OV

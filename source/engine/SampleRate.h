#pragma once

#include <algorithm>
#include <cmath>

namespace OV
{
// The host's sample rate held to 1 kHz..768 kHz, and 48 kHz for one that is not
// a positive number. The engine and its effect slots take the same range: near
// zero the DC blocker's pole leaves the unit circle and the effects' per-call
// constants overflow; far above, delay lines ask for gigabytes (past 2^30
// samples their size doubling never ends), the snapshot period overflows and
// operator increments shrink to nothing.
inline double heldSampleRate (double rate) noexcept
{
    constexpr double lowest = 1000.0, highest = 768000.0;
    return std::isfinite (rate) && rate > 0.0 ? std::clamp (rate, lowest, highest) : 48000.0;
}
} // namespace OV

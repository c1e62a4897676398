#pragma once

#include <algorithm>
#include <cmath>

namespace OV
{
// The host tempo as every synced time reads it: delays, LFOs and the morph
// path. A host may report anything. A tempo that is no number counts as the
// default 120; a finite one is held between 20 and 1000 BPM, so a slow or
// negative tempo runs synced times no slower than 20 BPM and never backwards,
// and an absurdly fast one cannot push them past what a control tick follows.
// Every tempo a host offers lies inside and passes through unchanged.
inline double usableBpm (double bpm) noexcept
{
    if (! std::isfinite (bpm))
        return 120.0;
    return std::clamp (bpm, 20.0, 1000.0);
}
} // namespace OV

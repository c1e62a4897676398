#pragma once

#include "model/Params.h"

#include <algorithm>
#include <array>
#include <vector>

namespace OV
{
// The 57 operator waves, each as ten band-limited versions of one cycle, so an
// operator can pick the version whose harmonics all stay below half the sample
// rate. One bank per process, built on the first get() and read-only after.
class OpWaveBank
{
public:
    static constexpr int numLevels = 10;
    static constexpr int cycleLength = 2048;
    // One extra sample repeats sample 0, so an interpolating reader never wraps.
    static constexpr int levelLength = cycleLength + 1;
    static constexpr int waveLength = numLevels * levelLength;

    // The highest harmonic that level j keeps: 1023, 511, ..., 3, 1.
    static constexpr int harmonicLimit (int level) noexcept
    {
        const int h = 1023 >> (level < 0 ? 0 : level);
        return h < 1 ? 1 : h;
    }

    // Built on the first call; concurrent first callers wait for that build.
    static const OpWaveBank& get();

    OpWaveBank();
    ~OpWaveBank();

    // Level `level` of wave `wave` (levelLength floats); both indices are
    // clamped, because the wave number comes from a parameter value.
    const float* table (int wave, int level) const noexcept
    {
        wave = std::clamp (wave, 0, numWaves - 1);
        level = std::clamp (level, 0, numLevels - 1);
        return waves[(size_t) wave].data() + level * levelLength;
    }

    // waves[w] holds the ten levels back to back, level j at j * levelLength.
    std::array<std::vector<float>, numWaves> waves;

    // The largest magnitude of any sample: no interpolated read exceeds it,
    // which lets the engine bound an operator's output from its levels.
    float largestSample = 0.0f;

    OpWaveBank (const OpWaveBank&) = delete;
    OpWaveBank& operator= (const OpWaveBank&) = delete;
};
} // namespace OV

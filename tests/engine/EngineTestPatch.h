#pragma once

#include "support/Render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace OV::Test
{
// Each channel's amplitude for one centred sine carrier at full level and
// velocity 1 with master at 0.02: the velocity scale 0.7, the master gain
// 3 x 0.02, the output stage's 0.89 (still linear at this level) and the
// centre pan's square root of a half.
inline const double quietSineAmplitude = 0.7 * 0.06 * 0.89 * std::sqrt (0.5);

// Settings, layout and a freshly prepared engine; compile() after layout edits.
struct EnginePatch
{
    Settings s = neutralSettings();
    Layout layout;
    std::unique_ptr<Routing> routing = layout.compile();
    std::unique_ptr<Engine> engine = makeEngine();
    double rate = 48000.0;

    const Routing& compile()
    {
        routing = layout.compile();
        return *routing;
    }

    void noteOn (int note, float velocity = 1.0f) { engine->noteOn (note, velocity, s, *routing); }

    Stereo play (int numSamples, int block = 256) { return render (*engine, numSamples, s, *routing, block); }

    int samples (double seconds) const { return (int) (seconds * rate); }
};
} // namespace OV::Test

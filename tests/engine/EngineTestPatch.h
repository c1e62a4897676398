#pragma once

#include "support/Render.h"

#include <gtest/gtest.h>

namespace OV::Test
{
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

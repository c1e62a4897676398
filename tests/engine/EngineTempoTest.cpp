#include "engine/EngineTestPatch.h"

#include <cmath>
#include <limits>

using namespace OV;
using namespace OV::Test;

namespace
{
// One voice whose path A carries a synced saw LFO on its cutoff and whose
// shared morph path cycles synced, both one beat long, with the transport
// stopped so the path runs freely at the tempo it reads.
struct SyncedPatch
{
    EnginePatch p;

    explicit SyncedPatch (double bpm)
    {
        place (p.layout, 0, 0, 0);
        p.layout.path.assign ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f } });
        p.compile();
        p.s.bpm = bpm;
        p.s.paths[0].lfo[0] = LfoSettings { lfoSaw, true, 1.0f, 1.0f, false, lfoToCutoff, 1.0f };
        p.s.morph = MorphSettings {};
        p.s.morph.pmode = 1;
        p.s.morph.sync = true;
        p.s.morph.beats = 1.0f;
        p.s.morph.voice = false;
        p.s.morph.amt = 1.0f;
        p.s.playing = false;
        p.noteOn (60);
    }
};

// Where a phase that starts at 0 stands after `seconds` at `hz` cycles a second.
float phaseAfter (double hz, double seconds)
{
    const double turns = hz * seconds;
    return (float) (turns - std::floor (turns));
}
} // namespace

// A host may report any tempo. Synced LFOs and the morph path read it as the
// delays do: a slow, zero or negative tempo runs them at 20 BPM (forwards), a
// tempo that is no number at 120, an absurdly fast one no faster than 1000.
TEST (EngineTempo, SyncedLfoAndMorphPathRunAtTheTempoTheDelaysRead)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double reported, heard;
    } cases[] {
        { -60.0, 20.0 }, { 0.0, 20.0 }, { 19.0, 20.0 }, { -1.0e300, 20.0 }, { 20.0, 20.0 }, { 97.5, 97.5 },
        { 1.0e300, 1000.0 }, { 5000.0, 1000.0 }, { nan, 120.0 }, { inf, 120.0 }, { -inf, 120.0 },
    };
    const double seconds = 0.75; // a whole number of control ticks at 48 kHz
    for (const auto& c : cases)
    {
        SyncedPatch hostile (c.reported);
        SyncedPatch reference (c.heard);
        const auto heard = hostile.p.play (hostile.p.samples (seconds));
        const auto expected = reference.p.play (reference.p.samples (seconds));

        // One beat a cycle: the LFO and the path both turn bpm / 60 times a second.
        const float phase = phaseAfter (c.heard / 60.0, seconds);
        EXPECT_NEAR (hostile.p.engine->voices[0].paths[0].lfo[0].phase, phase, 0.01f) << c.reported;
        EXPECT_NEAR (hostile.p.engine->sharedPathPhase, phase, 0.01f) << c.reported;
        EXPECT_EQ (heard.left, expected.left) << c.reported;
        EXPECT_EQ (heard.right, expected.right) << c.reported;
    }
}

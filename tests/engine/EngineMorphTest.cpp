/*
 * Tests the morph stage: four operators each sound at their own pitch, so the weight each output
 * receives can be read back from the spectrum. The tests cover the pad, the scan, wheel and
 * pressure offsets, the gain glide and the path player in envelope and cycle modes. Each test
 * builds an EnginePatch, places operators and compiles the layout before it edits the morph
 * settings in p.s. It then plays a note and reads either the spectrum or the engine's per-voice
 * state, shared state and published state.
 */
#include "engine/EngineTestPatch.h"

#include "engine/MorphGains.h"

#include <cmath>
#include <limits>

using namespace OV;
using namespace OV::Test;

namespace
{
// Outputs A..D each carry a sine of their own pitch, so the morph weights can
// be read back from the spectrum.
constexpr double outHz[4] = { 440.0, 660.0, 880.0, 1100.0 };

// Builds the four-output patch every pad and scan test starts from. The master is kept low so that
// the output saturation does not distort the amplitudes being measured, and compile runs only
// after all four placements.
void placeFourOutputs (EnginePatch& p)
{
    p.s.master = 0.02f;
    for (int k = 0; k < 4; ++k)
    {
        place (p.layout, k, k, k);
        // Note 69 is 440 Hz, so operator k sounds at outHz[k]. For example, B's ratio is 660 / 440
        // = 1.5.
        p.s.ops[(size_t) k].ratio = (float) (outHz[k] / 440.0);
    }
    p.compile();
}

// Plays note 69 and measures each output's pitch over the last 100 ms only. With the default 0.3 s
// that window is 0.2 to 0.3 s, by which time the gain glide has settled. Each amplitude is divided
// by a lone sine's amplitude, so a weight of 1 means that output plays at full gain.
std::array<double, 4> outputWeights (EnginePatch& p, double seconds = 0.3)
{
    p.noteOn (69);
    auto out = p.play (p.samples (seconds));
    const int n = p.samples (0.1);
    const int from = out.size() - n;
    // One output alone at gain 1, for scale.
    const double full = quietSineAmplitude;
    std::array<double, 4> w {};
    for (int k = 0; k < 4; ++k)
        w[(size_t) k] = toneAmplitude (out.left, from, n, outHz[k], p.rate) / full;
    return w;
}
} // namespace

// Mode 0 reads x and y from the pad, and mode 1 reads the scan position from 0 (A) to 3 (D). The
// expected weights follow an equal-power law: the squares of the four gains sum to 1, so the pad
// centre gives 0.5 each (4 x 0.25 = 1).
TEST (EngineMorph, PadAndScanWeights)
{
    struct Case
    {
        const char* what;
        int mode;
        float x, y, scan;
        std::array<double, 4> expect;
    };
    // Scan 1.5 lies halfway between B (1) and C (2), so each of the two gets cos 45° ≈ 0.7071, and
    // 0.7071² x 2 = 1.
    const double c45 = std::cos (juce::MathConstants<double>::pi / 4.0);
    const Case cases[] = {
        { "pad A corner", 0, 0.0f, 0.0f, 0.0f, { 1, 0, 0, 0 } },
        { "pad B corner", 0, 1.0f, 0.0f, 0.0f, { 0, 1, 0, 0 } },
        { "pad C corner", 0, 0.0f, 1.0f, 0.0f, { 0, 0, 1, 0 } },
        { "pad D corner", 0, 1.0f, 1.0f, 0.0f, { 0, 0, 0, 1 } },
        { "pad centre", 0, 0.5f, 0.5f, 0.0f, { 0.5, 0.5, 0.5, 0.5 } },
        { "pad beyond its edge reads as the edge", 0, 7.0f, -3.0f, 0.0f, { 0, 1, 0, 0 } },
        { "scan between B and C", 1, 0.0f, 0.0f, 1.5f, { 0, c45, c45, 0 } },
        { "scan at D", 1, 0.7f, 0.7f, 3.0f, { 0, 0, 0, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh patch per case keeps voice and glide state from leaking between cases.
        EnginePatch p;
        placeFourOutputs (p);
        p.s.morph.mode = c.mode;
        p.s.morph.x = c.x;
        p.s.morph.y = c.y;
        p.s.morph.scan = c.scan;
        const auto w = outputWeights (p);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (w[(size_t) k], c.expect[(size_t) k], 0.01) << outName (k);
    }
}

// The wheel offset wx and the pressure offset py are added to the pad position in proportion to
// the controller, so x becomes 0.5 + 0.5 x 1 and y becomes 0 + 1 x 1.
TEST (EngineMorph, WheelAndPressureMoveThePadButNotTheScan)
{
    EnginePatch p;
    placeFourOutputs (p);
    p.s.morph.x = 0.5f;
    p.s.morph.wx = 0.5f;
    p.s.morph.py = 1.0f;
    p.engine->modWheel = 1.0f;
    p.engine->pressure = 1.0f;
    auto w = outputWeights (p);
    EXPECT_NEAR (w[3], 1.0, 0.01); // x 0.5 + 0.5, y 0 + 1: the D corner

    EnginePatch scan;
    placeFourOutputs (scan);
    // In scan mode the same wheel offset must leave the scan at 0, so output A keeps the full
    // weight.
    scan.s.morph.mode = 1;
    scan.s.morph.scan = 0.0f;
    scan.s.morph.wx = 1.0f;
    scan.engine->modWheel = 1.0f;
    w = outputWeights (scan);
    EXPECT_NEAR (w[0], 1.0, 0.01);
}

// Each play (32) is one control tick, and the gains close 35 % of the remaining distance per tick.
// The expected B gain is therefore 1 − 0.65^tick: 0.35 after one tick, 0.5775 after two, and about
// 0.925 after six.
TEST (EngineMorph, GainsGlideByAThirdOfTheWayPerTick)
{
    EnginePatch p;
    placeFourOutputs (p);
    p.noteOn (69); // starts at A without a glide
    EXPECT_EQ (p.engine->voices[0].outGain[0], 1.0f);
    p.s.morph.x = 1.0f;
    for (int tick = 1; tick <= 6; ++tick)
    {
        p.play (32);
        EXPECT_NEAR (p.engine->voices[0].outGain[1], 1.0 - std::pow (0.65, tick), 1e-5);
    }
}

// Feeds the gain laws negative, above-one, NaN and infinite positions. xyGains must still return
// four gains whose squares sum to 1, and scanGains must return only finite gains.
TEST (EngineMorph, GainLawsStayFiniteOutsideThePad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float g[4];
    for (float u : { -1.0f, 2.0f, nan, std::numeric_limits<float>::infinity() })
    {
        xyGains (u, u, g);
        float sum = 0.0f;
        for (float v : g)
            sum += v * v;
        EXPECT_NEAR (sum, 1.0f, 1e-5f);
        scanGains (u, g);
        for (float v : g)
            EXPECT_TRUE (std::isfinite (v));
    }
}

namespace
{
// Each point is a position along the path followed by an x and a y. A loop index of −1 means no
// loop. The path is part of the layout, so compile must run before pon enables the path player at
// full amount.
void setPath (EnginePatch& p, std::initializer_list<PathPoint> points, int loopStart = -1, int loopEnd = -1)
{
    p.layout.path.assign (points);
    p.layout.loopStart = loopStart;
    p.layout.loopEnd = loopEnd;
    p.compile();
    p.s.morph.pon = true;
    p.s.morph.amt = 1.0f;
}
} // namespace

// Envelope mode (pmode 0) with a 4 s path: after 2 s the player is halfway, at point 2 with x 0.5.
TEST (EngineMorph, EnvelopePathPlaysOnceAndLoopsWhileHeld)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    setPath (p, { { 0.0f, 0.0f, 0.0f }, { 0.25f, 0.25f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.75f, 0.75f, 0.0f }, { 1.0f, 1.0f, 0.0f } }, 1, 3);
    p.s.morph.pmode = 0;
    p.s.morph.len = 4.0f;
    p.noteOn (60);
    p.play (p.samples (2.0));
    EXPECT_NEAR (p.engine->voices[0].morphX, 0.5f, 0.01f);

    // Held: cycles between points 1 and 3.
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        p.play (p.samples (0.05));
        lowest = std::min (lowest, p.engine->voices[0].morphX);
        highest = std::max (highest, p.engine->voices[0].morphX);
    }
    // Sampled every 50 ms, 1.25 % of the path.
    EXPECT_NEAR (lowest, 0.25f, 0.015f);
    EXPECT_NEAR (highest, 0.75f, 0.015f);

    // Released (a long release keeps the voice): runs on to the end and stays.
    p.s.paths[0].ar = 10.0f;
    p.engine->noteOff (60);
    p.play (p.samples (3.0));
    EXPECT_EQ (p.engine->voices[0].morphX, 1.0f);
}

// The path is 1 s long. Voice 0 starts at 0 s and is read at 0.75 s. Voice 1 starts at 0.5 s and
// is 0.25 s into its own player, but with the shared player it reads the same 0.75 as voice 0.
TEST (EngineMorph, EnvelopePathRunsPerVoiceOrRestartsWhenAllKeysAreUp)
{
    for (bool perVoice : { true, false })
    {
        SCOPED_TRACE (perVoice);
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        setPath (p, { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } });
        p.s.morph.pmode = 0;
        p.s.morph.len = 1.0f;
        p.s.morph.voice = perVoice;
        p.noteOn (60);
        p.play (p.samples (0.5));
        p.noteOn (64);
        p.play (p.samples (0.25));
        EXPECT_NEAR (p.engine->voices[0].morphX, 0.75f, 0.01f);
        // Its own player started with the note; the shared one keeps running.
        EXPECT_NEAR (p.engine->voices[1].morphX, perVoice ? 0.25f : 0.75f, 0.01f);
    }

    // The shared player restarts when a key goes down while none is held.
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    setPath (p, { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } });
    p.s.morph.pmode = 0;
    p.s.paths[0].ar = 10.0f;
    // The long release keeps voice 0 sounding after noteOff, so note 62 lands on voice 1. Because
    // no key is held when it arrives, the shared player restarts and reads 0.25 after 0.25 s.
    p.noteOn (60);
    p.play (p.samples (0.5));
    p.engine->noteOff (60);
    p.noteOn (62);
    p.play (p.samples (0.25));
    EXPECT_NEAR (p.engine->voices[1].morphX, 0.25f, 0.01f);
}

// Synced and playing, the cycle phase is the song position divided by beats and wrapped: 6 / 4 =
// 1.5, which gives phase 0.5. That phase falls on the point (0.5, 1, 0), so x = 1.
TEST (EngineMorph, CycleFollowsTheHostWhileSyncedAndPlaying)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    setPath (p, { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.75f, 1.0f, 1.0f } });
    p.s.morph.pmode = 1;
    p.s.morph.sync = true;
    p.s.morph.beats = 4.0f;
    p.s.playing = true;
    p.s.ppq = 6.0;
    p.play (p.samples (0.3));
    EXPECT_FLOAT_EQ (p.engine->sharedPathPhase, 0.5f);
    EXPECT_NEAR (p.engine->sharedX, 1.0f, 1e-6f);

    // Pre-roll: a negative song position wraps into the cycle.
    p.s.ppq = -1.0;
    // −1 / 4 = −0.25 wraps to phase 0.75, which the engine reports.
    p.noteOn (60);
    auto out = p.play (p.samples (0.3));
    EXPECT_FLOAT_EQ (p.engine->sharedPathPhase, 0.75f);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));

    // Stopped: runs freely at 60 / bpm x beats = 2 s a cycle.
    p.s.playing = false;
    const float before = p.engine->sharedPathPhase;
    p.play (p.samples (0.5));
    const float moved = p.engine->sharedPathPhase - before;
    // At 2 s per cycle, 0.5 s advances the phase by 0.25. Taking the fractional part discards a
    // wrap past 1.
    EXPECT_NEAR (moved - std::floor (moved), 0.25f, 0.002f);
}

TEST (EngineMorph, CycleGlidesFromTheLastPointBackToTheFirst)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    setPath (p, { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.75f, 1.0f, 1.0f } });
    p.s.morph.pmode = 1;
    p.s.morph.sync = true;
    p.s.morph.beats = 4.0f;
    p.s.playing = true;
    // From the last point at 0.75 (1, 1), the cycle wraps back to the first point at 1.0 (0, 0).
    // Halfway between them, x and y are both 0.5.
    p.s.ppq = 3.5; // phase 0.875: halfway from the third point back to the first
    p.play (64);
    EXPECT_NEAR (p.engine->sharedX, 0.5f, 1e-5f);
    EXPECT_NEAR (p.engine->sharedY, 0.5f, 1e-5f);
}

// A per-voice cycle at rate 1 restarts on each note. Voice 0 has run 0.375 s, three quarters of
// the way to the point at phase 0.5, so x = 0.75. Voice 1 has run 0.125 s, so x = 0.25.
TEST (EngineMorph, PerVoiceCycleRestartsWithEachNote)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    setPath (p, { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f } });
    p.s.morph.pmode = 1;
    p.s.morph.voice = true;
    p.s.morph.ks = true;
    p.s.morph.rate = 1.0f;
    p.noteOn (60);
    p.play (p.samples (0.25));
    p.noteOn (64);
    p.play (p.samples (0.125));
    EXPECT_NEAR (p.engine->voices[0].morphX, 0.75f, 0.01f);  // phase 0.375
    EXPECT_NEAR (p.engine->voices[1].morphX, 0.25f, 0.01f);  // phase 0.125
}

// Mode 0 is given a one-point path, and mode 1 a two-point path. Either way the voice must keep
// the manual x of 0.25, so the path is not applied in these cases.
TEST (EngineMorph, SinglePointPathAndScanModeIgnoreThePath)
{
    for (int mode : { 0, 1 })
    {
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        setPath (p, { { 0.0f, 1.0f, 1.0f } });
        if (mode == 1)
            setPath (p, { { 0.0f, 1.0f, 1.0f }, { 0.5f, 1.0f, 1.0f } });
        p.s.morph.mode = mode;
        p.s.morph.x = 0.25f;
        p.noteOn (60);
        p.play (256);
        EXPECT_EQ (p.engine->voices[0].morphX, 0.25f);
    }
}

TEST (EngineMorph, SnapshotShowsTheManualPositionOrTheFreeCycle)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.morph.x = 0.3f;
    p.play (64);
    EXPECT_FALSE (p.engine->live.load());
    EXPECT_FLOAT_EQ (p.engine->morphX.load(), 0.3f);
    // With y at 0, the equal-power pad gives B a gain of √x = √0.3 ≈ 0.548.
    EXPECT_NEAR (p.engine->outGain[1].load(), std::sqrt (0.3f), 1e-6f);

    EnginePatch cycling;
    place (cycling.layout, 0, 0, 0);
    setPath (cycling, { { 0.0f, 1.0f, 1.0f }, { 0.5f, 1.0f, 1.0f } });
    cycling.s.morph.pmode = 1;
    cycling.play (64);
    // A free cycle marks the snapshot as live and publishes the path position even with no note
    // held. Both points have x = 1, so the published morphX is 1.
    EXPECT_TRUE (cycling.engine->live.load());
    EXPECT_FLOAT_EQ (cycling.engine->morphX.load(), 1.0f);

    cycling.noteOn (60);
    cycling.play (p.samples (0.1));
    EXPECT_TRUE (cycling.engine->voiceOn[0].load());
    EXPECT_EQ (cycling.engine->activeVoices.load(), 1);
}

// The points lie far off the pad, the loop start comes after the loop end, and the song position
// is negative. In both path modes the audio must stay finite and the published position must stay
// inside the unit square.
TEST (EngineMorph, PathPointsOffThePadAndBadLoopsStayOnIt)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    setPath (p, { { 0.3f, 5.0f, -3.0f }, { 0.2f, -1e30f, 1e30f }, { 0.9f, 0.5f, 0.5f } }, 2, 1);
    for (int pmode : { 0, 1 })
    {
        p.s.morph.pmode = pmode;
        p.s.playing = true;
        p.s.ppq = -123.4;
        p.noteOn (60);
        auto out = p.play (p.samples (1.0));
        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
        const float x = p.engine->morphX.load(), y = p.engine->morphY.load();
        EXPECT_TRUE (x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f);
    }
}

/*
 * Tests per-path processing: filter types and responses, vowel formants, key tracking, the filter
 * envelope, drive, equal-power pan, LFO destinations and phase, and the fastTanh saturator. Most
 * tests measure a gain: the amplitude of a tone through an edited path divided by the amplitude of
 * the same tone through an untouched path. Because the operator's own level appears in both, it
 * cancels, so only the path's effect remains.
 */
#include "engine/EngineTestPatch.h"

#include "engine/FastTanh.h"

#include <cmath>
#include <functional>

using namespace OV;
using namespace OV::Test;

namespace
{
// Amplitude at `hz` of a sine operator tuned there, played through path A as
// set up by `edit`. The master stays low so its saturation does not colour the
// measurement.
double toneThroughPath (double hz, int note, const std::function<void (PathSettings&)>& edit)
{
    EnginePatch p;
    p.s.master = 0.02f;
    place (p.layout, 0, 0, 0);
    p.compile();
    // Tunes the operator so that the note sounds at hz. Note 60 is about 261.63 Hz, so a 1000 Hz
    // tone needs a ratio of about 3.822.
    p.s.ops[0].ratio = (float) (hz / (440.0 * std::pow (2.0, (note - 69) / 12.0)));
    edit (p.s.paths[0]);
    p.noteOn (note);
    auto out = p.play (p.samples (0.5));
    // Measures from 0.2 s to 0.5 s, which skips the note onset and the filter settling.
    return toneAmplitude (out.left, p.samples (0.2), p.samples (0.3), hz, p.rate);
}

// Two separate patches are rendered, so the edited result is compared with an open path of the
// same pitch and note. A result of 1 means the edit leaves the tone unchanged.
double gainOf (double hz, const std::function<void (PathSettings&)>& edit, int note = 60)
{
    const double open = toneThroughPath (hz, note, [] (PathSettings&) {});
    return toneThroughPath (hz, note, edit) / open;
}
} // namespace

// A gain of 0.5 is about −6 dB. The comb set to 200 Hz peaks at its multiples, such as 400 Hz, and
// dips between them, such as at 300 Hz. filterOff must pass the tone within 1 % whatever its
// cutoff and resonance.
TEST (EnginePaths, FilterResponses)
{
    struct Case
    {
        const char* what;
        int type;
        float cut, res;
        double hz;
        double low, high; // expected gain range relative to the open path
    };
    const Case cases[] = {
        { "low-pass passes below", filterLowPass, 1000.0f, 0.0f, 200.0, 0.9, 1.05 },
        { "low-pass cuts two octaves up", filterLowPass, 1000.0f, 0.0f, 4000.0, 0.0, 0.07 },
        { "low-pass -6 dB at cutoff with no resonance", filterLowPass, 1000.0f, 0.0f, 1000.0, 0.45, 0.55 },
        { "resonant low-pass peaks at cutoff", filterLowPass, 1000.0f, 0.9f, 1000.0, 4.0, 6.0 },
        { "high-pass cuts below", filterHighPass, 1000.0f, 0.0f, 200.0, 0.0, 0.06 },
        { "high-pass passes above", filterHighPass, 1000.0f, 0.0f, 5000.0, 0.9, 1.05 },
        { "band-pass unity at centre", filterBandPass, 1000.0f, 0.8f, 1000.0, 0.95, 1.05 },
        { "band-pass cuts below", filterBandPass, 1000.0f, 0.8f, 200.0, 0.0, 0.2 },
        { "band-pass cuts above", filterBandPass, 1000.0f, 0.8f, 5000.0, 0.0, 0.2 },
        { "notch nulls at cutoff", filterNotch, 1000.0f, 0.0f, 1000.0, 0.0, 0.03 },
        { "notch passes far away", filterNotch, 1000.0f, 0.0f, 8000.0, 0.85, 1.05 },
        { "comb peaks at its frequency", filterComb, 200.0f, 0.9f, 400.0, 4.0, 5.5 },
        { "comb dips between peaks", filterComb, 200.0f, 0.9f, 300.0, 0.2, 0.35 },
        { "off passes", filterOff, 100.0f, 0.9f, 3000.0, 0.99, 1.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double g = gainOf (c.hz, [&] (PathSettings& ps) {
            ps.ft = c.type;
            ps.cut = c.cut;
            ps.res = c.res;
        });
        EXPECT_GE (g, c.low);
        EXPECT_LE (g, c.high);
    }
}

TEST (EnginePaths, VowelPlacesItsFormants)
{
    // Cutoff 40 Hz selects A (730, 1090, 2440 Hz); 748 Hz, halfway in log
    // terms, selects I (270, 2290, 3010 Hz).
    auto vowel = [] (float cut) {
        return [cut] (PathSettings& ps) {
            ps.ft = filterVowel;
            ps.cut = cut;
            ps.res = 0.5f;
        };
    };
    // 40 x √350 = √(40 x 14000) ≈ 748 Hz, the log-midpoint of 40 Hz and 14 kHz.
    const float cutI = 40.0f * std::sqrt (350.0f);
    EXPECT_GT (gainOf (730.0, vowel (40.0f)) / gainOf (730.0, vowel (cutI)), 4.0);
    EXPECT_GT (gainOf (270.0, vowel (cutI)) / gainOf (270.0, vowel (40.0f)), 4.0);
    EXPECT_GT (gainOf (730.0, vowel (40.0f)), 1.0);
}

TEST (EnginePaths, KeyTrackingMovesTheCutoffWithTheNote)
{
    // A notch tuned to middle C follows the key: an octave up it sits on C5.
    auto notch = [] (float kt) {
        return [kt] (PathSettings& ps) {
            ps.ft = filterNotch;
            ps.cut = 261.626f;
            ps.kt = kt;
        };
    };
    // Note 72 is an octave above 60, so full tracking moves the notch from 261.626 Hz to 523.251
    // Hz. With no tracking the notch stays put and 523 Hz passes. Note 48 moves the notch down to
    // 130.813 Hz.
    EXPECT_LT (gainOf (523.251, notch (1.0f), 72), 0.03);
    EXPECT_GT (gainOf (523.251, notch (0.0f), 72), 0.5);
    EXPECT_LT (gainOf (130.813, notch (1.0f), 48), 0.03);
}

// A 2 kHz tone goes through a 200 Hz low-pass. The envelope raises the cutoff at the onset and,
// with sustain 0, falls back after the 0.2 s decay. The 50 ms window at 10 ms must therefore be
// over ten times louder than the one at 0.9 s.
TEST (EnginePaths, FilterEnvelopeSweepsTheCutoff)
{
    EnginePatch p;
    p.s.master = 0.02f;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.ops[0].ratio = 2000.0f / 440.0f;
    auto& ps = p.s.paths[0];
    ps.ft = filterLowPass;
    ps.cut = 200.0f;
    ps.fenv = 48.0f;
    ps.fd = 0.2f;
    ps.fs = 0.0f;
    p.noteOn (69);
    auto out = p.play (p.samples (1.0));
    const int w = p.samples (0.05);
    EXPECT_GT (rms (out.left, p.samples (0.01), w) / rms (out.left, p.samples (0.9), w), 10.0);
}

// 1320 Hz is the third harmonic of 440 Hz, which an odd-symmetric saturator such as tanh produces.
// Drive 1 must leave it below 0.1 % of the fundamental, and drive 10 must raise it above 10 %.
TEST (EnginePaths, DriveAddsOddHarmonics)
{
    for (float drive : { 1.0f, 10.0f })
    {
        EnginePatch p;
        p.s.master = 0.02f;
        place (p.layout, 0, 0, 0);
        p.compile();
        p.s.paths[0].drive = drive;
        p.noteOn (69);
        auto out = p.play (p.samples (0.4));
        const double h1 = toneAmplitude (out.left, p.samples (0.1), p.samples (0.3), 440.0, p.rate);
        const double h3 = toneAmplitude (out.left, p.samples (0.1), p.samples (0.3), 1320.0, p.rate);
        if (drive > 1.0f)
            EXPECT_GT (h3 / h1, 0.1);
        else
            EXPECT_LT (h3 / h1, 0.001);
    }
}

TEST (EnginePaths, PanIsEqualPower)
{
    struct Case
    {
        float pan;
        double left, right;
    };
    // The expected values are the cosine and sine of (pan + 1) / 2 x 90°. Pan 0.5 gives 67.5°, so
    // left is 0.3827 and right is 0.9239. Pan 0 gives 0.7071 on each side.
    const Case cases[] = { { -1.0f, 1.0, 0.0 }, { 0.0f, 0.70710678, 0.70710678 }, { 1.0f, 0.0, 1.0 }, { 0.5f, 0.38268343, 0.92387953 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        EnginePatch p;
        p.s.master = 0.02f;
        place (p.layout, 0, 0, 0);
        p.compile();
        p.s.paths[0].pan = c.pan;
        p.noteOn (69);
        auto out = p.play (p.samples (0.3));
        // The unpanned sine's rms: 0.7 input scale, 3 x master, 0.89 output scale.
        const double full = 0.7 * 0.06 * 0.89 / std::sqrt (2.0);
        EXPECT_NEAR (rms (out.left, p.samples (0.1), p.samples (0.2)) / full, c.left, 0.01);
        EXPECT_NEAR (rms (out.right, p.samples (0.1), p.samples (0.2)) / full, c.right, 0.01);
    }
}

TEST (EnginePaths, LfoTargets)
{
    // A square LFO at 4 Hz: +1 for the first 125 ms of each cycle, -1 after.
    struct Case
    {
        const char* what;
        int dest;
        int filter;
        float res;
    };
    const Case cases[] = {
        { "level", lfoToLevel, filterOff, 0.0f },
        { "pan", lfoToPan, filterOff, 0.0f },
        { "cutoff", lfoToCutoff, filterLowPass, 0.0f },
        { "resonance", lfoToResonance, filterLowPass, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EnginePatch p;
        p.s.master = 0.02f;
        place (p.layout, 0, 0, 0);
        p.compile();
        auto& ps = p.s.paths[0];
        ps.ft = c.filter;
        ps.res = c.res;
        // The tone frequency is chosen so that the LFO swing is audible. For cutoff, a 3 kHz tone
        // sits under a 1 kHz low-pass that moves up or down. For resonance, the tone sits exactly
        // at the cutoff, where resonance raises the peak.
        ps.cut = 1000.0f;
        if (c.dest == lfoToCutoff)
            p.s.ops[0].ratio = 3000.0f / 440.0f;
        if (c.dest == lfoToResonance)
            p.s.ops[0].ratio = 1000.0f / 440.0f;
        ps.lfo[1] = LfoSettings { lfoSquare, false, 4.0f, 1.0f, true, c.dest, 1.0f };
        p.noteOn (69);
        auto out = p.play (p.samples (0.25));
        // The 30 to 120 ms window lies inside the +1 half of the 250 ms square cycle, and the 155
        // to 245 ms window lies inside the −1 half.
        const int first = p.samples (0.03), second = p.samples (0.155), n = p.samples (0.09);
        const double l1 = rms (out.left, first, n), l2 = rms (out.left, second, n);
        const double r1 = rms (out.right, first, n), r2 = rms (out.right, second, n);
        if (c.dest == lfoToPan)
        {
            EXPECT_LT (l1, r1 * 0.01); // +1: hard right
            EXPECT_LT (r2, l2 * 0.01); // -1: hard left
        }
        else
        {
            EXPECT_GT (l1, 10.0 * l2); // level x2 then x0; cutoff +-36 semitones; resonance 1 vs 0
        }
    }
}

// With amount 0 the LFO phase must stay at 0, so the LFO is not advanced at all.
TEST (EnginePaths, LfoWithoutAmountStandsStill)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    auto& lfo = p.s.paths[0].lfo[0];
    lfo = LfoSettings { lfoSine, false, 5.0f, 1.0f, false, lfoToPan, 0.0f };
    p.noteOn (60);
    p.play (4800);
    EXPECT_EQ (p.engine->voices[0].paths[0].lfo[0].phase, 0.0f);
    lfo.amt = 0.5f;
    p.play (4800);
    // 4800 samples are 0.1 s at the patch rate, which is half a cycle at 5 Hz.
    EXPECT_NEAR (p.engine->voices[0].paths[0].lfo[0].phase, 0.5f, 0.01f);
}

// A synced LFO with a one-beat length runs at bpm / 60 = 2 Hz, so 0.25 s reaches phase 0.5. With a
// negative tempo the phase must stay within [0, 1) and the audio must stay finite.
TEST (EnginePaths, SyncedLfoAndNegativeTempoStayBounded)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    auto& lfo = p.s.paths[0].lfo[0];
    lfo = LfoSettings { lfoSaw, true, 1.0f, 1.0f, false, lfoToCutoff, 1.0f };
    p.noteOn (60);
    p.play (p.samples (0.25)); // 120 BPM, one beat: 2 Hz
    EXPECT_NEAR (p.engine->voices[0].paths[0].lfo[0].phase, 0.5f, 0.01f);

    p.s.bpm = -500.0;
    auto out = p.play (p.samples (0.5));
    const float phase = p.engine->voices[0].paths[0].lfo[0].phase;
    EXPECT_GE (phase, 0.0f);
    EXPECT_LT (phase, 1.0f);
    EXPECT_TRUE (allFinite (out.left));
}

// Scans −20 to 20 in steps of 0.0001, and fastTanh must stay within 1e-5 of std::tanh throughout.
// Huge inputs must give exactly ±1, and zero must give exactly zero.
TEST (EnginePaths, DriveSaturationFollowsTanh)
{
    float worst = 0.0f;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) i * 0.0001f;
        worst = std::max (worst, std::fabs (fastTanh (x) - std::tanh (x)));
    }
    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_EQ (fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (fastTanh (-1.0e30f), -1.0f);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
}

TEST (EnginePaths, LowPassTakenUpAgainAfterVowelFiltersAtTheCutoffSetMeanwhile)
{
    // The cutoff moves while Vowel runs; back on low-pass, a 4 kHz tone must be
    // filtered at the new 8 kHz cutoff, not at the 200 Hz it had before.
    EnginePatch p;
    p.s.master = 0.02f;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.ops[0].ratio = 4000.0f / 440.0f;
    auto& ps = p.s.paths[0];
    ps.ft = filterLowPass;
    ps.cut = 200.0f;
    p.noteOn (69);
    const auto closed = p.play (p.samples (0.3));
    ps.ft = filterVowel;
    ps.cut = 8000.0f;
    p.play (p.samples (0.2));
    ps.ft = filterLowPass;
    const auto open = p.play (p.samples (0.3));
    const double before = toneAmplitude (closed.left, p.samples (0.1), p.samples (0.2), 4000.0, p.rate);
    const double after = toneAmplitude (open.left, p.samples (0.1), p.samples (0.2), 4000.0, p.rate);
    // At a 200 Hz cutoff the 4 kHz tone is almost removed, while at an 8 kHz cutoff it passes. The
    // ratio must therefore exceed 100, which it can only do if the low-pass reads the new cutoff
    // when it resumes.
    EXPECT_GT (after / before, 100.0);
}

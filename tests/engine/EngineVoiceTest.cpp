/*
 * Tests how an engine voice turns note, bend, ratio, multiplier and detune into pitch, and how the
 * engine allocates, steals and retriggers voices. They also cover how phase modulation, feedback
 * and one-sample-late cycles shape the spectrum, how envelopes reach full level and exact silence,
 * and how the wave table's mip level is chosen. Each case builds a fresh EnginePatch, places
 * operators in its layout and compiles the routing before any note is played. It then changes
 * settings, renders, and measures the output with the zero-crossing, tone-amplitude, RMS and peak
 * helpers from the render support.
 */
#include "engine/EngineTestPatch.h"

#include "engine/OpWaveBank.h"

#include <cmath>

using namespace OV;
using namespace OV::Test;

namespace
{
// One pitch expectation. The expected frequency is 440 Hz shifted by bend semitones and detune
// cents, then scaled by the operator ratio and the instance multiplier.
struct PitchCase
{
    const char* what;
    int note;
    float bend, ratio, rmul, detune;
    double expectHz;
};

// Worked values: two semitones up gives 440 x 2^(2/12) = 493.883. +100 cents is one semitone,
// 466.164. -50 cents is 440 x 2^(-50/1200) = 427.474. Note 57 is 220 Hz, so halving it gives 110.
const PitchCase pitchCases[] = {
    { "A4", 69, 0.0f, 1.0f, 1.0f, 0.0f, 440.0 },
    { "bend up two semitones", 69, 2.0f, 1.0f, 1.0f, 0.0f, 493.883 },
    { "bend down twelve", 69, -12.0f, 1.0f, 1.0f, 0.0f, 220.0 },
    { "ratio 2", 69, 0.0f, 2.0f, 1.0f, 0.0f, 880.0 },
    { "multiplier 0.5 an octave down", 57, 0.0f, 1.0f, 0.5f, 0.0f, 110.0 },
    { "detune +100 cents", 69, 0.0f, 1.0f, 1.0f, 100.0f, 466.164 },
    { "detune -50 cents", 69, 0.0f, 1.0f, 1.0f, -50.0f, 427.474 },
};
} // namespace

TEST (EngineVoices, PitchFollowsNoteBendRatioAndDetune)
{
    for (const auto& c : pitchCases)
    {
        SCOPED_TRACE (c.what);
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        p.compile();
        p.s.ops[0].ratio = c.ratio;
        p.s.insts[0].rmul = c.rmul;
        p.s.insts[0].detune = c.detune;
        p.noteOn (c.note);
        // Bend set after the note moves it at the next control tick.
        p.engine->bendSemitones = c.bend;
        auto out = p.play (p.samples (0.5));
        // The first 0.1 s is skipped so the bend has taken effect. The tolerance is 0.05 % of the
        // target, so 0.22 Hz at 440.
        EXPECT_NEAR (zeroCrossingHz (out.left, p.samples (0.1), p.samples (0.4), p.rate), c.expectHz, c.expectHz * 0.0005);
    }
}

TEST (EngineVoices, ClonesRunAsSeparateOscillators)
{
    EnginePatch p;
    p.s.master = 0.02f;
    place (p.layout, 0, 0, 0);
    place (p.layout, 5, 0, 0); // a clone of the same definition
    p.compile();
    // The clone shares operator 0's definition but doubles its multiplier, so it sounds at 880 Hz.
    // A ratio near 1 shows it runs as a second oscillator at full level rather than sharing one
    // phase.
    p.s.insts[5].rmul = 2.0f;
    p.noteOn (69);
    auto out = p.play (p.samples (0.5));
    const int from = p.samples (0.1), n = p.samples (0.4);
    const double a440 = toneAmplitude (out.left, from, n, 440.0, p.rate);
    const double a880 = toneAmplitude (out.left, from, n, 880.0, p.rate);
    EXPECT_GT (a440, 0.01);
    EXPECT_NEAR (a880 / a440, 1.0, 0.02);
}

TEST (EngineVoices, SeventeenthNoteStealsTheOldestAndReleasedVoicesGoFirst)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    for (int i = 0; i < 16; ++i)
        p.noteOn (60 + i);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (p.engine->voices[(size_t) i].note, 60 + i);

    // The sixteen voices are full and all held, so voice 0, which holds note 60 (the first
    // played), is reused.
    p.noteOn (90); // all held: the oldest held voice goes
    EXPECT_EQ (p.engine->voices[0].note, 90);
    for (const auto& v : p.engine->voices)
        EXPECT_TRUE (v.active && v.gate);

    // Released voices are taken before older held ones, the oldest released first.
    p.engine->noteOff (65);
    p.engine->noteOff (62);
    // Notes 65 and 62 are released, in that order, yet 91 lands on voice 2 (note 62), not voice 5.
    // Among released voices, the one whose note started earlier goes first, and the older held
    // voice 1 is spared.
    p.noteOn (91);
    EXPECT_EQ (p.engine->voices[2].note, 91);
    EXPECT_EQ (p.engine->voices[1].note, 61);
    EXPECT_FALSE (p.engine->voices[5].gate);
    p.noteOn (92);
    EXPECT_EQ (p.engine->voices[5].note, 92);
}

TEST (EngineVoices, RetriggerKeepsTheVoiceAndItsRunningState)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.morph.x = 1.0f; // the morph gains must not be re-initialised by the retrigger
    p.noteOn (60);
    // Rendering first moves the oscillator phase away from its start, so keeping it after the
    // retrigger shows the running state survived.
    p.play (100);
    const double phase = p.engine->voices[0].phase[0];
    p.engine->noteOff (60);
    p.engine->noteOff (60); // a second note-off changes nothing
    EXPECT_EQ (p.engine->voices[0].paths[0].ampEnv.stage, envRelease);

    // A marker value: if the retrigger re-initialised the morph gains, this 0.25 would be
    // overwritten.
    p.engine->voices[0].outGain[1] = 0.25f;
    p.noteOn (60);
    int active = 0;
    for (const auto& v : p.engine->voices)
        active += v.active ? 1 : 0;
    EXPECT_EQ (active, 1);
    EXPECT_TRUE (p.engine->voices[0].gate);
    EXPECT_EQ (p.engine->voices[0].phase[0], phase);
    EXPECT_EQ (p.engine->voices[0].outGain[1], 0.25f);
    // The retrigger keeps the voice and its state but restarts the amplitude envelope from attack.
    EXPECT_EQ (p.engine->voices[0].paths[0].ampEnv.stage, envAttack);
}

namespace
{
// Amplitudes of harmonics 1..3 of a 440 Hz carrier on output A.
std::array<double, 3> harmonics (EnginePatch& p)
{
    // The harmonics are measured over 0.1 to 0.4 s, after the attack.
    p.s.master = 0.02f; // keep the master saturation out of the spectrum
    p.noteOn (69);
    auto out = p.play (p.samples (0.4));
    std::array<double, 3> h {};
    for (int k = 0; k < 3; ++k)
        h[(size_t) k] = toneAmplitude (out.left, p.samples (0.1), p.samples (0.3), 440.0 * (k + 1), p.rate);
    return h;
}
} // namespace

TEST (EngineOperators, PhaseModulationAndFeedbackAddHarmonics)
{
    struct Case
    {
        const char* what;
        bool modulator, feedback;
        float amount;
        bool bright;
    };
    const Case cases[] = {
        { "clean carrier", false, false, 0.0f, false },
        { "modulator at amount 0", true, false, 0.0f, false },
        { "modulator at amount 0.1", true, false, 0.1f, true },
        { "feedback at amount 0", false, true, 0.0f, false },
        { "feedback at amount 0.8", false, true, 0.8f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        if (c.modulator)
        {
            place (p.layout, 1, 1, -1);
            connect (p.layout, 3, 1, 0);
        }
        if (c.feedback)
            connect (p.layout, 7, 0, 0);
        p.compile();
        // Both link amounts are set from the case. Only the link the layout connects matters: 3
        // joins the modulator to the carrier, and 7 joins operator 0 to itself for feedback.
        p.s.links[3] = p.s.links[7] = c.amount;
        const auto h = harmonics (p);
        // Bright cases need a second harmonic above 5 % of the fundamental. Clean cases must keep
        // it below 0.2 %, which is also the expected result at amount 0.
        EXPECT_GT (h[0], 0.005);
        if (c.bright)
            EXPECT_GT (h[1] / h[0], 0.05);
        else
            EXPECT_LT (h[1] / h[0], 0.002);
    }
}

TEST (EngineOperators, CycleReadsTheLaterOperatorsPreviousSample)
{
    // Chain: slot 1 modulates slot 0 and is evaluated first.
    EnginePatch chain;
    place (chain.layout, 0, 0, 0);
    place (chain.layout, 1, 1, -1);
    connect (chain.layout, 0, 1, 0);
    chain.compile();
    chain.s.links[0] = 0.1f;
    // With no cycle, the modulator in slot 1 is evaluated before the carrier it feeds.
    ASSERT_EQ (chain.routing->order[0], 1);

    // Cycle: slot 0 also modulates slot 1 (amount 0), so slot 0 comes first and
    // hears slot 1 one sample late; the sound must match the chain closely.
    EnginePatch cycle;
    place (cycle.layout, 0, 0, 0);
    place (cycle.layout, 1, 1, -1);
    connect (cycle.layout, 0, 1, 0);
    connect (cycle.layout, 1, 0, 1);
    cycle.compile();
    cycle.s.links[0] = 0.1f;
    cycle.s.links[1] = 0.0f;
    // The cycle forces an order, and slot 0 comes first. It reads slot 1's output from the
    // previous sample, a one-sample delay that should shift each harmonic's level by under 3 %.
    ASSERT_EQ (cycle.routing->order[0], 0);

    const auto a = harmonics (chain);
    const auto b = harmonics (cycle);
    EXPECT_GT (b[1] / b[0], 0.05);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (b[(size_t) k] / a[(size_t) k], 1.0, 0.03) << "harmonic " << k + 1;
}

TEST (EngineEnvelopes, OperatorAttackReachesFullLevelInItsTime)
{
    EnginePatch p;
    p.s.master = 0.02f;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.ops[0].a = 0.1f;
    p.noteOn (69);
    auto out = p.play (p.samples (0.3));
    const int w = p.samples (0.005);
    const double full = rms (out.left, p.samples (0.2), w * 4);
    // The 5 ms window is centred on 0.05 s, half the 0.1 s attack. A ratio near 0.5 there means
    // the level rises in a straight line.
    EXPECT_NEAR (rms (out.left, p.samples (0.05) - w / 2, w) / full, 0.5, 0.06);
    // The window starting at 0.105 s lies just past the attack, where the level must already be
    // full within 3 %.
    EXPECT_NEAR (rms (out.left, p.samples (0.105), w) / full, 1.0, 0.03);
}

TEST (EngineEnvelopes, ReleaseEndsTheVoiceAndTheOutputReachesExactSilence)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.paths[0].ar = 0.05f;
    p.noteOn (69);
    auto out = p.play (p.samples (0.2));
    const double held = rms (out.left, p.samples (0.1), p.samples (0.1));
    p.engine->noteOff (69);
    // The 0.05 s render matches the release time set above, so the last 5 ms lie at the release's
    // end. e^-4.6 is about 0.01, and the check allows up to 0.03.
    renderInto (*p.engine, out, p.samples (0.05), p.s, *p.routing);
    // -4.6 nepers over the release time: about 1 % left at its end.
    EXPECT_LT (rms (out.left, out.size() - p.samples (0.005), p.samples (0.005)) / held, 0.03);
    renderInto (*p.engine, out, p.samples (0.1), p.s, *p.routing);
    EXPECT_FALSE (p.engine->voices[0].active);
    // A voice that finishes its release is freed, and its note is reset to -1.
    EXPECT_EQ (p.engine->voices[0].note, -1);

    renderInto (*p.engine, out, p.samples (4.0), p.s, *p.routing);
    EXPECT_FALSE (anyDenormal (out.left) || anyDenormal (out.right));
    // After 4 s with no notes, the last 4096 samples must be exactly zero. Decaying to a tiny
    // non-zero value would fail here, as would denormals.
    EXPECT_EQ (peak (out.left, out.size() - 4096, 4096), 0.0f);
    EXPECT_EQ (peak (out.right, out.size() - 4096, 4096), 0.0f);
}

TEST (EngineEnvelopes, PrepareTwiceLeavesTheEngineSilent)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.noteOn (69);
    p.play (1000);
    p.engine->prepare (48000.0, 512);
    // Calling prepare twice while a voice sounds must leave every voice inactive and the output at
    // exact zero.
    p.engine->prepare (48000.0, 512);
    auto out = p.play (2048);
    EXPECT_EQ (peak (out.left, 0, out.size()), 0.0f);
    for (const auto& v : p.engine->voices)
        EXPECT_FALSE (v.active);
}

TEST (EngineOperators, MipLevelFollowsTheDetunedFrequency)
{
    struct Case
    {
        double hz;
        float detune;
        int level;
    };
    // Level j keeps harmonics up to 1023 >> j; it must be the fullest that
    // stays below 24 kHz.
    const Case cases[] = { { 440.0, 0.0f, 5 }, { 20.0, 0.0f, 0 }, { 46.875, 0.0f, 1 }, { 47.0, 0.0f, 2 }, { 12000.0, 0.0f, 9 }, { 440.0, 1200.0f, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        p.compile();
        p.s.ops[0].wave = 18;
        p.s.ops[0].ratio = (float) (c.hz / 440.0);
        p.s.insts[0].detune = c.detune;
        p.noteOn (69);
        EXPECT_EQ (p.engine->voices[0].table[0], OpWaveBank::get().table (18, c.level));
        // Only one operator is placed, so the second table pointer stays null.
        EXPECT_EQ (p.engine->voices[0].table[1], nullptr);
    }
}

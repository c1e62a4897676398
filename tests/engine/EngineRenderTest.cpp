/*
 * Tests the full render: the output must be bitwise independent of how a render is split into
 * calls, including the cut of long calls into prepared-size chunks. The tests also cover
 * ring-modulator balance and inactivity, the master ceiling and DC blocker, the scope ring buffer
 * and its reads from another thread, the snapshot rate, silence before prepare, the load meter,
 * random patches, allocation-free rendering, and the clamping of absurd sample rates. busyPatch
 * carries state in every stage, so any state not kept across calls changes the samples.
 * renderInto's last argument sets the length of each render call.
 */
#include "engine/EngineTestPatch.h"

#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace OV;
using namespace OV::Test;

namespace
{
// A patch that exercises everything that carries state across render calls:
// random LFO shapes, a filter envelope, a free morph cycle, the ring modulator.
void busyPatch (EnginePatch& p)
{
    // Three placements and two connections. The link amounts are set only after compile, because
    // links[0] and links[1] belong to the settings rather than the layout.
    place (p.layout, 0, 0, 0);
    place (p.layout, 1, 1, 2);
    place (p.layout, 2, 2, -1);
    connect (p.layout, 0, 2, 0);
    connect (p.layout, 1, 1, 1);
    // Three path points, enabled later as a free cycle (pon, pmode 1) at rate 3 and amount 0.8.
    p.layout.path = { { 0.0f, 0.0f, 0.0f }, { 0.4f, 1.0f, 0.2f }, { 0.7f, 0.3f, 1.0f } };
    p.compile();
    p.s.links[0] = 0.3f;
    p.s.links[1] = 0.4f;
    p.s.ops[1].ratio = 1.5f;
    p.s.ops[2].a = 0.05f;
    for (auto& ps : p.s.paths)
    {
        ps.ft = filterLowPass;
        ps.cut = 800.0f;
        ps.fenv = 24.0f;
        ps.fd = 0.1f;
        ps.fs = 0.3f;
        ps.lfo[0] = LfoSettings { lfoSampleHold, false, 13.0f, 1.0f, false, lfoToCutoff, 0.5f };
        ps.lfo[1] = LfoSettings { lfoSmoothRandom, true, 1.0f, 0.25f, false, lfoToPan, 0.7f };
    }
    p.s.ring.on = true;
    p.s.ring.inA = 0;
    p.s.ring.inB = 2;
    p.s.ring.dest = 3;
    p.s.ring.mix = 0.7f;
    p.s.morph.pon = true;
    p.s.morph.pmode = 1;
    p.s.morph.rate = 3.0f;
    p.s.morph.amt = 0.8f;
}
} // namespace

TEST (EngineRender, CallLengthsDoNotChangeTheSound)
{
    EnginePatch whole, pieces;
    busyPatch (whole);
    busyPatch (pieces);
    // The lengths straddle the 32-sample tick (31, 32, 33) and the 512 buffer size (511, 512,
    // 513), so chunk boundaries fall at many offsets within a tick and within a buffer.
    const int lengths[] = { 1, 7, 31, 32, 33, 100, 511, 512, 513, 1000, 3 };

    Stereo a, b;
    whole.noteOn (57);
    pieces.noteOn (57);
    renderInto (*whole.engine, a, 3000, whole.s, *whole.routing, 3000);
    for (int done = 0, i = 0; done < 3000; ++i)
    {
        // min trims the last call so that exactly 3000 samples are rendered. The note changes
        // therefore land on the same sample in both patches.
        const int n = std::min (lengths[i % 11], 3000 - done);
        renderInto (*pieces.engine, b, n, pieces.s, *pieces.routing, n);
        done += n;
    }
    whole.noteOn (64);
    pieces.noteOn (64);
    whole.engine->noteOff (57);
    pieces.engine->noteOff (57);
    renderInto (*whole.engine, a, 5000, whole.s, *whole.routing, 5000);
    renderInto (*pieces.engine, b, 5000, pieces.s, *pieces.routing, 77);

    ASSERT_EQ (a.size(), b.size());
    EXPECT_GT (rms (a.left, 0, a.size()), 0.01);
    // Exact equality, not a tolerance: any state dropped or reset at a call boundary shows up as a
    // different sample.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (EngineRender, LongCallsAreCutIntoBufferSizedChunks)
{
    // Prepared for 512: a call of 1000 runs as 512 + 488, exactly as two calls
    // of those lengths do, effects included (they see each chunk as a block).
    EnginePatch whole, split;
    for (auto* p : { &whole, &split })
    {
        busyPatch (*p);
        p->s.fx[0][0] = FxSettings { fxDelay, 0.5f, 0.6f, 0.3f, 0.5f, 0.05f };
        p->s.fx[0][1] = FxSettings { fxChorus, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };
        p->s.fx[2][3] = FxSettings { fxReverb, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };
        p->noteOn (52);
    }
    Stereo a, b;
    for (int i = 0; i < 4; ++i)
    {
        renderInto (*whole.engine, a, 1000, whole.s, *whole.routing, 1000);
        renderInto (*split.engine, b, 512, split.s, *split.routing, 512);
        renderInto (*split.engine, b, 488, split.s, *split.routing, 488);
    }
    EXPECT_GT (rms (a.left, 0, a.size()), 0.01);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

namespace
{
// Output A plays 440 Hz and output C 660 Hz; the pad sits on A, so B, C and D
// have morph gain 0. The ring modulator multiplies A and C: 220 and 1100 Hz.
struct RingLevels
{
    // Amplitudes at 440 Hz, 660 Hz and their difference and sum tones, each relative to a lone
    // sine at full path level.
    double fm440, fm660, ring220, ring1100;
};

RingLevels ringLevels (const std::function<void (RingSettings&)>& edit)
{
    EnginePatch p;
    p.s.master = 0.02f;
    place (p.layout, 0, 0, 0);
    place (p.layout, 1, 1, 2);
    p.compile();
    p.s.ops[1].ratio = 1.5f;
    auto& r = p.s.ring;
    r.on = true;
    r.inA = 0;
    r.inB = 2;
    // Taps, blend, offset and dry are cleared so that only the plain product remains. The ring
    // output goes to destination 1 (B) at balance 0.5 unless edit changes it.
    r.tapA = r.tapB = false;
    r.blend = r.offset = r.dry = 0.0f;
    r.gain = r.amt = 1.0f;
    r.dest = 1;
    r.mix = 0.5f;
    edit (r);
    p.noteOn (69);
    auto out = p.play (p.samples (0.4));
    const int from = p.samples (0.1), n = p.samples (0.3);
    // One sine at full path level, for scale.
    const double full = quietSineAmplitude;
    auto at = [&] (double hz) { return toneAmplitude (out.left, from, n, hz, p.rate) / full; };
    return { at (440.0), at (660.0), at (220.0), at (1100.0) };
}
} // namespace

// Across these cases, mix 0 gives only the FM sound, mix 1 gives only the ring, and mix 0.5 keeps
// both at full. The ring part is then scaled by the destination output's morph gain, which is 1
// for A and 0 for B here.
TEST (EngineRender, RingModulatorBalanceAndModes)
{
    // 2ab of two sines at 0.7: 0.49 at each of the sum and difference tones.
    const double ring = 0.49 / 0.7;

    auto l = ringLevels ([] (RingSettings& r) { r.mix = 1.0f; });
    EXPECT_LT (l.fm440, 0.001); // "Ring only"
    EXPECT_NEAR (l.ring220, ring, 0.02); // full level although B's morph gain is 0
    EXPECT_NEAR (l.ring1100, ring, 0.02);

    l = ringLevels ([] (RingSettings& r) { r.mix = 0.5f; });
    EXPECT_NEAR (l.fm440, 1.0, 0.02);
    EXPECT_LT (l.ring220, 0.001); // weighted by B's morph gain

    l = ringLevels ([] (RingSettings& r) { r.mix = 0.5f; r.dest = 0; });
    EXPECT_NEAR (l.fm440, 1.0, 0.02);
    EXPECT_NEAR (l.ring220, ring, 0.02);

    l = ringLevels ([] (RingSettings& r) { r.mix = 0.0f; r.dest = 0; });
    EXPECT_NEAR (l.fm440, 1.0, 0.02);
    EXPECT_LT (l.ring220, 0.001);

    // Amplitude modulation keeps the carrier: a (0.5 + b).
    l = ringLevels ([] (RingSettings& r) { r.mix = 1.0f; r.blend = 1.0f; });
    EXPECT_NEAR (l.fm440, 0.5, 0.02);
    // With blend 1 the carrier drops to 0.5, and each product tone is halved to 0.35.
    EXPECT_NEAR (l.ring220, ring / 2.0, 0.02);

    // Dry: the mean of the two inputs, no products.
    l = ringLevels ([] (RingSettings& r) { r.mix = 1.0f; r.dry = 1.0f; });
    EXPECT_NEAR (l.fm440, 0.5, 0.02);
    EXPECT_NEAR (l.fm660, 0.5, 0.02);
    EXPECT_LT (l.ring220, 0.001);
}

// Each render checks that the ring path's state stays at zero. An off ring, identical inputs, and
// an input without a carrier (D has no operator placed on it) must each give output bitwise equal
// to the plain FM render.
TEST (EngineRender, InactiveRingModulatorIsSilentAndNotStepped)
{
    auto renderWith = [] (const std::function<void (RingSettings&)>& edit) {
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        place (p.layout, 1, 1, 2);
        p.compile();
        p.s.ring = RingSettings {};
        p.s.ring.on = false;
        p.s.ring.mix = 0.5f;
        edit (p.s.ring);
        p.noteOn (60);
        auto out = p.play (p.samples (0.3));
        EXPECT_EQ (p.engine->voices[0].paths[ringPath].out, 0.0f);
        return out.left;
    };
    const auto off = renderWith ([] (RingSettings&) {});
    EXPECT_GT (rms (off, 0, 4096), 0.01);
    EXPECT_EQ (renderWith ([] (RingSettings& r) { r.on = true; r.inA = r.inB = 0; }), off);
    EXPECT_EQ (renderWith ([] (RingSettings& r) { r.on = true; r.inA = 0; r.inB = 3; }), off); // D has no carrier

    // A note into silence starts from the ring's own balance ("Ring only" here),
    // which then glides back to the plain FM sound within a few 20 ms time constants.
    const auto gliding = renderWith ([] (RingSettings& r) { r.on = true; r.inA = r.inB = 0; r.mix = 1.0f; });
    EXPECT_LT (rms (gliding, 0, 96), 0.1 * rms (off, 0, 96));
    // 12000 samples at the patch rate are 250 ms, about twelve 20 ms time constants. By then the
    // glide must match the plain render to within 0.2 %.
    EXPECT_NEAR (rms (gliding, 12000, 2400) / rms (off, 12000, 2400), 1.0, 0.002);
}

// Sixteen instances and sixteen bright notes at master 1 drive the output into its ceiling. The
// peak must reach above 0.85 and never exceed 0.89.
TEST (EngineRender, MasterStageBoundsTheOutputAndBlocksDc)
{
    EnginePatch loud;
    for (int i = 0; i < 16; ++i)
        place (loud.layout, i, i % 8, i % 4);
    loud.compile();
    loud.s.master = 1.0f;
    loud.s.morph.x = loud.s.morph.y = 0.5f;
    for (auto& op : loud.s.ops)
        op.wave = 18; // a bright saw
    for (int n = 0; n < 16; ++n)
        loud.noteOn (30 + 3 * n);
    auto out = loud.play (loud.samples (0.3));
    EXPECT_LE (peak (out.left, 0, out.size()), 0.89f);
    EXPECT_LE (peak (out.right, 0, out.size()), 0.89f);
    EXPECT_GT (peak (out.left, 0, out.size()), 0.85f);

    // "Half sine" carries a DC part, which the 5 Hz blocker removes.
    EnginePatch dc;
    place (dc.layout, 0, 0, 0);
    dc.compile();
    dc.s.ops[0].wave = 2;
    dc.noteOn (69);
    out = dc.play (dc.samples (2.0));
    const int last = dc.samples (0.1);
    // After 2 s the mean of the last 100 ms must be under 1 % of its rms. The first 10 ms must
    // still show a mean above 0.1, which proves that the waveform carries DC and the blocker
    // removes it.
    EXPECT_LT (std::fabs (mean (out.left, out.size() - last, last)), 0.01 * rms (out.left, out.size() - last, last));
    EXPECT_GT (mean (out.left, 0, dc.samples (0.01)), 0.1);
}

TEST (EngineRender, ScopeHoldsTheLatestMonoOutput)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    // The pan is off centre so that left and right differ, which makes the check that the scope
    // holds their mean meaningful.
    p.s.paths[0].pan = 0.6f;
    p.noteOn (69);
    auto out = p.play (3000, 300);
    // The scope is a 2048-slot ring, so after 3000 samples the write position is 3000 mod 2048 =
    // 952. Sample 2999 therefore sits in slot 951.
    EXPECT_EQ (p.engine->scopePos.load(), 3000 % 2048);
    for (int back = 1; back <= 2048; back += 97)
    {
        const int sample = 3000 - back;
        const int slot = (3000 - back) % 2048;
        EXPECT_FLOAT_EQ (p.engine->scope[(size_t) slot].load(), 0.5f * (out.left[(size_t) sample] + out.right[(size_t) sample]));
    }
}

// The editor polls the scope on the message thread while the audio thread
// renders; under the thread sanitizer this is where a plain buffer races.
TEST (EngineRender, ScopeCanBeReadWhileTheAudioThreadRenders)
{
    EnginePatch p;
    place (p.layout, 0, 0, 0);
    p.compile();
    p.s.master = 1.0f;
    p.noteOn (57);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        p.play (p.samples (0.5), 64);
        done.store (true);
    });

    // The polling loop reads every scope slot with relaxed atomic loads while the audio thread
    // writes. Each value seen must already lie within the 0.89 ceiling.
    bool bounded = true;
    while (! done.load())
        for (const auto& sample : p.engine->scope)
            bounded = bounded && std::fabs (sample.load (std::memory_order_relaxed)) <= 0.89f;
    audio.join();

    float loudest = 0.0f;
    for (const auto& sample : p.engine->scope)
        loudest = std::max (loudest, std::fabs (sample.load()));
    EXPECT_TRUE (bounded);
    // A non-silent scope after the join shows that the scope was written during the render.
    EXPECT_GT (loudest, 0.1f);
}

// The snapshot is published once every trunc (rate / 32 / 40) ticks. At 44.1 kHz that is trunc
// (34.45) = 34, so 33 ticks later the old value still shows and the 34th tick publishes 0.6.
TEST (EngineRender, SnapshotIsPublishedAboutFortyTimesASecond)
{
    EnginePatch p;
    p.rate = 44100.0;
    p.engine->prepare (44100.0, 512);
    p.s.morph.x = 0.3f;
    p.play (32); // the first tick publishes
    EXPECT_FLOAT_EQ (p.engine->morphX.load(), 0.3f);
    p.s.morph.x = 0.6f;
    p.play (33 * 32, 64);
    EXPECT_FLOAT_EQ (p.engine->morphX.load(), 0.3f);
    p.play (32); // trunc (44100 / 32 / 40) = 34 ticks after the first
    EXPECT_FLOAT_EQ (p.engine->morphX.load(), 0.6f);
}

TEST (EngineRender, RenderBeforePrepareIsSilent)
{
    auto engine = std::make_unique<Engine>();
    const auto s = neutralSettings();
    Layout layout;
    place (layout, 0, 0, 0);
    auto routing = layout.compile();
    engine->noteOn (60, 1.0f, s, *routing);
    // The buffers are prefilled with 1, so a zero peak shows that render wrote silence rather than
    // leaving them untouched.
    std::vector<float> left (600, 1.0f), right (600, 1.0f);
    engine->render (left.data(), right.data(), 600, s, *routing);
    EXPECT_EQ (peak (left, 0, 600), 0.0f);
    EXPECT_EQ (peak (right, 0, 600), 0.0f);
}

TEST (EngineRender, LoadMeterMovesAndStaysFinite)
{
    EnginePatch p;
    busyPatch (p);
    p.noteOn (60);
    p.play (48000);
    const float load = p.engine->cpuLoad.load();
    EXPECT_GT (load, 0.0f);
    EXPECT_TRUE (std::isfinite (load));
}

namespace
{
// Any setting within (and somewhat beyond) the parameters' ranges, and any
// layout, cycles and feedback included.
void randomPatch (EnginePatch& p, juce::Random& rnd)
{
    auto range = [&rnd] (float lo, float hi) { return lo + (hi - lo) * rnd.nextFloat(); };
    p.layout = Layout {};
    const int instances = 1 + rnd.nextInt (16);
    for (int i = 0; i < instances; ++i)
        place (p.layout, rnd.nextInt (16), rnd.nextInt (8), rnd.nextInt (5) - 1);
    for (int l = 0; l < 32; ++l)
        if (rnd.nextBool())
            connect (p.layout, l, rnd.nextInt (16), rnd.nextInt (16));
    const int points = rnd.nextInt (6);
    for (int i = 0; i < points; ++i)
        p.layout.path.push_back ({ range (-0.2f, 1.2f), range (-0.5f, 1.5f), range (-0.5f, 1.5f) });
    p.layout.loopStart = rnd.nextInt (7) - 1;
    p.layout.loopEnd = rnd.nextInt (7) - 1;
    p.compile();

    auto& s = p.s;
    for (auto& op : s.ops)
        op = OpSettings { rnd.nextInt (numWaves), ratios[(size_t) rnd.nextInt (23)], range (0, 1), range (0, 1), range (0, 2), range (0, 2), range (0, 1), range (0, 2) };
    for (auto& inst : s.insts)
        inst = InstSettings { ratioMultipliers[(size_t) rnd.nextInt (5)], range (-50, 50), range (0, 1.5f) };
    for (auto& l : s.links)
        l = range (0, 1);
    auto randomPath = [&] (PathSettings& ps) {
        ps = PathSettings { range (0, 1), range (-1, 1), range (1, 10), rnd.nextInt (7), range (40, 14000), range (0, 0.97f), range (0, 1), range (-48, 48),
                            range (0, 2), range (0, 2), range (0, 1), range (0, 2), range (0, 2), range (0, 2), range (0, 1), range (0, 2), {} };
        for (auto& lfo : ps.lfo)
            lfo = LfoSettings { rnd.nextInt (6), rnd.nextBool(), range (0.01f, 40), divisions[(size_t) rnd.nextInt (11)].beats, rnd.nextBool(), rnd.nextInt (4), range (-1, 1) };
    };
    for (auto& ps : s.paths)
        randomPath (ps);
    randomPath (s.ringPath);
    for (auto& row : s.fx)
        for (auto& fx : row)
            fx = FxSettings { rnd.nextInt (numFxTypes), range (0, 1), range (0, 1), range (0, 1), range (0, 1), range (0.01f, 2) };
    s.ring = RingSettings { rnd.nextBool(), rnd.nextInt (4), rnd.nextInt (4), rnd.nextBool(), rnd.nextBool(), range (0, 1), range (-1, 1),
                            range (0, 1), range (0, 4), rnd.nextInt (4), range (0, 1.5f), range (0, 1) };
    s.morph = MorphSettings { rnd.nextInt (2), range (0, 1), range (0, 1), range (0, 3), rnd.nextBool(), rnd.nextInt (2), range (0.05f, 10),
                              rnd.nextBool(), range (0.01f, 10), range (0.1f, 64), rnd.nextBool(), rnd.nextBool(), range (0, 1),
                              range (-1, 1), range (-1, 1), range (-1, 1), range (-1, 1) };
    s.master = range (0, 1);
    s.bpm = range (-50, 400);
    s.ppq = range (-16, 1000);
    s.playing = rnd.nextBool();
}
} // namespace

// The fixed seed makes every run render the same 24 patches. Each patch takes six random notes and
// random call lengths, then a release phase with all 128 keys off, which is appended to the same
// buffer.
TEST (EngineRobustness, RandomPatchesRenderFiniteBoundedAudio)
{
    juce::Random rnd (20240611);
    for (int patch = 0; patch < 24; ++patch)
    {
        SCOPED_TRACE (patch);
        EnginePatch p;
        randomPatch (p, rnd);
        p.engine->modWheel = rnd.nextFloat();
        p.engine->pressure = rnd.nextFloat();
        p.engine->bendSemitones = (rnd.nextFloat() - 0.5f) * 48.0f;
        for (int n = 0; n < 6; ++n)
            p.noteOn (rnd.nextInt (128), rnd.nextFloat());
        auto out = p.play (p.samples (0.2), 1 + rnd.nextInt (700));
        for (int n = 0; n < 128; ++n)
            p.engine->noteOff (n);
        renderInto (*p.engine, out, p.samples (0.2), p.s, *p.routing, 1 + rnd.nextInt (700));
        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
        EXPECT_LE (peak (out.left, 0, out.size()), 0.89f);
        EXPECT_LE (peak (out.right, 0, out.size()), 0.89f);
        const float x = p.engine->morphX.load();
        EXPECT_TRUE (x >= 0.0f && x <= 1.0f);
    }
}

TEST (EngineRobustness, NotesAndRenderingNeverAllocate)
{
    ORVEL_SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    EnginePatch p;
    busyPatch (p);
    for (int k = 0; k < 4; ++k)
        for (int slot = 0; slot < 4; ++slot)
            p.s.fx[(size_t) k][(size_t) slot] = FxSettings { 1 + (k * 4 + slot) % 8, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f };
    // A first note and render happen before the counter exists, so one-time setup is not counted.
    // After that, twenty notes, their release and a one-sample call must allocate nothing.
    p.noteOn (40); // the first note may build the wave bank
    std::vector<float> left (2000), right (2000);
    p.engine->render (left.data(), right.data(), 2000, p.s, *p.routing);

    AllocationCounter counter;
    for (int n = 0; n < 20; ++n)
        p.engine->noteOn (50 + n, 0.7f, p.s, *p.routing);
    p.engine->render (left.data(), right.data(), 2000, p.s, *p.routing);
    for (int n = 0; n < 20; ++n)
        p.engine->noteOff (50 + n);
    p.engine->render (left.data(), right.data(), 1000, p.s, *p.routing);
    p.engine->render (left.data(), right.data(), 1, p.s, *p.routing);
    EXPECT_EQ (counter.count(), 0);
}

TEST (EngineRobustness, AbsurdHostSampleRatesAreHeldToASaneRange)
{
    // Rates a host or a damaged state could announce. Near zero the DC blocker's
    // pole leaves the unit circle; far above, the snapshot period overflows.
    const double rates[] = { 1.0e-6, 0.5, 999.0, 44100.0, 1.0e7, 1.0e12, 1.0e300,
                             std::numeric_limits<double>::infinity(), std::nan (""), 0.0, -48000.0 };
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        EnginePatch p;
        place (p.layout, 0, 0, 0);
        p.compile();
        p.s.paths[0].ft = filterLowPass;
        p.s.paths[0].cut = 5000.0f;
        p.engine->prepare (rate, 256);
        const double used = p.engine->sampleRate;
        // Rates outside 1 kHz to 768 kHz, including NaN, infinity, zero and negative rates, must
        // be clamped into that range. Rates inside it must be used exactly.
        EXPECT_TRUE (used >= 1000.0 && used <= 768000.0);
        if (rate >= 1000.0 && rate <= 768000.0)
        {
            EXPECT_EQ (used, rate);
        }

        p.noteOn (57);
        const int length = (int) (0.1 * used);
        auto out = p.play (length);
        p.engine->noteOff (57);
        renderInto (*p.engine, out, (int) (0.05 * used), p.s, *p.routing);

        ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));
        EXPECT_LE (peak (out.left, 0, out.size()), 0.89f);
        // The note sounds at its pitch for the rate the engine runs at, and ends.
        EXPECT_GT (rms (out.left, length / 2, length / 2), 0.05);
        // Note 57 is 220 Hz, so its measured pitch must match at whatever rate the engine actually
        // runs. After 50 ms of release the voice count must fall to zero.
        EXPECT_NEAR (zeroCrossingHz (out.left, length / 2, length / 2, used), 220.0, 1.0);
        EXPECT_EQ (p.engine->activeVoices.load(), 0);
    }
}

#include "engine/EngineRestPatch.h"
#include "engine/EngineTestPatch.h"

#include "engine/OpWaveBank.h"
#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"

#include "support/BitHash.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace OV;
using namespace OV::Test;

// The engine's output must not change by a single bit when its inner loops are
// reworked for speed. Every case below renders a fixed performance and compares
// a hash of the raw sample bits with the hash recorded from the engine as it was
// before any such rework. A failure prints the new hash; record a new one only
// for a change that is meant to change the sound.
namespace
{
// One played performance: notes started a few calls apart, some released
// while others hold, all released, and the tails; the bend moves half way.
Stereo perform (EnginePatch& p, juce::Random& rnd, int voices)
{
    Stereo out;
    auto play = [&] (double seconds) { renderInto (*p.engine, out, p.samples (seconds), p.s, *p.routing, 1 + rnd.nextInt (600)); };
    std::vector<int> notes;
    for (int v = 0; v < voices; ++v)
    {
        notes.push_back (28 + rnd.nextInt (64));
        p.noteOn (notes.back(), 0.2f + 0.8f * rnd.nextFloat());
        renderInto (*p.engine, out, rnd.nextInt (200), p.s, *p.routing, 1 + rnd.nextInt (100));
    }
    play (0.12);
    for (int v = 0; v < voices; v += 2)
        p.engine->noteOff (notes[(size_t) v]);
    p.engine->bendSemitones = 1.5f;
    play (0.1);
    for (int n : notes)
        p.engine->noteOff (n);
    play (0.3);
    return out;
}

// Operators in any arrangement: chains, several modulators, feedback, cycles,
// envelopes that attack, decay, sustain and release at once, clones with detune.
// The paths are left open so that the operators are heard as they are.
void randomOperators (EnginePatch& p, juce::Random& rnd)
{
    auto range = [&rnd] (float lo, float hi) { return lo + (hi - lo) * rnd.nextFloat(); };
    const int instances = 1 + rnd.nextInt (numInstances);
    for (int i = 0; i < instances; ++i)
        place (p.layout, rnd.nextInt (numInstances), rnd.nextInt (numDefs), rnd.nextInt (5) - 1);
    place (p.layout, rnd.nextInt (numInstances), rnd.nextInt (numDefs), rnd.nextInt (numOutputs));
    std::vector<int> used;
    for (int i = 0; i < numInstances; ++i)
        if (p.layout.insts[(size_t) i].used)
            used.push_back (i);
    const int links = rnd.nextInt (numLinks + 1);
    auto pick = [&] { return used[(size_t) rnd.nextInt ((int) used.size())]; };
    for (int l = 0; l < links; ++l)
        connect (p.layout, l, pick(), pick());
    p.compile();

    for (auto& op : p.s.ops)
    {
        op.wave = rnd.nextInt (numWaves);
        op.ratio = ratios[(size_t) rnd.nextInt ((int) ratios.size())];
        op.level = range (0.2f, 1.0f);
        op.vel = range (0.0f, 1.0f);
        op.a = rnd.nextBool() ? 0.0f : range (0.0f, 0.1f);
        op.d = range (0.0f, 0.5f);
        op.s = rnd.nextBool() ? 1.0f : range (0.0f, 1.0f);
        op.r = range (0.0f, 0.15f);
    }
    for (auto& inst : p.s.insts)
        inst = InstSettings { ratioMultipliers[(size_t) rnd.nextInt ((int) ratioMultipliers.size())], range (-50, 50), range (0.3f, 1.5f) };
    for (auto& l : p.s.links)
        l = range (0.0f, 1.0f);
    p.s.master = 0.1f;
    p.s.morph.x = p.s.morph.y = 0.5f;
    // Paths release slower than the operators, so operator releases run to
    // their end while the voice still sounds.
    for (auto& ps : p.s.paths)
        ps.ar = 0.5f;
}

struct GoldenCase
{
    double rate;
    std::uint64_t factory[Factory::entries.size()];
    std::uint64_t operators[12];
    std::uint64_t feedbackChorus, routingChange, beyondACycle, fiveVoices, aboveTheSampleRate;
};

const GoldenCase goldens[] = {
    { 44100.0,
      { 0x95ae9c28205908ebull, 0x979f523887d5f125ull, 0x9f8418e7d87a14a9ull, 0xb884ba3fff86119cull, 0x440ee04761cf7cd0ull },
      { 0x7405d7cbbb23d27dull, 0xf0a0ebb967b87f2dull, 0x7a0ef4eb79f2cd31ull, 0xe5abd78bb5b5a1a5ull,
        0x59c437937757fb85ull, 0xef90f206dedb2619ull, 0xcbc48adb35039259ull, 0x35b102059ee07b85ull,
        0xee2a1d609a878255ull, 0xcebc3939cc8b6149ull, 0x704db4d69594725dull, 0xa99e6e18db2ff02dull },
      0x2919baf3821b6d49ull,
      0x01071c8d95bc5479ull,
      0x8851a869a0cc6c9dull,
      0x945ba8c46e029ab5ull,
      0x03638eff2ffd238dull },
    { 96000.0,
      { 0xfeef567a1ced6ba0ull, 0x0686770938da9635ull, 0xfb82e813c5d9fa54ull, 0x1562a140127ba2feull, 0x097439c458933aadull },
      { 0xd754170e9a1fc965ull, 0x1b71274388d9756dull, 0xddf1c806d91c794dull, 0x6e2ca4373eb960e9ull,
        0xf6f0308a98272559ull, 0x9322e2e7e52901b1ull, 0xe667a6d96d8b6925ull, 0xa8c2a830372e51e5ull,
        0x231091f1b124fa51ull, 0xfce57fb08baf2299ull, 0xc746a904ec262175ull, 0x32f78a5fef480985ull },
      0x6588aed430348715ull,
      0xd81914253e51b049ull,
      0xf938dffc4d0c42ddull,
      0x0d52389ea0b8dfddull,
      0x91b6475a5fd07db5ull },
};

void runAt (EnginePatch& p, double rate)
{
    p.rate = rate;
    p.engine->prepare (rate, 512);
}

void expectHash (const Stereo& out, std::uint64_t recorded)
{
    ASSERT_GT (out.size(), 0);
    EXPECT_GT (rms (out.left, 0, out.size()), 1.0e-3);
    EXPECT_EQ (hex (hashStereo (out)), hex (recorded));
}
} // namespace

// Clang's code (the sanitizer builds) renders the same performances, but not
// to the same bits as GCC's, which the hashes come from.
struct EngineGoldenOutput : RecordedBitsTest
{
};

TEST_F (EngineGoldenOutput, MatchesTheRecordedRenders)
{

    for (const auto& golden : goldens)
    {
        SCOPED_TRACE (golden.rate);
        juce::Random rnd (77);

        // The factory programs as the processor loads them, chords of six.
        OrvelProcessor processor;
        for (int program = 0; program < (int) Factory::entries.size(); ++program)
        {
            SCOPED_TRACE (program);
            processor.selectPatch (program);
            EnginePatch p;
            runAt (p, golden.rate);
            processor.reader.read (p.s);
            p.layout = processor.layout;
            p.compile();
            expectHash (perform (p, rnd, 6), golden.factory[program]);
        }

        const int voiceCounts[] = { 1, 3, 6, 16 };
        for (int i = 0; i < (int) std::size (golden.operators); ++i)
        {
            SCOPED_TRACE (i);
            EnginePatch p;
            runAt (p, golden.rate);
            randomOperators (p, rnd);
            expectHash (perform (p, rnd, voiceCounts[i % 4]), golden.operators[i]);
        }

        // Sixteen voices of one operator feeding back on itself at full amount,
        // its envelope still moving: the recurrence that cannot be vectorised
        // along time.
        {
            EnginePatch p;
            runAt (p, golden.rate);
            place (p.layout, 0, 0, 0);
            connect (p.layout, 0, 0, 0);
            p.compile();
            p.s.links[0] = 1.0f;
            p.s.ops[0].a = 0.01f;
            p.s.ops[0].d = 0.3f;
            p.s.ops[0].s = 0.4f;
            p.s.ops[0].r = 0.05f;
            p.s.paths[0].ar = 0.5f;
            p.s.master = 0.05f;
            expectHash (perform (p, rnd, 16), golden.feedbackChorus);
        }

        // A layout change while notes sound: new instances have no table until
        // the next control tick, but their neighbours keep running.
        {
            EnginePatch p;
            runAt (p, golden.rate);
            place (p.layout, 0, 0, 0);
            place (p.layout, 1, 1, -1);
            connect (p.layout, 0, 1, 0);
            p.compile();
            p.s.links.fill (0.6f);
            for (int n = 0; n < 5; ++n)
                p.noteOn (40 + 5 * n, 0.9f);
            Stereo out;
            renderInto (*p.engine, out, 1000 + 13, p.s, *p.routing, 1000 + 13);
            place (p.layout, 2, 2, 1);
            place (p.layout, 3, 3, -1);
            connect (p.layout, 1, 3, 0);
            connect (p.layout, 2, 0, 2);
            connect (p.layout, 3, 2, 2);
            p.compile();
            renderInto (*p.engine, out, 4000, p.s, *p.routing, 7);
            expectHash (out, golden.routingChange);
        }

        // Link amounts far beyond any parameter's range: the phase leaves the
        // cycle by thousands of turns and the lookup's guards take over.
        {
            EnginePatch p;
            runAt (p, golden.rate);
            place (p.layout, 0, 0, 0);
            place (p.layout, 1, 1, -1);
            connect (p.layout, 0, 1, 0);
            connect (p.layout, 1, 1, 1);
            p.compile();
            p.s.links[0] = 4.0e5f;
            p.s.links[1] = 3.0e5f;
            p.s.master = 0.05f;
            expectHash (perform (p, rnd, 4), golden.beyondACycle);
        }

        // Five voices: the fifth sits alone in its register. And operators
        // pitched above the sample rate on the higher notes.
        for (const float ratio : { 1.0f, 16.0f })
        {
            EnginePatch p;
            runAt (p, golden.rate);
            place (p.layout, 0, 0, 0);
            place (p.layout, 1, 1, -1);
            place (p.layout, 2, 2, 1);
            connect (p.layout, 0, 1, 0);
            connect (p.layout, 1, 2, 1);
            connect (p.layout, 2, 2, 2);
            connect (p.layout, 3, 1, 2);
            p.compile();
            for (int l = 0; l < 4; ++l)
                p.s.links[(size_t) l] = 0.3f + 0.1f * (float) l;
            p.s.ops[1].ratio = ratio;
            p.s.ops[2].a = 0.02f;
            p.s.ops[2].s = 0.5f;
            p.s.ops[2].r = 0.05f;
            for (auto& ps : p.s.paths)
                ps.ar = 0.5f;
            p.s.master = 0.1f;
            expectHash (perform (p, rnd, ratio == 1.0f ? 5 : 6), ratio == 1.0f ? golden.fiveVoices : golden.aboveTheSampleRate);
        }
    }
}

// Effects and paths that fall silent may stop working while silent; they must
// wake to exactly the sound they would have made. Each case starts silent,
// plays, lets its tails die out, plays again; the hashes were recorded from
// the engine before it learnt to rest, save those of every effect at once,
// whose tails since end where they fall below -600 dB.
TEST_F (EngineGoldenOutput, RestsAndWakesToTheRecordedBits)
{

    struct RestCase
    {
        double rate;
        std::uint64_t factory[Factory::entries.size()];
        std::uint64_t everyEffect;
    };
    const RestCase cases[] = {
        { 44100.0,
          { 0x54a148856e70f339ull, 0x09e15ab7f5770495ull, 0x2768f9afd81a7dd0ull, 0x4a77b758e291842bull, 0x6b12126d1e471808ull },
          0x319d56f70716c6c3ull },
        { 96000.0,
          { 0xf295e53ea0296d3aull, 0x32863b0c9d974b09ull, 0x6e02c1a940807ff8ull, 0x00dfb6ae09827ac2ull, 0x43e6eaf096be0ae6ull },
          0xf4975fdf76726cc5ull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OrvelProcessor processor;
        for (int program = 0; program < (int) Factory::entries.size(); ++program)
        {
            SCOPED_TRACE (program);
            processor.selectPatch (program);
            EnginePatch p;
            runAt (p, c.rate);
            p.engine->random.setSeed (3);
            processor.reader.read (p.s);
            p.layout = processor.layout;
            p.compile();
            expectHash (restAndWake (p, 1.0), c.factory[program]);
        }

        EnginePatch p;
        runAt (p, c.rate);
        p.engine->random.setSeed (3);
        everyEffectPatch (p);
        expectHash (restAndWake (p, 6.0), c.everyEffect);
    }
}

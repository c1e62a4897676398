#include "engine/EngineTestPatch.h"

#include "engine/OpWaveBank.h"

#include <juce_core/juce_core.h>

#include "support/BitHash.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace OV;
using namespace OV::Test;

// The operators of a lone voice, and the voices of large groups, run in
// batches that advance side by side; which operators share a batch depends on
// feedback, modulators and voice counts. Every case here must render the bits
// recorded from the engine as it was before any batching: a failure prints the
// new hash. Record a new one only for a change that is meant to change the sound.
namespace
{
// The first `links` link amounts drawn from a seeded generator between `low`
// and `low + span`; paths and master quiet enough to sum without clipping.
void finish (EnginePatch& p, int links, juce::int64 seed, float low, float span)
{
    juce::Random rnd (seed);
    for (int l = 0; l < links; ++l)
        p.s.links[(size_t) l] = low + span * rnd.nextFloat();
    for (auto& ps : p.s.paths)
        ps.ar = 0.3f;
    p.s.master = 0.05f;
}

// Ten instances, nine of them feeding back on themselves: one hears two
// modulators (one evaluated just before it), two pairs of carriers share an
// output, and one instance without feedback sits in the middle of a chain.
// With `cycle` the top of a chain also hears a carrier, so the operators run
// sample by sample; with `settled` every envelope holds its sustain level
// after the first sample.
void tree (EnginePatch& p, bool cycle, bool settled)
{
    const int outs[10] = { 0, -1, 0, -1, -1, 1, 0, -1, -1, 1 };
    for (int i = 0; i < 10; ++i)
        place (p.layout, i, i % numDefs, outs[i]);
    const int links[][2] = { { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 3 }, { 5, 4 }, { 7, 6 }, { 8, 6 }, { 7, 8 }, { 5, 9 } };
    int link = 0;
    for (const auto& l : links)
        connect (p.layout, link++, l[0], l[1]);
    for (int i = 0; i < 10; ++i)
        if (i != 4)
            connect (p.layout, link++, i, i);
    if (cycle)
        connect (p.layout, link++, 0, 5);
    p.compile();

    for (int d = 0; d < numDefs; ++d)
    {
        auto& op = p.s.ops[(size_t) d];
        op.wave = d * 3;
        op.ratio = 0.5f + (float) d;
        op.level = 0.4f + 0.07f * (float) d;
        op.a = d % 3 == 0 ? 0.0f : 0.01f * (float) d;
        op.d = 0.05f + 0.04f * (float) d;
        op.s = d % 2 == 0 ? 1.0f : 0.3f;
        op.r = 0.02f + 0.02f * (float) d;
        if (settled)
        {
            op.a = 0.0f;
            op.s = 1.0f;
        }
    }
    finish (p, link, 11, 0.15f, 0.8f);
}

// All sixteen instances feeding back on themselves, each modulated by the next
// one (the first a carrier), with envelopes that settle on full sustain: a
// lone voice runs them as one batch of sixteen. With `skips` every third
// instance hears the one two places up the chain instead, a batch member that
// is not the one just before it.
void longChain (EnginePatch& p, bool skips)
{
    for (int i = 0; i < numInstances; ++i)
        place (p.layout, i, i % numDefs, i == 0 ? 0 : -1);
    int link = 0;
    for (int i = 0; i + 1 < numInstances; ++i)
    {
        const int from = skips && i % 3 == 1 && i + 2 < numInstances ? i + 2 : i + 1;
        connect (p.layout, link++, from, i);
    }
    for (int i = 0; i < numInstances; ++i)
        connect (p.layout, link++, i, i);
    p.compile();

    for (int d = 0; d < numDefs; ++d)
    {
        auto& op = p.s.ops[(size_t) d];
        op.wave = d * 5;
        op.ratio = 1.0f + 0.5f * (float) d;
        op.level = 0.3f + 0.08f * (float) d;
        op.a = 0.0f;
        op.s = 1.0f;
        op.r = 0.05f;
    }
    finish (p, link, 5, 0.1f, 0.5f);
}

// Notes started a few calls apart, one re-struck while it sounds, half of them
// released early, then all, and the tails; chunks of 1 to 600 samples.
Stereo perform (EnginePatch& p, int voices)
{
    juce::Random rnd (23 + voices);
    Stereo out;
    auto play = [&] (double seconds) { renderInto (*p.engine, out, p.samples (seconds), p.s, *p.routing, 1 + rnd.nextInt (600)); };
    for (int v = 0; v < voices; ++v)
    {
        p.noteOn (30 + 4 * v, 0.3f + 0.7f * rnd.nextFloat());
        renderInto (*p.engine, out, rnd.nextInt (300), p.s, *p.routing, 1 + rnd.nextInt (100));
    }
    play (0.1);
    p.noteOn (30, 0.9f);
    play (0.1);
    for (int v = 0; v < voices; v += 2)
        p.engine->noteOff (30 + 4 * v);
    play (0.1);
    for (int v = 0; v < voices; ++v)
        p.engine->noteOff (30 + 4 * v);
    play (0.3);
    return out;
}
// What a case rendered: sounding, and the recorded bits.
void expectRecorded (const Stereo& out, std::uint64_t recorded)
{
    ASSERT_GT (out.size(), 0);
    EXPECT_GT (rms (out.left, 0, out.size()), 1.0e-3);
    EXPECT_EQ (hex (hashStereo (out)), hex (recorded));
}
} // namespace

struct EngineGroupsGolden : RecordedBitsTest
{
};

TEST_F (EngineGroupsGolden, BatchedOperatorsRenderTheRecordedBits)
{
    const struct
    {
        int voices;
        bool cycle, settled;
        std::uint64_t recorded;
    } cases[] = {
        { 1, false, false, 0xe91f5085d2e2c915ull }, { 9, false, false, 0xebd75d5376e2f0e1ull },
        { 13, false, false, 0x77544297aeac0b35ull }, { 16, false, false, 0x4892605efcf77f05ull },
        { 1, true, false, 0xd948a7fb6371db3dull },  { 9, true, false, 0x3d7f5f3207031a5dull },
        { 13, true, false, 0x7fb25c7ce90cc5c9ull },  { 16, true, false, 0xf6ba3d66fa88cfa5ull },
        { 1, false, true, 0xb5126cca98fb4c9dull },  { 2, false, true, 0xf23ddf91d9012401ull },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.voices << " voices" << (c.cycle ? ", cycle" : "") << (c.settled ? ", settled" : ""));
        EnginePatch p;
        tree (p, c.cycle, c.settled);
        const auto out = perform (p, c.voices);
        expectRecorded (out, c.recorded);
    }
}

TEST_F (EngineGroupsGolden, LongFeedbackChainsOfALoneVoiceRenderTheRecordedBits)
{
    const struct
    {
        bool skips;
        std::uint64_t recorded;
    } cases[] = { { false, 0xa3379baf7f45b1edull }, { true, 0x3b1c2ea72e30bde1ull } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skips ? "with skips" : "a plain chain");
        EnginePatch p;
        longChain (p, c.skips);
        const auto out = perform (p, 1);
        expectRecorded (out, c.recorded);
    }
}

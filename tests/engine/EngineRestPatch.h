#pragma once

#include "engine/EngineTestPatch.h"

namespace OV::Test
{
// Every effect type on a slot of its own, each with a tail that dies out to
// exact zero within a few seconds (short reverb, a delay of little feedback),
// so a performance can let all of them fall silent and wake them again.
// Outputs A to C have a carrier each; D has none but a filter swept by an LFO
// and envelope, and it receives the ring modulator.
inline void everyEffectPatch (EnginePatch& p)
{
    place (p.layout, 0, 0, 0);
    place (p.layout, 1, 1, 1);
    place (p.layout, 2, 2, 2);
    place (p.layout, 3, 3, -1);
    connect (p.layout, 0, 3, 0);
    connect (p.layout, 1, 3, 2);
    p.compile();
    p.s.links[0] = 0.4f;
    p.s.links[1] = 0.2f;
    p.s.ops[1].ratio = 2.0f;
    p.s.ops[2].ratio = 0.5f;
    p.s.ops[3].ratio = 3.0f;
    for (auto& op : p.s.ops)
    {
        op.a = 0.005f;
        op.d = 0.2f;
        op.s = 0.6f;
        op.r = 0.1f;
    }

    const int filters[] = { filterLowPass, filterComb, filterVowel, filterBandPass };
    for (int k = 0; k < numOutputs; ++k)
    {
        auto& ps = p.s.paths[(size_t) k];
        ps.ft = filters[k];
        ps.cut = 800.0f + 500.0f * (float) k;
        ps.res = 0.5f;
        ps.fenv = 12.0f;
        ps.fa = 0.01f;
        ps.fd = 0.2f;
        ps.fs = 0.3f;
        ps.fr = 0.2f;
        ps.ar = 0.15f;
        ps.pan = -0.6f + 0.4f * (float) k;
        ps.lfo[0] = LfoSettings { lfoSine, false, 3.0f, 1.0f, false, lfoToCutoff, 0.4f };
        ps.lfo[1] = LfoSettings { lfoSmoothRandom, false, 1.5f, 1.0f, false, lfoToPan, 0.3f };
    }
    p.s.paths[1].drive = 3.0f;
    p.s.ringPath.ft = filterLowPass;
    p.s.ringPath.ar = 0.15f;
    p.s.ring.on = true;
    p.s.ring.inA = 0;
    p.s.ring.inB = 1;
    p.s.ring.dest = 3;
    p.s.ring.mix = 0.5f;
    p.s.ring.amt = 1.0f;
    p.s.morph.x = p.s.morph.y = 0.5f;
    p.s.master = 0.3f;

    auto fx = [&p] (int path, int slot, int type, float p1, float p2, float p3, float mix, float time = 0.1f) {
        p.s.fx[(size_t) path][(size_t) slot] = FxSettings { type, p1, p2, p3, mix, time };
    };
    fx (0, 0, fxChorus, 0.5f, 0.5f, 0.6f, 0.6f);
    fx (0, 1, fxPhaser, 0.6f, 0.6f, 0.7f, 0.6f);
    fx (0, 3, fxBitCrusher, 0.5f, 0.3f, 0.0f, 0.8f);
    fx (1, 0, fxDelay, 0.0f, 0.2f, 0.6f, 0.5f, 0.05f);
    fx (1, 2, fxCompressor, 0.7f, 0.3f, 0.3f, 1.0f);
    fx (2, 1, fxReverb, 0.0f, 0.5f, 0.8f, 0.6f);
    fx (3, 0, fxDrive, 0.6f, 0.5f, 0.0f, 0.7f);
    fx (3, 2, fxTiltEq, 0.8f, 0.0f, 0.0f, 1.0f);
}

// The stages of restAndWake, after each of which it calls its check.
enum RestStage
{
    silentStart,
    chordHeld,
    tailsDied,
    noteAgain,
    lastTail
};

// Silence from the start, a chord held and released, its tails left to die out
// over `gap` seconds, then a note again, released, with its tails.
template <typename Check>
Stereo restAndWake (EnginePatch& p, double gap, Check&& check)
{
    Stereo out;
    const int block = 317; // not a divisor of the control period or the chunk
    renderInto (*p.engine, out, p.samples (0.1), p.s, *p.routing, block);
    check (silentStart);
    p.noteOn (48, 0.9f);
    p.noteOn (55, 0.6f);
    renderInto (*p.engine, out, p.samples (0.15), p.s, *p.routing, block);
    check (chordHeld);
    p.engine->noteOff (48);
    p.engine->noteOff (55);
    renderInto (*p.engine, out, p.samples (gap), p.s, *p.routing, block);
    check (tailsDied);
    p.noteOn (62, 0.8f);
    renderInto (*p.engine, out, p.samples (0.1), p.s, *p.routing, block);
    check (noteAgain);
    p.engine->noteOff (62);
    renderInto (*p.engine, out, p.samples (0.6), p.s, *p.routing, block);
    check (lastTail);
    return out;
}

inline Stereo restAndWake (EnginePatch& p, double gap)
{
    return restAndWake (p, gap, [] (RestStage) {});
}
} // namespace OV::Test

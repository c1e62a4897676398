#pragma once

#include "engine/Engine.h"
#include "model/Layout.h"

#include <memory>
#include <vector>

// The operator cost scenario: a chain of instances (each modulating the one
// before it, the first a carrier), held voices, filters, effects, ring
// modulator and morph path off, so that nearly all the work is operators.
// The cost per voice-operator-sample is taken as the difference between a
// chain of 16 and a chain of 8, which cancels everything else the engine does.
namespace OV::Bench
{
enum class OperatorKind
{
    sine,     // plain sines, envelopes settled on their sustain level
    feedback, // every instance also feeds back on itself
    moving,   // envelopes still in their decay for the whole measurement
    cycle     // the top of the chain also hears the carrier: operators run sample by sample
};

inline const char* kindName (OperatorKind k)
{
    return k == OperatorKind::sine ? "sine" : k == OperatorKind::feedback ? "feedback" : k == OperatorKind::moving ? "moving" : "cycle";
}

struct OperatorChain
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    Settings settings;
    Layout layout;
    std::unique_ptr<Routing> routing;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::vector<float> left = std::vector<float> (block), right = std::vector<float> (block);

    OperatorChain (OperatorKind kind, int voices, int instances)
    {
        int link = 0;
        for (int i = 0; i < instances; ++i)
        {
            layout.insts[(size_t) i] = Layout::Inst { true, i % numDefs, i % gridSize, i / gridSize, i == 0 ? 0 : -1 };
            if (i > 0)
                layout.links[(size_t) link++] = Layout::Link { true, i, i - 1 };
            if (kind == OperatorKind::feedback)
                layout.links[(size_t) link++] = Layout::Link { true, i, i };
        }
        if (kind == OperatorKind::cycle)
            layout.links[(size_t) link++] = Layout::Link { true, 0, instances - 1 };
        layout.numDefs = numDefs;
        routing = layout.compile();

        auto& s = settings;
        for (auto& op : s.ops)
        {
            op.wave = 0;
            op.level = 0.7f;
            op.a = 0.0f;
            // A decay of 20 s towards 0 keeps every envelope moving.
            op.d = kind == OperatorKind::moving ? 20.0f : 0.0f;
            op.s = kind == OperatorKind::moving ? 0.0f : 1.0f;
        }
        s.links.fill (0.3f);
        for (auto* ps : { &s.paths[0], &s.paths[1], &s.paths[2], &s.paths[3], &s.ringPath })
        {
            ps->ft = filterOff;
            ps->drive = 1.0f;
            ps->aa = 0.0f;
            ps->as = 1.0f;
            for (auto& lfo : ps->lfo)
                lfo.amt = 0.0f;
        }
        for (auto& row : s.fx)
            for (auto& fx : row)
                fx.type = fxNone;
        s.ring.on = false;
        s.morph.pon = false;

        engine->prepare (rate, block);
        for (int v = 0; v < voices; ++v)
            engine->noteOn (36 + 3 * v, 0.8f, settings, *routing);
        // Past the attacks, so "sine" and "feedback" run settled envelopes.
        renderBlocks (4);
    }

    void renderBlocks (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            engine->render (left.data(), right.data(), block, settings, *routing);
    }
};
} // namespace OV::Bench

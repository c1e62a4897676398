#include "engine/EngineRestPatch.h"

#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"

#include <cstring>

using namespace OV;
using namespace OV::Test;

// Resting (silent effect slots and unfed paths doing only their timekeeping)
// must not change a single bit of the output: every case renders the same
// performance with resting allowed and with every part always working.
namespace
{
// The index of the first sample whose bits differ, -1 when none does.
int firstDifference (const Stereo& a, const Stereo& b)
{
    if (a.size() != b.size())
        return 0;
    for (int i = 0; i < a.size(); ++i)
        if (std::memcmp (&a.left[(size_t) i], &b.left[(size_t) i], sizeof (float)) != 0
            || std::memcmp (&a.right[(size_t) i], &b.right[(size_t) i], sizeof (float)) != 0)
            return i;
    return -1;
}

template <typename Setup, typename Perform>
void expectSameBitsResting (double rate, Setup&& setup, Perform&& perform)
{
    Stereo outs[2];
    for (const bool rest : { true, false })
    {
        EnginePatch p;
        p.rate = rate;
        p.engine->prepare (rate, 512);
        p.engine->random.setSeed (11);
        p.engine->mayRest = rest;
        setup (p);
        outs[rest ? 0 : 1] = perform (p);
    }
    ASSERT_GT (outs[0].size(), 0);
    EXPECT_GT (rms (outs[1].left, 0, outs[1].size()), 1.0e-3);
    EXPECT_EQ (firstDifference (outs[0], outs[1]), -1);
}

// Whether each slot that has an effect rests, with its type.
std::vector<std::pair<int, bool>> restingSlots (const EnginePatch& p)
{
    std::vector<std::pair<int, bool>> resting;
    for (int path = 0; path < numOutputs; ++path)
        for (int slot = 0; slot < numFxPerOutput; ++slot)
            if (const int type = p.s.fx[(size_t) path][(size_t) slot].type; type != fxNone)
                resting.emplace_back (type, p.engine->fx[(size_t) path][(size_t) slot].resting);
    return resting;
}
} // namespace

// Every effect type sleeps until the first note, wakes and renders its tail in
// full, sleeps again once its tail has died out to exact silence, and wakes
// with the next note.
TEST (EngineRest, EffectsSleepWhenSilentAndWakeToTheSameBits)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        expectSameBitsResting (rate, everyEffectPatch, [] (EnginePatch& p) {
            return restAndWake (p, 6.0, [&p] (RestStage stage) {
                if (stage == lastTail)
                    return; // some tails have died out by then, others have not
                const auto resting = restingSlots (p);
                ASSERT_EQ (resting.size(), 8u);
                for (const auto& [type, rests] : resting)
                {
                    const bool silent = stage == silentStart || stage == tailsDied;
                    EXPECT_EQ (rests, p.engine->mayRest && silent) << "stage " << stage << ", type " << type;
                }
            });
        });
    }
}

// The factory programs, played with tails that are still ringing when the next
// note comes.
TEST (EngineRest, FactoryProgramsRenderTheSameBits)
{
    OrvelProcessor processor;
    for (int program = 0; program < (int) Factory::entries.size(); ++program)
    {
        SCOPED_TRACE (Factory::entries[(size_t) program].name);
        processor.selectPatch (program);
        auto setup = [&processor] (EnginePatch& p) {
            processor.reader.read (p.s);
            p.layout = processor.layout;
            p.compile();
        };
        expectSameBitsResting (48000.0, setup, [] (EnginePatch& p) { return restAndWake (p, 0.5); });
    }
}

// Paths of outputs without a carrier rest (D from the start; B after losing
// its carrier, once its filter has died out, which a comb does) and work again
// when a carrier comes, for every filter type. B also receives the ring
// modulator.
TEST (EngineRest, UnfedPathsRestAndWakeToTheSameBits)
{
    for (const int filter : { filterOff, filterLowPass, filterBandPass, filterHighPass, filterNotch, filterComb, filterVowel })
    {
        SCOPED_TRACE (filter);
        auto setup = [filter] (EnginePatch& p) {
            place (p.layout, 0, 0, 0);
            place (p.layout, 1, 1, 2);
            place (p.layout, 2, 2, -1);
            connect (p.layout, 0, 2, 0);
            p.compile();
            p.s.links[0] = 0.5f;
            for (auto& op : p.s.ops)
                op.r = 0.3f;
            p.s.morph.x = p.s.morph.y = 0.5f;
            for (auto& ps : p.s.paths)
            {
                ps.ft = filter;
                ps.cut = 1200.0f;
                ps.res = 0.6f;
                ps.fenv = 10.0f;
                ps.fd = 0.1f;
                ps.fs = 0.2f;
                ps.ar = 0.2f;
                ps.lfo[0] = LfoSettings { lfoTriangle, false, 4.0f, 1.0f, false, lfoToCutoff, 0.3f };
                ps.lfo[1] = LfoSettings { lfoSine, false, 2.0f, 1.0f, false, lfoToPan, 0.5f };
            }
            p.s.ring.on = true;
            p.s.ring.inA = 0;
            p.s.ring.inB = 2;
            p.s.ring.dest = 1;
            p.s.ring.mix = 0.5f;
            p.s.ring.amt = 1.0f;
        };
        auto perform = [] (EnginePatch& p) {
            Stereo out;
            auto play = [&] (double seconds) { renderInto (*p.engine, out, p.samples (seconds), p.s, *p.routing, 200); };
            p.noteOn (52, 0.8f);
            p.noteOn (59, 0.7f);
            play (0.1);
            // The carrier moves to B, then back to A: B's filter rings out unfed.
            place (p.layout, 0, 0, 1);
            p.compile();
            play (0.1);
            place (p.layout, 0, 0, 0);
            p.compile();
            play (0.4);
            p.engine->noteOff (52);
            p.noteOn (64, 1.0f);
            play (0.1);
            // And to D, which has rested all along, while one voice releases
            // and the other decays.
            place (p.layout, 0, 0, 3);
            p.compile();
            play (0.1);
            p.engine->noteOff (59);
            p.engine->noteOff (64);
            play (0.5);
            return out;
        };
        expectSameBitsResting (48000.0, setup, perform);
    }
}

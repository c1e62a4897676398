#include "engine/Engine.h"

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    using Lanes::Mask;
    using Lanes::select;
    using Lanes::Vec;
    using LaneF = Lanes::Floats;
    using Dvec = Lanes::Doubles;

    constexpr int lanes = Lanes::count;
    constexpr float tableScale = 2048.0f;

    // Read by lanes without a table (no voice, or a slot not yet set up); their
    // results are never kept.
    alignas (16) const float silentTable[2049] = {};

    // The operator state of up to V x 4 voices, lane-major, for one control run.
    template <std::size_t V>
    struct OperatorLanes
    {
        LaneF out[numInstances][V], prev1[numInstances][V], prev2[numInstances][V], level[numInstances][V];
        LaneF envLevel[numInstances][V], envStage[numInstances][V], phaseF[numInstances][V];
        Mask live[numInstances][V];
        bool anyLive[numInstances];
        bool settled[numInstances][V]; // every live lane holds its sustain level
        bool full[numInstances][V];    // every lane is live: no masking needed
        alignas (16) double phase[numInstances][V][lanes];
        alignas (16) double inc[numInstances][V][lanes];
        const float* table[numInstances][V][lanes];
    };
} // namespace

// The operators of a group of voices run side by side, one voice per lane: the
// state is copied into lane-major arrays for the run, every operator step runs
// as vector arithmetic across the lanes, and only the table reads and the
// double-precision phases stay per lane. V registers of four lanes are worked
// on together, so the modulation chains of up to 4 V voices overlap instead of
// waiting on each other.
template <std::size_t V>
void Engine::renderOperatorLanes (Voice* const* group, int size, LaneRun* sums, int count) noexcept
{
    constexpr int blocks = (int) V;
    OperatorLanes<V> o;

    for (int s = 0; s < numInstances; ++s)
    {
        o.anyLive[s] = false;
        for (int b = 0; b < blocks; ++b)
        {
            alignas (16) std::uint32_t on[lanes];
            for (int j = 0; j < lanes; ++j)
            {
                const int voice = b * lanes + j;
                const Voice* v = voice < size ? group[voice] : nullptr;
                const float* t = v != nullptr ? v->table[(size_t) s] : nullptr;
                const bool used = t != nullptr;
                o.anyLive[s] = o.anyLive[s] || used;
                on[j] = used ? 0xffffffffu : 0u;
                o.table[s][b][j] = used ? t : silentTable;
                // A slot without a table (between a routing change and the next
                // tick) is skipped but its last output still modulates others.
                o.out[s][b].v[j] = v != nullptr ? v->out[(size_t) s] : 0.0f;
                o.prev1[s][b].v[j] = v != nullptr ? v->prev1[(size_t) s] : 0.0f;
                o.prev2[s][b].v[j] = v != nullptr ? v->prev2[(size_t) s] : 0.0f;
                o.level[s][b].v[j] = used ? v->level[(size_t) s] : 0.0f;
                o.envLevel[s][b].v[j] = used ? v->env[(size_t) s].level : 0.0f;
                o.envStage[s][b].v[j] = used ? (float) v->env[(size_t) s].stage : 0.0f;
                o.phase[s][b][j] = used ? v->phase[(size_t) s] : 0.0;
                o.inc[s][b][j] = used ? (double) v->inc[(size_t) s] : 0.0;
                o.phaseF[s][b].v[j] = (float) o.phase[s][b][j];
            }
            o.live[s][b] = Mask::fromRawArray (on);
            o.full[s][b] = on[0] != 0u && on[1] != 0u && on[2] != 0u && on[3] != 0u;
            bool settled = true;
            for (int j = 0; j < lanes; ++j)
                settled = settled && (on[j] == 0u || (o.envStage[s][b].v[j] == (float) envDecay && o.envLevel[s][b].v[j] == opEnv[(size_t) s].sustain));
            o.settled[s][b] = settled;
        }
    }

    for (int b = 0; b < blocks; ++b)
        for (int out = 0; out < numOutputs; ++out)
            for (int n = 0; n < count; ++n)
                sums[b * numOutputs + out].v[n].store (Vec (0.0f));

    const Vec zero (0.0f), one (1.0f);
    const Vec lowest (-1.0e6f), highest (1.0e6f), scale (tableScale), last (2047.0f);

    for (int n = 0; n < count; ++n)
    {
        for (int k = 0; k < opStepCount; ++k)
        {
            const auto& step = opSteps[(size_t) k];
            const int s = step.slot;
            if (! o.anyLive[s])
                continue;

            for (int b = 0; b < blocks; ++b)
            {
                const Mask on = o.live[s][b];

                // A decay settled exactly on the sustain level stays there for the run.
                Vec env = o.envLevel[s][b].load();
                if (! o.settled[s][b])
                {
                    Vec stage = o.envStage[s][b].load();
                    Lanes::stepEnv (env, stage, opEnv[(size_t) s], on);
                    o.envLevel[s][b].store (env);
                    o.envStage[s][b].store (stage);
                }

                // Modulators first (this sample's output when earlier in the
                // order, the previous one when later), then the slot's feedback.
                Vec pm = zero;
                for (int m = 0; m < step.modCount; ++m)
                    pm = pm + o.out[step.mods[(size_t) m]][b].load() * step.modAmounts[(size_t) m];
                const Vec p1 = o.prev1[s][b].load();
                if (step.feedbackAmount != 0.0f)
                    pm = pm + (p1 + o.prev2[s][b].load()) * step.feedbackAmount;

                // Wrap into one cycle. Bounded first: a NaN reads the cycle's
                // start, and beyond a million cycles a float phase means nothing.
                Vec p = o.phaseF[s][b].load() + pm;
                p = p & Vec::equal (p, p);
                p = Vec::min (Vec::max (p, lowest), highest);
                Vec whole = Vec::truncate (p);
                whole = whole - (one & Vec::greaterThan (whole, p));
                p = p - whole;

                // Index and fraction across the lanes; only the reads are per lane.
                const Vec x = p * scale;
                const Vec index = Vec::min (Vec::truncate (x), last);
                alignas (16) float at[lanes], frac[lanes];
                index.copyToRawArray (at);
                (x - index).copyToRawArray (frac);
                alignas (16) float w[lanes];
                for (int j = 0; j < lanes; ++j)
                {
                    const float* t = o.table[s][b][j] + (int) at[j];
                    w[j] = t[0] + (t[1] - t[0]) * frac[j];
                }

                const Vec y = env * Vec::fromRawArray (w) * o.level[s][b].load();
                if (o.full[s][b])
                {
                    o.prev2[s][b].store (p1);
                    o.prev1[s][b].store (y);
                    o.out[s][b].store (y);
                }
                else
                {
                    o.prev2[s][b].store (select (on, p1, o.prev2[s][b].load()));
                    o.prev1[s][b].store (select (on, y, p1));
                    o.out[s][b].store (select (on, y, o.out[s][b].load()));
                }

                // Phases advance in double precision so long notes do not drift;
                // the modulation never accumulates into them.
                {
                    double* ph = o.phase[s][b];
                    const double* in = o.inc[s][b];
                    auto advance = [] (Dvec next) {
                        Dvec cycles = Dvec::truncate (next);
                        cycles = cycles - (Dvec (1.0) & Dvec::greaterThan (cycles, next));
                        return next - cycles;
                    };
                    const Dvec low = advance (Dvec::fromRawArray (ph) + Dvec::fromRawArray (in));
                    const Dvec high = advance (Dvec::fromRawArray (ph + 2) + Dvec::fromRawArray (in + 2));
                    low.copyToRawArray (ph);
                    high.copyToRawArray (ph + 2);
                    o.phaseF[s][b].store (Lanes::toFloats (low, high));
                }

                // Lanes without a voice carry 0 here: their level is 0.
                if (step.out >= 0)
                {
                    auto& sum = sums[b * numOutputs + step.out].v[n];
                    sum.store (sum.load() + y);
                }
            }
        }
    }

    for (int voice = 0; voice < size; ++voice)
    {
        Voice& v = *group[voice];
        const int b = voice / lanes, j = voice % lanes;
        for (int s = 0; s < numInstances; ++s)
        {
            if (v.table[(size_t) s] == nullptr)
                continue;
            v.out[(size_t) s] = o.out[s][b].v[j];
            v.prev1[(size_t) s] = o.prev1[s][b].v[j];
            v.prev2[(size_t) s] = o.prev2[s][b].v[j];
            v.env[(size_t) s].level = o.envLevel[s][b].v[j];
            v.env[(size_t) s].stage = (int) o.envStage[s][b].v[j];
            v.phase[(size_t) s] = o.phase[s][b][j];
        }
    }
}

void Engine::renderOperators (Voice* const* group, int size, LaneRun* sums, int count) noexcept
{
    if (size <= lanes)
        renderOperatorLanes<1> (group, size, sums, count);
    else
        renderOperatorLanes<2> (group, size, sums, count);
}
} // namespace OV

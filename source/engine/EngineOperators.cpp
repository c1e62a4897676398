#include "engine/Engine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    using Vec = juce::dsp::SIMDRegister<float>;
    using Mask = Vec::vMaskType;

    constexpr int lanes = 4;
    static_assert ((int) Vec::SIMDNumElements == lanes, "one voice per lane of a four-float register");

    constexpr float tableScale = 2048.0f;

    // Read by lanes without a table (no voice, or a slot not yet set up); their
    // results are never kept.
    alignas (16) const float silentTable[2049] = {};

    struct alignas (16) LaneF
    {
        float v[lanes];
        Vec load() const noexcept { return Vec::fromRawArray (v); }
        void store (Vec x) noexcept { x.copyToRawArray (v); }
    };

    // Bits of a where m is set, of b elsewhere. The masked-out half is +0, so
    // adding the halves picks one value exactly.
    inline Vec select (Mask m, Vec a, Vec b) noexcept
    {
        return (a & m) + (b & ~m);
    }
} // namespace

// The operators of up to four voices run side by side, one voice per lane: the
// state is copied into lane-major arrays for the run, every operator step runs
// as vector arithmetic across the lanes, and only the table reads and the
// double-precision phases stay per lane. The modulation chains of different
// voices then overlap instead of waiting on each other.
void Engine::renderOperators (Voice* const* group, int groupSize, OpSums* sums, int count) noexcept
{
    LaneF out[numInstances], prev1[numInstances], prev2[numInstances], level[numInstances];
    LaneF envLevel[numInstances], envStage[numInstances], phaseF[numInstances];
    Mask live[numInstances];
    bool anyLive[numInstances];
    double phase[numInstances][lanes], inc[numInstances][lanes];
    const float* table[numInstances][lanes];

    for (int s = 0; s < numInstances; ++s)
    {
        alignas (16) std::uint32_t on[lanes];
        anyLive[s] = false;
        for (int j = 0; j < lanes; ++j)
        {
            const Voice* v = j < groupSize ? group[j] : nullptr;
            const float* t = v != nullptr ? v->table[(size_t) s] : nullptr;
            const bool used = t != nullptr;
            anyLive[s] = anyLive[s] || used;
            on[j] = used ? 0xffffffffu : 0u;
            table[s][j] = used ? t : silentTable;
            out[s].v[j] = used ? v->out[(size_t) s] : 0.0f;
            prev1[s].v[j] = used ? v->prev1[(size_t) s] : 0.0f;
            prev2[s].v[j] = used ? v->prev2[(size_t) s] : 0.0f;
            level[s].v[j] = used ? v->level[(size_t) s] : 0.0f;
            envLevel[s].v[j] = used ? v->env[(size_t) s].level : 0.0f;
            envStage[s].v[j] = used ? (float) v->env[(size_t) s].stage : 0.0f;
            phase[s][j] = used ? v->phase[(size_t) s] : 0.0;
            inc[s][j] = used ? (double) v->inc[(size_t) s] : 0.0;
            phaseF[s].v[j] = (float) phase[s][j];
        }
        live[s] = Mask::fromRawArray (on);
    }

    for (int j = 0; j < groupSize; ++j)
        for (auto& row : sums[j])
            std::fill_n (row, count, 0.0f);

    const Vec zero (0.0f), one (1.0f), two (2.0f), three (3.0f);
    const Vec lowest (-1.0e6f), highest (1.0e6f), scale (tableScale), silence (0.0001f);

    for (int n = 0; n < count; ++n)
    {
        for (int k = 0; k < opStepCount; ++k)
        {
            const auto& step = opSteps[(size_t) k];
            const int s = step.slot;
            if (! anyLive[s])
                continue;
            const auto& c = opEnv[(size_t) s];
            const Mask on = live[s];

            // Envelope: every stage's update is computed and each lane's stage
            // picks one; lanes without a table keep theirs.
            const Vec lv = envLevel[s].load();
            const Vec st = envStage[s].load();
            const Vec att = lv + c.attackStep;
            const Vec dec = (lv - c.sustain) * c.decayCoef + c.sustain;
            const Vec rel = lv * c.releaseCoef;
            const Mask attDone = Vec::greaterThanOrEqual (att, one);
            const Mask relDone = Vec::lessThan (rel, silence);
            const Mask isAttack = Vec::equal (st, one);
            const Mask isDecay = Vec::equal (st, two);
            const Mask isRelease = Vec::equal (st, three);
            Vec nl = select (isRelease, select (relDone, zero, rel), lv);
            nl = select (isDecay, dec, nl);
            nl = select (isAttack, select (attDone, one, att), nl);
            Vec ns = select (isRelease, select (relDone, zero, three), st);
            ns = select (isAttack, select (attDone, two, one), ns);
            const Vec env = select (on, nl, lv);
            envLevel[s].store (env);
            envStage[s].store (select (on, ns, st));

            // Modulators first (this sample's output when earlier in the order,
            // the previous one when later), then the slot's own feedback.
            Vec pm = zero;
            for (int m = 0; m < step.modCount; ++m)
                pm = pm + out[step.mods[(size_t) m]].load() * step.modAmounts[(size_t) m];
            const Vec p1 = prev1[s].load();
            pm = pm + (p1 + prev2[s].load()) * step.feedbackAmount;

            // Wrap into one cycle. Bounded first: a NaN reads the cycle's start,
            // and beyond a million cycles a float phase has no meaning left.
            Vec p = phaseF[s].load() + pm;
            p = p & Vec::equal (p, p);
            p = Vec::min (Vec::max (p, lowest), highest);
            Vec whole = Vec::truncate (p);
            whole = whole - (one & Vec::greaterThan (whole, p));
            p = p - whole;

            alignas (16) float x[lanes];
            (p * scale).copyToRawArray (x);
            alignas (16) float w[lanes];
            for (int j = 0; j < lanes; ++j)
            {
                const int i = std::min ((int) x[j], 2047);
                const float frac = x[j] - (float) i;
                const float* t = table[s][j] + i;
                w[j] = t[0] + (t[1] - t[0]) * frac;
            }

            const Vec y = env * Vec::fromRawArray (w) * level[s].load();
            prev2[s].store (select (on, p1, prev2[s].load()));
            prev1[s].store (select (on, y, p1));
            out[s].store (select (on, y, out[s].load()));

            for (int j = 0; j < lanes; ++j)
            {
                double next = phase[s][j] + inc[s][j];
                if (next >= 1.0 || next < 0.0)
                    next -= std::floor (next);
                phase[s][j] = next;
                phaseF[s].v[j] = (float) next;
            }

            if (step.out >= 0)
            {
                alignas (16) float ys[lanes];
                y.copyToRawArray (ys);
                for (int j = 0; j < groupSize; ++j)
                    sums[j][step.out][n] += ys[j];
            }
        }
    }

    for (int j = 0; j < groupSize; ++j)
    {
        Voice& v = *group[j];
        for (int s = 0; s < numInstances; ++s)
        {
            if (v.table[(size_t) s] == nullptr)
                continue;
            v.out[(size_t) s] = out[s].v[j];
            v.prev1[(size_t) s] = prev1[s].v[j];
            v.prev2[(size_t) s] = prev2[s].v[j];
            v.env[(size_t) s].level = envLevel[s].v[j];
            v.env[(size_t) s].stage = (int) envStage[s].v[j];
            v.phase[(size_t) s] = phase[s][j];
        }
    }
}
} // namespace OV

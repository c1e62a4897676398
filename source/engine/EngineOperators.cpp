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
    using Lanes::Run;

    constexpr int lanes = Lanes::count;
    constexpr float tableScale = 2048.0f;

    // Read by lanes without a table (no voice, or a slot not yet set up); their
    // results are never kept.
    alignas (16) const float silentTable[2049] = {};

    // How a register's envelopes move over one run.
    enum class EnvMode
    {
        settled,      // every live lane holds its sustain level
        decayRelease, // no live lane is in its attack
        general
    };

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
        EnvMode envMode[numInstances];
        alignas (16) double phase[numInstances][V][lanes];
        alignas (16) double inc[numInstances][V][lanes];
        const float* table[numInstances][V][lanes];
    };

    // Each operator's outputs over the run, read by the operators it modulates.
    template <std::size_t V>
    struct OperatorRuns
    {
        Run out[numInstances][V];
        Run pm[V];
        Run zero;
    };

    // Bounded and wrapped into one cycle: a NaN reads the cycle's start, and
    // beyond a million cycles a float phase means nothing.
    inline Vec wrapCycle (Vec p) noexcept
    {
        const Vec lowest (-1.0e6f), highest (1.0e6f), one (1.0f);
        p = p & Vec::equal (p, p);
        p = Vec::min (Vec::max (p, lowest), highest);
        Vec whole = Vec::truncate (p);
        whole = whole - (one & Vec::greaterThan (whole, p));
        return p - whole;
    }

    // Linear interpolation in each lane's own table at a phase in [0, 1]; the
    // guard sample at 2048 makes the read at the cycle's end safe.
    inline Vec readTables (const float* const* tables, Vec p) noexcept
    {
        const Vec x = p * tableScale;
        const Vec index = Vec::min (Vec::truncate (x), Vec (2047.0f));
        const Vec frac = x - index;
       #if OV_LANES_SSE2
        alignas (16) std::int32_t at[lanes];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_cvttps_epi32 (index.value));
        // Each lane's neighbouring pair in one 64-bit load, then split into
        // the left and the right samples of all four lanes.
        auto pair = [&] (int j) { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (tables[j] + at[j]))); };
        const __m128 lanes01 = _mm_movelh_ps (pair (0), pair (1));
        const __m128 lanes23 = _mm_movelh_ps (pair (2), pair (3));
        const Vec left = Vec::fromNative (_mm_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (2, 0, 2, 0)));
        const Vec right = Vec::fromNative (_mm_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (3, 1, 3, 1)));
       #else
        alignas (16) float at[lanes], l[lanes], r[lanes];
        index.copyToRawArray (at);
        for (int j = 0; j < lanes; ++j)
        {
            const float* t = tables[j] + (int) at[j];
            l[j] = t[0];
            r[j] = t[1];
        }
        const Vec left = Vec::fromRawArray (l), right = Vec::fromRawArray (r);
       #endif
        return left + (right - left) * frac;
    }

    // The per-lane form of the decay and release steps: decay is
    // sustain + (level - sustain) x decay coefficient, release the same with
    // sustain 0 and the release coefficient, and an idle lane keeps its level
    // with sustain 0 and coefficient 1. Adding and subtracting zero and scaling
    // by one are exact, so every lane computes what its own stage would.
    struct DecayRelease
    {
        Vec sustain, coef;
        Mask release;

        DecayRelease() = default;
        DecayRelease (Vec stage, const EnvCoefs& c) noexcept
        {
            const Mask decay = Vec::equal (stage, Vec (2.0f));
            release = Vec::equal (stage, Vec (3.0f));
            sustain = Vec (c.sustain) & decay;
            coef = select (decay, Vec (c.decayCoef), select (release, Vec (c.releaseCoef), Vec (1.0f)));
        }

        Vec step (Vec level) const noexcept
        {
            level = (level - sustain) * coef + sustain;
            // Ending below -80 dB: the level goes to 0 and stays there, as in idle.
            return level & ~(release & Vec::lessThan (level, Vec (0.0001f)));
        }

        // A releasing lane whose level reached 0 ended its release during the run.
        Vec stageAfter (Vec stage, Vec level) const noexcept
        {
            return stage & ~(release & Vec::equal (level, Vec (0.0f)));
        }
    };

    // One operator over one control run, for V registers of four voices, with
    // its state held in registers from the first sample to the last. Only
    // called when every lane that has a voice has this slot set up and every
    // phase and increment lies in [0, 1], so the double phase wraps with a
    // single compare.
    template <std::size_t V, bool Feedback, bool Carrier, EnvMode Env>
    void runOperator (OperatorLanes<V>& o, OperatorRuns<V>& runs, int s, const Run* const* pmSource, float pmAmount,
                      float feedbackAmount, const EnvCoefs& coefs, Run* const* sums, int count) noexcept
    {
        const Vec amount (pmAmount), feedback (feedbackAmount);
        const Dvec oneD (1.0);
        Vec env[V], stage[V], level[V], p1[V], p2[V], phaseF[V];
        Dvec low[V], high[V], incLow[V], incHigh[V];
        const Mask everyLane = Mask::expand (0xffffffffu);
        for (std::size_t b = 0; b < V; ++b)
        {
            env[b] = o.envLevel[s][b].load();
            stage[b] = o.envStage[s][b].load();
            level[b] = o.level[s][b].load();
            p1[b] = o.prev1[s][b].load();
            p2[b] = o.prev2[s][b].load();
            phaseF[b] = o.phaseF[s][b].load();
            low[b] = Dvec::fromRawArray (o.phase[s][b]);
            high[b] = Dvec::fromRawArray (o.phase[s][b] + 2);
            incLow[b] = Dvec::fromRawArray (o.inc[s][b]);
            incHigh[b] = Dvec::fromRawArray (o.inc[s][b] + 2);
        }
        DecayRelease decayRelease[V];
        for (std::size_t b = 0; b < V; ++b)
            decayRelease[b] = DecayRelease (stage[b], coefs);

        for (int n = 0; n < count; ++n)
        {
            for (std::size_t b = 0; b < V; ++b)
            {
                if constexpr (Env == EnvMode::decayRelease)
                    env[b] = decayRelease[b].step (env[b]);
                else if constexpr (Env == EnvMode::general)
                    Lanes::stepEnv (env[b], stage[b], coefs, everyLane);

                Vec pm = pmSource[b]->v[n].load() * amount;
                if constexpr (Feedback)
                    pm = pm + (p1[b] + p2[b]) * feedback;

                const Vec w = readTables (o.table[s][b], wrapCycle (phaseF[b] + pm));
                const Vec y = env[b] * w * level[b];
                if constexpr (Feedback)
                {
                    p2[b] = p1[b];
                    p1[b] = y;
                }
                runs.out[s][b].v[n].store (y);
                if constexpr (Carrier)
                    sums[b]->v[n].store (sums[b]->v[n].load() + y);

                // Phases advance in double precision so long notes do not drift;
                // the modulation never accumulates into them. With a phase in
                // [0, 1] and an increment in [0, 1) the sum lies in [0, 2), where
                // subtracting 1 from sums of 1 and more is the floor's wrap.
                const Dvec nextLow = low[b] + incLow[b], nextHigh = high[b] + incHigh[b];
                low[b] = nextLow - (oneD & Dvec::greaterThanOrEqual (nextLow, oneD));
                high[b] = nextHigh - (oneD & Dvec::greaterThanOrEqual (nextHigh, oneD));
                phaseF[b] = Lanes::toFloats (low[b], high[b]);
            }
        }

        for (std::size_t b = 0; b < V; ++b)
        {
            if constexpr (Env == EnvMode::decayRelease)
                stage[b] = decayRelease[b].stageAfter (stage[b], env[b]);
            o.envLevel[s][b].store (env[b]);
            o.envStage[s][b].store (stage[b]);
            o.phaseF[s][b].store (phaseF[b]);
            low[b].copyToRawArray (o.phase[s][b]);
            high[b].copyToRawArray (o.phase[s][b] + 2);
            const Vec last = runs.out[s][b].v[count - 1].load();
            o.out[s][b].store (last);
            o.prev1[s][b].store (last);
            if constexpr (Feedback)
                o.prev2[s][b].store (p2[b]);
            else
                o.prev2[s][b].store (count > 1 ? runs.out[s][b].v[count - 2].load() : p1[b]);
        }
    }

    template <std::size_t V, bool Feedback, bool Carrier>
    void runOperator (EnvMode env, OperatorLanes<V>& o, OperatorRuns<V>& runs, int s, const Run* const* pmSource, float pmAmount,
                      float feedbackAmount, const EnvCoefs& coefs, Run* const* sums, int count) noexcept
    {
        switch (env)
        {
            case EnvMode::settled:
                return runOperator<V, Feedback, Carrier, EnvMode::settled> (o, runs, s, pmSource, pmAmount, feedbackAmount, coefs, sums, count);
            case EnvMode::decayRelease:
                return runOperator<V, Feedback, Carrier, EnvMode::decayRelease> (o, runs, s, pmSource, pmAmount, feedbackAmount, coefs, sums, count);
            case EnvMode::general:
                return runOperator<V, Feedback, Carrier, EnvMode::general> (o, runs, s, pmSource, pmAmount, feedbackAmount, coefs, sums, count);
        }
    }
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
    // Operator-major order needs whole registers (every lane with a voice live
    // or none) and phases inside the range the single-compare wrap handles.
    bool operatorMajor = opStepsFeedForward;

    for (int s = 0; s < numInstances; ++s)
    {
        o.anyLive[s] = false;
        bool attack = false;
        for (int b = 0; b < blocks; ++b)
        {
            alignas (16) std::uint32_t on[lanes];
            bool partial = false;
            for (int j = 0; j < lanes; ++j)
            {
                const int voice = b * lanes + j;
                const Voice* v = voice < size ? group[voice] : nullptr;
                const float* t = v != nullptr ? v->table[(size_t) s] : nullptr;
                const bool used = t != nullptr;
                o.anyLive[s] = o.anyLive[s] || used;
                partial = partial || (v != nullptr && ! used);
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
                attack = attack || (used && v->env[(size_t) s].stage == envAttack);
                const double ph = o.phase[s][b][j], in = o.inc[s][b][j];
                operatorMajor = operatorMajor && ph >= 0.0 && ph <= 1.0 && in >= 0.0 && in < 1.0;
            }
            o.live[s][b] = Mask::fromRawArray (on);
            o.full[s][b] = on[0] != 0u && on[1] != 0u && on[2] != 0u && on[3] != 0u;
            bool settled = true;
            for (int j = 0; j < lanes; ++j)
                settled = settled && (on[j] == 0u || (o.envStage[s][b].v[j] == (float) envDecay && o.envLevel[s][b].v[j] == opEnv[(size_t) s].sustain));
            o.settled[s][b] = settled;
            operatorMajor = operatorMajor && ! (partial && o.anyLive[s]);
        }
        // A settled lane steps to exactly its own level, so one register that
        // moves does not force the others off their settled path.
        bool allSettled = true;
        for (int b = 0; b < blocks; ++b)
            allSettled = allSettled && o.settled[s][b];
        o.envMode[s] = allSettled ? EnvMode::settled : attack ? EnvMode::general : EnvMode::decayRelease;
    }

    for (int b = 0; b < blocks; ++b)
        for (int out = 0; out < numOutputs; ++out)
            for (int n = 0; n < count; ++n)
                sums[b * numOutputs + out].v[n].store (Vec (0.0f));

    const Vec zero (0.0f), one (1.0f);

    if (operatorMajor)
    {
        OperatorRuns<V> runs;
        for (int n = 0; n < count; ++n)
            runs.zero.v[n].store (zero);

        for (int k = 0; k < opStepCount; ++k)
        {
            const auto& step = opSteps[(size_t) k];
            const int s = step.slot;
            if (! o.anyLive[s])
            {
                // Skipped, but still heard by later operators with its last output.
                for (int b = 0; b < blocks; ++b)
                    for (int n = 0; n < count; ++n)
                        runs.out[s][b].v[n] = o.out[s][b];
                continue;
            }

            // The modulation of the whole run: one modulator is read scaled in
            // the loop; several are summed first, in the order of the sample loop.
            const Run* pmSource[V];
            float pmAmount = 1.0f;
            for (int b = 0; b < blocks; ++b)
            {
                if (step.modCount == 0)
                {
                    pmSource[b] = &runs.zero;
                }
                else if (step.modCount == 1)
                {
                    pmSource[b] = &runs.out[step.mods[0]][b];
                    pmAmount = step.modAmounts[0];
                }
                else
                {
                    for (int n = 0; n < count; ++n)
                    {
                        Vec pm = zero;
                        for (int m = 0; m < step.modCount; ++m)
                            pm = pm + runs.out[step.mods[(size_t) m]][b].v[n].load() * step.modAmounts[(size_t) m];
                        runs.pm[b].v[n].store (pm);
                    }
                    pmSource[b] = &runs.pm[b];
                }
            }

            Run* outSums[V];
            for (int b = 0; b < blocks; ++b)
                outSums[b] = &sums[b * numOutputs + std::max (step.out, 0)];
            const auto& coefs = opEnv[(size_t) s];
            const auto env = o.envMode[s];
            const bool carrier = step.out >= 0;
            if (step.feedbackAmount != 0.0f)
            {
                if (carrier)
                    runOperator<V, true, true> (env, o, runs, s, pmSource, pmAmount, step.feedbackAmount, coefs, outSums, count);
                else
                    runOperator<V, true, false> (env, o, runs, s, pmSource, pmAmount, step.feedbackAmount, coefs, outSums, count);
            }
            else
            {
                if (carrier)
                    runOperator<V, false, true> (env, o, runs, s, pmSource, pmAmount, 0.0f, coefs, outSums, count);
                else
                    runOperator<V, false, false> (env, o, runs, s, pmSource, pmAmount, 0.0f, coefs, outSums, count);
            }
        }
    }
    else
    {
        // Sample by sample through the operators, for patches where an operator
        // hears a later one (it reads that one's previous sample).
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

                    const Vec w = readTables (o.table[s][b], wrapCycle (o.phaseF[s][b].load() + pm));
                    const Vec y = env * w * o.level[s][b].load();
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

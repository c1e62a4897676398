#include "engine/Engine.h"

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

    // The state of one slot for one register of four voices over one control run.
    struct OpRegister
    {
        LaneF out, prev1, prev2, level, envLevel, envStage, phaseF;
        Mask live;
        bool settled; // every live lane holds its sustain level
        bool full;    // every lane is live: no masking needed
        bool attack;  // some live lane is in its attack
        bool anyLive;
        alignas (16) std::uint32_t on[lanes];
        alignas (16) double phase[lanes];
        alignas (16) double inc[lanes];
        const float* table[lanes];
    };

    // The operator state of up to V x 4 voices, lane-major, for one control run.
    template <std::size_t V>
    struct OperatorLanes
    {
        OpRegister reg[numInstances][V];
        bool anyLive[numInstances];
        int voices[V]; // in each register
        // The modulation an operator reads (its feedback included) is known to
        // stay finite and far inside the lookup's clamp, which then cannot
        // change it.
        bool bounded[numInstances][V];
        bool allBounded;
        bool phasesInRange; // every phase in [0, 1], every increment in [0, 1)
    };

    // Each operator's outputs over the run, read by the operators it modulates.
    template <std::size_t V>
    struct OperatorRuns
    {
        Run out[numInstances][V];
        Run pm[V];
        Run zero;
    };

    // A phase well inside the float range wrapped into one cycle and scaled to
    // the table's length: (p - floor (p)) x 2048. The fraction p - trunc (p)
    // is exact, and so is its scaling, which is p x 2048 - trunc (p) x 2048;
    // below zero, adding 2048 to the scaled fraction rounds the same exact
    // value as the cycle's wrap would before its scaling. Taking the
    // truncation's scaling from its integer (its magnitude stays below 2^20
    // here, so shifted by 11 bits it still fits) and picking between the two
    // results keeps the chain from one operator to the next short.
    OV_LANES_INLINE Vec wrapScaled (Vec p) noexcept
    {
       #if OV_LANES_SSE2
        const __m128i whole = _mm_cvttps_epi32 (p.value);
        const Vec scaledWhole = Vec::fromNative (_mm_cvtepi32_ps (_mm_slli_epi32 (whole, 11)));
        const Vec fraction = p * tableScale - scaledWhole;
       #else
        const Vec fraction = (p - Vec::truncate (p)) * tableScale;
       #endif
        return Lanes::blend (Vec::lessThan (fraction, Vec (0.0f)), fraction + Vec (tableScale), fraction);
    }

    // Bounded, wrapped into one cycle and scaled: a NaN reads the cycle's
    // start, and beyond a million cycles a float phase means nothing.
    OV_LANES_INLINE Vec wrapCycleScaled (Vec p) noexcept
    {
        p = p & Vec::equal (p, p);
        return wrapScaled (Vec::min (Vec::max (p, Vec (-1.0e6f)), Vec (1.0e6f)));
    }

    // Linear interpolation in each lane's own table at x in [0, 2048] (a phase
    // in [0, 1] scaled); the guard sample at 2048 makes the read at the
    // cycle's end safe.
    OV_LANES_INLINE Vec readTables (const float* const* tables, Vec x) noexcept
    {
       #if OV_LANES_SSE2
        // x lies in [0, 2048], so each 32-bit index has a zero upper half and a
        // 16-bit minimum caps it at 2047 exactly as a float minimum would.
        const __m128i at = _mm_min_epi16 (_mm_cvttps_epi32 (x.value), _mm_set1_epi32 (2047));
        const Vec frac = x - Vec::fromNative (_mm_cvtepi32_ps (at));
        alignas (16) std::uint32_t i[lanes];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i), at);
        // Each lane's neighbouring pair in one 64-bit load, then split into
        // the left and the right samples of all four lanes. An odd index puts
        // the pair off an 8-byte boundary: the integer load is defined for
        // any alignment and any type, a load through a double* is not.
        auto pair = [&] (int j) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (tables[j] + i[j]))); };
        const __m128 lanes01 = _mm_movelh_ps (pair (0), pair (1));
        const __m128 lanes23 = _mm_movelh_ps (pair (2), pair (3));
        const Vec left = Vec::fromNative (_mm_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (2, 0, 2, 0)));
        const Vec right = Vec::fromNative (_mm_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (3, 1, 3, 1)));
       #else
        const Vec index = Vec::min (Vec::truncate (x), Vec (2047.0f));
        const Vec frac = x - index;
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

    // A double phase that has advanced past the cycle, wrapped back into it.
    OV_LANES_INLINE Dvec wrapPhase (Dvec next) noexcept
    {
        Dvec cycles = Dvec::truncate (next);
        cycles = cycles - (Dvec (1.0) & Dvec::greaterThan (cycles, next));
        return next - cycles;
    }

    // The same when the phase was in [0, 1] and the increment in [0, 1): the
    // sum lies in [0, 2), where subtracting 1 from sums of 1 and more is the
    // floor's wrap.
    OV_LANES_INLINE Dvec wrapPhaseInRange (Dvec next) noexcept
    {
        const Dvec one (1.0);
        return next - (one & Dvec::greaterThanOrEqual (next, one));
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

    // The scalar twins of wrapCycleScaled and readTables for a register that
    // holds a single voice (in lane 0): the same results bit for bit (see
    // wrapScaled), so that voice sounds as it would beside three others.
    OV_LANES_INLINE float wrapFinite (float p) noexcept
    {
        float whole = (float) (int) p;
        whole = whole - (whole > p ? 1.0f : 0.0f);
        return p - whole;
    }

    OV_LANES_INLINE float wrapCycle (float p) noexcept
    {
        p = p == p ? p : 0.0f;
        p = p > -1.0e6f ? p : -1.0e6f;
        return wrapFinite (p < 1.0e6f ? p : 1.0e6f);
    }

    OV_LANES_INLINE float readTable (const float* table, float p) noexcept
    {
        const float x = p * tableScale;
        const float truncated = (float) (int) x;
        const float index = truncated < 2047.0f ? truncated : 2047.0f;
        const float frac = x - index;
        const float* t = table + (int) index;
        return t[0] + (t[1] - t[0]) * frac;
    }

    // Four voices, one per lane.
    struct FourLanes
    {
        using Value = Vec;

        struct State
        {
            Vec env, stage, level, p1, p2, phaseF;
            Dvec low, high, incLow, incHigh;
            const float* tables[lanes]; // a copy the loop can keep in registers
            DecayRelease decayRelease;
        };

        static Vec get (const LaneF& f) noexcept { return f.load(); }
        static Vec envLevel (const State& st) noexcept { return st.env; }
        static void put (LaneF& f, Vec x) noexcept { f.store (x); }

        static State load (const OpRegister& r, const EnvCoefs& coefs) noexcept
        {
            State st;
            st.env = r.envLevel.load();
            st.stage = r.envStage.load();
            st.level = r.level.load();
            st.p1 = r.prev1.load();
            st.p2 = r.prev2.load();
            st.phaseF = r.phaseF.load();
            st.low = Dvec::fromRawArray (r.phase);
            st.high = Dvec::fromRawArray (r.phase + 2);
            st.incLow = Dvec::fromRawArray (r.inc);
            st.incHigh = Dvec::fromRawArray (r.inc + 2);
            std::copy (r.table, r.table + lanes, st.tables);
            st.decayRelease = DecayRelease (st.stage, coefs);
            return st;
        }

        template <EnvMode Env>
        OV_LANES_INLINE static void stepEnv (State& st, const EnvCoefs& coefs) noexcept
        {
            if constexpr (Env == EnvMode::decayRelease)
                st.env = st.decayRelease.step (st.env);
            else if constexpr (Env == EnvMode::general)
                Lanes::stepEnv (st.env, st.stage, coefs, Mask::expand (0xffffffffu));
        }

        template <bool Bounded>
        OV_LANES_INLINE static Vec lookup (const State& st, Vec pm) noexcept
        {
            const Vec p = st.phaseF + pm;
            return readTables (st.tables, Bounded ? wrapScaled (p) : wrapCycleScaled (p));
        }

        OV_LANES_INLINE static void advance (State& st) noexcept
        {
            st.low = wrapPhaseInRange (st.low + st.incLow);
            st.high = wrapPhaseInRange (st.high + st.incHigh);
            st.phaseF = Lanes::toFloats (st.low, st.high);
        }

        template <EnvMode Env>
        static void save (State& st, OpRegister& r) noexcept
        {
            if constexpr (Env == EnvMode::decayRelease)
                st.stage = st.decayRelease.stageAfter (st.stage, st.env);
            r.envLevel.store (st.env);
            r.envStage.store (st.stage);
            r.phaseF.store (st.phaseF);
            st.low.copyToRawArray (r.phase);
            st.high.copyToRawArray (r.phase + 2);
        }
    };

    // One voice in lane 0 of its register, in scalar code: a lone voice would
    // otherwise pay for three empty lanes.
    struct OneLane
    {
        using Value = float;

        struct State
        {
            EnvState env;
            float level, p1, p2, phaseF;
            double phase, inc;
            const float* table;
        };

        static float get (const LaneF& f) noexcept { return f.v[0]; }
        static float envLevel (const State& st) noexcept { return st.env.level; }
        static void put (LaneF& f, float x) noexcept { f.v[0] = x; }

        static State load (const OpRegister& r, const EnvCoefs&) noexcept
        {
            return { { (int) r.envStage.v[0], r.envLevel.v[0] }, r.level.v[0], r.prev1.v[0], r.prev2.v[0], r.phaseF.v[0],
                     r.phase[0], r.inc[0], r.table[0] };
        }

        template <EnvMode Env>
        OV_LANES_INLINE static void stepEnv (State& st, const EnvCoefs& coefs) noexcept
        {
            if constexpr (Env != EnvMode::settled)
                OV::stepEnv (st.env, coefs);
        }

        template <bool Bounded>
        OV_LANES_INLINE static float lookup (const State& st, float pm) noexcept
        {
            const float p = st.phaseF + pm;
            return readTable (st.table, Bounded ? wrapFinite (p) : wrapCycle (p));
        }

        OV_LANES_INLINE static void advance (State& st) noexcept
        {
            const double next = st.phase + st.inc;
            st.phase = next - (next >= 1.0 ? 1.0 : 0.0);
            st.phaseF = (float) st.phase;
        }

        template <EnvMode>
        static void save (const State& st, OpRegister& r) noexcept
        {
            r.envLevel.v[0] = st.env.level;
            r.envStage.v[0] = (float) st.env.stage;
            r.phaseF.v[0] = st.phaseF;
            r.phase[0] = st.phase;
        }
    };

    // One register's share of an operator's run: its state, the run of outputs
    // it writes, the modulation it reads and the output sum it adds to.
    struct OpJob
    {
        OpRegister* reg;
        Run* out;
        const Run* pm;
        Run* sum;
    };

    // One operator of U registers over one control run, its state held in
    // registers from the first sample to the last. Only called when every lane
    // that has a voice has this slot set up and every phase and increment lies
    // in [0, 1]. Bounded: the phase plus its modulation is known to stay finite
    // and far inside the clamp, which then cannot change it. Several registers
    // side by side overlap the per-sample recurrence of a feedback operator.
    template <typename L, std::size_t U, bool Feedback, bool Carrier, bool Bounded, EnvMode Env>
    OV_TARGET_CLONES void runOperator (const OpJob* jobs, float pmAmount, float feedbackAmount, const EnvCoefs& coefs, int count) noexcept
    {
        typename L::State st[U];
        typename L::Value before[U];
        // Copies the loop can keep in registers: stores to the runs cannot move them.
        const Run* pmRun[U];
        Run* outRun[U];
        Run* sumRun[U];
        for (std::size_t u = 0; u < U; ++u)
        {
            st[u] = L::load (*jobs[u].reg, coefs);
            before[u] = st[u].p1;
            pmRun[u] = jobs[u].pm;
            outRun[u] = jobs[u].out;
            sumRun[u] = jobs[u].sum;
        }
        for (int n = 0; n < count; ++n)
        {
            for (std::size_t u = 0; u < U; ++u)
            {
                L::template stepEnv<Env> (st[u], coefs);

                auto pm = L::get (pmRun[u]->v[n]) * pmAmount;
                if constexpr (Feedback)
                    pm = pm + (st[u].p1 + st[u].p2) * feedbackAmount;

                const auto y = L::envLevel (st[u]) * L::template lookup<Bounded> (st[u], pm) * st[u].level;
                if constexpr (Feedback)
                {
                    st[u].p2 = st[u].p1;
                    st[u].p1 = y;
                }
                L::put (outRun[u]->v[n], y);
                if constexpr (Carrier)
                    L::put (sumRun[u]->v[n], L::get (sumRun[u]->v[n]) + y);

                // Phases advance in double precision so long notes do not drift;
                // the modulation never accumulates into them.
                L::advance (st[u]);
            }
        }

        for (std::size_t u = 0; u < U; ++u)
        {
            auto& r = *jobs[u].reg;
            const auto& out = *jobs[u].out;
            L::template save<Env> (st[u], r);
            const auto last = L::get (out.v[count - 1]);
            L::put (r.out, last);
            L::put (r.prev1, last);
            if constexpr (Feedback)
                L::put (r.prev2, st[u].p2);
            else
                L::put (r.prev2, count > 1 ? L::get (out.v[count - 2]) : before[u]);
        }
    }

    // The settings a run depends on, turned into the kernel that handles them.
    struct OpKind
    {
        bool feedback, carrier, bounded;
        EnvMode env;
    };

    template <typename L, std::size_t U, bool Feedback, bool Carrier, bool Bounded>
    void runOperator (EnvMode env, const OpJob* jobs, float pmAmount, float feedbackAmount, const EnvCoefs& coefs, int count) noexcept
    {
        switch (env)
        {
            case EnvMode::settled:
                return runOperator<L, U, Feedback, Carrier, Bounded, EnvMode::settled> (jobs, pmAmount, feedbackAmount, coefs, count);
            case EnvMode::decayRelease:
                return runOperator<L, U, Feedback, Carrier, Bounded, EnvMode::decayRelease> (jobs, pmAmount, feedbackAmount, coefs, count);
            case EnvMode::general:
                return runOperator<L, U, Feedback, Carrier, Bounded, EnvMode::general> (jobs, pmAmount, feedbackAmount, coefs, count);
        }
    }

    template <typename L, std::size_t U, bool Feedback, bool Carrier>
    void runOperator (OpKind kind, const OpJob* jobs, float pmAmount, float feedbackAmount, const EnvCoefs& coefs, int count) noexcept
    {
        if (kind.bounded)
            runOperator<L, U, Feedback, Carrier, true> (kind.env, jobs, pmAmount, feedbackAmount, coefs, count);
        else
            runOperator<L, U, Feedback, Carrier, false> (kind.env, jobs, pmAmount, feedbackAmount, coefs, count);
    }

    template <typename L, std::size_t U>
    void runOperator (OpKind kind, const OpJob* jobs, float pmAmount, float feedbackAmount, const EnvCoefs& coefs, int count) noexcept
    {
        if (kind.feedback && kind.carrier)
            runOperator<L, U, true, true> (kind, jobs, pmAmount, feedbackAmount, coefs, count);
        else if (kind.feedback)
            runOperator<L, U, true, false> (kind, jobs, pmAmount, feedbackAmount, coefs, count);
        else if (kind.carrier)
            runOperator<L, U, false, true> (kind, jobs, pmAmount, feedbackAmount, coefs, count);
        else
            runOperator<L, U, false, false> (kind, jobs, pmAmount, feedbackAmount, coefs, count);
    }

    // U registers of four voices of one feedback operator side by side.
    template <std::size_t U>
    void runFeedbackInFlight (OpKind kind, const OpJob* jobs, float pmAmount, float feedbackAmount, const EnvCoefs& coefs, int count) noexcept
    {
        if (kind.carrier)
            runOperator<FourLanes, U, true, true> (kind, jobs, pmAmount, feedbackAmount, coefs, count);
        else
            runOperator<FourLanes, U, true, false> (kind, jobs, pmAmount, feedbackAmount, coefs, count);
    }

    // Clears the sign bits.
    inline Mask magnitudeBits() noexcept
    {
        return Mask::expand (0x7fffffffu);
    }

    // The sum of a register's magnitudes: at least the largest of them, and
    // NaN or infinite whenever any lane is.
    inline float magnitude (Vec x) noexcept
    {
        return (x & magnitudeBits()).sum();
    }

    // Several modulators summed over the run, in the order the sample loop sums them.
    template <typename L>
    void sumModulators (const Run* const* mods, const float* amounts, int modCount, Run& pm, int count) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            typename L::Value sum (0.0f);
            for (int m = 0; m < modCount; ++m)
                sum = sum + L::get (mods[m]->v[n]) * amounts[m];
            L::put (pm.v[n], sum);
        }
    }

    // One operator of a lone voice in a run of several that advance together.
    struct LoneJob
    {
        OneLane::State st;
        const Run* pm;
        float pmAmount;
        float feedbackAmount;
        bool stepsEnv;        // false while the envelope holds its sustain level
        Run* out;
        Run* sum; // a scratch run for an operator that is no carrier
        bool carrier;
        const EnvCoefs* coefs;
        OpRegister* reg;
    };

    // U operators of a lone voice over one control run, skewed by one sample
    // each: while the first computes sample n, the second computes n - 1 from
    // the first one's sample n - 1, and so on. Each operator keeps its own
    // order of operations, and each output sum still receives the carriers in
    // evaluation order, so the bits are those of one operator after another;
    // but U feedback recurrences are in flight instead of one. Every operator
    // here is bounded and its phase and increment in range.
    template <std::size_t U>
    void runLoneVoiceSkewed (LoneJob* jobs, int count) noexcept
    {
        OneLane::State st[U];
        for (std::size_t u = 0; u < U; ++u)
            st[u] = jobs[u].st;
        auto step = [&] (std::size_t u, int n) {
            auto& x = st[u];
            const auto& job = jobs[u];
            if (job.stepsEnv)
                OV::stepEnv (x.env, *job.coefs);
            float pm = job.pm->v[n].v[0] * job.pmAmount;
            pm = pm + (x.p1 + x.p2) * job.feedbackAmount;
            const float y = x.env.level * OneLane::lookup<true> (x, pm) * x.level;
            x.p2 = x.p1;
            x.p1 = y;
            job.out->v[n].v[0] = y;
            job.sum->v[n].v[0] += y;
            OneLane::advance (x);
        };
        const int last = (int) U - 1;
        for (int t = 0; t < count + last; ++t)
        {
            if (t >= last && t < count)
            {
                for (std::size_t u = 0; u < U; ++u)
                    step (u, t - (int) u);
            }
            else
            {
                for (std::size_t u = 0; u < U; ++u)
                    if (t - (int) u >= 0 && t - (int) u < count)
                        step (u, t - (int) u);
            }
        }
        for (std::size_t u = 0; u < U; ++u)
        {
            auto& r = *jobs[u].reg;
            OneLane::save<EnvMode::general> (st[u], r);
            r.out.v[0] = st[u].p1;
            r.prev1.v[0] = st[u].p1;
            r.prev2.v[0] = st[u].p2;
        }
    }

    // Each lane's increment where `on` is set, 0 elsewhere.
    OV_LANES_INLINE void maskIncrements (Mask on, const double* inc, Dvec& low, Dvec& high) noexcept
    {
       #if OV_LANES_SSE2
        const __m128i m = on.value;
        low = Dvec::fromNative (_mm_and_pd (_mm_castsi128_pd (_mm_unpacklo_epi32 (m, m)), _mm_load_pd (inc)));
        high = Dvec::fromNative (_mm_and_pd (_mm_castsi128_pd (_mm_unpackhi_epi32 (m, m)), _mm_load_pd (inc + 2)));
       #else
        alignas (16) std::uint32_t bits[lanes];
        alignas (16) double step[lanes];
        on.copyToRawArray (bits);
        for (int j = 0; j < lanes; ++j)
            step[j] = bits[j] != 0u ? inc[j] : 0.0;
        low = Dvec::fromRawArray (step);
        high = Dvec::fromRawArray (step + 2);
       #endif
    }

    // The same skewed batch with the operators side by side in vector lanes,
    // four to a register, H registers: operator u (lane u % 4 of register
    // u / 4) computes sample t - u in step t. It needs every envelope settled
    // (none steps) and every phase below 1, so that a lane outside its samples
    // can hold its state: its increment is then 0, which leaves the phase as
    // it was. Lanes beyond the batch read silence and are never copied out.
    // A step keeps its outputs as one register per four operators; they reach
    // the runs and the output sums after the last step, the sums still
    // receiving the carriers in evaluation order.
    template <std::size_t H>
    OV_TARGET_CLONES void runLoneVoiceLanes (const LoneJob* jobs, int size, int count) noexcept
    {
        constexpr int maxSteps = Engine::controlPeriod + (int) H * lanes - 1;
        FourLanes::State st[H];
        Vec pmAmount[H], feedbackAmount[H], laneIndex[H];
        const Run* pmRun[H * lanes];
        alignas (16) double inc[H][lanes];
        for (std::size_t h = 0; h < H; ++h)
        {
            alignas (16) float env[lanes], level[lanes], p1[lanes], p2[lanes], phaseF[lanes], pa[lanes], fa[lanes], index[lanes];
            alignas (16) double phase[lanes];
            for (int j = 0; j < lanes; ++j)
            {
                const int u = (int) h * lanes + j;
                const bool used = u < size;
                const OneLane::State* x = used ? &jobs[u].st : nullptr;
                env[j] = used ? x->env.level : 0.0f;
                level[j] = used ? x->level : 0.0f;
                p1[j] = used ? x->p1 : 0.0f;
                p2[j] = used ? x->p2 : 0.0f;
                phaseF[j] = used ? x->phaseF : 0.0f;
                phase[j] = used ? x->phase : 0.0;
                inc[h][j] = used ? x->inc : 0.0;
                pa[j] = used ? jobs[u].pmAmount : 0.0f;
                fa[j] = used ? jobs[u].feedbackAmount : 0.0f;
                index[j] = (float) u;
                st[h].tables[j] = used ? x->table : silentTable;
                pmRun[u] = used ? jobs[u].pm : nullptr;
            }
            st[h].env = Vec::fromRawArray (env);
            st[h].level = Vec::fromRawArray (level);
            st[h].p1 = Vec::fromRawArray (p1);
            st[h].p2 = Vec::fromRawArray (p2);
            st[h].phaseF = Vec::fromRawArray (phaseF);
            st[h].low = Dvec::fromRawArray (phase);
            st[h].high = Dvec::fromRawArray (phase + 2);
            pmAmount[h] = Vec::fromRawArray (pa);
            feedbackAmount[h] = Vec::fromRawArray (fa);
            laneIndex[h] = Vec::fromRawArray (index);
        }

        // A chain: each operator after the first hears the one before it,
        // whose output of the same sample came out of the previous step one
        // lane lower, so it moves up a lane in registers instead of going
        // through the runs.
        bool chain = true;
        for (int u = 1; u < size; ++u)
            chain = chain && jobs[u].pm == jobs[u - 1].out;
        // Otherwise an operator that hears an earlier one of the batch reads
        // it from the steps' outputs, where it already is: the runs are only
        // written at the end.
        int source[H * lanes];
        for (int u = 0; u < size; ++u)
        {
            source[u] = -1;
            for (int e = 0; e < u; ++e)
                if (jobs[u].pm == jobs[e].out)
                    source[u] = e;
        }
        Vec previous[H];
        for (auto& y : previous)
            y = Vec (0.0f);
        LaneF skewed[H][(std::size_t) maxSteps];

        const int last = size - 1;
        const Vec sizeF ((float) size), countF ((float) count), zero (0.0f);
        for (int t = 0; t < count + last; ++t)
        {
            Vec below (t < count ? pmRun[0]->v[t].v[0] : 0.0f);
            for (std::size_t h = 0; h < H; ++h)
            {
                const Vec fromBelow = below;
                below = previous[h];
                // A register none of whose operators has a sample in this step
                // keeps its state; the one above still hears its last output.
                const int firstLane = (int) h * lanes, lastLane = std::min (firstLane + lanes, size) - 1;
                if (t < firstLane || t >= count + lastLane)
                    continue;
                const bool whole = t >= firstLane + lanes - 1 && t < count + firstLane && firstLane + lanes <= size;

                auto& x = st[h];
                Vec heard;
                if (chain)
                {
                    heard = Lanes::shiftUp (fromBelow, previous[h]);
                }
                else
                {
                    float in[lanes];
                    for (int j = 0; j < lanes; ++j)
                    {
                        const int u = firstLane + j;
                        const int n = t - u;
                        const int e = u < size ? source[u] : -1;
                        if (u >= size || n < 0 || n >= count)
                            in[j] = 0.0f;
                        else if (e >= 0)
                            in[j] = skewed[e / lanes][n + e].v[e % lanes];
                        else
                            in[j] = pmRun[u]->v[n].v[0];
                    }
                    heard = Lanes::fromFloats (in[0], in[1], in[2], in[3]);
                }
                Vec pm = heard * pmAmount[h];
                pm = pm + (x.p1 + x.p2) * feedbackAmount[h];
                const Vec y = x.env * FourLanes::lookup<true> (x, pm) * x.level;
                previous[h] = y;
                skewed[h][t].store (y);

                if (whole)
                {
                    x.p2 = x.p1;
                    x.p1 = y;
                    x.incLow = Dvec::fromRawArray (inc[h]);
                    x.incHigh = Dvec::fromRawArray (inc[h] + 2);
                }
                else
                {
                    const Vec n = Vec ((float) t) - laneIndex[h];
                    const Mask on = Vec::greaterThanOrEqual (n, zero) & Vec::lessThan (n, countF) & Vec::lessThan (laneIndex[h], sizeF);
                    x.p2 = Lanes::blend (on, x.p1, x.p2);
                    x.p1 = Lanes::blend (on, y, x.p1);
                    maskIncrements (on, inc[h], x.incLow, x.incHigh);
                }
                FourLanes::advance (x);
            }
        }

        for (int u = 0; u < size; ++u)
        {
            const int h = u / lanes, j = u % lanes;
            Run& out = *jobs[u].out;
            for (int n = 0; n < count; ++n)
                out.v[n].v[0] = skewed[h][n + u].v[j];
            if (jobs[u].carrier)
                for (int n = 0; n < count; ++n)
                    jobs[u].sum->v[n].v[0] += out.v[n].v[0];
        }

        for (std::size_t h = 0; h < H; ++h)
        {
            alignas (16) float p1[lanes], p2[lanes], phaseF[lanes];
            alignas (16) double phase[lanes];
            st[h].p1.copyToRawArray (p1);
            st[h].p2.copyToRawArray (p2);
            st[h].phaseF.copyToRawArray (phaseF);
            st[h].low.copyToRawArray (phase);
            st[h].high.copyToRawArray (phase + 2);
            for (int j = 0; j < lanes; ++j)
            {
                const int u = (int) h * lanes + j;
                if (u >= size)
                    continue;
                auto& r = *jobs[u].reg;
                r.out.v[0] = r.prev1.v[0] = p1[j];
                r.prev2.v[0] = p2[j];
                r.phaseF.v[0] = phaseF[j];
                r.phase[0] = phase[j];
            }
        }
    }

    // Operator-major order for a lone voice whose operators are all bounded:
    // runs of consecutive feedback operators advance together, skewed by a
    // sample each (see runLoneVoiceSkewed). An operator that sums several
    // modulators needs them complete, so one of them still in the batch ends
    // the batch first.
    template <typename Group, typename Step>
    void runLoneVoiceOperatorMajor (Group& o, const Step* steps, int stepCount, const EnvCoefs* opEnv,
                                    Run* sums, int count) noexcept
    {
        // Up to eight skewed in scalar code, and up to sixteen in vector lanes:
        // there every step costs the same latency whatever the lanes hold.
        constexpr int maxSkewed = 8, maxInFlight = 4 * lanes;
        OperatorRuns<1> runs;
        Run modSums[numInstances];
        Run scratch;
        for (int n = 0; n < count; ++n)
            runs.zero.v[n].v[0] = scratch.v[n].v[0] = 0.0f;

        LoneJob batch[maxInFlight];
        int batchSlots[maxInFlight];
        int batchSize = 0;
        bool inBatch[numInstances] = {};
        // Every operator in the batch can run in vector lanes (see runLoneVoiceLanes).
        auto still = [] (const LoneJob& job) { return ! job.stepsEnv && job.st.phase < 1.0; };
        bool batchStill = true;
        auto flush = [&] {
            if (batchSize > 1 && batchStill)
            {
                if (batchSize <= lanes)
                    runLoneVoiceLanes<1> (batch, batchSize, count);
                else if (batchSize <= 2 * lanes)
                    runLoneVoiceLanes<2> (batch, batchSize, count);
                else if (batchSize <= 3 * lanes)
                    runLoneVoiceLanes<3> (batch, batchSize, count);
                else
                    runLoneVoiceLanes<4> (batch, batchSize, count);
            }
            else switch (batchSize)
            {
                case 1: runLoneVoiceSkewed<1> (batch, count); break;
                case 2: runLoneVoiceSkewed<2> (batch, count); break;
                case 3: runLoneVoiceSkewed<3> (batch, count); break;
                case 4: runLoneVoiceSkewed<4> (batch, count); break;
                case 5: runLoneVoiceSkewed<5> (batch, count); break;
                case 6: runLoneVoiceSkewed<6> (batch, count); break;
                case 7: runLoneVoiceSkewed<7> (batch, count); break;
                case 8: runLoneVoiceSkewed<8> (batch, count); break;
                default: break;
            }
            for (int u = 0; u < batchSize; ++u)
                inBatch[batchSlots[u]] = false;
            batchSize = 0;
            batchStill = true;
        };

        for (int k = 0; k < stepCount; ++k)
        {
            const auto& step = steps[k];
            const int s = step.slot;
            auto& r = o.reg[s][0];
            Run& out = runs.out[s][0];
            if (! r.anyLive)
            {
                // Skipped, but still heard by later operators with its last output.
                for (int n = 0; n < count; ++n)
                    out.v[n] = r.out;
                continue;
            }

            // Only feedback operators wait on themselves; the others run on
            // their own, after the batch so the sums keep their order.
            const bool feedback = step.feedbackAmount != 0.0f;
            bool hearsBatch = false;
            for (int m = 0; m < step.modCount; ++m)
                hearsBatch = hearsBatch || inBatch[step.mods[(size_t) m]];
            // Past eight, only an operator that can join the vector lanes joins.
            const bool joinsStill = r.settled && r.phase[0] < 1.0;
            if (batchSize == maxInFlight || (batchSize >= maxSkewed && ! (batchStill && joinsStill))
                || (hearsBatch && step.modCount > 1) || ! feedback)
                flush();

            const Run* pm = &runs.zero;
            if (step.modCount == 1)
            {
                pm = &runs.out[step.mods[0]][0];
            }
            else if (step.modCount > 1)
            {
                const Run* mods[numLinks];
                for (int m = 0; m < step.modCount; ++m)
                    mods[m] = &runs.out[step.mods[(size_t) m]][0];
                sumModulators<OneLane> (mods, step.modAmounts.data(), step.modCount, modSums[s], count);
                pm = &modSums[s];
            }

            const auto& coefs = opEnv[s];
            // As in runOperatorMajor: one modulator scaled in the loop, several summed first.
            const float pmAmount = step.modCount == 1 ? step.modAmounts[0] : 1.0f;
            if (! feedback)
            {
                const OpJob single { &r, &out, pm, &sums[std::max (step.out, 0)] };
                const OpKind kind { false, step.out >= 0, true, r.settled ? EnvMode::settled : r.attack ? EnvMode::general : EnvMode::decayRelease };
                runOperator<OneLane, 1> (kind, &single, pmAmount, 0.0f, coefs, count);
                continue;
            }

            auto& job = batch[batchSize];
            job.st = OneLane::load (r, coefs);
            job.pm = pm;
            job.pmAmount = pmAmount;
            job.feedbackAmount = step.feedbackAmount;
            job.stepsEnv = ! r.settled;
            job.out = &out;
            job.sum = step.out >= 0 ? &sums[step.out] : &scratch;
            job.carrier = step.out >= 0;
            job.coefs = &coefs;
            job.reg = &r;
            batchStill = batchStill && still (job);
            batchSlots[batchSize++] = s;
            inBatch[s] = true;
        }
        flush();
    }
} // namespace

// The operators of a group of voices run side by side, one voice per lane: the
// state is copied into lane-major arrays for the run, every operator step runs
// as vector arithmetic across the lanes, and only the table reads stay per
// lane. When no operator hears a later one, each operator runs the whole
// control run before the next starts, its state held in registers; otherwise
// all operators advance together sample by sample, V registers of four lanes
// side by side so that their modulation chains overlap.
template <std::size_t V>
void Engine::renderOperatorLanes (Voice* const* group, int size, LaneRun* sums, int count) noexcept
{
    constexpr int blocks = (int) V;
    OperatorLanes<V> o;
    // Operator-major order needs whole registers (every lane with a voice live
    // or none) and phases inside the range the single-compare wrap handles.
    bool operatorMajor = opStepsFeedForward;

    for (int b = 0; b < blocks; ++b)
        o.voices[b] = std::clamp (size - b * lanes, 0, lanes);
    for (auto& any : o.anyLive)
        any = false;
    o.phasesInRange = true;

    for (int b = 0; b < blocks; ++b)
    {
        bool partial[numInstances] = {};
        for (auto& slot : o.reg)
        {
            auto& r = slot[b];
            r.anyLive = r.attack = false;
            r.settled = true;
        }
        for (int j = 0; j < lanes; ++j)
        {
            const int voice = b * lanes + j;
            const Voice* v = voice < size ? group[voice] : nullptr;
            for (int s = 0; s < numInstances; ++s)
            {
                auto& r = o.reg[s][b];
                const float* t = v != nullptr ? v->table[(size_t) s] : nullptr;
                // A slot without a table (between a routing change and the next
                // tick) is skipped but its last output still modulates others.
                r.out.v[j] = v != nullptr ? v->out[(size_t) s] : 0.0f;
                r.prev1.v[j] = v != nullptr ? v->prev1[(size_t) s] : 0.0f;
                r.prev2.v[j] = v != nullptr ? v->prev2[(size_t) s] : 0.0f;
                if (t == nullptr)
                {
                    partial[s] = partial[s] || v != nullptr;
                    r.on[j] = 0u;
                    r.table[j] = silentTable;
                    r.level.v[j] = r.envLevel.v[j] = r.envStage.v[j] = r.phaseF.v[j] = 0.0f;
                    r.phase[j] = r.inc[j] = 0.0;
                    continue;
                }
                const auto& env = v->env[(size_t) s];
                r.on[j] = 0xffffffffu;
                r.table[j] = t;
                r.level.v[j] = v->level[(size_t) s];
                r.envLevel.v[j] = env.level;
                r.envStage.v[j] = (float) env.stage;
                r.phase[j] = v->phase[(size_t) s];
                r.inc[j] = (double) v->inc[(size_t) s];
                r.phaseF.v[j] = (float) r.phase[j];
                r.anyLive = true;
                r.attack = r.attack || env.stage == envAttack;
                r.settled = r.settled && env.stage == envDecay && env.level == opEnv[(size_t) s].sustain;
                o.phasesInRange = o.phasesInRange && r.phase[j] >= 0.0 && r.phase[j] <= 1.0 && r.inc[j] >= 0.0 && r.inc[j] < 1.0;
            }
        }
        for (int s = 0; s < numInstances; ++s)
        {
            auto& r = o.reg[s][b];
            r.live = Mask::fromRawArray (r.on);
            r.full = r.on[0] != 0u && r.on[1] != 0u && r.on[2] != 0u && r.on[3] != 0u;
            o.anyLive[s] = o.anyLive[s] || r.anyLive;
            operatorMajor = operatorMajor && ! (partial[s] && r.anyLive);
        }
    }
    operatorMajor = operatorMajor && o.phasesInRange;

    for (int b = 0; b < blocks; ++b)
        for (int out = 0; out < numOutputs; ++out)
            for (int n = 0; n < count; ++n)
                sums[b * numOutputs + out].v[n].store (Vec (0.0f));

    // A bound on each operator's output over this run, per register: an
    // envelope never leaves the range of its start, 1 and its sustain level,
    // and no table read exceeds the bank's largest sample. Sums stand in for
    // maxima: they bound them and carry a NaN along.
    double outBound[numInstances][V];
    for (int s = 0; s < numInstances; ++s)
    {
        const Vec envFloor (1.0f + std::abs (opEnv[(size_t) s].sustain));
        for (int b = 0; b < blocks; ++b)
        {
            const auto& r = o.reg[s][b];
            outBound[s][b] = r.anyLive ? (double) magnitude (((r.envLevel.load() & magnitudeBits()) + envFloor) * r.level.load()) * tablePeak
                                       : (double) magnitude (r.out.load());
        }
    }
    o.allBounded = true;
    for (int k = 0; k < opStepCount; ++k)
    {
        const auto& step = opSteps[(size_t) k];
        const int s = step.slot;
        for (int b = 0; b < blocks; ++b)
        {
            const auto& r = o.reg[s][b];
            double pm = std::abs (step.feedbackAmount) * 2.0 * (outBound[s][b] + magnitude (r.prev1.load()) + magnitude (r.prev2.load()));
            for (int m = 0; m < step.modCount; ++m)
                pm += std::abs (step.modAmounts[(size_t) m]) * outBound[step.mods[(size_t) m]][b];
            // Comparisons with a NaN are false, so a NaN bound takes the checked path.
            o.bounded[s][b] = pm <= 1.0e5;
            o.allBounded = o.allBounded && (o.bounded[s][b] || ! r.anyLive);
        }
    }

    if (operatorMajor && size == 1 && o.allBounded)
        runLoneVoiceOperatorMajor (o, opSteps.data(), opStepCount, opEnv.data(), sums, count);
    else if (operatorMajor)
        runOperatorMajor (o, sums, count);
    else if (size == 1 && o.phasesInRange)
        o.allBounded ? runOneVoiceSampleMajor<true> (o, sums, count) : runOneVoiceSampleMajor<false> (o, sums, count);
    else if (o.phasesInRange && o.allBounded)
        runSampleMajor<true> (o, sums, count);
    else
        runSampleMajor<false> (o, sums, count);

    for (int voice = 0; voice < size; ++voice)
    {
        Voice& v = *group[voice];
        const int b = voice / lanes, j = voice % lanes;
        for (int s = 0; s < numInstances; ++s)
        {
            if (v.table[(size_t) s] == nullptr)
                continue;
            const auto& r = o.reg[s][b];
            v.out[(size_t) s] = r.out.v[j];
            v.prev1[(size_t) s] = r.prev1.v[j];
            v.prev2[(size_t) s] = r.prev2.v[j];
            v.env[(size_t) s].level = r.envLevel.v[j];
            v.env[(size_t) s].stage = (int) r.envStage.v[j];
            v.phase[(size_t) s] = r.phase[j];
        }
    }
}

template <typename Group>
void Engine::runOperatorMajor (Group& o, LaneRun* sums, int count) const noexcept
{
    constexpr int blocks = (int) std::extent<decltype (Group::voices)>::value;
    OperatorRuns<(std::size_t) blocks> runs;
    for (int n = 0; n < count; ++n)
        runs.zero.v[n].store (Vec (0.0f));

    for (int k = 0; k < opStepCount; ++k)
    {
        const auto& step = opSteps[(size_t) k];
        const int s = step.slot;
        const auto& coefs = opEnv[(size_t) s];
        const bool feedback = step.feedbackAmount != 0.0f, carrier = step.out >= 0;
        // One modulator is read scaled in the loop; several are summed first
        // (scaled by 1, which is exact). The lone modulator skips the sum's
        // leading 0 +, which could only turn a -0 into +0: the phase it is
        // added to is never -0, so the phase sum comes out the same.
        const float pmAmount = step.modCount == 1 ? step.modAmounts[0] : 1.0f;
        OpJob jobs[(std::size_t) blocks];
        OpKind kinds[(std::size_t) blocks];
        bool running[(std::size_t) blocks];

        for (int b = 0; b < blocks; ++b)
        {
            auto& r = o.reg[s][b];
            Run& out = runs.out[s][b];
            running[b] = r.anyLive;
            if (! r.anyLive)
            {
                // Skipped, but still heard by later operators with its last output.
                for (int n = 0; n < count; ++n)
                    out.v[n] = r.out;
                continue;
            }

            const Run* pm = &runs.zero;
            if (step.modCount == 1)
            {
                pm = &runs.out[step.mods[0]][b];
            }
            else if (step.modCount > 1)
            {
                const Run* mods[numLinks];
                for (int m = 0; m < step.modCount; ++m)
                    mods[m] = &runs.out[step.mods[(size_t) m]][b];
                if (o.voices[b] == 1)
                    sumModulators<OneLane> (mods, step.modAmounts.data(), step.modCount, runs.pm[b], count);
                else
                    sumModulators<FourLanes> (mods, step.modAmounts.data(), step.modCount, runs.pm[b], count);
                pm = &runs.pm[b];
            }

            jobs[b] = { &r, &out, pm, &sums[b * numOutputs + std::max (step.out, 0)] };
            kinds[b] = { feedback, carrier, o.bounded[s][b],
                         r.settled ? EnvMode::settled : r.attack ? EnvMode::general : EnvMode::decayRelease };
        }

        // A feedback operator waits on its own last output every sample: the
        // registers of several voices run side by side so that their waits
        // overlap. A settled lane steps to exactly its own level and a bounded
        // one wraps the same either way, so they share the most general kernel.
        OpJob flight[(std::size_t) blocks];
        OpKind shared { true, carrier, true, EnvMode::settled };
        int inFlight = 0;
        for (int b = 0; b < blocks; ++b)
        {
            if (! running[b])
                continue;
            if (feedback && o.voices[b] > 1)
            {
                flight[inFlight++] = jobs[b];
                shared.bounded = shared.bounded && kinds[b].bounded;
                shared.env = std::max (shared.env, kinds[b].env);
            }
            else if (o.voices[b] == 1)
                runOperator<OneLane, 1> (kinds[b], jobs + b, pmAmount, step.feedbackAmount, coefs, count);
            else
                runOperator<FourLanes, 1> (kinds[b], jobs + b, pmAmount, step.feedbackAmount, coefs, count);
        }
        switch (inFlight)
        {
            case 1: runOperator<FourLanes, 1> (shared, flight, pmAmount, step.feedbackAmount, coefs, count); break;
            case 2: runFeedbackInFlight<2> (shared, flight, pmAmount, step.feedbackAmount, coefs, count); break;
            case 3: runFeedbackInFlight<3> (shared, flight, pmAmount, step.feedbackAmount, coefs, count); break;
            case 4: runFeedbackInFlight<4> (shared, flight, pmAmount, step.feedbackAmount, coefs, count); break;
            default: break;
        }
    }
}

// Sample by sample through the operators, for patches where an operator hears
// a later one (it reads that one's previous sample). Fast: every phase and
// increment in range and every modulation bounded, so the wraps need no guards.
template <bool Fast, typename Group>
OV_TARGET_CLONES void Engine::runSampleMajor (Group& o, LaneRun* sums, int count) const noexcept
{
    constexpr int blocks = (int) std::extent<decltype (Group::voices)>::value;
    static_assert (blocks >= 1 && blocks <= 4, "up to four registers");
    const Vec zero (0.0f), one (1.0f);
    // The outputs last stored, per register, and their slot: an operator
    // often hears the one evaluated just before it, and takes its output from
    // here rather than waiting for the store to come back from memory.
    Vec latest0 (0.0f), latest1 (0.0f), latest2 (0.0f), latest3 (0.0f);
    int latestSlot = -1;
    for (int n = 0; n < count; ++n)
    {
        for (int k = 0; k < opStepCount; ++k)
        {
            const auto& step = opSteps[(size_t) k];
            const int s = step.slot;
            if (! o.anyLive[s])
                continue;
            // The step's settings, read once for all registers.
            const int modCount = step.modCount;
            const bool hearsLatest = modCount > 0 && step.mods[0] == latestSlot;
            const int firstMod = modCount > 0 ? step.mods[0] : 0;
            const Vec firstAmount (modCount > 0 ? step.modAmounts[0] : 0.0f);
            const bool feedback = step.feedbackAmount != 0.0f;
            const Vec feedbackAmount (step.feedbackAmount);
            const int out = step.out;
            const auto& coefs = opEnv[(size_t) s];

            // One register's step; latest holds the output it last stored.
            auto stepRegister = [&] (int b, Vec& latest) OV_LANES_LAMBDA_INLINE {
                auto& r = o.reg[s][b];
                const Mask on = r.live;

                // A decay settled exactly on the sustain level stays there for the run.
                Vec env = r.envLevel.load();
                if (! r.settled)
                {
                    Vec stage = r.envStage.load();
                    Lanes::stepEnv (env, stage, coefs, on);
                    r.envLevel.store (env);
                    r.envStage.store (stage);
                }

                // Modulators first (this sample's output when earlier in the
                // order, the previous one when later), then the slot's feedback.
                // The sum starts from the first product rather than from 0 +,
                // which could only turn a -0 into +0: the phase it is added to
                // is never -0, so the phase sum comes out the same, one
                // addition sooner on the path from one operator to the next.
                Vec pm = zero;
                if (modCount > 0)
                    pm = (hearsLatest ? latest : o.reg[firstMod][b].out.load()) * firstAmount;
                for (int m = 1; m < modCount; ++m)
                    pm = pm + o.reg[step.mods[(size_t) m]][b].out.load() * step.modAmounts[(size_t) m];
                const Vec p1 = r.prev1.load();
                if (feedback)
                    pm = pm + (p1 + r.prev2.load()) * feedbackAmount;

                const Vec p = r.phaseF.load() + pm;
                const Vec w = readTables (r.table, Fast ? wrapScaled (p) : wrapCycleScaled (p));
                const Vec y = env * w * r.level.load();
                if (r.full)
                {
                    r.prev2.store (p1);
                    r.prev1.store (y);
                    latest = y;
                }
                else
                {
                    r.prev2.store (select (on, p1, r.prev2.load()));
                    r.prev1.store (select (on, y, p1));
                    latest = select (on, y, r.out.load());
                }
                r.out.store (latest);

                // Phases advance in double precision so long notes do not drift;
                // the modulation never accumulates into them.
                auto advance = [] (Dvec next) { return Fast ? wrapPhaseInRange (next) : wrapPhase (next); };
                const Dvec low = advance (Dvec::fromRawArray (r.phase) + Dvec::fromRawArray (r.inc));
                const Dvec high = advance (Dvec::fromRawArray (r.phase + 2) + Dvec::fromRawArray (r.inc + 2));
                low.copyToRawArray (r.phase);
                high.copyToRawArray (r.phase + 2);
                r.phaseF.store (Lanes::toFloats (low, high));

                // Lanes without a voice carry 0 here: their level is 0.
                if (out >= 0)
                {
                    auto& sum = sums[b * numOutputs + out].v[n];
                    sum.store (sum.load() + y);
                }
            };
            // Written out rather than looped, so that each register's latest
            // output can stay in a register of its own.
            stepRegister (0, latest0);
            if constexpr (blocks > 1)
                stepRegister (1, latest1);
            if constexpr (blocks > 2)
                stepRegister (2, latest2);
            if constexpr (blocks > 3)
                stepRegister (3, latest3);
            latestSlot = s;
        }
    }
}

// A lone voice sample by sample, in scalar code, with every phase and
// increment in range: the same operations as one lane of runSampleMajor.
template <bool Bounded, typename Group>
void Engine::runOneVoiceSampleMajor (Group& o, LaneRun* sums, int count) const noexcept
{
    OneLane::State st[numInstances];
    float out[numInstances];
    for (int s = 0; s < numInstances; ++s)
    {
        const auto& r = o.reg[s][0];
        out[s] = r.out.v[0];
        if (r.anyLive)
            st[s] = OneLane::load (r, opEnv[(size_t) s]);
    }

    for (int n = 0; n < count; ++n)
    {
        for (int k = 0; k < opStepCount; ++k)
        {
            const auto& step = opSteps[(size_t) k];
            const int s = step.slot;
            const auto& r = o.reg[s][0];
            if (! r.anyLive)
                continue;

            auto& x = st[s];
            if (! r.settled)
                stepEnv (x.env, opEnv[(size_t) s]);
            // Without the leading 0 +, as in runSampleMajor.
            float pm = step.modCount > 0 ? out[step.mods[0]] * step.modAmounts[0] : 0.0f;
            for (int m = 1; m < step.modCount; ++m)
                pm = pm + out[step.mods[(size_t) m]] * step.modAmounts[(size_t) m];
            if (step.feedbackAmount != 0.0f)
                pm = pm + (x.p1 + x.p2) * step.feedbackAmount;

            const float y = x.env.level * OneLane::lookup<Bounded> (x, pm) * x.level;
            x.p2 = x.p1;
            x.p1 = y;
            out[s] = y;
            OneLane::advance (x);
            if (step.out >= 0)
                sums[step.out].v[n].v[0] += y;
        }
    }

    for (int s = 0; s < numInstances; ++s)
    {
        auto& r = o.reg[s][0];
        if (! r.anyLive)
            continue;
        OneLane::save<EnvMode::general> (st[s], r);
        r.out.v[0] = out[s];
        r.prev1.v[0] = st[s].p1;
        r.prev2.v[0] = st[s].p2;
    }
}

void Engine::renderOperators (Voice* const* group, int size, LaneRun* sums, int count) noexcept
{
    if (size <= lanes)
        renderOperatorLanes<1> (group, size, sums, count);
    else if (size <= 2 * lanes)
        renderOperatorLanes<2> (group, size, sums, count);
    else if (size <= 3 * lanes)
        renderOperatorLanes<3> (group, size, sums, count);
    else
        renderOperatorLanes<4> (group, size, sums, count);
}
} // namespace OV

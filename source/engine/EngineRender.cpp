/*
 * Renders every active voice into per-output stereo buffers, then mixes those buffers into the
 * master output. render resolves the block's envelope coefficients and the operator evaluation
 * order, splits the block into chunks no longer than the mix buffers, and splits each chunk into
 * runs between control ticks. For each run, renderActiveVoices batches the active voices, hands
 * them and a sums array to renderOperators, and passes each register of up to four voices to
 * renderPaths. renderPaths drives, filters and envelopes each output path through tickPaths, adds
 * the optional ring path, and pans everything into pathLeft and pathRight. After the runs, each
 * output's effect slots process its buffers, and the master stage sums the outputs, blocks DC,
 * soft-clips and feeds the scope. pathsSilent, restPaths and masterAtRest let silent paths and
 * silent chunks skip their work while envelopes and comb cursors still advance.
 */
#include "engine/Engine.h"

#include "engine/FastTanh.h"
#include "engine/Lanes.h"
#include "engine/OpWaveBank.h"
#include "engine/Silence.h"

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    // Accepts only indices of the numOutputs output paths; render uses it to drop invalid step
    // outputs and to gate the ring inputs.
    bool validOutput (int out) noexcept
    {
        return out >= 0 && out < numOutputs;
    }

    using Lanes::Vec;
    using Lanes::Mask;

    // The state-variable filters of one path across the lanes of a group.
    struct SvfLanes
    {
        // Per lane: coefficients a1, a2, a3 and k; integrator states ic1 and ic2; and the last
        // low, band and high outputs. Only the states and outputs are written back by save.
        Vec a1, a2, a3, k, ic1, ic2, low, band, high;

        // get picks which Svf of a PathState to use (main filter or one vowel band), so one loader
        // serves every filter of a path.
        template <typename Get>
        void load (Engine::PathState* const* st, Get&& get) noexcept
        {
            // Empty lanes run a filter with all-zero coefficients: silent and stable.
            static constexpr Svf zero { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            const Svf* q[Lanes::count];
            for (int j = 0; j < Lanes::count; ++j)
                q[j] = st[j] != nullptr ? &get (*st[j]) : &zero;
            // Reads member m from the filters of the four lanes into one register, one value per
            // lane.
            auto gather = [&q] (float Svf::*m) { return Lanes::fromFloats (q[0]->*m, q[1]->*m, q[2]->*m, q[3]->*m); };
            a1 = gather (&Svf::a1);
            a2 = gather (&Svf::a2);
            a3 = gather (&Svf::a3);
            k = gather (&Svf::k);
            ic1 = gather (&Svf::ic1eq);
            ic2 = gather (&Svf::ic2eq);
            low = gather (&Svf::low);
            band = gather (&Svf::band);
            high = gather (&Svf::high);
        }

        // Writes back only the running state; the coefficients in each PathState are left as they
        // were. Empty lanes are skipped, so whatever the zero filter accumulated is discarded.
        template <typename Get>
        void save (Engine::PathState* const* st, Get&& get) const noexcept
        {
            // One aligned row per state field, spilled from the registers so each lane's value can
            // be scattered to its own PathState.
            alignas (16) float f[5][Lanes::count];
            ic1.copyToRawArray (f[0]);
            ic2.copyToRawArray (f[1]);
            low.copyToRawArray (f[2]);
            band.copyToRawArray (f[3]);
            high.copyToRawArray (f[4]);
            for (int j = 0; j < Lanes::count; ++j)
            {
                if (st[j] == nullptr)
                    continue;
                Svf& q = get (*st[j]);
                q.ic1eq = f[0][j];
                q.ic2eq = f[1][j];
                q.low = f[2][j];
                q.band = f[3][j];
                q.high = f[4][j];
            }
        }

        // The same trapezoidal step as Svf::step, on every lane.
        OV_LANES_INLINE void step (Vec x) noexcept
        {
            // Each integrator state moves to twice its new output minus its old value (ic = 2*bp -
            // ic), and high is what remains of the input after the k-weighted band and the low
            // parts. An all-zero state fed zeros stays all zero, which pathsSilent relies on.
            const Vec d = x - ic2;
            const Vec bp = a1 * ic1 + a2 * d;
            const Vec lp = ic2 + a2 * ic1 + a3 * d;
            ic1 = bp + bp - ic1;
            ic2 = lp + lp - ic2;
            low = lp;
            band = bp;
            high = x - k * bp - lp;
        }
    };

    // Loads the main filter once, steps it once per sample of the run, and stores whatever the
    // output callback builds from the filter and the input, then saves the state. The callback is
    // the only thing that differs between the four SVF responses.
    template <typename Output>
    void runSvf (Engine::PathState* const* st, const Lanes::Run& x, Lanes::Run& y, int count, Output&& output) noexcept
    {
        auto main = [] (Engine::PathState& p) -> Svf& { return p.svf; };
        SvfLanes f;
        f.load (st, main);
        for (int n = 0; n < count; ++n)
        {
            const Vec in = x.v[n].load();
            f.step (in);
            y.v[n].store (output (f, in));
        }
        f.save (st, main);
    }
} // namespace


// Processes one output path for up to four voices over one run: drive, filter, then the amplitude
// envelope. out receives the enveloped signal and outLevel receives that signal times each voice's
// levelGain. Each voice's last input, output and level samples are kept in its PathState.
OV_TARGET_CLONES void Engine::tickPaths (const PathSettings& ps, const PathCoefs& coefs, PathState* const* st, const LaneRun& in, LaneRun& out, LaneRun& outLevel, int count) noexcept
{
    constexpr int lanes = Lanes::count;
    LaneRun x;

    // Drive is a setting, so the choice is made once per run, not per sample.
    if (ps.drive > 1.01f)
    {
        const Vec drive (ps.drive);
        // The normalisation keeps the small-signal gain at drive / sqrt(drive) = sqrt(drive). With
        // drive 4, quiet input is doubled, while a loud one saturates at 1 / sqrt(4) = 0.5,
        // because fastTanh never exceeds 1.
        const Vec norm (1.0f / std::sqrt (ps.drive));
        for (int n = 0; n < count; ++n)
            x.v[n].store (Lanes::fastTanh (in.v[n].load() * drive) * norm);
    }
    else
    {
        // At drive 1.01 or below the input reaches the filter unshaped.
        std::copy (in.v, in.v + count, x.v);
    }

    // A switch to these types since the last tick finds the coefficients as
    // that tick would have left them.
    if (ps.ft >= filterLowPass && ps.ft <= filterNotch)
        for (int j = 0; j < lanes; ++j)
            if (st[j] != nullptr)
                refreshSvf (*st[j]);

    switch (ps.ft)
    {
        case filterLowPass:
            // The low-pass output, taken after the step for each sample.
            runSvf (st, x, out, count, [] (const SvfLanes& f, Vec) { return f.low; });
            break;
        case filterBandPass:
            // k times the band output is unity gain at the centre frequency.
            runSvf (st, x, out, count, [] (const SvfLanes& f, Vec) { return f.k * f.band; });
            break;
        case filterHighPass:
            runSvf (st, x, out, count, [] (const SvfLanes& f, Vec) { return f.high; });
            break;
        case filterNotch:
            // The notch is the input minus the unity-gain band, so the centre frequency cancels.
            runSvf (st, x, out, count, [] (const SvfLanes& f, Vec v) { return v - f.k * f.band; });
            break;
        case filterComb:
        {
            // Each voice reads its own line, so the comb runs lane by lane. The
            // raw resonance: the comb has its own stability bound, below the SVF's.
            const float feedback = std::min (0.97f, ps.res);
            // Empty lanes get zeros, so the mixing loop can read every lane of out.
            for (int j = 0; j < lanes; ++j)
            {
                if (st[j] == nullptr)
                {
                    for (int n = 0; n < count; ++n)
                        out.v[n].v[j] = 0.0f;
                    continue;
                }
                auto& p = *st[j];
                const float delay = p.combDelay;
                auto* line = p.comb.data();
                int pos = p.combPos;
                for (int n = 0; n < count; ++n)
                {
                    // The read position trails the write position by a fractional delay. Example:
                    // pos 10 and delay 12.25 give r = combSize - 2.25, so i = combSize - 3 and f =
                    // 0.75. The result is a quarter of line[combSize - 3] plus three quarters of
                    // line[combSize - 2]. The masks assume combSize is a power of two.
                    float r = (float) pos - delay;
                    if (r < 0.0f)
                        r += (float) combSize;
                    const int i = (int) r;
                    const float f = r - (float) i;
                    const float d = (1.0f - f) * line[i & (combSize - 1)] + f * line[(i + 1) & (combSize - 1)];
                    const float w = x.v[n].v[j] + feedback * d;
                    // The read comes before the write, so a delay under one sample still
                    // interpolates against the value written at pos one pass earlier.
                    line[pos] = w;
                    pos = (pos + 1) & (combSize - 1);
                    // The comb's output is half the value written to its line.
                    out.v[n].v[j] = 0.5f * w;
                }
                p.combPos = pos;

                // Counts the trailing samples of this run whose bits are all zero, going back from
                // the last write, up to count of them.
                int zeros = 0;
                while (zeros < count && floatBits (line[(pos - 1 - zeros) & (combSize - 1)]) == 0u)
                    ++zeros;
                // combQuiet measures how long the line has received only +0. A run that is
                // entirely zeros extends it, capped at combSize; otherwise it restarts at the
                // trailing-zero count. Example: with count 32, a run ending in 5 zeros sets 5, and
                // a following all-zero run sets 37.
                p.combQuiet = zeros == count ? std::min (p.combQuiet + count, (int) combSize) : zeros;
            }
            break;
        }
        case filterVowel:
        {
            // Three band-pass filters run in parallel on the same input, each normalised by its k.
            // They are weighted 1, 0.6 and 0.35, and the sum is multiplied by 4.
            auto band0 = [] (PathState& p) -> Svf& { return p.vowel[0]; };
            auto band1 = [] (PathState& p) -> Svf& { return p.vowel[1]; };
            auto band2 = [] (PathState& p) -> Svf& { return p.vowel[2]; };
            SvfLanes f0, f1, f2;
            f0.load (st, band0);
            f1.load (st, band1);
            f2.load (st, band2);
            const Vec w1 (0.6f), w2 (0.35f), gain (4.0f);
            for (int n = 0; n < count; ++n)
            {
                const Vec v = x.v[n].load();
                f0.step (v);
                f1.step (v);
                f2.step (v);
                out.v[n].store ((f0.k * f0.band + w1 * f1.k * f1.band + w2 * f2.k * f2.band) * gain);
            }
            f0.save (st, band0);
            f1.save (st, band1);
            f2.save (st, band2);
            break;
        }
        default:
            // Any other filter type passes the driven signal through unfiltered and holds no
            // filter state.
            std::copy (x.v, x.v + count, out.v);
            break;
    }

    // Amplitude envelope and level.
    alignas (16) float level[lanes], stage[lanes], gain[lanes], used[lanes];
    // Empty lanes get level 0, stage 0, gain 0 and a cleared mask bit, and the mask is passed to
    // the vector envelope step.
    for (int j = 0; j < lanes; ++j)
    {
        const bool isUsed = st[j] != nullptr;
        used[j] = isUsed ? 1.0f : 0.0f;
        level[j] = isUsed ? st[j]->ampEnv.level : 0.0f;
        stage[j] = isUsed ? (float) st[j]->ampEnv.stage : 0.0f;
        gain[j] = isUsed ? st[j]->levelGain : 0.0f;
    }
    // Put together in registers (see Lanes::fromFloats), not loaded from the arrays.
    auto gather = [] (const float* a) { return Lanes::fromFloats (a[0], a[1], a[2], a[3]); };
    // used holds exactly 1 or 0, so comparing it with 1 yields a full-lane mask for occupied
    // lanes.
    const Mask active = Vec::equal (gather (used), Vec (1.0f));
    Vec env = gather (level), envStage = gather (stage);
    const Vec levelGain = gather (gain);

    // A held note whose decay has settled exactly on the sustain level stays
    // there (sustain + 0 x coefficient): skip the per-sample recurrence.
    bool settled = true;
    // Empty lanes count as settled. A single occupied lane that is not settled sends all four
    // lanes through the per-sample recurrence.
    for (int j = 0; j < lanes; ++j)
        settled = settled && (st[j] == nullptr || (stage[j] == (float) envDecay && level[j] == coefs.amp.sustain));

    if (settled)
    {
        for (int n = 0; n < count; ++n)
        {
            // env is constant here, so every sample of the run uses the stored level.
            const Vec y = out.v[n].load() * env;
            out.v[n].store (y);
            outLevel.v[n].store (y * levelGain);
        }
    }
    else
    {
        for (int n = 0; n < count; ++n)
        {
            // The envelope steps before it scales the sample, so each sample uses the level after
            // its own step.
            Lanes::stepEnv (env, envStage, coefs.amp, active);
            const Vec y = out.v[n].load() * env;
            out.v[n].store (y);
            outLevel.v[n].store (y * levelGain);
        }
    }
    // The stage travels as a float so it can sit in a register; small integer stages survive the
    // round trip back to int exactly.
    env.copyToRawArray (level);
    envStage.copyToRawArray (stage);

    for (int j = 0; j < lanes; ++j)
    {
        // With count 0 there is no last sample to keep; indexing count - 1 would read before the
        // run.
        if (st[j] == nullptr || count == 0)
            continue;
        auto& p = *st[j];
        p.ampEnv.level = level[j];
        p.ampEnv.stage = (int) stage[j];
        // in keeps the undriven input sample, not the driven one.
        p.in = in.v[count - 1].v[j];
        p.out = out.v[count - 1].v[j];
        p.outLevel = outLevel.v[count - 1].v[j];
    }
}

// Returns true only when every occupied lane's state for this filter type has all bits zero. An
// empty group, or a type with no state (the pass-through), counts as silent.
bool Engine::pathsSilent (int filterType, PathState* const* st) noexcept
{
    auto svfSilent = [] (const Svf& f) {
        return (floatBits (f.ic1eq) | floatBits (f.ic2eq) | floatBits (f.low) | floatBits (f.band) | floatBits (f.high)) == 0u;
    };
    for (int j = 0; j < Lanes::count; ++j)
    {
        if (st[j] == nullptr)
            continue;
        const auto& p = *st[j];
        switch (filterType)
        {
            case filterLowPass:
            case filterBandPass:
            case filterHighPass:
            case filterNotch:
                if (! svfSilent (p.svf))
                    return false;
                break;
            case filterComb:
                // The comb is silent only once its last combSize writes were all +0, that is, once
                // the whole line holds zeros.
                if (p.combQuiet < combSize)
                    return false;
                break;
            case filterVowel:
                for (const auto& f : p.vowel)
                    if (! svfSilent (f))
                        return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// Advances a silent path group by count samples as if tickPaths had run with zero input, but
// without filtering. The filter states are already zero, as pathsSilent found, so they are left as
// they are.
void Engine::restPaths (int filterType, const PathCoefs& coefs, PathState* const* st, int count) noexcept
{
    if (count <= 0)
        return;
    // The amplitude envelopes step exactly as in tickPaths.
    constexpr int lanes = Lanes::count;
    alignas (16) float level[lanes], stage[lanes];
    // A full bit pattern per occupied lane, loaded directly as the mask, whereas tickPaths builds
    // its mask by comparison.
    alignas (16) std::uint32_t on[lanes];
    bool settled = true;
    for (int j = 0; j < lanes; ++j)
    {
        const bool used = st[j] != nullptr;
        on[j] = used ? 0xffffffffu : 0u;
        level[j] = used ? st[j]->ampEnv.level : 0.0f;
        stage[j] = used ? (float) st[j]->ampEnv.stage : 0.0f;
        settled = settled && (! used || (stage[j] == (float) envDecay && level[j] == coefs.amp.sustain));
    }
    // When the group is settled, a stepped envelope would stay where it is, so level and stage are
    // written back unchanged.
    if (! settled)
    {
        const Mask active = Mask::fromRawArray (on);
        Vec env = Vec::fromRawArray (level), envStage = Vec::fromRawArray (stage);
        for (int n = 0; n < count; ++n)
            Lanes::stepEnv (env, envStage, coefs.amp, active);
        env.copyToRawArray (level);
        envStage.copyToRawArray (stage);
    }

    for (int j = 0; j < lanes; ++j)
    {
        if (st[j] == nullptr)
            continue;
        auto& p = *st[j];
        p.ampEnv.level = level[j];
        p.ampEnv.stage = (int) stage[j];
        // The last-sample fields read zero, matching a run of silence.
        p.in = 0.0f;
        p.out = 0.0f;
        p.outLevel = p.out * p.levelGain;
        if (filterType == filterComb)
            p.combPos = (p.combPos + count) & (combSize - 1);
    }
}

// Handles one register of up to four voices; lanes beyond size stay empty throughout.
OV_TARGET_CLONES void Engine::renderPaths (Voice* const* group, int size, const RenderContext& ctx, const LaneRun* sums, int offset, int count)
{
    constexpr int lanes = Lanes::count;
    const auto& s = *ctx.settings;

    // Per-voice input scale from velocity: velocity 1 gives 0.7 and velocity 0 gives 0.28. Unused
    // lanes stay at 0.
    alignas (16) float scale[lanes] = {};
    for (int j = 0; j < size; ++j)
        scale[j] = (0.4f + 0.6f * group[j]->velocity) * 0.7f;
    const Vec inScale = Lanes::fromFloats (scale[0], scale[1], scale[2], scale[3]);

    LaneRun pathIn[numOutputs], pathOut[numOutputs], pathLevel[numOutputs];
    PathState* st[lanes];
    // A resting output leaves pathIn, pathOut and pathLevel unwritten; the mix below checks this
    // flag before reading them.
    bool resting[numOutputs] = {};
    for (int p = 0; p < numOutputs; ++p)
    {
        const auto& ps = s.paths[(size_t) p];
        for (int j = 0; j < lanes; ++j)
            st[j] = j < size ? &group[j]->paths[(size_t) p] : nullptr;

        // An output no operator feeds gets +0 in: once its filter is silent it
        // would add only zeros to the mix.
        const bool ringInput = ctx.ringActive && (p == ctx.ringInA || p == ctx.ringInB);
        if (mayRest && ! ctx.fed[(size_t) p] && ! ringInput && pathsSilent (ps.ft, st))
        {
            restPaths (ps.ft, pathCoefs[(size_t) p], st, count);
            resting[p] = true;
            continue;
        }

        // Each voice's sum for this output, scaled by its own velocity factor lane by lane.
        for (int n = 0; n < count; ++n)
            pathIn[p].v[n].store (sums[p].v[n].load() * inScale);
        tickPaths (ps, pathCoefs[(size_t) p], st, pathIn[p], pathOut[p], pathLevel[p], count);
    }

    LaneRun ring;
    if (ctx.ringActive)
    {
        const auto& rs = s.ring;
        // tapA and tapB choose between the filtered output and the scaled input. ringActive
        // guarantees that both inputs are valid, distinct, carrier-fed outputs, and so were ticked
        // above.
        const LaneRun& a = rs.tapA ? pathOut[ctx.ringInA] : pathIn[ctx.ringInA];
        const LaneRun& b = rs.tapB ? pathOut[ctx.ringInB] : pathIn[ctx.ringInB];
        LaneRun x, ringOut;
        const Vec offsetV (rs.offset), half (0.5f), two (2.0f);
        const Vec ringShare (1.0f - rs.blend), amShare (rs.blend), wet (1.0f - rs.dry), dry (rs.dry), gain (rs.gain);
        for (int n = 0; n < count; ++n)
        {
            const Vec av = a.v[n].load();
            const Vec bb = b.v[n].load() + offsetV;
            // blend fades from the ring product 2ab to an amplitude modulation a (0.5 + b).
            const Vec m = ringShare * two * av * bb + amShare * av * (half + bb);
            // The dry part is half the sum of a and the offset b. gain scales both the wet and dry
            // parts.
            x.v[n].store (gain * (wet * m + dry * half * (av + bb)));
        }
        for (int j = 0; j < lanes; ++j)
            st[j] = j < size ? &group[j]->paths[ringPath] : nullptr;
        // Only the enveloped and levelled output ring is used; ringOut is scratch space.
        tickPaths (s.ringPath, pathCoefs[ringPath], st, x, ringOut, ring, count);
        for (int n = 0; n < count; ++n)
            ring.v[n].store (ring.v[n].load() * (rs.amt * ringGains[(size_t) n]));
    }

    // Mixing adds the voices in index order, as if each voice were rendered
    // alone: four samples at a time, each voice's share a register of four
    // samples, then the samples left over one by one.
    float gain[lanes] = {}, panL[lanes] = {}, panR[lanes] = {};
    for (int p = 0; p < numOutputs; ++p)
    {
        // Only the destination output receives the ring signal.
        const bool dest = ctx.ringActive && p == ctx.ringDest;
        // Adding a zero leaves the mix as it is (a sum that starts at +0
        // never becomes -0), so a resting path adds only the ring's share.
        if (resting[p] && ! dest)
            continue;
        for (int j = 0; j < size; ++j)
        {
            gain[j] = group[j]->outGain[(size_t) p];
            panL[j] = group[j]->paths[(size_t) p].panL;
            panR[j] = group[j]->paths[(size_t) p].panR;
        }
        // offset places this run at its own position within the chunk's mix buffers.
        float* left = pathLeft[(size_t) p].data() + offset;
        float* right = pathRight[(size_t) p].data() + offset;
        const LaneRun& level = pathLevel[p];
        const bool paths = ! resting[p];

        int n = 0;
        // Whole groups of four samples. The transpose turns four sample registers, each holding
        // four voices, into four voice registers, each holding four consecutive samples, so
        // shares[j] lines up with the per-sample gains.
        for (; n + lanes <= count; n += lanes)
        {
            Vec shares[lanes], rings[lanes];
            if (paths)
            {
                for (int i = 0; i < lanes; ++i)
                    shares[i] = level.v[n + i].load();
                Lanes::transpose (shares[0], shares[1], shares[2], shares[3]);
            }
            if (dest)
            {
                for (int i = 0; i < lanes; ++i)
                    rings[i] = ring.v[n + i].load();
                Lanes::transpose (rings[0], rings[1], rings[2], rings[3]);
            }
            const Vec fm = Lanes::loadUnaligned (fmGains.data() + n);
            const Vec excess = Lanes::loadUnaligned (ringExcesses.data() + n);
            // offset + n need not be a multiple of four, so the mix buffers are accessed
            // unaligned.
            Vec l = Lanes::loadUnaligned (left + n), r = Lanes::loadUnaligned (right + n);
            for (int j = 0; j < size; ++j)
            {
                const Vec g (gain[j]);
                Vec x (0.0f);
                if (paths)
                    x = shares[j] * fm * g;
                if (dest)
                    x = paths ? x + rings[j] * (g + (Vec (1.0f) - g) * excess) : rings[j] * (g + (Vec (1.0f) - g) * excess);
                l = l + x * panL[j];
                r = r + x * panR[j];
            }
            Lanes::storeUnaligned (left + n, l);
            Lanes::storeUnaligned (right + n, r);
        }
        // The samples left over after the groups of four, with the same arithmetic in scalar form.
        for (; n < count; ++n)
        {
            float l = left[n], r = right[n];
            for (int j = 0; j < size; ++j)
            {
                const float g = gain[j];
                float x = 0.0f;
                if (paths)
                    x = level.v[n].v[j] * fmGains[(size_t) n] * g;
                if (dest)
                    x = paths ? x + ring.v[n].v[j] * (g + (1.0f - g) * ringExcesses[(size_t) n])
                              : ring.v[n].v[j] * (g + (1.0f - g) * ringExcesses[(size_t) n]);
                l += x * panL[j];
                r += x * panR[j];
            }
            left[n] = l;
            right[n] = r;
        }
    }
}

// Batches the active voices in voice order, groupSize at a time. sums is indexed by register, then
// by output, and each register's row feeds one renderPaths call.
void Engine::renderActiveVoices (const RenderContext& ctx, int offset, int count)
{
    static_assert (lanesPerRegister == Lanes::count, "a register holds four voices");
    // A run never exceeds controlPeriod samples, so it always fits in one LaneRun.
    static_assert (sizeof (Lanes::Run) == sizeof (Lanes::Floats) * controlPeriod, "a run spans one control period");
    Voice* group[groupSize];
    LaneRun sums[groupSize / lanesPerRegister][numOutputs];

    auto flush = [&] (int size) {
        if (size == 0)
            return;
        renderOperators (group, size, sums[0], count);
        // The paths work on one register of four voices at a time.
        for (int first = 0; first < size; first += lanesPerRegister)
            renderPaths (group + first, std::min (lanesPerRegister, size - first), ctx, sums[first / lanesPerRegister], offset, count);
    };

    int size = 0;
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        group[size++] = &v;
        if (size == groupSize)
        {
            flush (size);
            size = 0;
        }
    }
    // The last, partial batch; flush does nothing when no voice was collected.
    flush (size);
}

bool Engine::anyVoiceActive() const noexcept
{
    for (const auto& v : voices)
        if (v.active)
            return true;
    return false;
}

// The chunk may be written as zeros only if both DC blockers hold all-zero state and every output
// buffer is silent over the chunk, as judged by isSilent.
bool Engine::masterAtRest (int count, float masterGain) const noexcept
{
    // A negative or NaN gain could turn +0 into -0.
    if (! (masterGain >= 0.0f))
        return false;
    for (const auto& dc : dcBlock)
        if ((floatBits (dc.lastIn) | floatBits (dc.lastOut)) != 0)
            return false;
    for (int p = 0; p < numOutputs; ++p)
        if (! isSilent (pathLeft[(size_t) p].data(), count) || ! isSilent (pathRight[(size_t) p].data(), count))
            return false;
    return true;
}

void Engine::render (float* left, float* right, int numSamples, const Settings& s, const Routing& r)
{
    if (numSamples <= 0)
        return;

    // Before prepare there is nowhere to mix: answer with silence.
    const int bufferSize = (int) pathLeft[0].size();
    if (bufferSize == 0)
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    // Denormals are flushed for the rest of the block and restored on return.
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();

    const auto& bank = OpWaveBank::get();
    const float rate = (float) sampleRate;
    tablePeak = bank.largestSample;

    for (int i = 0; i < numInstances; ++i)
    {
        const auto& slot = r.slots[(size_t) i];
        if (slot.used)
        {
            // slot.def is clamped, so an out-of-range definition reads the nearest valid one.
            const auto& op = s.ops[(size_t) std::clamp (slot.def, 0, numDefs - 1)];
            opEnv[(size_t) i] = makeEnvCoefs (op.a, op.d, op.s, op.r, rate);
        }
    }
    for (int p = 0; p < numPaths; ++p)
    {
        const auto& ps = p < numOutputs ? s.paths[(size_t) p] : s.ringPath;
        // The filter envelope gets control-rate coefficients. The amplitude envelope gets
        // sample-rate ones, matching tickPaths, which steps it once per sample.
        pathCoefs[(size_t) p].filter = makeEnvCoefs (ps.fa, ps.fd, ps.fs, ps.fr, rate / (float) controlPeriod);
        pathCoefs[(size_t) p].amp = makeEnvCoefs (ps.aa, ps.ad, ps.as, ps.ar, rate);
    }

    // The operators in evaluation order with their link amounts resolved once.
    opStepCount = 0;
    opStepsFeedForward = true;
    std::array<bool, numInstances> evaluated {};
    const int orderCount = std::clamp (r.orderCount, 0, numInstances);
    for (int k = 0; k < orderCount; ++k)
    {
        const int slotIndex = r.order[(size_t) k];
        if (slotIndex < 0 || slotIndex >= numInstances)
            continue;
        const auto& slot = r.slots[(size_t) slotIndex];
        auto& step = opSteps[(size_t) opStepCount++];
        step.slot = slotIndex;
        step.out = validOutput (slot.out) ? slot.out : -1;
        const bool hasFeedback = slot.feedbackLink >= 0 && slot.feedbackLink < numLinks;
        // Half the link amount on the mean of the last two outputs.
        step.feedbackAmount = hasFeedback ? s.links[(size_t) slot.feedbackLink] * 0.25f : 0.0f;
        step.modCount = 0;
        const int modCount = std::clamp (slot.modCount, 0, numLinks);
        for (int j = 0; j < modCount; ++j)
        {
            const int from = slot.mods[(size_t) j];
            const int link = slot.modLinks[(size_t) j];
            if (from < 0 || from >= numInstances || link < 0 || link >= numLinks)
                continue;
            step.mods[(size_t) step.modCount] = from;
            step.modAmounts[(size_t) step.modCount] = s.links[(size_t) link];
            ++step.modCount;
            opStepsFeedForward = opStepsFeedForward && evaluated[(size_t) from];
        }
        // A slot named twice in the order would be heard between its two runs.
        opStepsFeedForward = opStepsFeedForward && ! evaluated[(size_t) slotIndex];
        evaluated[(size_t) slotIndex] = true;
    }

    // fed marks the outputs that some step writes to; only unfed outputs may rest in renderPaths.
    RenderContext ctx;
    for (int k = 0; k < opStepCount; ++k)
        if (opSteps[(size_t) k].out >= 0)
            ctx.fed[(size_t) opSteps[(size_t) k].out] = true;
    ctx.settings = &s;
    ctx.routing = &r;
    ctx.bank = &bank;
    // The length of one control period in seconds.
    ctx.dt = (float) (controlPeriod / sampleRate);
    const auto& rs = s.ring;
    ctx.ringInA = rs.inA;
    ctx.ringInB = rs.inB;
    // The destination is clamped here; the two inputs are validated through ringActive instead.
    ctx.ringDest = std::clamp (rs.dest, 0, numOutputs - 1);
    ctx.ringActive = rs.on && rs.inA != rs.inB && validOutput (rs.inA) && validOutput (rs.inB)
                     && r.outHasCarrier[(size_t) rs.inA] && r.outHasCarrier[(size_t) rs.inB];

    // A 20 ms glide of the FM/ring balance.
    const float balanceCoef = 1.0f - std::exp (-1.0f / (0.02f * rate));
    // With the ring off, the balance glides to 0.5, where fmGains is 1, ringGains is 1 and the
    // excess is 0.
    const float balanceTarget = ctx.ringActive ? rs.mix : 0.5f;

    const float masterGain = 3.0f * s.master;
    int done = 0;
    while (done < numSamples)
    {
        const int chunk = std::min (bufferSize, numSamples - done);
        for (int p = 0; p < numOutputs; ++p)
        {
            std::fill_n (pathLeft[(size_t) p].data(), chunk, 0.0f);
            std::fill_n (pathRight[(size_t) p].data(), chunk, 0.0f);
        }

        // Runs between control ticks: every voice renders one run at a time, so
        // that per-tick settings are branched on once per run, not per sample.
        int pos = 0;
        while (pos < chunk)
        {
            int run;
            // A tick runs when the countdown reaches 1 or less, so the samples between ticks
            // always total controlPeriod, even across chunks. Example: if only 10 samples remain
            // in a chunk after a tick, the countdown becomes controlPeriod - 9. The next chunk
            // then runs controlPeriod - 10 samples before it leaves the countdown at 1 and ticks
            // again.
            if (controlCountdown <= 1)
            {
                controlTick (ctx);
                run = std::min (controlPeriod, chunk - pos);
                controlCountdown = controlPeriod + 1 - run;
            }
            else
            {
                run = std::min (controlCountdown - 1, chunk - pos);
                controlCountdown -= run;
            }

            // With no voice the balance is heard by no one, and the next note
            // sets it afresh (noteOn), so it need not glide.
            if (! mayRest || anyVoiceActive())
            {
                for (int n = 0; n < run; ++n)
                {
                    ringBalance += (balanceTarget - ringBalance) * balanceCoef;
                    const float b = ringBalance;
                    // Example: a balance of 0.75 gives fmGains 0.5, ringGains 1 and excess 0.5.
                    fmGains[(size_t) n] = std::min (1.0f, 2.0f * (1.0f - b));
                    ringGains[(size_t) n] = std::min (1.0f, 2.0f * b);
                    ringExcesses[(size_t) n] = std::max (0.0f, 2.0f * b - 1.0f);
                }

                renderActiveVoices (ctx, pos, run);
            }

            pos += run;
        }

        for (int p = 0; p < numOutputs; ++p)
            for (int slot = 0; slot < numFxPerOutput; ++slot)
            {
                auto& effect = fx[(size_t) p][(size_t) slot];
                // The effects see the engine's rest permission and process each output after all
                // of the chunk's runs.
                effect.mayRest = mayRest;
                effect.process (pathLeft[(size_t) p].data(), pathRight[(size_t) p].data(), chunk, s.fx[(size_t) p][(size_t) slot]);
            }

        auto& dcL = dcBlock[0];
        auto& dcR = dcBlock[1];
        int scopeIndex = scopePos.load (std::memory_order_relaxed);
        if (mayRest && masterAtRest (chunk, masterGain))
        {
            // Zero in, zero held: the master stage would write +0 throughout.
            std::fill_n (left + done, chunk, 0.0f);
            std::fill_n (right + done, chunk, 0.0f);
            for (int n = 0; n < chunk; ++n)
            {
                // The scope still advances through zeros, so its position tracks the output.
                scope[(size_t) scopeIndex].store (0.0f, std::memory_order_relaxed);
                scopeIndex = (scopeIndex + 1) & (scopeSize - 1);
            }
            scopePos.store (scopeIndex, std::memory_order_relaxed);
            done += chunk;
            continue;
        }
        for (int n = 0; n < chunk; ++n)
        {
            // The four output buffers are summed by fixed index.
            const float l = (pathLeft[0][(size_t) n] + pathLeft[1][(size_t) n] + pathLeft[2][(size_t) n] + pathLeft[3][(size_t) n]) * masterGain;
            const float rr = (pathRight[0][(size_t) n] + pathRight[1][(size_t) n] + pathRight[2][(size_t) n] + pathRight[3][(size_t) n]) * masterGain;

            // A one-zero, one-pole DC blocker: y = x - previous x + pole * previous y, one per
            // channel.
            const float yl = l - dcL.lastIn + dcL.pole * dcL.lastOut;
            dcL.lastIn = l;
            dcL.lastOut = yl;
            const float yr = rr - dcR.lastIn + dcR.pole * dcR.lastOut;
            dcR.lastIn = rr;
            dcR.lastOut = yr;

            // fastTanh is bounded by 1, so the output never exceeds 0.89 in magnitude.
            const float outL = fastTanh (yl) * 0.89f;
            const float outR = fastTanh (yr) * 0.89f;
            left[done + n] = outL;
            right[done + n] = outR;

            scope[(size_t) scopeIndex].store ((outL + outR) * 0.5f, std::memory_order_relaxed);
            // The mask wrap assumes scopeSize is a power of two.
            scopeIndex = (scopeIndex + 1) & (scopeSize - 1);
        }
        scopePos.store (scopeIndex, std::memory_order_relaxed);
        // Where denormals are kept, the blockers' decay stalls a hair above
        // zero: flushed once a chunk, the master stage comes to rest.
        for (auto& dc : dcBlock)
            dc.lastOut = flushBelowFloor (dc.lastOut);

        done += chunk;
    }

    const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    // The time spent on the block as a fraction of the block's duration, smoothed with weights 0.9
    // and 0.1.
    const double load = elapsed / ((double) numSamples / sampleRate);
    cpuLoad.store (0.9f * cpuLoad.load() + 0.1f * (float) load);
}
} // namespace OV

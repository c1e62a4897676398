#include "engine/Engine.h"

#include "engine/FastTanh.h"

#include "engine/MorphGains.h"
#include "engine/OpWaveBank.h"

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    int clampIndex (int i, int size) noexcept
    {
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    }

    bool validOutput (int out) noexcept
    {
        return out >= 0 && out < numOutputs;
    }

    template <typename Filter>
    void filterRun (const float* in, float* y, int count, Filter&& filter) noexcept
    {
        for (int n = 0; n < count; ++n)
            y[n] = filter (in[n]);
    }
} // namespace

void Engine::tickPath (const PathSettings& ps, const PathCoefs& coefs, PathState& st, const float* in, float* out, float* outLevel, int count) noexcept
{
    float* y = out; // the filter writes here; the envelope then scales it in place
    float x[controlPeriod];

    // Drive is a setting, so the choice is made once per run, not per sample.
    if (ps.drive > 1.01f)
    {
        const float drive = ps.drive;
        const float norm = 1.0f / std::sqrt (drive);
        for (int n = 0; n < count; ++n)
            x[n] = fastTanh (in[n] * drive) * norm;
    }
    else
    {
        std::copy (in, in + count, x);
    }

    // Filter and envelope states are worked on in locals so they stay in
    // registers for the run instead of going through memory every sample.
    switch (ps.ft)
    {
        case filterLowPass:
        {
            Svf f = st.svf;
            filterRun (x, y, count, [&f] (float v) { f.step (v); return f.low; });
            st.svf = f;
            break;
        }
        case filterBandPass:
        {
            // k times the band output is unity gain at the centre frequency.
            Svf f = st.svf;
            filterRun (x, y, count, [&f] (float v) { f.step (v); return f.k * f.band; });
            st.svf = f;
            break;
        }
        case filterHighPass:
        {
            Svf f = st.svf;
            filterRun (x, y, count, [&f] (float v) { f.step (v); return f.high; });
            st.svf = f;
            break;
        }
        case filterNotch:
        {
            Svf f = st.svf;
            filterRun (x, y, count, [&f] (float v) { f.step (v); return v - f.k * f.band; });
            st.svf = f;
            break;
        }
        case filterComb:
        {
            // The raw resonance: the comb has its own stability bound, below the SVF's.
            const float feedback = std::min (0.97f, ps.res);
            const float delay = st.combDelay;
            auto* line = st.comb.data();
            int pos = st.combPos;
            for (int n = 0; n < count; ++n)
            {
                float r = (float) pos - delay;
                if (r < 0.0f)
                    r += (float) combSize;
                const int i = (int) r;
                const float f = r - (float) i;
                const float d = (1.0f - f) * line[i & (combSize - 1)] + f * line[(i + 1) & (combSize - 1)];
                const float w = x[n] + feedback * d;
                line[pos] = w;
                pos = (pos + 1) & (combSize - 1);
                y[n] = 0.5f * w;
            }
            st.combPos = pos;
            break;
        }
        case filterVowel:
        {
            Svf f0 = st.vowel[0], f1 = st.vowel[1], f2 = st.vowel[2];
            for (int n = 0; n < count; ++n)
            {
                f0.step (x[n]);
                f1.step (x[n]);
                f2.step (x[n]);
                y[n] = 4.0f * (f0.k * f0.band + 0.6f * f1.k * f1.band + 0.35f * f2.k * f2.band);
            }
            st.vowel[0] = f0;
            st.vowel[1] = f1;
            st.vowel[2] = f2;
            break;
        }
        default:
            std::copy (x, x + count, y);
            break;
    }

    const float levelGain = st.levelGain;
    EnvState env = st.ampEnv;
    for (int n = 0; n < count; ++n)
    {
        stepEnv (env, coefs.amp);
        y[n] *= env.level;
        outLevel[n] = y[n] * levelGain;
    }
    st.ampEnv = env;

    if (count > 0)
    {
        st.in = in[count - 1];
        st.out = y[count - 1];
        st.outLevel = outLevel[count - 1];
    }
}

void Engine::renderPaths (Voice& v, const RenderContext& ctx, const OpSums& sums, int offset, int count)
{
    const auto& s = *ctx.settings;
    const float inScale = (0.4f + 0.6f * v.velocity) * 0.7f;
    float pathIn[numOutputs][controlPeriod];
    float pathOut[numOutputs][controlPeriod];
    float pathLevel[numOutputs][controlPeriod];

    for (int p = 0; p < numOutputs; ++p)
    {
        for (int n = 0; n < count; ++n)
            pathIn[p][n] = sums[p][n] * inScale;

        tickPath (s.paths[(size_t) p], pathCoefs[(size_t) p], v.paths[(size_t) p], pathIn[p], pathOut[p], pathLevel[p], count);
    }

    float ring[controlPeriod] = {};
    if (ctx.ringActive)
    {
        const auto& rs = s.ring;
        const float* a = rs.tapA ? pathOut[ctx.ringInA] : pathIn[ctx.ringInA];
        const float* b = rs.tapB ? pathOut[ctx.ringInB] : pathIn[ctx.ringInB];
        float x[controlPeriod], ringOut[controlPeriod];
        for (int n = 0; n < count; ++n)
        {
            const float bb = b[n] + rs.offset;
            const float m = (1.0f - rs.blend) * 2.0f * a[n] * bb + rs.blend * a[n] * (0.5f + bb);
            x[n] = rs.gain * ((1.0f - rs.dry) * m + rs.dry * 0.5f * (a[n] + bb));
        }
        tickPath (s.ringPath, pathCoefs[ringPath], v.paths[ringPath], x, ringOut, ring, count);
        for (int n = 0; n < count; ++n)
            ring[n] *= rs.amt * ringGains[(size_t) n];
    }

    for (int p = 0; p < numOutputs; ++p)
    {
        const auto& st = v.paths[(size_t) p];
        const float g = v.outGain[(size_t) p];
        float* left = pathLeft[(size_t) p].data() + offset;
        float* right = pathRight[(size_t) p].data() + offset;
        const bool dest = ctx.ringActive && p == ctx.ringDest;
        for (int n = 0; n < count; ++n)
        {
            float x = pathLevel[p][n] * fmGains[(size_t) n] * g;
            if (dest)
                x += ring[n] * (g + (1.0f - g) * ringExcesses[(size_t) n]);
            left[n] += x * st.panL;
            right[n] += x * st.panR;
        }
    }
}

void Engine::renderActiveVoices (const RenderContext& ctx, int offset, int count)
{
    constexpr int groupSize = operatorLanes;
    Voice* group[groupSize];
    OpSums sums[groupSize];

    auto flush = [&] (int size) {
        if (size == 0)
            return;
        renderOperators (group, size, sums, count);
        // Mixing stays in voice order, so grouping never changes the sum.
        for (int j = 0; j < size; ++j)
            renderPaths (*group[j], ctx, sums[j], offset, count);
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
    flush (size);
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

    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();

    const auto& bank = OpWaveBank::get();
    const float rate = (float) sampleRate;

    for (int i = 0; i < numInstances; ++i)
    {
        const auto& slot = r.slots[(size_t) i];
        if (slot.used)
        {
            const auto& op = s.ops[(size_t) clampIndex (slot.def, numDefs)];
            opEnv[(size_t) i] = makeEnvCoefs (op.a, op.d, op.s, op.r, rate);
        }
    }
    for (int p = 0; p < numPaths; ++p)
    {
        const auto& ps = p < numOutputs ? s.paths[(size_t) p] : s.ringPath;
        pathCoefs[(size_t) p].filter = makeEnvCoefs (ps.fa, ps.fd, ps.fs, ps.fr, rate / (float) controlPeriod);
        pathCoefs[(size_t) p].amp = makeEnvCoefs (ps.aa, ps.ad, ps.as, ps.ar, rate);
    }

    // The operators in evaluation order with their link amounts resolved once.
    opStepCount = 0;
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
        }
    }

    RenderContext ctx;
    ctx.settings = &s;
    ctx.routing = &r;
    ctx.bank = &bank;
    ctx.dt = (float) (controlPeriod / sampleRate);
    const auto& rs = s.ring;
    ctx.ringInA = rs.inA;
    ctx.ringInB = rs.inB;
    ctx.ringDest = clampIndex (rs.dest, numOutputs);
    ctx.ringActive = rs.on && rs.inA != rs.inB && validOutput (rs.inA) && validOutput (rs.inB)
                     && r.outHasCarrier[(size_t) rs.inA] && r.outHasCarrier[(size_t) rs.inB];

    // A 20 ms glide of the FM/ring balance.
    const float balanceCoef = 1.0f - std::exp (-1.0f / (0.02f * rate));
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

            for (int n = 0; n < run; ++n)
            {
                ringBalance += (balanceTarget - ringBalance) * balanceCoef;
                const float b = ringBalance;
                fmGains[(size_t) n] = std::min (1.0f, 2.0f * (1.0f - b));
                ringGains[(size_t) n] = std::min (1.0f, 2.0f * b);
                ringExcesses[(size_t) n] = std::max (0.0f, 2.0f * b - 1.0f);
            }

            renderActiveVoices (ctx, pos, run);

            pos += run;
        }

        for (int p = 0; p < numOutputs; ++p)
            for (int slot = 0; slot < numFxPerOutput; ++slot)
                fx[(size_t) p][(size_t) slot].process (pathLeft[(size_t) p].data(), pathRight[(size_t) p].data(), chunk, s.fx[(size_t) p][(size_t) slot]);

        auto& dcL = dcBlock[0];
        auto& dcR = dcBlock[1];
        int scopeIndex = scopePos;
        for (int n = 0; n < chunk; ++n)
        {
            const float l = (pathLeft[0][(size_t) n] + pathLeft[1][(size_t) n] + pathLeft[2][(size_t) n] + pathLeft[3][(size_t) n]) * masterGain;
            const float rr = (pathRight[0][(size_t) n] + pathRight[1][(size_t) n] + pathRight[2][(size_t) n] + pathRight[3][(size_t) n]) * masterGain;

            const float yl = l - dcL.lastIn + dcL.pole * dcL.lastOut;
            dcL.lastIn = l;
            dcL.lastOut = yl;
            const float yr = rr - dcR.lastIn + dcR.pole * dcR.lastOut;
            dcR.lastIn = rr;
            dcR.lastOut = yr;

            const float outL = std::tanh (yl) * 0.89f;
            const float outR = std::tanh (yr) * 0.89f;
            left[done + n] = outL;
            right[done + n] = outR;

            scope[(size_t) scopeIndex] = (outL + outR) * 0.5f;
            scopeIndex = (scopeIndex + 1) & (scopeSize - 1);
        }
        scopePos = scopeIndex;

        done += chunk;
    }

    const auto elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const double load = elapsed / ((double) numSamples / sampleRate);
    cpuLoad.store (0.9f * cpuLoad.load() + 0.1f * (float) load);
}
} // namespace OV

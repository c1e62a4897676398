/*
 * Runs the engine's control rate. controlTick advances the shared morph path, then for each active
 * voice refreshes pitch and oscillators, ticks each path's LFOs, filter envelope and coefficients,
 * moves the voice's morph position and gains, and frees the voice once its amplitude envelopes are
 * idle. Every so many ticks it publishes an editor snapshot through the atomic members. Cutoff,
 * filter, vowel and pan coefficients are cached against the bits of their inputs, so exp2, tan,
 * cos and sin run only when an input moves. advancePath drives both shared and per-voice paths, as
 * a cycle or as an envelope with an optional held loop.
 */
#include "engine/Engine.h"

#include "engine/MorphGains.h"
#include "engine/OpWaveBank.h"
#include "engine/Phase.h"
#include "engine/Silence.h"
#include "engine/Vowel.h"
#include "model/Tempo.h"

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    bool anyGate (const std::array<Engine::Voice, numVoices>& voices) noexcept
    {
        for (const auto& v : voices)
            if (v.gate)
                return true;
        return false;
    }

    // Position along the path at u (0..1 of the cycle or of the envelope);
    // segments are not clamped, so u before the first point extends it backwards.
    void interpolate (const PathPoint& a, const PathPoint& b, float u, float span, float& x, float& y) noexcept
    {
        // With points at t 0.2 and 0.6 and u 0.4, l is 0.5; the floor on the span avoids dividing
        // by zero for coincident points.
        const float l = (u - a.t) / std::max (span, 0.000001f);
        x = a.x + (b.x - a.x) * l;
        y = a.y + (b.y - a.y) * l;
    }
} // namespace

void Engine::controlPath (const PathSettings& ps, const PathCoefs& coefs, PathState& st, float key, float dt, double bpm)
{
    float cutoffOffset = 0.0f, resonanceOffset = 0.0f, levelFactor = 1.0f, panOffset = 0.0f;

    for (int l = 0; l < numLfos; ++l)
    {
        const auto& ls = ps.lfo[(size_t) l];
        auto& lfo = st.lfo[(size_t) l];
        // An LFO with no amount neither moves its phase nor draws new random values.
        if (std::fabs (ls.amt) < 0.000001f)
            continue;

        // Synced, the rate is beats per second over the LFO's length in beats: 120 bpm with beats
        // 1 gives 2 Hz.
        const float hz = ls.sync ? (float) ((usableBpm (bpm) / 60.0) / std::max ((double) ls.beats, 0.01)) : ls.rate;
        lfo.phase += hz * dt;
        // Leaving 0..1, NaN included, wraps the phase and draws the next random targets in -1..1.
        if (! (lfo.phase >= 0.0f && lfo.phase < 1.0f))
        {
            lfo.phase = wrapPhase (lfo.phase);
            lfo.from = lfo.to;
            lfo.to = random.nextFloat() * 2.0f - 1.0f;
            lfo.held = random.nextFloat() * 2.0f - 1.0f;
        }

        const float v = lfoValue (ls.shape, lfo.phase, lfo) * ls.amt;
        // At full value, cutoff swings ±36 semitones and resonance ±0.5. Level becomes a factor
        // floored at 0, so v -1.2 gives 0. Any other destination offsets the pan.
        switch (ls.dest)
        {
            case lfoToCutoff: cutoffOffset += 36.0f * v; break;
            case lfoToResonance: resonanceOffset += 0.5f * v; break;
            case lfoToLevel: levelFactor *= std::max (0.0f, 1.0f + v); break;
            default: panOffset += v; break;
        }
    }

    stepEnv (st.filterEnv, coefs.filter);

    const float rate = (float) sampleRate;
    // Cutoff stays between 20 Hz and 0.45 of the rate, which is 21600 Hz at 48 kHz.
    const float maxCutoff = 0.45f * rate;
    // Cut 1000 Hz, note 72, kt 1 and no other offset give 12 semitones, so 2000 Hz.
    const float semis = cutoffOffset + (key - 60.0f) * ps.kt + st.filterEnv.level * ps.fenv;
    auto& cache = st.cache;
    if (! cache.cutoffKnown || floatBits (semis) != floatBits (cache.semis) || floatBits (ps.cut) != floatBits (cache.cut))
    {
        float f = ps.cut * std::exp2 (semis / 12.0f);
        if (! (f >= 20.0f)) // NaN too
            f = 20.0f;
        else if (f > maxCutoff)
            f = maxCutoff;
        cache.semis = semis;
        cache.cut = ps.cut;
        cache.cutoff = f;
        cache.cutoffKnown = true;
    }
    const float fc = cache.cutoff;

    const float r = std::clamp (ps.res + resonanceOffset, 0.0f, 0.98f);
    // Resonance 0 gives damping 2, and the 0.98 ceiling gives 0.04.
    const float k = 2.0f - 2.0f * r;
    // Noted whatever the type: a switch to one of the four types that read
    // them can come on any sample between two ticks, and must find them as
    // this tick left them.
    cache.svfTanArg = pi * fc / rate;
    cache.svfDamping = k;
    cache.svfInputsKnown = true;
    // Relies on the low-pass to notch types being numbered consecutively.
    if (ps.ft >= filterLowPass && ps.ft <= filterNotch)
        refreshSvf (st);

    if (ps.ft == filterComb)
        st.combDelay = std::clamp (rate / fc, 2.0f, 4000.0f);

    if (ps.ft == filterVowel)
    {
        // Resonance 0 gives 0.6, and the 0.96 cap gives 0.08 from r about 0.963 upwards.
        const float kv = 2.0f - 2.0f * std::min (r * 0.27f + 0.7f, 0.96f);
        // Only this branch sets the vowel filters, so what they hold still
        // belongs to the cached inputs, even after a spell on another type.
        if (! cache.vowelKnown || floatBits (fc) != floatBits (cache.vowelCutoff) || floatBits (kv) != floatBits (cache.vowelDamping))
        {
            const auto formants = vowelFormantsAt (fc);
            for (int j = 0; j < 3; ++j)
            {
                // Clamping to maxCutoff keeps tan's argument at or below 0.45 π.
                const float g = std::tan (pi * std::clamp (formants[(size_t) j], 10.0f, maxCutoff) / rate);
                st.vowel[(size_t) j].setCoefs (g, kv);
            }
            cache.vowelCutoff = fc;
            cache.vowelDamping = kv;
            cache.vowelKnown = true;
        }
    }

    st.levelGain = levelFactor * ps.level;

    // Equal-power pan: -1 gives theta 0 (left only), 0 gives π/4 (both gains about 0.7071), and +1
    // gives π/2 (right only).
    const float theta = (std::clamp (ps.pan + panOffset, -1.0f, 1.0f) + 1.0f) * pi * 0.25f;
    if (! cache.panKnown || floatBits (theta) != floatBits (cache.theta))
    {
        st.panL = std::cos (theta);
        st.panR = std::sin (theta);
        cache.theta = theta;
        cache.panKnown = true;
    }
}

void Engine::refreshSvf (PathState& st) noexcept
{
    auto& cache = st.cache;
    // Does nothing before a tick has noted inputs; after that, tan runs only when those inputs
    // differ from what the filter last used.
    if (cache.svfInputsKnown
        && (! cache.svfKnown || floatBits (cache.svfTanArg) != floatBits (cache.tanArg) || floatBits (cache.svfDamping) != floatBits (cache.damping)))
    {
        st.svf.setCoefs (std::tan (cache.svfTanArg), cache.svfDamping);
        cache.tanArg = cache.svfTanArg;
        cache.damping = cache.svfDamping;
        cache.svfKnown = true;
    }
}

void Engine::advancePath (float& time, float& phase, bool gate, float dt, const Settings& s, const Routing& r, bool shared, float& x, float& y) const
{
    const auto& m = s.morph;
    // The path runs only with two points or more; a single point would still
    // read as itself below, where every segment would start and end on it.
    const int n = std::clamp (r.numPoints, 1, maxPathPoints);
    const auto* pts = r.points.data();

    if (m.pmode == 1)
    {
        if (shared && m.sync && ! m.ks && s.playing)
        {
            // Locked to the host: the cycle's phase is the song position's.
            const double q = s.ppq / std::max ((double) m.beats, 0.01);
            // ppq 5.5 with beats 2 gives q 2.75, so phase 0.75.
            phase = wrapPhase ((float) std::fmod (q, 1.0));
        }
        else
        {
            // Synced, the length in seconds is 60 / bpm times beats, so 120 bpm with 4 beats gives
            // 2 s; free, it is 1 / rate.
            const float period = m.sync ? (float) (60.0 / usableBpm (s.bpm)) * m.beats
                                        : 1.0f / std::max (m.rate, 0.001f);
            phase = wrapPhase (phase + dt / std::max (period, 0.001f));
        }

        // A phase before the first point lands in the first segment and extends it backwards
        // rather than wrapping.
        for (int i = 0; i < n - 1; ++i)
        {
            if (pts[i + 1].t > phase)
            {
                interpolate (pts[i], pts[i + 1], phase, pts[i + 1].t - pts[i].t, x, y);
                return;
            }
        }
        // From the last point back round to the first.
        interpolate (pts[n - 1], pts[0], phase, 1.0f - pts[n - 1].t, x, y);
        return;
    }

    const float length = std::max (m.len, 0.05f);
    time += dt;
    float u = time / length;

    const int a = r.loopStart, b = r.loopEnd;
    // While held, passing loopEnd folds u back into the loop and rewrites time to match: ta 0.25,
    // tb 0.75 and u 0.8 give 0.3. After release, time runs on to the end.
    if (gate && a >= 0 && a < b && b < n)
    {
        const float ta = pts[a].t, tb = pts[b].t;
        if (ta < tb && u >= tb)
        {
            u = std::fmod (u - tb, tb - ta) + ta;
            time = u * length;
        }
    }

    const float e = std::min (u, 1.0f);
    if (e <= pts[0].t)
    {
        x = pts[0].x;
        y = pts[0].y;
        return;
    }
    for (int i = 0; i < n - 1; ++i)
    {
        if (pts[i + 1].t > e)
        {
            interpolate (pts[i], pts[i + 1], e, pts[i + 1].t - pts[i].t, x, y);
            return;
        }
    }
    x = pts[n - 1].x;
    y = pts[n - 1].y;
}

void Engine::morphVoice (Voice& v, const RenderContext& ctx) const
{
    const auto& s = *ctx.settings;
    const auto& m = s.morph;

    float x = ctx.manualX, y = ctx.manualY;
    if (ctx.sharedActive)
    {
        float px = sharedX, py = sharedY;
        // The voice runs its own path when m.voice is set and the path is an envelope or
        // key-synced; passing false means it never locks to the host. Otherwise it follows the
        // shared position.
        if (m.voice && (m.pmode == 0 || m.ks))
            advancePath (v.pathTime, v.pathPhase, v.gate, ctx.dt, s, *ctx.routing, false, px, py);
        // amt 0 keeps the manual position, and 1 takes the path's.
        x += m.amt * (px - x);
        y += m.amt * (py - y);
    }

    // Path points come from files and the host position may run backwards:
    // keep the position on the pad.
    v.morphX = clampUnit (x);
    v.morphY = clampUnit (y);

    float g[numOutputs];
    morphGains (m, v.morphX, v.morphY, g);
    // After a jump, five ticks leave 0.65^5 of the distance, about 12 %.
    for (int k = 0; k < numOutputs; ++k)
        v.outGain[(size_t) k] += (g[k] - v.outGain[(size_t) k]) * 0.35f;
}

void Engine::controlTick (RenderContext& ctx)
{
    const auto& s = *ctx.settings;
    const auto& r = *ctx.routing;
    const auto& m = s.morph;

    // morphVoice and publishSnapshot both read this flag.
    ctx.sharedActive = m.pon && m.mode == 0 && r.numPoints >= 2;
    if (ctx.sharedActive)
        advancePath (sharedPathTime, sharedPathPhase, anyGate (voices), ctx.dt, s, r, true, sharedX, sharedY);

    ctx.manualX = clampUnit (m.x + m.wx * modWheel + m.px * pressure);
    ctx.manualY = clampUnit (m.y + m.wy * modWheel + m.py * pressure);

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        // Runs every tick, so a bend set between renders reaches the voices that are sounding.
        setPitch (v);
        setUpOscillators (v, s, r, *ctx.bank);

        const auto key = (float) v.note;
        for (int p = 0; p < numOutputs; ++p)
            controlPath (s.paths[(size_t) p], pathCoefs[(size_t) p], v.paths[(size_t) p], key, ctx.dt, s.bpm);
        if (s.ring.on)
            controlPath (s.ringPath, pathCoefs[ringPath], v.paths[ringPath], key, ctx.dt, s.bpm);

        morphVoice (v, ctx);

        // A voice whose amplitude envelopes are all idle (the ring path's counting while the ring
        // is active) gets note -1, so noteOff no longer finds it.
        bool ended = true;
        for (int p = 0; p < numOutputs; ++p)
            ended = ended && v.paths[(size_t) p].ampEnv.stage == envIdle;
        if (ctx.ringActive)
            ended = ended && v.paths[ringPath].ampEnv.stage == envIdle;
        if (ended)
        {
            v.active = false;
            v.note = -1;
        }
    }

    // Publishes when the countdown was below 2, so on the first tick from 0, then reloads to 1/40
    // s of ticks: 48000 / 32 / 40 = 37.5 gives one snapshot per 37 ticks.
    const int previous = snapshotCountdown--;
    if (previous < 2)
    {
        publishSnapshot (ctx);
        snapshotCountdown = std::max (1, (int) (sampleRate / controlPeriod / 40.0));
    }

    controlCountdown = controlPeriod;
}

void Engine::publishSnapshot (const RenderContext& ctx)
{
    const auto& s = *ctx.settings;
    const auto& m = s.morph;

    int count = 0, newest = -1;
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        // Positions are stored only for active voices; an inactive voice's last position stays as
        // it was.
        voiceOn[(size_t) i].store (v.active);
        if (! v.active)
            continue;
        voiceX[(size_t) i].store (v.morphX);
        voiceY[(size_t) i].store (v.morphY);
        ++count;
        if (newest < 0 || v.age > voices[(size_t) newest].age)
            newest = i;
    }
    activeVoices.store (count);

    if (newest >= 0)
    {
        const auto& v = voices[(size_t) newest];
        morphX.store (v.morphX);
        morphY.store (v.morphY);
        for (int k = 0; k < numOutputs; ++k)
            outGain[(size_t) k].store (v.outGain[(size_t) k]);
        live.store (true);
        return;
    }

    // A free-running shared cycle keeps the pad moving with no voice sounding.
    const bool cycling = ctx.sharedActive && m.pmode == 1 && ! m.ks;
    float x = ctx.manualX, y = ctx.manualY;
    if (cycling)
    {
        x += m.amt * (sharedX - x);
        y += m.amt * (sharedY - y);
    }
    x = clampUnit (x);
    y = clampUnit (y);

    // With no voice sounding, the gains come straight from the position with no smoothing.
    float g[numOutputs];
    morphGains (m, x, y, g);
    morphX.store (x);
    morphY.store (y);
    for (int k = 0; k < numOutputs; ++k)
        outGain[(size_t) k].store (g[k]);
    live.store (cycling);
}
} // namespace OV

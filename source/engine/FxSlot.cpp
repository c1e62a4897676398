/*
 * Runs one stereo insert effect in place on each block: drive, chorus, phaser, delay, reverb, bit
 * crusher, tilt EQ or compressor, picked per call from the settings. prepare() sizes the delay
 * lines for a held sample rate and sets the type to -1, so the first process() call with a valid
 * type clears that type's state. process() clamps the controls, clears state when the type
 * changes, and may rest through rest() when input and state are silent. Otherwise it dispatches to
 * the matching routine, and noteQuiet() then counts the zeros just written. Every line has a
 * power-of-two length, so positions wrap by masking with size minus one.
 */
#include "engine/FxSlot.h"

#include "engine/SampleRate.h"
#include "engine/Silence.h"
#include "engine/TargetClones.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    constexpr float twoPi = 6.28318530717958647692f;

    void zeroFill (std::vector<float>& v) noexcept { std::fill (v.begin(), v.end(), 0.0f); }

    // The controls come from parameters already kept in 0..1; a NaN from a
    // misbehaving host still must not reach a float-to-int conversion.
    float unit (float v) noexcept { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

    // Linear crossfade: mix 0 gives the dry sample and 1 the wet one, e.g. mix 0.25 gives 0.75 dry
    // plus 0.25 wet.
    inline float blend (float dry, float wet, float mix) noexcept { return dry * (1.0f - mix) + wet * mix; }
} // namespace

// Doubles from 1 until it reaches n, e.g. 1440 gives 2048; n at or below 1, or NaN (the comparison
// fails), gives 1.
int FxSlot::nextPow2 (double n) noexcept
{
    int size = 1;
    while ((double) size < n)
        size <<= 1;
    return size;
}

void FxSlot::prepare (double newSampleRate)
{
    // Line sizes grow with the rate: only a held one keeps them bounded.
    sampleRate = heldSampleRate (newSampleRate);

    // 30 ms of chorus line: at 48 kHz, ceil(1440) rounds up to 2048 with mask 2047. The longest
    // voice delay is 9.1 + 6.4 + 0.06 ms, which stays inside it.
    const int chorusSize = nextPow2 (std::ceil (0.03 * sampleRate));
    chorusLeft.assign ((size_t) chorusSize, 0.0f);
    chorusRight.assign ((size_t) chorusSize, 0.0f);
    chorusMask = chorusSize - 1;

    // 2.1 s of delay line: at 48 kHz, 100800 samples round up to 131072.
    const int delaySize = nextPow2 (std::trunc (2.1 * sampleRate));
    delayLeft.assign ((size_t) delaySize, 0.0f);
    delayRight.assign ((size_t) delaySize, 0.0f);
    delayMask = delaySize - 1;

    prepareReverb();

    // Same 30 ms as the chorus: the longest pre-delay is 20 ms.
    preDelayLeft.assign ((size_t) chorusSize, 0.0f);
    preDelayRight.assign ((size_t) chorusSize, 0.0f);
    preDelayMask = chorusSize - 1;

    // -1 matches no type, so the next valid call sees a change and clears that type's state.
    type = -1;
    resting = false;
}

void FxSlot::clearState (int newType) noexcept
{
    // Only the state the new type reads: every type's state is cleared again
    // when that type comes back, so the rest can stay as it is. That spares
    // the audio thread from wiping megabytes of delay line on every switch.
    switch (newType)
    {
        case fxDrive:
        case fxTiltEq:
            toneState[0] = toneState[1] = 0.0f;
            break;
        case fxChorus:
            zeroFill (chorusLeft);
            zeroFill (chorusRight);
            // A freshly zeroed line is all zero, so its quiet count starts at the full line size.
            chorusQuiet = (int) chorusLeft.size();
            chorusPos = 0;
            chorusPhase = chorusWobblePhase = 0.0f;
            break;
        case fxPhaser:
            phaserStages[0] = phaserStages[1] = PhaserChannel {};
            phaserPhase = 0.0f;
            phaserFeedback[0] = phaserFeedback[1] = 0.0f;
            break;
        case fxDelay:
            zeroFill (delayLeft);
            zeroFill (delayRight);
            delayQuiet = (int) delayLeft.size();
            delayPos = 0;
            // Zero marks the glide as unset, so delayGlide() jumps straight to the first target.
            delaySmoothed = 0.0f;
            break;
        case fxReverb:
            clearReverb();
            break;
        case fxBitCrusher:
            crushCount = 0;
            crushHeld[0] = crushHeld[1] = 0.0f;
            break;
        case fxCompressor:
            compEnv = 0.0f;
            break;
        default:
            break;
    }
}

void FxSlot::process (float* left, float* right, int numSamples, const FxSettings& settings) noexcept
{
    const int newType = settings.type;
    // An out-of-range type leaves the buffers as they are. Setting fxNone means any type that
    // comes back later counts as a change and gets a clear.
    if (newType <= fxNone || newType >= numFxTypes)
    {
        type = fxNone;
        resting = false;
        return;
    }
    if (newType != type)
    {
        type = newType;
        resting = false;
        clearState (newType);
    }

    // JUCE sets flush-to-zero for this scope, so tails do not slow down on denormals.
    juce::ScopedNoDenormals noDenormals;
    // unit() maps NaN to 0, because both of its comparisons are false.
    const Controls c { unit (settings.p1), unit (settings.p2), unit (settings.p3), unit (settings.mix) };
    // When rest() reports silence, the effect routine is skipped for this call.
    if (mayRest && rest (left, right, numSamples, c, settings.time))
        return;
    resting = false;

    switch (type)
    {
        case fxDrive: processDrive (left, right, numSamples, c); break;
        case fxChorus: processChorus (left, right, numSamples, c); break;
        case fxPhaser: processPhaser (left, right, numSamples, c); break;
        case fxDelay: processDelay (left, right, numSamples, c, settings.time); break;
        case fxReverb: processReverb (left, right, numSamples, c); break;
        case fxBitCrusher: processBitCrusher (left, right, numSamples, c); break;
        case fxTiltEq: processTiltEq (left, right, numSamples, c); break;
        case fxCompressor: processCompressor (left, right, numSamples, c); break;
        default: break;
    }
    // Runs after the effect, so it sees the samples this call wrote into the lines.
    noteQuiet (numSamples);
}

float FxSlot::chorusIncrement (float p1, float sr) noexcept
{
    // LFO rate 0.05 * 100^p1 Hz, from 0.05 Hz up to 5 Hz, as a phase step per sample: p1 = 0.5 at
    // 48 kHz gives 0.5 Hz, about 1.04e-5 per sample.
    return 0.05f * std::pow (100.0f, p1) / sr;
}

float FxSlot::phaserIncrement (float p1, float sr) noexcept
{
    // Sweep rate 0.05 * 80^p1 Hz, from 0.05 Hz to 4 Hz, as a phase step per sample.
    return 0.05f * std::pow (80.0f, p1) / sr;
}

float FxSlot::compressorRelease (float p3, float sr) noexcept
{
    // Release time 20 * 50^p3 ms, from 20 ms to 1 s, turned into a one-pole coefficient: 20 ms at
    // 48 kHz gives exp(-1/960), about 0.99896.
    return std::exp (-1000.0f / (20.0f * std::pow (50.0f, p3) * sr));
}

float FxSlot::delayTarget (float time) const noexcept
{
    // The time follows the host tempo, which can be anything: a NaN or a
    // too-short time becomes one sample, too long the longest the line holds.
    const float target = time * (float) sampleRate;
    // The negated comparison also catches NaN, which fails every comparison.
    if (! (target >= 1.0f))
        return 1.0f;
    // At 48 kHz the mask 131071 caps the delay at 131069 samples.
    return std::min (target, (float) (delayMask - 2));
}

float FxSlot::delayGlide (float smoothed, float target) noexcept
{
    // A one-pole glide of 0.0005 per sample, a time constant of 2000 samples (about 42 ms at 48
    // kHz). A value at or below zero means unset and jumps to the target.
    return smoothed <= 0.0f ? target : smoothed + (target - smoothed) * 0.0005f;
}

void FxSlot::processDrive (float* left, float* right, int numSamples, Controls c) noexcept
{
    const float sr = (float) sampleRate;
    // Gain runs from 1 to 25; at full drive, norm is 1 / (1 + 3) = 0.25.
    const float d = 1.0f + 24.0f * c.p1;
    // Keeps the loudness of a hard-driven signal near that of a gentle one.
    const float norm = 1.0f / (1.0f + 0.12f * d);
    // One-pole low-pass after the saturator, cutoff 400 * 40^p2 Hz, from 400 Hz to 16 kHz.
    const float coef = 1.0f - std::exp (-twoPi * 400.0f * std::pow (40.0f, c.p2) / sr);
    float* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        float state = toneState[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const float y = std::tanh (d * x[i]) * norm;
            state += (y - state) * coef;
            x[i] = blend (x[i], state, c.mix);
        }
        // Once a call: a smoother's stall is a resting place, one flush ends it.
        toneState[ch] = flushBelowFloor (state);
    }
}

OV_TARGET_CLONES void FxSlot::processChorus (float* left, float* right, int numSamples, Controls c) noexcept
{
    const float sr = (float) sampleRate;
    const float msToSamples = sr / 1000.0f;
    const float inc1 = chorusIncrement (c.p1, sr);
    const float inc2 = chorusWobbleIncrement (sr);
    // Sweep depth 0.4 to 6.4 ms, in samples.
    const float depth = (0.4f + 6.0f * c.p2) * msToSamples;
    const float wobble = 0.06f * msToSamples;
    // The right voices run up to a sixth of a cycle ahead of the left ones.
    const float spread = c.p3 / 6.0f;
    // Three voices with base delays 6, 7.7 and 9.1 ms, and LFOs a third of a cycle apart.
    const float bases[3] = { 6.0f * msToSamples, 7.7f * msToSamples, 9.1f * msToSamples };
    const float lfoOffsets[3] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f };
    const float wobbleOffsets[3] = { 0.0f, 0.37f, 0.74f };
    const int mask = chorusMask;

    // Catmull-Rom interpolation between b (k samples back) and cc (k + 1 back), using a and e as
    // outer neighbours. Masking wraps negative indices into the line.
    const auto read = [mask] (const float* line, int pos, float delay) noexcept
    {
        const int k = (int) delay;
        const float t = delay - (float) k;
        const float a = line[(pos - k + 1) & mask];
        const float b = line[(pos - k) & mask];
        const float cc = line[(pos - k - 1) & mask];
        const float e = line[(pos - k - 2) & mask];
        return b + t * (0.5f * (cc - a) + t * ((a - 2.5f * b + 2.0f * cc - 0.5f * e) + t * (0.5f * (e - a) + 1.5f * (b - cc))));
    };

    float* lineL = chorusLeft.data();
    float* lineR = chorusRight.data();
    // The delays of a stretch of samples first, then the lines: the sine
    // calls stay out of the loop that reads the lines, which then keeps its
    // values in registers across the whole stretch.
    constexpr int stretch = 64;
    // Per sample: columns 0 to 2 hold the left voice delays and 3 to 5 the right.
    float delays[stretch][6];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int end = std::min (numSamples, start + stretch);
        for (int i = start; i < end; ++i)
        {
            stepChorus (chorusPhase, chorusWobblePhase, inc1, inc2);

            float* d = delays[i - start];
            for (int v = 0; v < 3; ++v)
            {
                // The wobble is added on the left and subtracted on the right, so the two sides
                // drift apart.
                const float w = std::sin (twoPi * (chorusWobblePhase + wobbleOffsets[v])) * wobble;
                d[v] = bases[v] + depth * (0.5f + 0.5f * std::sin (twoPi * (chorusPhase + lfoOffsets[v]))) + w;
                d[3 + v] = bases[v] + depth * (0.5f + 0.5f * std::sin (twoPi * (chorusPhase + lfoOffsets[v] + spread))) - w;
            }
        }
        for (int i = start; i < end; ++i)
        {
            const float xL = left[i], xR = right[i];
            // The input is written before the reads. With at least 6 ms of delay, no read reaches
            // this slot.
            lineL[chorusPos] = xL;
            lineR[chorusPos] = xR;

            const float* d = delays[i - start];
            float sumL = 0.0f, sumR = 0.0f;
            for (int v = 0; v < 3; ++v)
            {
                sumL += read (lineL, chorusPos, d[v]);
                sumR += read (lineR, chorusPos, d[3 + v]);
            }
            // 0.52 scales the sum of three voices back toward unity.
            left[i] = blend (xL, 0.52f * sumL, c.mix);
            right[i] = blend (xR, 0.52f * sumR, c.mix);
            chorusPos = (chorusPos + 1) & mask;
        }
    }
}

void FxSlot::processPhaser (float* left, float* right, int numSamples, Controls c) noexcept
{
    const float sr = (float) sampleRate;
    const float inc = phaserIncrement (c.p1, sr);
    // Feedback up to 0.85, taken from the last stage's previous output.
    const float fb = 0.85f * c.p3;
    // The notch centre sweeps up to 5 octaves above 200 Hz (200 Hz to 6.4 kHz), capped at 0.45 of
    // the rate so tan() stays finite.
    const float octaves = 5.0f * c.p2;
    const float pi = twoPi * 0.5f;
    float* channels[2] = { left, right };
    for (int i = 0; i < numSamples; ++i)
    {
        phaserPhase += inc;
        if (phaserPhase > 1.0f)
            phaserPhase -= 1.0f;
        const float fc = std::min (0.45f * sr, 200.0f * std::exp2 (octaves * (0.5f + 0.5f * std::sin (twoPi * phaserPhase))));
        const float tn = std::tan (pi * fc / sr);
        // First-order all-pass coefficient from the bilinear transform; each stage computes y =
        // a(y[n-1] - x) + x[n-1].
        const float a = (1.0f - tn) / (1.0f + tn);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& st = phaserStages[ch];
            const float x = channels[ch][i];
            float u = x + fb * phaserFeedback[ch];
            for (int s = 0; s < 4; ++s)
            {
                const float y = a * (st.out[s] - u) + st.in[s];
                st.in[s] = u;
                st.out[s] = y;
                u = y;
            }
            phaserFeedback[ch] = u;
            channels[ch][i] = blend (x, u, c.mix);
        }
    }
    // Where denormals are kept, the stages would otherwise end up circling
    // just above zero instead of reaching it.
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& st = phaserStages[ch];
        for (int s = 0; s < 4; ++s)
        {
            st.in[s] = flushBelowFloor (st.in[s]);
            st.out[s] = flushBelowFloor (st.out[s]);
        }
        phaserFeedback[ch] = flushBelowFloor (phaserFeedback[ch]);
    }
}

void FxSlot::processDelay (float* left, float* right, int numSamples, Controls c, float time) noexcept
{
    const float target = delayTarget (time);
    // Feedback up to 0.92 keeps the repeats decaying.
    const float g = 0.92f * c.p2;
    const float q = c.p3;
    const int mask = delayMask;
    const double size = (double) mask + 1.0;
    float* lineL = delayLeft.data();
    float* lineR = delayRight.data();
    for (int i = 0; i < numSamples; ++i)
    {
        delaySmoothed = delayGlide (delaySmoothed, target);

        // In double: at high rates the write index is too large for a float
        // to keep the fraction.
        double rp = (double) delayPos - (double) delaySmoothed;
        // A negative position means the read lies one lap back in the ring.
        if (rp < 0.0)
            rp += size;
        const int k = (int) rp;
        const float f = (float) (rp - (double) k);
        // Linear interpolation between the two neighbouring samples.
        const float dL = lineL[k & mask] * (1.0f - f) + lineL[(k + 1) & mask] * f;
        const float dR = lineR[k & mask] * (1.0f - f) + lineR[(k + 1) & mask] * f;

        const float xL = left[i], xR = right[i];
        // The repeats fade for minutes below hearing; flushed, the line falls
        // quiet and the slot can rest.
        lineL[delayPos] = flushBelowFloor (xL * (1.0f - q * 0.5f) + xR * q * 0.5f + g * ((1.0f - q) * dL + q * dR));
        lineR[delayPos] = flushBelowFloor (xR * (1.0f - q) + g * ((1.0f - q) * dR + q * dL));
        delayPos = (delayPos + 1) & mask;

        left[i] = blend (xL, dL, c.mix);
        right[i] = blend (xR, dR, c.mix);
    }
}

void FxSlot::processBitCrusher (float* left, float* right, int numSamples, Controls c) noexcept
{
    // Bits run from 16 down to 2, and levels = 2^(bits-1); at 2 bits the steps are 0.5.
    const int bits = (int) std::round (16.0f - 14.0f * c.p1);
    const float levels = std::exp2 ((float) (bits - 1));
    // Each captured value is held for hold more samples, dividing the rate by hold + 1 (up to 32).
    const int hold = (int) std::round (31.0f * c.p2);
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i], xR = right[i];
        if (crushCount > 0)
        {
            --crushCount;
        }
        else
        {
            crushHeld[0] = std::round (xL * levels) / levels;
            crushHeld[1] = std::round (xR * levels) / levels;
            crushCount = hold;
        }
        left[i] = blend (xL, crushHeld[0], c.mix);
        right[i] = blend (xR, crushHeld[1], c.mix);
    }
}

void FxSlot::processTiltEq (float* left, float* right, int numSamples, Controls c) noexcept
{
    // One-pole split at 800 Hz into low and high bands.
    const float coef = 1.0f - std::exp (-twoPi * 800.0f / (float) sampleRate);
    // Tilt runs from -0.85 to 0.85. At p1 = 0.5 the wet signal is high + low, which is the input;
    // at p1 = 1 it is high * 1.85 + low * 0.15.
    const float t = 0.85f * (2.0f * c.p1 - 1.0f);
    float* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        float low = toneState[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            low += (x[i] - low) * coef;
            const float wet = (x[i] - low) * (1.0f + t) + low * (1.0f - t);
            x[i] = blend (x[i], wet, c.mix);
        }
        toneState[ch] = flushBelowFloor (low);
    }
}

void FxSlot::processCompressor (float* left, float* right, int numSamples, Controls c) noexcept
{
    const float sr = (float) sampleRate;
    // Ratio 1 + 7 * p1, from 1:1 to 8:1, as a slope: p1 = 1 gives 0.875.
    const float slope = 1.0f - 1.0f / (7.0f * c.p1 + 1.0f);
    // Adding the boost to the level moves the 0 dB threshold down by up to 30 dB. At p1 = 1 the
    // makeup is 0.75 * 30 * 0.875, about 19.7 dB.
    const float boost = 30.0f * c.p1;
    // Gives back most of what the threshold takes away, so Amount mostly
    // changes the density, not the loudness.
    const float makeup = 0.75f * boost * slope;
    // Attack time 0.1 * 500^p2 ms, from 0.1 to 50 ms.
    const float ca = std::exp (-1000.0f / (0.1f * std::pow (500.0f, c.p2) * sr));
    const float cr = compressorRelease (c.p3, sr);
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i], xR = right[i];
        // The floor keeps log10 finite: silence reads as -120 dB.
        const float peak = std::max ({ std::abs (xL), std::abs (xR), 0.000001f });
        const float level = 20.0f * std::log10 (peak) + boost;
        float gr = 0.0f;
        // A 6 dB soft knee around 0. Both ends meet: at +3 dB the knee gives slope * 36 / 12 = 3 *
        // slope, and at -3 dB it gives 0.
        if (level >= 3.0f)
            gr = slope * level;
        else if (level > -3.0f)
            gr = slope * (level + 3.0f) * (level + 3.0f) / 12.0f;
        // The attack coefficient applies while reduction rises, the release while it falls.
        const float coef = gr > compEnv ? ca : cr;
        compEnv += (1.0f - coef) * (gr - compEnv);
        const float gain = std::pow (10.0f, (makeup - compEnv) / 20.0f);
        left[i] = blend (xL, xL * gain, c.mix);
        right[i] = blend (xR, xR * gain, c.mix);
    }
}
} // namespace OV

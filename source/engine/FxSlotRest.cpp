// A slot at rest: when its input and its whole state are exactly zero, working
// would write zeros over zeros, so the slot only runs on what keeps time.
#include "engine/FxSlot.h"
#include "engine/Lanes.h"
#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OV
{
namespace
{
    bool silent (const std::vector<float>& v) noexcept
    {
        return isSilent (v.data(), (int) v.size());
    }

    // Zeros among the latest `count` samples written before index `end` of a line.
    int trailingZeros (const std::vector<float>& line, int mask, int end, int count) noexcept
    {
        count = std::min (count, mask + 1);
        for (int i = 1; i <= count; ++i)
            if (floatBits (line[(size_t) ((end - i) & mask)]) != 0)
                return i - 1;
        return count;
    }

    // The run of zeros at the end of a pair of lines after `written` more samples.
    int quietAfter (int quiet, int size, int written, int zerosLeft, int zerosRight) noexcept
    {
        const int seen = std::min (written, size);
        if (zerosLeft == seen && zerosRight == seen)
            return std::min (quiet + written, size);
        return std::min (zerosLeft, zerosRight);
    }
} // namespace

bool FxSlot::rest (const float* left, const float* right, int numSamples, Controls c, float time) noexcept
{
    if (! isSilent (left, numSamples) || ! isSilent (right, numSamples))
        return false;
    if (! stateSilent (c))
        return false;
    keepTime (numSamples, c, time);
    resting = true;
    return true;
}

bool FxSlot::stateSilent (Controls c) const noexcept
{
    switch (type)
    {
        case fxDrive:
        case fxTiltEq:
            return (floatBits (toneState[0]) | floatBits (toneState[1])) == 0;
        case fxChorus:
            return chorusQuiet > chorusMask;
        case fxPhaser:
        {
            std::uint32_t any = floatBits (phaserFeedback[0]) | floatBits (phaserFeedback[1]);
            for (const auto& st : phaserStages)
                for (int s = 0; s < 4; ++s)
                    any |= floatBits (st.in[s]) | floatBits (st.out[s]);
            return any == 0;
        }
        case fxDelay:
            return delayQuiet > delayMask;
        case fxReverb:
            // Resting leaves the lines as it found them, silent: no need to look again.
            return resting || reverbSilent();
        case fxBitCrusher:
            return (floatBits (crushHeld[0]) | floatBits (crushHeld[1])) == 0;
        case fxCompressor:
        {
            // Silence asks for no gain reduction, and the envelope's release
            // toward 0 stalls where its step flushes to zero: from there on
            // it holds, and the output is +0 whatever the envelope. A held
            // envelope is as good as a silent one.
            const float gr = 0.0f;
            if (gr > compEnv)
                return false;
            const float release = compressorRelease (c.p3, (float) sampleRate);
            return floatBits (compEnv + (1.0f - release) * (gr - compEnv)) == floatBits (compEnv);
        }
        default:
            return false;
    }
}

bool FxSlot::reverbSilent() const noexcept
{
    // The filter states first: while a tail rings they are not zero, and they
    // spare scanning the lines.
    std::uint32_t any = floatBits (reverbLow[0]) | floatBits (reverbLow[1]) | floatBits (reverbIn[0]) | floatBits (reverbIn[1]);
    for (const auto& line : lines)
        any |= floatBits (line.damp);
    if (any != 0)
        return false;

    if (! silent (preDelayLeft) || ! silent (preDelayRight))
        return false;
    for (const auto& ap : allpasses)
        if (! silent (ap.buffer))
            return false;
    for (const auto& line : lines)
        if (! silent (line.buffer))
            return false;
    return true;
}

void FxSlot::noteQuiet (int numSamples) noexcept
{
    if (type == fxChorus)
    {
        chorusQuiet = quietAfter (chorusQuiet, chorusMask + 1, numSamples,
                                  trailingZeros (chorusLeft, chorusMask, chorusPos, numSamples),
                                  trailingZeros (chorusRight, chorusMask, chorusPos, numSamples));
    }
    else if (type == fxDelay)
    {
        delayQuiet = quietAfter (delayQuiet, delayMask + 1, numSamples,
                                 trailingZeros (delayLeft, delayMask, delayPos, numSamples),
                                 trailingZeros (delayRight, delayMask, delayPos, numSamples));
    }
}

void FxSlot::keepTime (int numSamples, Controls c, float time) noexcept
{
    const float sr = (float) sampleRate;
    const int n = std::max (0, numSamples);
    switch (type)
    {
        case fxChorus:
        {
            const float inc1 = chorusIncrement (c.p1, sr);
            const float inc2 = chorusWobbleIncrement (sr);
            float phase = chorusPhase, wobble = chorusWobblePhase;
            for (int i = 0; i < n; ++i)
                stepChorus (phase, wobble, inc1, inc2);
            chorusPhase = phase;
            chorusWobblePhase = wobble;
            chorusPos = (chorusPos + n) & chorusMask;
            break;
        }
        case fxPhaser:
        {
            const float inc = phaserIncrement (c.p1, sr);
            float phase = phaserPhase;
            for (int i = 0; i < n; ++i)
            {
                phase += inc;
                if (phase > 1.0f)
                    phase -= 1.0f;
            }
            phaserPhase = phase;
            break;
        }
        case fxDelay:
        {
            const float target = delayTarget (time);
            // Once a step no longer moves the glide, no later one will.
            for (int i = 0; i < n; ++i)
            {
                const float next = delayGlide (delaySmoothed, target);
                if (floatBits (next) == floatBits (delaySmoothed))
                    break;
                delaySmoothed = next;
            }
            delayPos = (delayPos + n) & delayMask;
            break;
        }
        case fxReverb:
            keepReverbTime (n, c);
            break;
        case fxBitCrusher:
        {
            // The count runs down to 0 and reloads with the hold on the sample after.
            const int hold = (int) std::round (31.0f * c.p2);
            if (crushCount >= n)
            {
                crushCount -= n;
            }
            else
            {
                const int afterReload = n - crushCount - 1;
                crushCount = hold - afterReload % (hold + 1);
            }
            break;
        }
        default:
            break;
    }
}

void FxSlot::keepReverbTime (int n, Controls c) noexcept
{
    // The size glide, the rotators' renormalisation and steps, and the
    // positions exactly as processReverb moves them.
    const float sr = (float) sampleRate;
    const float sizeTarget = 0.6f + 0.9f * c.p1;
    const float cs = 1.0f - std::exp (-1.0f / (0.15f * sr));
    if (reverbSize <= 0.0f)
        reverbSize = sizeTarget;

    renormaliseRotators();

    for (int i = 0; i < n; ++i)
    {
        const float next = reverbSize + (sizeTarget - reverbSize) * cs;
        if (floatBits (next) == floatBits (reverbSize))
            break;
        reverbSize = next;
    }

    // Four lines to a register: the eight rotations are independent, and
    // each lane multiplies and adds exactly as the scalar steps do.
    using Vec = Lanes::Vec;
    static_assert (numReverbLines == 2 * Lanes::count, "two registers of rotators");
    alignas (16) float rc[numReverbLines], rs[numReverbLines], sc[numReverbLines], ss[numReverbLines];
    for (int k = 0; k < numReverbLines; ++k)
    {
        rc[k] = lines[(size_t) k].rotCos;
        rs[k] = lines[(size_t) k].rotSin;
        sc[k] = lines[(size_t) k].stepCos;
        ss[k] = lines[(size_t) k].stepSin;
    }
    Vec c0 = Vec::fromRawArray (rc), c1 = Vec::fromRawArray (rc + 4);
    Vec s0 = Vec::fromRawArray (rs), s1 = Vec::fromRawArray (rs + 4);
    const Vec stepC0 = Vec::fromRawArray (sc), stepC1 = Vec::fromRawArray (sc + 4);
    const Vec stepS0 = Vec::fromRawArray (ss), stepS1 = Vec::fromRawArray (ss + 4);
    for (int i = 0; i < n; ++i)
    {
        const Vec nc0 = c0 * stepC0 - s0 * stepS0;
        const Vec ns0 = s0 * stepC0 + c0 * stepS0;
        const Vec nc1 = c1 * stepC1 - s1 * stepS1;
        const Vec ns1 = s1 * stepC1 + c1 * stepS1;
        c0 = nc0;
        s0 = ns0;
        c1 = nc1;
        s1 = ns1;
    }
    c0.copyToRawArray (rc);
    c1.copyToRawArray (rc + 4);
    s0.copyToRawArray (rs);
    s1.copyToRawArray (rs + 4);
    for (int k = 0; k < numReverbLines; ++k)
    {
        lines[(size_t) k].rotCos = rc[k];
        lines[(size_t) k].rotSin = rs[k];
    }

    for (auto& ap : allpasses)
        ap.pos = (int) (((std::size_t) ap.pos + (std::size_t) n) % ap.buffer.size());
    reverbPos += (std::uint32_t) n;
}
} // namespace OV

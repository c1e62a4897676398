// The Reverb type of FxSlot: an eight-line feedback delay network behind a
// band-limited, pre-delayed and diffused input.
#include "engine/FxSlot.h"

#include "engine/Lanes.h"
#include "engine/Silence.h"

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    constexpr double twoPi = 6.28318530717958647692;

    // Mutually prime-ish lengths so the lines' echoes do not pile up together.
    constexpr float nominalMs[FxSlot::numReverbLines] = { 13.7f, 17.9f, 22.3f, 26.1f, 30.7f, 35.3f, 41.1f, 47.9f };
    // Room for the largest size factor (1.5) plus the modulation.
    constexpr double sizedMs[FxSlot::numReverbLines] = { 21.9, 28.2, 34.8, 40.5, 47.4, 54.3, 63.0, 73.2 };
    constexpr double rotatorHz[FxSlot::numReverbLines] = { 0.31, 0.43, 0.53, 0.67, 0.79, 0.91, 1.07, 1.21 };
    // Even lines feed the left output, odd the right; these signs decorrelate
    // the pairs that share an input.
    constexpr float inputSign[FxSlot::numReverbLines] = { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };

    // Lengths at 44.1 kHz; 0..3 diffuse the left input, 4..7 the right.
    constexpr int allpassLength[FxSlot::numAllpasses] = { 142, 107, 379, 277, 149, 113, 397, 263 };
    constexpr float allpassGain[FxSlot::numAllpasses] = { 0.7f, 0.7f, 0.6f, 0.6f, 0.7f, 0.7f, 0.6f, 0.6f };

    using Lanes::Mask;
    using Lanes::Vec;
    constexpr int lanes = Lanes::count;
    constexpr int registers = FxSlot::numReverbLines / lanes;
    // Samples per pass of the input side, then of the network.
    constexpr int piece = 64;
    constexpr std::uint32_t diffuserFlushPeriod = 4096;

    alignas (16) constexpr std::uint32_t oddSigns[lanes] = { 0u, 0x80000000u, 0u, 0x80000000u };
    alignas (16) constexpr std::uint32_t upperSigns[lanes] = { 0u, 0u, 0x80000000u, 0x80000000u };

    // Four lines' constants and running state, one line per lane.
    struct NetworkLanes
    {
        Vec nominal, gLow, b, keep, inputGain, stepCos, stepSin, rotCos, rotSin, damp;
    };

    // flushBelowFloor on every lane. What the lines hold fades for a minute
    // below hearing on a long decay, and where denormals are kept it never
    // quite ends: flushed as it is written, it falls to +0 within seconds of
    // dropping under the floor, and the slot can rest.
    OV_LANES_INLINE Vec flushLanes (Vec x) noexcept
    {
        return x & ~Vec::lessThan (x & Mask::expand (0x7fffffffu), Vec (silenceFloor));
    }

    inline float diffuse (FxSlot::Allpass& ap, float g, float u) noexcept
    {
        float& stored = ap.buffer[(size_t) ap.pos];
        const float v = stored - g * u;
        stored = u + g * v;
        return v;
    }
} // namespace

void FxSlot::prepareReverb()
{
    for (int k = 0; k < numReverbLines; ++k)
    {
        auto& line = lines[(size_t) k];
        const int size = nextPow2 (std::ceil (sizedMs[k] * sampleRate / 1000.0 + 4.0));
        line.buffer.assign ((size_t) size, 0.0f);
        line.mask = size - 1;
        line.stepCos = (float) std::cos (twoPi * rotatorHz[k] / sampleRate);
        line.stepSin = (float) std::sin (twoPi * rotatorHz[k] / sampleRate);
    }
    for (int k = 0; k < numAllpasses; ++k)
    {
        const long length = std::max (1L, std::lround (allpassLength[k] * sampleRate / 44100.0));
        allpasses[(size_t) k].buffer.assign ((size_t) length, 0.0f);
        allpasses[(size_t) k].pos = 0;
    }
}

void FxSlot::clearReverb() noexcept
{
    for (int k = 0; k < numReverbLines; ++k)
    {
        auto& line = lines[(size_t) k];
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.damp = 0.0f;
        // Spread apart so the eight modulations never start in step.
        line.rotCos = std::cos (0.7f * (float) k);
        line.rotSin = std::sin (0.7f * (float) k);
    }
    for (auto& ap : allpasses)
    {
        std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);
        ap.pos = 0;
    }
    std::fill (preDelayLeft.begin(), preDelayLeft.end(), 0.0f);
    std::fill (preDelayRight.begin(), preDelayRight.end(), 0.0f);
    reverbPos = 0;
    reverbSize = 0.0f;
    reverbLow[0] = reverbLow[1] = 0.0f;
    reverbIn[0] = reverbIn[1] = 0.0f;
}

// The rotators' lengths drift by rounding; one Newton step per call keeps
// them on the unit circle.
void FxSlot::renormaliseRotators() noexcept
{
    for (auto& line : lines)
    {
        const float r = 1.5f - 0.5f * (line.rotCos * line.rotCos + line.rotSin * line.rotSin);
        line.rotCos *= r;
        line.rotSin *= r;
    }
}

OV_TARGET_CLONES void FxSlot::processReverb (float* left, float* right, int numSamples, Controls c) noexcept
{
    const float sr = (float) sampleRate;
    const float sizeTarget = 0.6f + 0.9f * c.p1;
    const float t60 = 0.25f * std::pow (24.0f, c.p1);
    const float t60High = t60 * (0.08f + 0.92f * std::pow (1.0f - c.p2, 2.5f));
    const float dampHz = std::min (12000.0f * std::pow (0.2f, c.p2), 0.45f * sr);
    const float cd = 1.0f - std::exp (-(float) twoPi * dampHz / sr);
    const float c100 = 1.0f - std::exp (-(float) twoPi * 100.0f / sr);
    const float cs = 1.0f - std::exp (-1.0f / (0.15f * sr));

    float pdSamples = (4.0f + 16.0f * c.p1) * sr / 1000.0f;
    pdSamples = pdSamples < 1.0f ? 1.0f : std::min (pdSamples, (float) preDelayMask);
    const auto preDelay = (std::uint32_t) pdSamples;

    float nominal[numReverbLines], gLow[numReverbLines], b[numReverbLines];
    for (int k = 0; k < numReverbLines; ++k)
    {
        nominal[k] = nominalMs[k] * sr / 1000.0f;
        // The gain that takes a sound down by 60 dB in T60 over this line's
        // round trips; the damping filter turns it into the T60hi gain at the top.
        gLow[k] = std::pow (10.0f, -3.0f * nominal[k] * sizeTarget / (t60 * sr));
        const float gHigh = std::pow (10.0f, -3.0f * nominal[k] * sizeTarget / (t60High * sr));
        b[k] = (gLow[k] - gHigh) / (gLow[k] + gHigh);
    }

    if (reverbSize <= 0.0f)
        reverbSize = sizeTarget;

    renormaliseRotators();

    const float modDepth = 0.35f * sr / 1000.0f;
    const float width = 0.35f * c.p3;
    const float invSqrt8 = 1.0f / std::sqrt (8.0f);
    const std::uint32_t pdMask = (std::uint32_t) preDelayMask;
    const std::uint32_t startPos = reverbPos;

    // The eight lines run side by side, four to a register: lines 0..3 in
    // net[0], 4..7 in net[1]. Only the reads and writes at each line's own
    // position stay one line at a time.
    NetworkLanes net[registers];
    float* buffers[numReverbLines];
    std::uint32_t masks[numReverbLines];
    for (int h = 0; h < registers; ++h)
    {
        alignas (16) float nom[lanes], gl[lanes], bb[lanes], keep[lanes], sign[lanes], sc[lanes], ss[lanes], rc[lanes], rs[lanes], dmp[lanes];
        for (int j = 0; j < lanes; ++j)
        {
            const int k = h * lanes + j;
            const auto& line = lines[(size_t) k];
            nom[j] = nominal[k];
            gl[j] = gLow[k];
            bb[j] = b[k];
            keep[j] = 1.0f - b[k];
            sign[j] = inputSign[k] * 0.35f;
            sc[j] = line.stepCos;
            ss[j] = line.stepSin;
            rc[j] = line.rotCos;
            rs[j] = line.rotSin;
            dmp[j] = line.damp;
            buffers[k] = lines[(size_t) k].buffer.data();
            masks[k] = (std::uint32_t) line.mask;
        }
        auto& n = net[h];
        n.nominal = Vec::fromRawArray (nom);
        n.gLow = Vec::fromRawArray (gl);
        n.b = Vec::fromRawArray (bb);
        n.keep = Vec::fromRawArray (keep);
        n.inputGain = Vec::fromRawArray (sign);
        n.stepCos = Vec::fromRawArray (sc);
        n.stepSin = Vec::fromRawArray (ss);
        n.rotCos = Vec::fromRawArray (rc);
        n.rotSin = Vec::fromRawArray (rs);
        n.damp = Vec::fromRawArray (dmp);
    }
    const Vec modDepthV (modDepth), one (1.0f), invSqrt8V (invSqrt8);
    // Sign bits that turn the butterflies' sums into differences in the
    // higher lane of each pair.
    const Mask negateOdd = Mask::fromRawArray (oddSigns), negateUpper = Mask::fromRawArray (upperSigns);

    for (int done = 0; done < numSamples; done += piece)
    {
        const int count = std::min (piece, numSamples - done);
        float* l = left + done;
        float* r = right + done;
        float sizes[piece], diffusedL[piece], diffusedR[piece], accL[piece], accR[piece];

        // The input side, a recurrence of its own: size glide, filters,
        // pre-delay and diffusers.
        for (int i = 0; i < count; ++i)
        {
            reverbSize += (sizeTarget - reverbSize) * cs;
            sizes[i] = reverbSize;

            // A 100 Hz high-pass keeps rumble and DC out of the tail, then the
            // damping low-pass.
            const float x[2] = { l[i], r[i] };
            for (int ch = 0; ch < 2; ++ch)
            {
                reverbLow[ch] += (x[ch] - reverbLow[ch]) * c100;
                const float h = x[ch] - reverbLow[ch];
                reverbIn[ch] += (h - reverbIn[ch]) * cd;
            }

            const std::uint32_t pos = reverbPos + (std::uint32_t) i;
            preDelayLeft[pos & pdMask] = reverbIn[0];
            preDelayRight[pos & pdMask] = reverbIn[1];
            float dL = preDelayLeft[(pos - preDelay) & pdMask];
            float dR = preDelayRight[(pos - preDelay) & pdMask];

            for (int k = 0; k < 4; ++k)
                dL = diffuse (allpasses[(size_t) k], allpassGain[k], dL);
            for (int k = 4; k < 8; ++k)
                dR = diffuse (allpasses[(size_t) k], allpassGain[k], dR);
            for (auto& ap : allpasses)
                if (++ap.pos >= (int) ap.buffer.size())
                    ap.pos = 0;
            diffusedL[i] = dL;
            diffusedR[i] = dR;
        }

        // The network.
        for (int i = 0; i < count; ++i)
        {
            const std::uint32_t pos = reverbPos + (std::uint32_t) i;
            const Vec size (sizes[i]);
            alignas (16) std::int32_t whole[numReverbLines];
            alignas (16) float early[numReverbLines], late[numReverbLines], taps[numReverbLines];
            Vec frac[registers];
            for (int h = 0; h < registers; ++h)
            {
                auto& n = net[h];
                const Vec rc = n.rotCos * n.stepCos - n.rotSin * n.stepSin;
                const Vec rs = n.rotSin * n.stepCos + n.rotCos * n.stepSin;
                n.rotCos = rc;
                n.rotSin = rs;
                const Vec delay = n.nominal * size + modDepthV * (one + rs);
                frac[h] = delay - Vec::truncate (delay);
                Lanes::truncateToInts (delay, whole + h * lanes);
            }
            for (int k = 0; k < numReverbLines; ++k)
            {
                const std::uint32_t at = pos - (std::uint32_t) whole[k];
                early[k] = buffers[k][at & masks[k]];
                late[k] = buffers[k][(at - 1u) & masks[k]];
            }

            Vec fb[registers];
            for (int h = 0; h < registers; ++h)
            {
                auto& n = net[h];
                const Vec tap = Vec::fromRawArray (early + h * lanes) * (one - frac[h]) + Vec::fromRawArray (late + h * lanes) * frac[h];
                tap.copyToRawArray (taps + h * lanes);
                n.damp = n.keep * tap + n.b * n.damp;
                fb[h] = n.damp * n.gLow;
            }
            float sumL = 0.0f, sumR = 0.0f;
            for (int k = 0; k < numReverbLines; k += 2)
            {
                sumL += taps[k];
                sumR += taps[k + 1];
            }
            accL[i] = sumL;
            accR[i] = sumR;

            // Natural-order Hadamard by butterflies: lossless mixing of all
            // lines. Each lane adds its partner to itself, negated first in
            // the higher lane of a pair, which is the pair's difference.
            for (auto& x : fb)
            {
                x = Lanes::swapPairs (x) + (x ^ negateOdd);
                x = Lanes::swapHalves (x) + (x ^ negateUpper);
            }
            const Vec lo = fb[0] + fb[1], hi = fb[0] - fb[1];

            const float dL = diffusedL[i], dR = diffusedR[i];
            alignas (16) float pairIn[lanes] = { dL, dR, dL, dR };
            const Vec input = Vec::fromRawArray (pairIn);
            alignas (16) float written[numReverbLines];
            flushLanes (lo * invSqrt8V + net[0].inputGain * input).copyToRawArray (written);
            flushLanes (hi * invSqrt8V + net[1].inputGain * input).copyToRawArray (written + lanes);
            for (int k = 0; k < numReverbLines; ++k)
                buffers[k][pos & masks[k]] = written[k];
        }

        for (int i = 0; i < count; ++i)
        {
            const float xL = l[i], xR = r[i];
            const float yL = accL[i] + 0.3f * diffusedL[i];
            const float yR = accR[i] + 0.3f * diffusedR[i];
            const float mid = 0.35f * (yL + yR);
            const float side = width * (yL - yR);
            l[i] = xL * (1.0f - c.mix) + (mid + side) * c.mix;
            r[i] = xR * (1.0f - c.mix) + (mid - side) * c.mix;
        }
        reverbPos += (std::uint32_t) count;
    }

    for (int h = 0; h < registers; ++h)
    {
        alignas (16) float rc[lanes], rs[lanes], dmp[lanes];
        net[h].rotCos.copyToRawArray (rc);
        net[h].rotSin.copyToRawArray (rs);
        net[h].damp.copyToRawArray (dmp);
        for (int j = 0; j < lanes; ++j)
        {
            auto& line = lines[(size_t) (h * lanes + j)];
            line.rotCos = rc[j];
            line.rotSin = rs[j];
            line.damp = flushBelowFloor (dmp[j]);
        }
    }
    // The input filters stop a hair above zero once their input is silent;
    // flushed once a call, they let the tail end.
    for (int ch = 0; ch < 2; ++ch)
    {
        reverbLow[ch] = flushBelowFloor (reverbLow[ch]);
        reverbIn[ch] = flushBelowFloor (reverbIn[ch]);
    }
    // Where denormals are kept, a silent diffuser's samples end up on the
    // smallest one for good. Flushing them whole every 4096 samples of
    // running time costs far less than flushing each sample as it is written.
    if (((reverbPos ^ startPos) & ~(std::uint32_t) (diffuserFlushPeriod - 1)) != 0)
        for (auto& ap : allpasses)
            for (auto& x : ap.buffer)
                x = flushBelowFloor (x);
}
} // namespace OV

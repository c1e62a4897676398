// The Reverb type of FxSlot: an eight-line feedback delay network behind a
// band-limited, pre-delayed and diffused input.
#include "engine/FxSlot.h"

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

void FxSlot::processReverb (float* left, float* right, int numSamples, Controls c) noexcept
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

    // The rotators' lengths drift by rounding; one Newton step per call keeps
    // them on the unit circle.
    for (auto& line : lines)
    {
        const float r = 1.5f - 0.5f * (line.rotCos * line.rotCos + line.rotSin * line.rotSin);
        line.rotCos *= r;
        line.rotSin *= r;
    }

    const float modDepth = 0.35f * sr / 1000.0f;
    const float width = 0.35f * c.p3;
    const float invSqrt8 = 1.0f / std::sqrt (8.0f);
    const std::uint32_t pdMask = (std::uint32_t) preDelayMask;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i], xR = right[i];
        reverbSize += (sizeTarget - reverbSize) * cs;

        // A 100 Hz high-pass keeps rumble and DC out of the tail, then the
        // damping low-pass.
        const float x[2] = { xL, xR };
        for (int ch = 0; ch < 2; ++ch)
        {
            reverbLow[ch] += (x[ch] - reverbLow[ch]) * c100;
            const float h = x[ch] - reverbLow[ch];
            reverbIn[ch] += (h - reverbIn[ch]) * cd;
        }

        preDelayLeft[reverbPos & pdMask] = reverbIn[0];
        preDelayRight[reverbPos & pdMask] = reverbIn[1];
        float dL = preDelayLeft[(reverbPos - preDelay) & pdMask];
        float dR = preDelayRight[(reverbPos - preDelay) & pdMask];

        for (int k = 0; k < 4; ++k)
            dL = diffuse (allpasses[(size_t) k], allpassGain[k], dL);
        for (int k = 4; k < 8; ++k)
            dR = diffuse (allpasses[(size_t) k], allpassGain[k], dR);

        float accL = 0.0f, accR = 0.0f;
        float fb[numReverbLines];
        for (int k = 0; k < numReverbLines; ++k)
        {
            auto& line = lines[(size_t) k];
            const float rc = line.rotCos * line.stepCos - line.rotSin * line.stepSin;
            const float rs = line.rotSin * line.stepCos + line.rotCos * line.stepSin;
            line.rotCos = rc;
            line.rotSin = rs;

            const float delay = nominal[k] * reverbSize + modDepth * (1.0f + rs);
            const auto whole = (std::uint32_t) delay;
            const float f = delay - (float) whole;
            const auto lineMask = (std::uint32_t) line.mask;
            const float* buf = line.buffer.data();
            const float tap = buf[(reverbPos - whole) & lineMask] * (1.0f - f)
                              + buf[(reverbPos - whole - 1u) & lineMask] * f;
            if ((k & 1) == 0)
                accL += tap;
            else
                accR += tap;

            line.damp = (1.0f - b[k]) * tap + b[k] * line.damp;
            fb[k] = line.damp * gLow[k];
        }

        for (auto& ap : allpasses)
            if (++ap.pos >= (int) ap.buffer.size())
                ap.pos = 0;

        // Natural-order Hadamard by butterflies: lossless mixing of all lines.
        for (int span = 1; span < numReverbLines; span <<= 1)
            for (int base = 0; base < numReverbLines; base += span << 1)
                for (int j = base; j < base + span; ++j)
                {
                    const float lo = fb[j], hi = fb[j + span];
                    fb[j] = lo + hi;
                    fb[j + span] = lo - hi;
                }

        for (int k = 0; k < numReverbLines; ++k)
        {
            auto& line = lines[(size_t) k];
            const float in = (k & 1) == 0 ? dL : dR;
            line.buffer[reverbPos & (std::uint32_t) line.mask] = fb[k] * invSqrt8 + inputSign[k] * 0.35f * in;
        }

        const float yL = accL + 0.3f * dL;
        const float yR = accR + 0.3f * dR;
        const float mid = 0.35f * (yL + yR);
        const float side = width * (yL - yR);
        left[i] = xL * (1.0f - c.mix) + (mid + side) * c.mix;
        right[i] = xR * (1.0f - c.mix) + (mid - side) * c.mix;
        ++reverbPos;
    }
}
} // namespace OV

#include <gtest/gtest.h>

#include "engine/FxSlot.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

OV::FxSettings fx (int type, float p1, float p2, float p3, float mix, float time = 0.25f)
{
    OV::FxSettings s;
    s.type = type;
    s.p1 = p1;
    s.p2 = p2;
    s.p3 = p3;
    s.mix = mix;
    s.time = time;
    return s;
}

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n = 0) : left (n), right (n) {}
    size_t size() const { return left.size(); }
};

Stereo noise (size_t n, float level = 0.5f, juce::int64 seed = 1)
{
    juce::Random random (seed);
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = level * (2.0f * random.nextFloat() - 1.0f);
        s.right[i] = level * (2.0f * random.nextFloat() - 1.0f);
    }
    return s;
}

Stereo impulse (size_t n, float left = 1.0f, float right = 1.0f)
{
    Stereo s (n);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

// Runs the slot over the signal in engine-sized chunks, in place.
void run (OV::FxSlot& slot, Stereo& s, const OV::FxSettings& settings, int chunk = 256)
{
    for (size_t start = 0; start < s.size(); start += (size_t) chunk)
    {
        const int n = (int) std::min ((size_t) chunk, s.size() - start);
        slot.process (s.left.data() + start, s.right.data() + start, n, settings);
    }
}

std::unique_ptr<OV::FxSlot> preparedSlot (double sampleRate = rate)
{
    auto slot = std::make_unique<OV::FxSlot>();
    slot->prepare (sampleRate);
    return slot;
}

float peakOf (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}

// Index of the largest magnitude sample at or after `from`.
size_t loudestAt (const std::vector<float>& v, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < v.size(); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}

bool allFinite (const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
            return false;
    return true;
}
} // namespace

TEST (FxSlotTest, BuffersAreSizedForEverySampleRate)
{
    const struct
    {
        double rate;
        size_t chorus, delay, line0, line7, allpass2;
    } cases[] = {
        { 44100.0, 2048, 131072, 1024, 4096, 379 },
        { 48000.0, 2048, 131072, 2048, 4096, 413 },
        { 96000.0, 4096, 262144, 4096, 8192, 825 },
        { 192000.0, 8192, 524288, 8192, 16384, 1650 },
    };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot (c.rate);
        EXPECT_EQ (slot->chorusLeft.size(), c.chorus) << c.rate;
        EXPECT_EQ (slot->chorusRight.size(), c.chorus) << c.rate;
        EXPECT_EQ (slot->chorusMask, (int) c.chorus - 1) << c.rate;
        EXPECT_EQ (slot->preDelayLeft.size(), c.chorus) << c.rate;
        EXPECT_EQ (slot->delayLeft.size(), c.delay) << c.rate;
        EXPECT_EQ (slot->delayRight.size(), c.delay) << c.rate;
        EXPECT_EQ (slot->delayMask, (int) c.delay - 1) << c.rate;
        EXPECT_EQ (slot->lines[0].buffer.size(), c.line0) << c.rate;
        EXPECT_EQ (slot->lines[7].buffer.size(), c.line7) << c.rate;
        EXPECT_EQ (slot->allpasses[2].buffer.size(), c.allpass2) << c.rate;
        // The longest line delay (size 1.5 plus full modulation) stays inside its buffer.
        const double nominalMs[] = { 13.7, 17.9, 22.3, 26.1, 30.7, 35.3, 41.1, 47.9 };
        for (int k = 0; k < OV::FxSlot::numReverbLines; ++k)
            EXPECT_GT ((double) slot->lines[(size_t) k].buffer.size(), (1.5 * nominalMs[k] + 0.7) * c.rate / 1000.0 + 2.0)
                << c.rate << " line " << k;
        EXPECT_EQ (slot->type, -1);
    }
}

TEST (FxSlotTest, NoneAndUnknownTypesLeaveTheBufferBitIdentical)
{
    for (int type : { 0, -4, 9, 1000 })
    {
        auto slot = preparedSlot();
        const auto input = noise (1000);
        auto s = input;
        run (*slot, s, fx (type, 1.0f, 1.0f, 1.0f, 1.0f));
        EXPECT_EQ (s.left, input.left) << type;
        EXPECT_EQ (s.right, input.right) << type;
        EXPECT_EQ (slot->type, 0) << type;
    }
}

TEST (FxSlotTest, MixZeroGivesTheDryInputForEveryType)
{
    for (int type = 1; type < OV::numFxTypes; ++type)
    {
        auto slot = preparedSlot();
        const auto input = noise (4800);
        auto s = input;
        run (*slot, s, fx (type, 0.8f, 0.7f, 0.9f, 0.0f));
        EXPECT_EQ (s.left, input.left) << OV::fxInfo[(size_t) type].name;
        EXPECT_EQ (s.right, input.right) << OV::fxInfo[(size_t) type].name;
    }
}

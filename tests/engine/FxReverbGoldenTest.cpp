#include <gtest/gtest.h>

#include "engine/FxSlot.h"

#include <juce_core/juce_core.h>

#include "support/BitHash.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The reverb's network is reworked for speed from time to time; its output must
// not change by a single bit when that happens. Each case plays a fixed signal
// through one slot and compares a hash of the raw sample bits with the hash
// recorded from the reverb before any such rework. A failure prints the new
// hash; record a new one only for a change that is meant to change the sound.
using namespace OV::Test;

namespace
{
// The per-call constants come from the maths library: the hashes hold only
// where it computes these as the recording build's did.
std::uint64_t mathsFingerprint()
{
    const float values[] = { std::pow (24.0f, 0.37f),       std::pow (0.63f, 2.5f),     std::pow (0.2f, 0.41f),
                             std::pow (10.0f, -0.0123f),    std::exp (-0.013f),         std::exp (-1.0f / 7200.0f),
                             (float) std::cos (4.1e-5),     (float) std::sin (4.1e-5),  std::cos (4.9f),
                             std::sin (4.9f) };
    return hashBits (hashStart, values, std::size (values));
}

constexpr std::uint64_t recordedFingerprint = 0x2b5f35653d43ed16ull;

struct Case
{
    double rate;
    float size, damp, width, mix;
    float nextSize; // the size after the first half, so the size glide runs
    std::uint64_t recorded;
};

// Noise bursts, an impulse, signed zeros and silence long enough for the tail
// to die into exact zeros, in chunks of varying length (1 to 600 samples).
std::uint64_t play (const Case& c)
{
    auto slot = std::make_unique<OV::FxSlot>();
    slot->prepare (c.rate);
    OV::FxSettings fx;
    fx.type = OV::fxReverb;
    fx.p1 = c.size;
    fx.p2 = c.damp;
    fx.p3 = c.width;
    fx.mix = c.mix;

    const size_t length = (size_t) (4.5 * c.rate);
    std::vector<float> left (length, 0.0f), right (length, 0.0f);
    juce::Random random (5);
    for (size_t i = 0; i < (size_t) (0.3 * c.rate); ++i)
    {
        left[i] = 0.4f * (2.0f * random.nextFloat() - 1.0f);
        right[i] = 0.4f * (2.0f * random.nextFloat() - 1.0f);
    }
    const size_t click = (size_t) (0.6 * c.rate);
    left[click] = 1.0f;
    right[click + 3] = -0.7f;
    for (size_t i = click + 10; i < click + 400; i += 3)
        left[i] = right[i + 1] = -0.0f;

    std::uint64_t h = hashStart;
    size_t start = 0;
    while (start < length)
    {
        if (start >= length / 2)
            fx.p1 = c.nextSize;
        const size_t n = std::min (length - start, (size_t) (1 + random.nextInt (600)));
        slot->process (left.data() + start, right.data() + start, (int) n, fx);
        start += n;
    }
    h = hashBits (h, left.data(), length);
    return hashBits (h, right.data(), length);
}
} // namespace

TEST (FxReverbGolden, MatchesTheRecordedRenders)
{
    if (mathsFingerprint() != recordedFingerprint)
        GTEST_SKIP() << "recorded with another maths library; fingerprint " << hex (mathsFingerprint());
#if defined(__clang__)
    GTEST_SKIP() << "recorded from a GCC build";
#endif

    const Case cases[] = {
        // The shortest tail falls below -600 dB and ends there.
        { 48000.0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0x77cf563bacf9a9cdull },
        { 48000.0, 0.5f, 0.4f, 0.8f, 0.5f, 0.9f, 0x3dc430f1eda5692bull },
        { 44100.0, 1.0f, 1.0f, 1.0f, 0.3f, 0.2f, 0x3888abc538616b46ull },
        { 96000.0, 0.7f, 0.6f, 0.5f, 1.0f, 0.7f, 0x716e6e087c6bc458ull },
        { 8000.0, 0.2f, 0.9f, 1.0f, 0.8f, 1.0f, 0x65fdfc5af0b558a9ull },
        { 48000.0, 0.6f, 0.2f, 1.0f, 0.0f, 0.6f, 0x7d800a253b0ebd5full },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.size << ", damp " << c.damp);
        EXPECT_EQ (hex (play (c)), hex (c.recorded));
    }
}

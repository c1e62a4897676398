#include <gtest/gtest.h>

#include "engine/FxSlot.h"
#include "support/AllocationCounter.h"
#include "support/Render.h"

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

// Peak from `from` to the end.
float peakOf (const std::vector<float>& v, size_t from = 0)
{
    return OV::Test::peak (v, (int) from, (int) (v.size() - from));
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

bool allFinite (const Stereo& s) { return OV::Test::allFinite (s.left) && OV::Test::allFinite (s.right); }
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

// A host can announce any rate. Past the rates audio hardware runs at the
// slot sizes its lines as for the nearest supported rate instead of asking for
// gigabytes (or never finishing), and every type still renders finite audio.
TEST (FxSlotTest, AnAbsurdHostRateIsHeldToTheSupportedRange)
{
    const auto highest = preparedSlot (768000.0), lowest = preparedSlot (1000.0);
    const struct
    {
        double rate;
        const OV::FxSlot& like;
    } cases[] = { { 4.0e6, *highest }, { 1.0e12, *highest }, { 1.0e-30, *lowest }, { 1.0, *lowest } };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot (c.rate);
        // Checked before the next, larger case can try to allocate.
        ASSERT_EQ (slot->delayLeft.size(), c.like.delayLeft.size()) << c.rate;
        ASSERT_EQ (slot->chorusLeft.size(), c.like.chorusLeft.size()) << c.rate;
        for (int k = 0; k < OV::FxSlot::numReverbLines; ++k)
            ASSERT_EQ (slot->lines[(size_t) k].buffer.size(), c.like.lines[(size_t) k].buffer.size()) << c.rate;
        EXPECT_EQ (slot->sampleRate, c.like.sampleRate) << c.rate;
        for (int type = 1; type < OV::numFxTypes; ++type)
        {
            auto s = noise (4096);
            run (*slot, s, fx (type, 0.7f, 0.6f, 0.5f, 1.0f, 0.3f));
            EXPECT_TRUE (allFinite (s)) << OV::fxInfo[(size_t) type].name << " at " << c.rate;
        }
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

namespace
{
Stereo sine (size_t n, double hz, float level = 1.0f, double sampleRate = rate)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = level * (float) std::sin (twoPi * hz * (double) i / sampleRate);
    return s;
}

// Amplitude of the component at hz over [from, to), by correlation.
double amplitudeAt (const std::vector<float>& v, double hz, size_t from, size_t to, double sampleRate = rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        re += v[i] * std::cos (twoPi * hz * (double) i / sampleRate);
        im += v[i] * std::sin (twoPi * hz * (double) i / sampleRate);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

// RMS over [from, to).
double rmsOf (const std::vector<float>& v, size_t from, size_t to)
{
    return OV::Test::rms (v, (int) from, (int) (to - from));
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

// After any switch away (even a zero-length call), a type starts from silence:
// silence in gives exact silence out. Staying on the type lets its memory ring on.
TEST (FxSlotTest, ATypeChangeStartsTheEffectFromSilence)
{
    const OV::FxSettings other = fx (OV::fxBitCrusher, 0.5f, 0.0f, 0.0f, 1.0f);
    for (int type = 1; type < OV::numFxTypes; ++type)
    {
        const auto settings = fx (type, 0.8f, 0.7f, 0.6f, 1.0f, 0.01f);
        for (int path = 0; path < 4; ++path)
        {
            auto slot = preparedSlot();
            auto loud = noise (9600);
            run (*slot, loud, settings);
            if (path == 1)
                run (*slot, loud, fx (OV::fxNone, 0, 0, 0, 1));
            if (path == 2)
                run (*slot, loud, other.type == type ? fx (OV::fxDrive, 0, 0, 0, 1) : other);
            if (path == 3)
                slot->process (loud.left.data(), loud.right.data(), 0, other.type == type ? fx (OV::fxDrive, 0, 0, 0, 1) : other);

            Stereo quiet (2400);
            run (*slot, quiet, settings);
            const float tail = std::max (peakOf (quiet.left), peakOf (quiet.right));
            if (path > 0)
            {
                EXPECT_EQ (tail, 0.0f) << OV::fxInfo[(size_t) type].name << " path " << path;
            }
            else if (type != OV::fxCompressor)
            {
                EXPECT_GT (tail, 0.0f) << OV::fxInfo[(size_t) type].name;
            }
        }
    }
}

TEST (FxSlotTest, EveryTypeStaysFiniteUnderOneMinuteOfNoiseAtMaximumSettings)
{
    for (int type = 1; type < OV::numFxTypes; ++type)
    {
        auto slot = preparedSlot();
        const auto settings = fx (type, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f);
        float peak = 0.0f;
        bool finite = true;
        for (int second = 0; second < 60 && finite; ++second)
        {
            auto s = noise ((size_t) rate, 1.0f, second + 1);
            run (*slot, s, settings);
            finite = allFinite (s);
            peak = std::max ({ peak, peakOf (s.left), peakOf (s.right) });
        }
        EXPECT_TRUE (finite) << OV::fxInfo[(size_t) type].name;
        EXPECT_LT (peak, 50.0f) << OV::fxInfo[(size_t) type].name;

        // And the tail dies away to true silence rather than denormals.
        Stereo quiet ((size_t) rate * 12);
        run (*slot, quiet, settings);
        for (size_t i = quiet.size() - 4800; i < quiet.size(); ++i)
        {
            ASSERT_NE (std::fpclassify (quiet.left[i]), FP_SUBNORMAL) << OV::fxInfo[(size_t) type].name;
            ASSERT_NE (std::fpclassify (quiet.right[i]), FP_SUBNORMAL) << OV::fxInfo[(size_t) type].name;
        }
    }
}

TEST (FxSlotTest, DriveAddsOddHarmonicsThatGrowWithDrive)
{
    const double hz = 500.0; // a whole number of cycles in the window
    const struct
    {
        float drive, level;
        double minThirdDb, maxThirdDb;
    } cases[] = { { 0.0f, 0.1f, -200.0, -50.0 }, { 1.0f, 0.5f, -14.0, -6.0 } };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot();
        auto s = sine (9600, hz, c.level);
        run (*slot, s, fx (OV::fxDrive, c.drive, 1.0f, 0.0f, 1.0f));
        const double fundamental = amplitudeAt (s.left, hz, 4800, 9600);
        const double third = db (amplitudeAt (s.left, 3 * hz, 4800, 9600) / fundamental);
        EXPECT_GT (third, c.minThirdDb) << c.drive;
        EXPECT_LT (third, c.maxThirdDb) << c.drive;
        EXPECT_LT (amplitudeAt (s.left, 2 * hz, 4800, 9600) / fundamental, 1.0e-3) << c.drive;
    }

    // Tone 0 is a 400 Hz low-pass, tone 1 a 16 kHz one: a 6 kHz tone loses
    // over 18 dB more with the first.
    double level[2];
    for (int tone = 0; tone < 2; ++tone)
    {
        auto slot = preparedSlot();
        auto s = sine (9600, 6000.0, 0.1f);
        run (*slot, s, fx (OV::fxDrive, 0.0f, (float) tone, 0.0f, 1.0f));
        level[tone] = amplitudeAt (s.left, 6000.0, 4800, 9600);
    }
    EXPECT_GT (db (level[1] / level[0]), 18.0);
}

TEST (FxSlotTest, TiltEqIsFlatAtTheCentreAndTiltsAroundItsPivot)
{
    auto flat = preparedSlot();
    const auto input = noise (4800);
    auto s = input;
    run (*flat, s, fx (OV::fxTiltEq, 0.5f, 0.0f, 0.0f, 1.0f));
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_NEAR (s.left[i], input.left[i], 1.0e-6f) << i;

    // Full tilt turns the lows down towards 1 - 0.85 and the highs up towards
    // 1 + 0.85; the one-pole split never quite reaches either.
    const struct
    {
        float tilt;
        double hz, minGain, maxGain;
    } cases[] = { { 1.0f, 50.0, 0.15, 0.3 }, { 1.0f, 15000.0, 1.7, 1.85 }, { 0.0f, 50.0, 1.7, 1.85 }, { 0.0f, 15000.0, 0.15, 0.3 } };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot();
        auto tone = sine (48000, c.hz, 0.5f);
        run (*slot, tone, fx (OV::fxTiltEq, c.tilt, 0.0f, 0.0f, 1.0f));
        const double gain = amplitudeAt (tone.left, c.hz, 24000, 48000) / 0.5;
        EXPECT_GT (gain, c.minGain) << c.tilt << " at " << c.hz;
        EXPECT_LT (gain, c.maxGain) << c.tilt << " at " << c.hz;
    }
}

TEST (FxSlotTest, CompressorAtAmountZeroIsTheIdentityAndSqueezesLevelsAtFull)
{
    auto idle = preparedSlot();
    const auto input = noise (4800);
    auto s = input;
    run (*idle, s, fx (OV::fxCompressor, 0.0f, 0.3f, 0.3f, 1.0f));
    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);

    // Amount 1: ratio 8, threshold -30 dBFS, about 19.7 dB of make-up. A loud
    // tone comes out quieter, a quiet one louder: 60 dB in, well under 20 out.
    const struct
    {
        float level;
        double expectedDb;
    } cases[] = { { 1.0f, -6.6 }, { 0.001f, -60.0 + 19.7 } };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot();
        auto tone = sine (48000, 1000.0, c.level);
        run (*slot, tone, fx (OV::fxCompressor, 1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_NEAR (db (peakOf (tone.left, 24000)), c.expectedDb, 1.0) << c.level;
    }
}

TEST (FxSlotTest, BitCrusherQuantisesToItsStepsAndHoldsValues)
{
    const struct
    {
        float bits, rate;
        float step;
        int run;
    } cases[] = { { 1.0f, 0.0f, 0.5f, 1 }, { 0.0f, 0.0f, 1.0f / 32768.0f, 1 }, { 1.0f, 1.0f, 0.5f, 32 }, { 0.5f, 0.5f, 1.0f / 256.0f, 17 } };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot();
        const auto input = noise (4096);
        auto s = input;
        run (*slot, s, fx (OV::fxBitCrusher, c.bits, c.rate, 0.0f, 1.0f), 100);
        for (size_t i = 0; i < s.size(); ++i)
        {
            const float steps = s.left[i] / c.step;
            ASSERT_EQ (steps, std::round (steps)) << i;
            // Each value is taken from the first input sample of its run.
            const size_t first = i - i % (size_t) c.run;
            ASSERT_EQ (s.left[i], std::round (input.left[first] / c.step) * c.step) << c.bits << " " << c.rate << " at " << i;
            ASSERT_EQ (s.right[i], std::round (input.right[first] / c.step) * c.step);
        }
    }
}

TEST (FxSlotTest, DelayRepeatsAfterItsTimeInSamples)
{
    const struct
    {
        double sampleRate;
        float time;
        size_t expected;
    } cases[] = {
        { 48000.0, 0.01f, 480 },
        { 96000.0, 0.01f, 960 },
        { 44100.0, 0.5f, 22050 },
        { 48000.0, 0.0f, 1 },
        { 48000.0, std::nanf (""), 1 },
        { 48000.0, 10.0f, 131069 },
        { 48000.0, std::numeric_limits<float>::infinity(), 131069 },
    };
    for (const auto& c : cases)
    {
        auto slot = preparedSlot (c.sampleRate);
        auto s = impulse (c.expected + 1000);
        run (*slot, s, fx (OV::fxDelay, 0.0f, 0.0f, 0.0f, 1.0f, c.time));
        ASSERT_TRUE (allFinite (s)) << c.time;
        EXPECT_EQ (loudestAt (s.left), c.expected) << c.time << " at " << c.sampleRate;
        EXPECT_EQ (loudestAt (s.right), c.expected) << c.time << " at " << c.sampleRate;
        EXPECT_NEAR (s.left[c.expected], 1.0f, 1.0e-6f);
    }
}

TEST (FxSlotTest, DelayFeedbackRepeatsAndPingPongAlternates)
{
    const float g = 0.92f;
    const size_t d = 480;
    // Ping-pong 0: each side repeats itself; 1: the repeats alternate.
    auto straight = preparedSlot();
    auto s = impulse (5 * d, 1.0f, 0.0f);
    run (*straight, s, fx (OV::fxDelay, 0.0f, 1.0f, 0.0f, 1.0f, 0.01f));
    EXPECT_EQ (peakOf (s.right), 0.0f);
    for (size_t k = 1; k <= 4; ++k)
        EXPECT_NEAR (s.left[k * d], std::pow (g, (float) k - 1), 1.0e-5f) << k;

    auto pingPong = preparedSlot();
    s = impulse (5 * d, 1.0f, 0.0f);
    run (*pingPong, s, fx (OV::fxDelay, 0.0f, 1.0f, 1.0f, 1.0f, 0.01f));
    for (size_t k = 1; k <= 4; ++k)
    {
        const auto& loud = (k % 2 == 1) ? s.left : s.right;
        const auto& silent = (k % 2 == 1) ? s.right : s.left;
        EXPECT_NEAR (loud[k * d], 0.5f * std::pow (g, (float) k - 1), 1.0e-5f) << k;
        EXPECT_EQ (silent[k * d], 0.0f) << k;
    }
}

TEST (FxSlotTest, DelayTimeChangesGlideInsteadOfJumping)
{
    auto slot = preparedSlot();
    Stereo settle (4800);
    run (*slot, settle, fx (OV::fxDelay, 0.0f, 0.0f, 0.0f, 1.0f, 0.01f));

    // Right after the change the echo is still close to the old time...
    auto s = impulse (2000);
    run (*slot, s, fx (OV::fxDelay, 0.0f, 0.0f, 0.0f, 1.0f, 0.02f));
    const size_t early = loudestAt (s.left);
    EXPECT_GT (early, 480u);
    EXPECT_LT (early, 800u);

    // ...and once the glide has settled it is at the new one.
    Stereo wait (48000);
    run (*slot, wait, fx (OV::fxDelay, 0.0f, 0.0f, 0.0f, 1.0f, 0.02f));
    s = impulse (2000);
    run (*slot, s, fx (OV::fxDelay, 0.0f, 0.0f, 0.0f, 1.0f, 0.02f));
    EXPECT_EQ (loudestAt (s.left), 960u);
}

TEST (FxSlotTest, ChorusEchoesStayInsideItsDelayRange)
{
    // Fastest, deepest, widest: every echo of an impulse lands between the
    // shortest (6 ms less the wobble) and longest (9.1 + 6.4 + 0.06 ms) delay.
    const size_t period = 1000;
    const auto earliest = (size_t) std::floor ((6.0 - 0.06) * rate / 1000.0) - 2;
    const auto latest = (size_t) std::ceil ((9.1 + 6.4 + 0.06) * rate / 1000.0) + 3;
    auto slot = preparedSlot();
    Stereo s (period * 96);
    for (size_t i = 0; i < s.size(); i += period)
        s.left[i] = s.right[i] = 1.0f;
    run (*slot, s, fx (OV::fxChorus, 1.0f, 1.0f, 1.0f, 1.0f));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const size_t offset = i % period;
        if (offset < earliest || offset > latest)
        {
            ASSERT_EQ (s.left[i], 0.0f) << i;
            ASSERT_EQ (s.right[i], 0.0f) << i;
        }
    }
    EXPECT_GT (peakOf (s.left), 0.3f);
    // Spread gives the right channel its own sweep.
    EXPECT_NE (s.left, s.right);
}

TEST (FxSlotTest, PhaserPassesAllEnergyAndSweepsANotchWhenMixed)
{
    // Alone the allpass chain keeps the level of broadband noise.
    auto slot = preparedSlot();
    const auto input = noise (48000);
    auto s = input;
    run (*slot, s, fx (OV::fxPhaser, 1.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_NEAR (rmsOf (s.left, 4800, 48000) / rmsOf (input.left, 4800, 48000), 1.0, 0.05);

    // Mixed half and half, a 1 kHz tone fades in and out as a notch sweeps by.
    const float oneHertz = (float) (std::log (20.0) / std::log (80.0));
    auto mixed = preparedSlot();
    auto tone = sine (48000, 1000.0);
    run (*mixed, tone, fx (OV::fxPhaser, oneHertz, 1.0f, 0.0f, 0.5f));
    double quietest = 1.0, loudest = 0.0;
    for (size_t from = 0; from + 480 <= tone.size(); from += 480)
    {
        const double r = rmsOf (tone.left, from, from + 480);
        quietest = std::min (quietest, r);
        loudest = std::max (loudest, r);
    }
    EXPECT_LT (quietest, 0.15);
    EXPECT_GT (loudest, 0.6);
}

namespace
{
// Decay time from the energy decay curve (backward-integrated energy) of
// both channels: the slope between -5 and -25 dB, extended to 60 dB.
double measuredT60 (const Stereo& s, double sampleRate)
{
    std::vector<double> curve (s.size() + 1, 0.0);
    for (size_t i = s.size(); i-- > 0;)
        curve[i] = curve[i + 1] + (double) s.left[i] * s.left[i] + (double) s.right[i] * s.right[i];
    const auto timeAt = [&] (double dropDb)
    {
        const double threshold = curve[0] * std::pow (10.0, -dropDb / 10.0);
        size_t i = 0;
        while (i < s.size() && curve[i] > threshold)
            ++i;
        return (double) i / sampleRate;
    };
    return 60.0 / 20.0 * (timeAt (25.0) - timeAt (5.0));
}

Stereo reverbImpulse (double sampleRate, float size, float damp, float width, double seconds)
{
    OV::FxSlot slot;
    slot.prepare (sampleRate);
    auto s = impulse ((size_t) (seconds * sampleRate));
    run (slot, s, fx (OV::fxReverb, size, damp, width, 1.0f));
    return s;
}
} // namespace

TEST (FxSlotReverbTest, DecayTimeFollowsSize)
{
    const struct
    {
        double sampleRate;
        float size;
        double t60;
    } cases[] = {
        { 48000.0, 0.0f, 0.25 },
        { 48000.0, 0.5f, 0.25 * std::sqrt (24.0) },
        { 48000.0, 1.0f, 6.0 },
        { 44100.0, 0.5f, 0.25 * std::sqrt (24.0) },
        { 96000.0, 0.5f, 0.25 * std::sqrt (24.0) },
        { 192000.0, 0.0f, 0.25 },
    };
    for (const auto& c : cases)
    {
        const auto s = reverbImpulse (c.sampleRate, c.size, 0.0f, 1.0f, 0.3 + 1.3 * c.t60);
        ASSERT_TRUE (allFinite (s));
        EXPECT_NEAR (measuredT60 (s, c.sampleRate) / c.t60, 1.0, 0.15) << "size " << c.size << " at " << c.sampleRate;
    }
}

TEST (FxSlotReverbTest, DampingShortensTheHighFrequencyDecay)
{
    // The band above about 8 kHz, by three one-pole high-passes in a row.
    const auto highBand = [] (Stereo s)
    {
        const float c = 1.0f - std::exp (-(float) twoPi * 8000.0f / (float) rate);
        for (auto* channel : { &s.left, &s.right })
            for (int pass = 0; pass < 3; ++pass)
            {
                float low = 0.0f;
                for (auto& x : *channel)
                {
                    low += (x - low) * c;
                    x -= low;
                }
            }
        return s;
    };
    // The band below about 300 Hz.
    const auto lowBand = [] (Stereo s)
    {
        const float c = 1.0f - std::exp (-(float) twoPi * 300.0f / (float) rate);
        for (auto* channel : { &s.left, &s.right })
            for (int pass = 0; pass < 3; ++pass)
            {
                float low = 0.0f;
                for (auto& x : *channel)
                    x = (low += (x - low) * c);
            }
        return s;
    };
    const auto undamped = reverbImpulse (rate, 1.0f, 0.0f, 1.0f, 8.0);
    const auto damped = reverbImpulse (rate, 1.0f, 1.0f, 1.0f, 8.0);
    // The interpolated line reads already soften the highs a little; Damp
    // takes them down much faster and leaves the lows ringing for T60.
    EXPECT_LT (measuredT60 (highBand (damped), rate), 0.7 * measuredT60 (highBand (undamped), rate));
    EXPECT_NEAR (measuredT60 (lowBand (damped), rate) / 6.0, 1.0, 0.2);
}

TEST (FxSlotReverbTest, PreDelayFollowsSize)
{
    // The first wet sample arrives after 4 ms at size 0 and 20 ms at size 1.
    const struct
    {
        float size;
        size_t samples;
    } cases[] = { { 0.0f, 192 }, { 0.5f, 576 }, { 1.0f, 960 } };
    for (const auto& c : cases)
    {
        const auto s = reverbImpulse (rate, c.size, 0.3f, 1.0f, 0.05);
        size_t first = 0;
        while (first < s.size() && s.left[first] == 0.0f)
            ++first;
        EXPECT_EQ (first, c.samples) << c.size;
    }
}

TEST (FxSlotReverbTest, WidthZeroGivesIdenticalChannels)
{
    for (float width : { 0.0f, 1.0f })
    {
        OV::FxSlot slot;
        slot.prepare (rate);
        auto s = noise (24000);
        run (slot, s, fx (OV::fxReverb, 0.6f, 0.4f, width, 1.0f));
        EXPECT_GT (rmsOf (s.left, 0, s.size()), 0.01);
        if (width == 0.0f)
            EXPECT_EQ (s.left, s.right);
        else
            EXPECT_NE (s.left, s.right);
    }
}

TEST (FxSlotReverbTest, AConstantInputLeavesNoLastingTail)
{
    OV::FxSlot slot;
    slot.prepare (rate);
    Stereo s (3 * (size_t) rate);
    std::fill (s.left.begin(), s.left.end(), 0.5f);
    std::fill (s.right.begin(), s.right.end(), -0.5f);
    run (slot, s, fx (OV::fxReverb, 0.5f, 0.0f, 1.0f, 1.0f));
    EXPECT_LT (peakOf (s.left, s.size() - 24000), 1.0e-3f);
    EXPECT_LT (peakOf (s.right, s.size() - 24000), 1.0e-3f);
}

// After a burst, each tail rings on until it lies far below anything a
// listener could hear, then falls to exact silence, and the slot rests. The
// longest tails each type can make; the one-pole smoothers of Drive, Tilt EQ
// and the reverb's input would otherwise stop a hair above zero for good.
TEST (FxSlotTest, TailsRingDownFarBelowHearingThenTheSlotRests)
{
    struct Case
    {
        OV::FxSettings settings;
        double restWithin; // seconds after the burst
    };
    const Case cases[] = {
        { fx (OV::fxDrive, 0.6f, 0.0f, 0.0f, 1.0f), 1.0 },
        { fx (OV::fxTiltEq, 0.8f, 0.0f, 0.0f, 1.0f), 1.0 },
        { fx (OV::fxPhaser, 0.5f, 0.5f, 1.0f, 1.0f), 5.0 },
        { fx (OV::fxDelay, 0.0f, 1.0f, 0.5f, 1.0f, 0.02f), 30.0 },
        { fx (OV::fxReverb, 1.0f, 0.0f, 1.0f, 1.0f), 80.0 },
    };
    constexpr int chunk = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings.type);
        auto slot = preparedSlot();
        Stereo burst = noise ((size_t) (0.2 * rate));
        run (*slot, burst, c.settings, chunk);

        Stereo s ((size_t) chunk);
        float firstPeak = -1.0f, lastPeak = 0.0f; // of the first chunk, of the last 64 samples that sounded
        int restedAt = -1, chunks = 0;
        const int limit = (int) (c.restWithin * rate / chunk);
        for (; chunks < limit && restedAt < 0; ++chunks)
        {
            std::fill (s.left.begin(), s.left.end(), 0.0f);
            std::fill (s.right.begin(), s.right.end(), 0.0f);
            slot->process (s.left.data(), s.right.data(), chunk, c.settings);
            if (firstPeak < 0.0f)
                firstPeak = std::max (peakOf (s.left), peakOf (s.right));
            if (slot->resting)
                restedAt = chunks;
            int last = chunk - 1;
            while (last >= 0 && s.left[(size_t) last] == 0.0f && s.right[(size_t) last] == 0.0f)
                --last;
            if (last >= 0)
            {
                const int from = std::max (0, last - 63);
                lastPeak = std::max (OV::Test::peak (s.left, from, last + 1 - from), OV::Test::peak (s.right, from, last + 1 - from));
            }
        }
        EXPECT_GT (firstPeak, 1.0e-3f);
        ASSERT_GE (restedAt, 0) << "no rest within " << c.restWithin << " s";
        // What fell silent last was some 480 dB under -200 dBFS.
        EXPECT_LT (lastPeak, 1.0e-24f);

        // And it stays at rest, silent, in silence.
        for (int k = 0; k < 20; ++k)
        {
            std::fill (s.left.begin(), s.left.end(), 0.0f);
            std::fill (s.right.begin(), s.right.end(), 0.0f);
            slot->process (s.left.data(), s.right.data(), chunk, c.settings);
            EXPECT_TRUE (slot->resting);
            EXPECT_EQ (std::max (peakOf (s.left), peakOf (s.right)), 0.0f);
        }
    }
}

TEST (FxSlotTest, ProcessNeverAllocatesEvenAcrossTypeChanges)
{
    ORVEL_SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    auto slot = preparedSlot (96000.0);
    auto s = noise (512);
    long long allocations = 0;
    {
        OV::Test::AllocationCounter counter;
        for (int round = 0; round < 2; ++round)
            for (int type = -1; type <= OV::numFxTypes; ++type)
            {
                slot->process (s.left.data(), s.right.data(), 0, fx (type, 0.5f, 0.5f, 0.5f, 0.5f));
                slot->process (s.left.data(), s.right.data(), 512, fx (type, 0.9f, 0.2f, 0.7f, 0.5f, 0.1f));
            }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (allFinite (s));
}

TEST (FxSlotReverbTest, RunningCounterWrapsWithoutAGlitch)
{
    // Two reverbs fed alike, one with its counter moved to just before the
    // 32-bit wrap by a multiple of every buffer size: they must stay identical.
    const auto settings = fx (OV::fxReverb, 0.7f, 0.3f, 0.8f, 1.0f);
    auto plain = preparedSlot (192000.0), wrapping = preparedSlot (192000.0);
    auto a = noise (1000), b = a;
    run (*plain, a, settings);
    run (*wrapping, b, settings);
    wrapping->reverbPos += 0xFFFF0000u;
    a = noise (96000, 0.5f, 3);
    b = a;
    run (*plain, a, settings);
    run (*wrapping, b, settings);
    EXPECT_LT (wrapping->reverbPos, 100000u);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

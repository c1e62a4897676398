/*
 * Checks the wave bank's band-limited tables by measuring each cycle directly: peak, RMS, spectrum
 * and sample-by-sample shape. Each test reads the shared instance from Bank::get() and indexes it
 * by wave and level. spectrumOf turns one cycle into scaled FFT bins, and sineAmplitude and
 * amplitude read harmonics from those bins. The tests then compare harmonics against hand-written
 * recipes or against the level's harmonic limit. waveIndex ties the tests to the names in
 * OV::waveNames, so renaming a wave breaks its lookups here.
 */
#include <gtest/gtest.h>

#include "engine/OpWaveBank.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Bank = OV::OpWaveBank;
// Every loop over a cycle reads samples 0 to cycle-1; the first test also checks the one extra
// sample at index cycle.
constexpr int cycle = Bank::cycleLength;
constexpr double twoPi = 6.283185307179586;

// An unknown name is recorded as a non-fatal failure and returns wave 0, so the calling test keeps
// running on the wrong wave rather than crashing.
int waveIndex (const char* name)
{
    for (int w = 0; w < OV::numWaves; ++w)
        if (juce::String (OV::waveNames[(size_t) w]) == name)
            return w;
    ADD_FAILURE() << "no wave " << name;
    return 0;
}

// The spectrum of one table cycle, scaled so that a sine of amplitude a reads
// (0, -a) in its bin and the DC part reads its mean.
std::vector<std::complex<float>> spectrumOf (const float* table)
{
    // Order 11 means 2^11 = 2048 points, so this matches only when cycle is 2048, which the
    // 2049-sample stride tested below implies; the static object is built once and reused by every
    // call.
    static juce::dsp::FFT fft (11);
    std::vector<std::complex<float>> in ((size_t) cycle), out ((size_t) cycle);
    for (int k = 0; k < cycle; ++k)
        in[(size_t) k] = table[k];
    fft.perform (in.data(), out.data(), false);
    for (int k = 0; k < cycle; ++k)
        out[(size_t) k] *= (k == 0 ? 1.0f : 2.0f) / (float) cycle;
    return out;
}

// Signed sine amplitude of harmonic n (negative for a phase-flipped sine).
float sineAmplitude (const std::vector<std::complex<float>>& s, int n) { return -s[(size_t) n].imag(); }

// Magnitude regardless of phase, used where sine or cosine parts may both appear.
float amplitude (const std::vector<std::complex<float>>& s, int n) { return std::abs (s[(size_t) n]); }

// Largest absolute per-sample gap over one cycle; starts at zero, so identical tables give exactly
// 0.
float maxDifference (const float* a, const float* b)
{
    float d = 0.0f;
    for (int k = 0; k < cycle; ++k)
        d = std::max (d, std::abs (a[k] - b[k]));
    return d;
}

float peakOf (const float* t)
{
    float p = 0.0f;
    for (int k = 0; k < cycle; ++k)
        p = std::max (p, std::abs (t[k]));
    return p;
}

// Accumulates in double so 2048 squared floats add up without losing precision.
double rmsOf (const float* t)
{
    double sum = 0.0;
    for (int k = 0; k < cycle; ++k)
        sum += (double) t[k] * t[k];
    return std::sqrt (sum / cycle);
}
} // namespace

TEST (OpWaveBankTest, EveryWaveHasTenGuardedLevelsWithLevelZeroAtPeakOne)
{
    const auto& bank = Bank::get();
    // get() must return the same object each time, so every test below shares one bank.
    EXPECT_EQ (&bank, &Bank::get());
    for (int w = 0; w < OV::numWaves; ++w)
    {
        // 20490 is ten levels of 2049 samples: one cycle plus one guard sample each.
        ASSERT_EQ (bank.waves[(size_t) w].size(), 20490u) << OV::waveNames[(size_t) w];
        EXPECT_NEAR (peakOf (bank.table (w, 0)), 1.0f, 1.0e-6f) << OV::waveNames[(size_t) w];
        // Starts above any possible RMS: level 0 has peak 1, so its RMS is at most 1 and the first
        // comparison always passes.
        double previousRms = 2.0;
        for (int j = 0; j < Bank::numLevels; ++j)
        {
            const float* t = bank.table (w, j);
            // Levels are laid end to end, so level 3 starts at offset 6147.
            EXPECT_EQ (t, bank.waves[(size_t) w].data() + j * 2049);
            // The guard sample repeats the first one, so reading index cycle wraps without a
            // bounds check.
            EXPECT_EQ (t[cycle], t[0]) << OV::waveNames[(size_t) w] << " level " << j;
            for (int k = 0; k <= cycle; ++k)
                ASSERT_TRUE (std::isfinite (t[k]));
            // Dropping harmonics can only take energy away.
            const double rms = rmsOf (t);
            EXPECT_LE (rms, previousRms + 1.0e-6) << OV::waveNames[(size_t) w] << " level " << j;
            previousRms = rms;
        }
    }
}

TEST (OpWaveBankTest, EachLevelHoldsNoHarmonicAboveItsLimit)
{
    const auto& bank = Bank::get();
    for (int w = 0; w < OV::numWaves; ++w)
        for (int j = 0; j < Bank::numLevels; ++j)
        {
            const auto s = spectrumOf (bank.table (w, j));
            double above = 0.0;
            // Scans every bin from just above the limit up to Nyquist at cycle/2; the square root
            // of the summed powers is the leftover amplitude, and it must stay below 1e-4.
            for (int n = Bank::harmonicLimit (j) + 1; n <= cycle / 2; ++n)
                above += (double) std::norm (s[(size_t) n]);
            EXPECT_LT (std::sqrt (above), 1.0e-4) << OV::waveNames[(size_t) w] << " level " << j;
        }
}

TEST (OpWaveBankTest, OutOfRangeIndicesAreClamped)
{
    const auto& bank = Bank::get();
    // Negative wave and level indices both clamp to zero.
    EXPECT_EQ (bank.table (-3, -1), bank.table (0, 0));
    // Indices past the end clamp to the last wave and the last level.
    EXPECT_EQ (bank.table (1000, 99), bank.table (OV::numWaves - 1, Bank::numLevels - 1));
}

TEST (OpWaveBankTest, SineIsTheSameUnitSineAtEveryLevel)
{
    const auto& bank = Bank::get();
    const float* level0 = bank.table (waveIndex ("Sine"), 0);
    for (int k = 0; k < cycle; ++k)
        ASSERT_NEAR (level0[k], std::sin (twoPi * k / cycle), 1.0e-5) << k;
    for (int j = 1; j < Bank::numLevels; ++j)
        EXPECT_LT (maxDifference (level0, bank.table (waveIndex ("Sine"), j)), 1.0e-5f) << j;
}

TEST (OpWaveBankTest, EightHarmonicSawLosesHarmonicsOnlyFromLevelSeven)
{
    const auto& bank = Bank::get();
    const int w = waveIndex ("ZQ8 Saw");
    // Levels 1 to 6 keep at least eight harmonics, so they must match level 0 exactly.
    for (int j = 1; j <= 6; ++j)
        EXPECT_LT (maxDifference (bank.table (w, 0), bank.table (w, j)), 1.0e-6f) << j;

    const struct
    {
        int level, highest;
    } cases[] = { { 0, 8 }, { 7, 7 }, { 8, 3 }, { 9, 1 } };
    for (const auto& c : cases)
    {
        const auto s = spectrumOf (bank.table (w, c.level));
        const float fundamental = sineAmplitude (s, 1);
        for (int n = 1; n <= 12; ++n)
        {
            // A saw's harmonic n is fundamental/n, e.g. harmonic 4 reads 0.25 of the fundamental;
            // harmonics above c.highest must read 0.
            const float expected = n <= c.highest ? fundamental / (float) n : 0.0f;
            EXPECT_NEAR (sineAmplitude (s, n), expected, 1.0e-4f) << "level " << c.level << " harmonic " << n;
        }
    }
}

TEST (OpWaveBankTest, FlatSixteenIsTheNormalisedSumOfSixteenEqualSines)
{
    // Built in double precision and normalised by its own peak, as the bank normalises level 0 to
    // peak 1.
    std::vector<double> sum ((size_t) cycle);
    double peak = 0.0;
    for (int k = 0; k < cycle; ++k)
    {
        for (int n = 1; n <= 16; ++n)
            sum[(size_t) k] += std::sin (twoPi * n * k / cycle);
        peak = std::max (peak, std::abs (sum[(size_t) k]));
    }
    const float* t = Bank::get().table (waveIndex ("All flat 16"), 0);
    for (int k = 0; k < cycle; ++k)
        ASSERT_NEAR (t[k], sum[(size_t) k] / peak, 1.0e-5) << k;
}

TEST (OpWaveBankTest, HalfSineKeepsItsDcPartAtEveryLevel)
{
    const auto& bank = Bank::get();
    const int w = waveIndex ("Half sine");
    // Bin 0 after scaling is the cycle's mean, about 0.318 for a peak of 1.
    const float dc0 = spectrumOf (bank.table (w, 0))[0].real();
    // A half-wave rectified sine averages 1/pi of its peak.
    EXPECT_NEAR (dc0, 1.0 / 3.14159265358979, 0.01);
    for (int j = 1; j < Bank::numLevels; ++j)
        EXPECT_NEAR (spectrumOf (bank.table (w, j))[0].real(), dc0, 1.0e-5f) << j;
}

TEST (OpWaveBankTest, DoubleRectifiedIsSilentOverTheSecondHalf)
{
    const float* t = Bank::get().table (waveIndex ("Double rectified"), 0);
    // Band limiting leaves a little ripple next to the two corners.
    for (int k = cycle / 2 + 16; k < cycle - 16; ++k)
        ASSERT_LT (std::abs (t[k]), 0.01f) << k;
    // Band limiting may keep the peak slightly below 1, hence 0.99 rather than 1.
    EXPECT_GT (peakOf (t), 0.99f);
    // Index cycle/8 is sample 256 and cycle/4 is sample 512.
    EXPECT_NEAR (t[cycle / 8], 1.0f, 0.01f);
    EXPECT_NEAR (t[cycle / 4], 0.0f, 0.01f);
}

// Level-0 harmonic amplitudes relative to the fundamental, signed where the
// recipe flips a harmonic's phase.
TEST (OpWaveBankTest, HarmonicRecipesGiveTheirSpectra)
{
    const struct
    {
        const char* wave;
        int harmonic;
        float relative;
    } cases[] = {
        { "ZQ Saw", 5, 1.0f / 5 },
        { "ZQ Square", 2, 0.0f },
        { "ZQ Square", 3, 1.0f / 3 },
        { "ZQ Triangle", 3, -1.0f / 9 },
        { "ZQ Triangle", 5, 1.0f / 25 },
        { "ZQ Octava", 2, 2.4f / 2 },
        { "ZQ Octava", 4, 3.4f / 4 },
        { "ZQ Peak", 5, std::sin (0.6f * 3.14159265f) / 5 / std::sin (0.12f * 3.14159265f) },
        { "ZQ Peak", 9, std::sin (1.08f * 3.14159265f) / 9 / std::sin (0.12f * 3.14159265f) },
        { "ZQ Ramp", 10, std::pow (10.0f, -0.85f) },
        { "All bright", 64, 0.125f },
        { "All bright", 65, 0.0f },
        { "All soft", 3, 1.0f / 9 },
        { "Odd flat 9", 9, 1.0f },
        { "Odd flat 9", 11, 0.0f },
        { "Odd bright", 63, 1.0f / std::sqrt (63.0f) },
        { "Odd bright", 65, 0.0f },
        { "Even", 3, 0.0f },
        { "Even", 4, 0.25f },
        { "Organ 8' 4' 2'", 2, 0.8f },
        { "Organ 8' 4' 2'", 3, 0.0f },
        { "Organ 8' 4' 2'", 4, 0.6f },
        { "Organ full", 3, 0.6f },
        { "Organ full", 8, 0.4f },
        { "Organ full", 5, 0.0f },
        { "Formant 8", 8, 1.0f / (0.5f + std::exp (-std::pow (7.0f / 2.2f, 2.0f))) },
        { "Resonant 16", 16, (1.5f + 0.5f / 16) / (0.5f + 1.5f * std::exp (-std::pow (15.0f / 0.7f, 2.0f))) },
        { "Vowel A", 11, (std::exp (-std::pow (4.0f / 1.2f, 2.0f)) + 0.7f) / (0.5f + std::exp (-25.0f) + 0.7f * std::exp (-std::pow (10.0f / 2.6f, 2.0f))) },
    };
    const auto& bank = Bank::get();
    for (const auto& c : cases)
    {
        const auto s = spectrumOf (bank.table (waveIndex (c.wave), 0));
        // Dividing by the fundamental cancels the level-0 normalisation; a negative expected value
        // such as the triangle's -1/9 for harmonic 3 means that sine is phase-flipped.
        EXPECT_NEAR (sineAmplitude (s, c.harmonic) / sineAmplitude (s, 1), c.relative, 1.0e-4f)
            << c.wave << " harmonic " << c.harmonic;
    }
}

TEST (OpWaveBankTest, FormantWavesPeakAtTheirFormantHarmonic)
{
    const struct
    {
        const char* wave;
        int peak;
    } cases[] = { { "Formant 5", 5 }, { "Formant 11", 11 }, { "Formant 20", 20 }, { "Resonant 32", 32 },
                  { "Vowel E", 4 }, { "Vowel O", 3 } };
    const auto& bank = Bank::get();
    for (const auto& c : cases)
    {
        const auto s = spectrumOf (bank.table (waveIndex (c.wave), 0));
        // Harmonic 1 is skipped so the fundamental cannot win; because the comparison is strict, a
        // tie keeps the lower harmonic.
        int loudest = 2;
        for (int n = 2; n < 64; ++n)
            if (amplitude (s, n) > amplitude (s, loudest))
                loudest = n;
        EXPECT_EQ (loudest, c.peak) << c.wave;
    }
}

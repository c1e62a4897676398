/*
 * Builds, once, a shared bank of band-limited single-cycle tables, one wave for each row of
 * waveDefs. Each row becomes a full-band spectrum, made either by calling a harmonic amplitude
 * function or by drawing a shape and taking a large FFT. For every level, the constructor keeps
 * only the harmonics up to that level's limit and inverse-transforms them into one cycle. All
 * levels of a wave are scaled by one gain taken from level 0's peak. get() hands out a
 * function-local static, so all of this runs on the first call.
 */
#include "engine/OpWaveBank.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace OV
{
namespace
{
    constexpr float pi = 3.14159265358979323846f;

    // p1 is truncated to int to pick one of ten amplitude recipes; any other value leaves only
    // harmonic 1. The third argument is ignored.
    float zq (int n, float p1, float)
    {
        const float x = (float) n;
        switch ((int) p1)
        {
            case 1: return 1.0f / x;
            case 2: return 1.0f / std::pow (x, 0.85f);
            case 3: return 1.0f / std::pow (x, 1.7f);
            // A 1/n series plus a bump centred on harmonic 7 with width 3, e.g. n = 7 gives 1/7 +
            // 0.5 ≈ 0.643.
            case 4: return 1.0f / x + 0.5f * std::exp (-std::pow ((x - 7.0f) / 3.0f, 2.0f));
            case 5: return (n % 2 == 1) ? 1.0f / x : 0.0f;
            case 6:
                if (n % 2 == 0)
                    return 0.0f;
                // Odd harmonics only, falling as 1/n² with alternating sign: n = 1 gives 1, n = 3
                // gives -1/9, n = 5 gives 1/25.
                return (n % 4 == 1 ? 1.0f : -1.0f) / (x * x);
            case 7: return std::sin (0.12f * pi * x) / x;
            case 8:
                if (n % 2 == 1)
                    return 1.0f / x;
                // Even harmonics are raised above 1/n: n = 2 gives 2.4/2 = 1.2, n = 4 gives 3.4/4
                // = 0.85.
                return (n % 4 == 2 ? 2.4f : 3.4f) / x;
            case 9:
                return 0.4f * std::exp (-std::pow ((x - 6.0f) / 1.6f, 2.0f)) / std::sqrt (x / 6.0f)
                       + (n == 1 ? 0.7f : 0.0f);
            case 10:
                return 0.3f * std::exp (-std::pow ((x - 13.0f) / 2.2f, 2.0f))
                       + 0.2f * std::exp (-std::pow ((x - 21.0f) / 2.5f, 2.0f)) + (n == 1 ? 0.5f : 0.0f);
            default: return n == 1 ? 1.0f : 0.0f;
        }
    }

    // Amplitude n^-p1; p1 = 0 makes every harmonic 1, so a row with that p1 and maxHarm 16 gets
    // sixteen equal harmonics.
    float all (int n, float p1, float) { return 1.0f / std::pow ((float) n, p1); }

    float odd (int n, float p1, float) { return (n % 2 == 1) ? 1.0f / std::pow ((float) n, p1) : 0.0f; }

    float even (int n, float, float)
    {
        if (n == 1)
            return 1.0f;
        return (n % 2 == 0) ? 1.0f / (float) n : 0.0f;
    }

    // Fixed levels on harmonics 1, 2 and 4; with p1 > 0, harmonics 3, 6 and 8 are added as well.
    float organ (int n, float p1, float)
    {
        const bool full = p1 > 0.0f;
        switch (n)
        {
            case 1: return 1.0f;
            case 2: return 0.8f;
            case 4: return 0.6f;
            case 3: return full ? 0.6f : 0.0f;
            case 6:
            case 8: return full ? 0.4f : 0.0f;
            default: return 0.0f;
        }
    }

    float formant (int n, float p1, float)
    {
        // The peak centres on harmonic p1 and widens with it: for p1 = 20 the width is 4, so n =
        // 24 gets exp(-1) ≈ 0.37, plus 0.5 on the fundamental.
        const float x = ((float) n - p1) / (0.15f * p1 + 1.0f);
        return std::exp (-x * x) + (n == 1 ? 0.5f : 0.0f);
    }

    float resonant (int n, float p1, float)
    {
        // A narrow peak of height 1.5 at harmonic p1, over a 0.5/n floor that keeps the lower
        // harmonics present.
        const float x = ((float) n - p1) / 0.7f;
        return 1.5f * std::exp (-x * x) + 0.5f / (float) n;
    }

    float vowel (int n, float p1, float p2)
    {
        const float x1 = ((float) n - p1) / 1.2f;
        // A second peak centred on p2, weighted 0.7 below, whose width grows with p2 like the
        // formant's.
        const float x2 = ((float) n - p2) / (0.1f * p2 + 1.5f);
        return std::exp (-x1 * x1) + 0.7f * std::exp (-x2 * x2) + (n == 1 ? 0.5f : 0.0f);
    }

    using HarmonicFunction = float (*) (int, float, float);

    struct WaveDef
    {
        int kind; // 0 a drawn cycle, 1 a harmonic series
        // For kind 1, p1 and p2 are passed to function as its second and third arguments; for kind
        // 0, p1 picks the drawnSample shape and function is unused.
        float p1, p2;
        HarmonicFunction function;
        int maxHarm; // 0: every harmonic up to 1023
    };

    // In the order of OV::waveNames, which holds each row's name.
    const std::array<WaveDef, numWaves> waveDefs { {
        { 0, 0, 0, nullptr, 0 },         { 0, 1, 0, nullptr, 0 },         { 0, 2, 0, nullptr, 0 },
        { 0, 3, 0, nullptr, 0 },         { 0, 4, 0, nullptr, 0 },         { 0, 5, 0, nullptr, 0 },
        { 0, 6, 0, nullptr, 0 },         { 0, 7, 0, nullptr, 0 },

        { 1, 1, 0, zq, 8 },              { 1, 2, 0, zq, 8 },              { 1, 3, 0, zq, 8 },
        { 1, 4, 0, zq, 8 },              { 1, 5, 0, zq, 8 },              { 1, 6, 0, zq, 8 },
        { 1, 7, 0, zq, 8 },              { 1, 8, 0, zq, 8 },              { 1, 9, 0, zq, 8 },
        { 1, 10, 0, zq, 8 },

        { 1, 1, 0, zq, 0 },              { 1, 2, 0, zq, 0 },              { 1, 3, 0, zq, 0 },
        { 1, 4, 0, zq, 0 },              { 1, 5, 0, zq, 0 },              { 1, 6, 0, zq, 0 },
        { 1, 7, 0, zq, 0 },              { 1, 8, 0, zq, 0 },              { 1, 9, 0, zq, 0 },
        { 1, 10, 0, zq, 0 },

        { 1, 0.5f, 0, all, 64 },         { 1, 1, 0, all, 0 },             { 1, 2, 0, all, 0 },
        { 1, 0, 0, all, 16 },            { 1, 0.5f, 0, odd, 63 },         { 1, 1, 0, odd, 0 },
        { 1, 2, 0, odd, 0 },             { 1, 0, 0, odd, 9 },             { 1, 0, 0, even, 0 },
        { 1, 0, 0, organ, 0 },           { 1, 1, 0, organ, 0 },

        { 1, 2, 0, formant, 0 },         { 1, 3, 0, formant, 0 },         { 1, 4, 0, formant, 0 },
        { 1, 5, 0, formant, 0 },         { 1, 6, 0, formant, 0 },         { 1, 8, 0, formant, 0 },
        { 1, 11, 0, formant, 0 },        { 1, 15, 0, formant, 0 },        { 1, 20, 0, formant, 0 },

        { 1, 4, 0, resonant, 0 },        { 1, 8, 0, resonant, 0 },        { 1, 16, 0, resonant, 0 },
        { 1, 32, 0, resonant, 0 },

        { 1, 7, 11, vowel, 0 },          { 1, 4, 19, vowel, 0 },          { 1, 2, 24, vowel, 0 },
        { 1, 3, 8, vowel, 0 },           { 1, 3, 6, vowel, 0 },
    } };

    // One sample of shape number `shape` at phase h in 0..1. Shapes 4 to 7 squeeze a whole sine
    // into the first half of the cycle and stay at 0 for the second half.
    float drawnSample (int shape, double h)
    {
        const auto s = [] (double x) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * x); };
        switch (shape)
        {
            // |v|·v squares the sine but keeps its sign.
            case 1: { const float v = s (h); return std::abs (v) * v; }
            case 2: return std::max (s (h), 0.0f);
            case 3: { const float v = s (h); return std::max (std::abs (v) * v, 0.0f); }
            case 4: return h < 0.5 ? s (2.0 * h) : 0.0f;
            case 5: { if (h >= 0.5) return 0.0f; const float v = s (2.0 * h); return std::abs (v) * v; }
            case 6: return h < 0.5 ? std::abs (s (2.0 * h)) : 0.0f;
            case 7: { if (h >= 0.5) return 0.0f; const float v = s (2.0 * h); return v * v; }
            default: return s (h);
        }
    }

    using Complex = std::complex<float>;
    constexpr int drawnOrder = 14;
    constexpr int drawnLength = 1 << drawnOrder;
    constexpr int cycleOrder = 11;
    constexpr int cycle = OpWaveBank::cycleLength;
    constexpr int topHarmonic = cycle / 2 - 1;

    // The full-band spectrum of one wave, 2048 bins.
    void spectrumOf (const WaveDef& def, juce::dsp::FFT& drawnFft, std::vector<Complex>& spectrum,
                     std::vector<Complex>& drawn, std::vector<Complex>& drawnSpectrum)
    {
        std::fill (spectrum.begin(), spectrum.end(), Complex {});
        if (def.kind == 1)
        {
            // A maxHarm outside 1..topHarmonic-1 keeps every harmonic up to topHarmonic; e.g. 64
            // keeps 1..64, while 0 keeps them all.
            const int count = (def.maxHarm >= 1 && def.maxHarm <= topHarmonic - 1) ? def.maxHarm : topHarmonic;
            for (int n = 1; n <= count; ++n)
            {
                // A sine of amplitude a sits at (0, -a) and its mirror at (0, +a).
                const float a = def.function (n, def.p1, def.p2);
                spectrum[(size_t) n] = { 0.0f, -a };
                spectrum[(size_t) (cycle - n)] = { 0.0f, a };
            }
            return;
        }

        // Drawn at eight times the table length so the shape's own harmonics
        // above 1023 barely alias back into the ones that are kept.
        for (int k = 0; k < drawnLength; ++k)
            drawn[(size_t) k] = { drawnSample ((int) def.p1, (double) k / drawnLength), 0.0f };
        // The drawn spectrum stores harmonic k in bin k and its mirror in bin drawnLength-k;
        // copying the mirror to cycle-k keeps the conjugate layout of the shorter table.
        // Everything above topHarmonic is dropped.
        drawnFft.perform (drawn.data(), drawnSpectrum.data(), false);
        // The DC bin is carried over unchanged, so shapes with a nonzero mean, such as the
        // rectified ones, keep their offset.
        spectrum[0] = drawnSpectrum[0];
        for (int k = 1; k <= topHarmonic; ++k)
        {
            spectrum[(size_t) k] = drawnSpectrum[(size_t) k];
            spectrum[(size_t) (cycle - k)] = drawnSpectrum[(size_t) (drawnLength - k)];
        }
    }
} // namespace

const OpWaveBank& OpWaveBank::get()
{
    static const OpWaveBank bank;
    return bank;
}

OpWaveBank::OpWaveBank()
{
    // The transforms and scratch vectors are made once and reused for every wave and level, and
    // spectrumOf overwrites them each time.
    juce::dsp::FFT drawnFft (drawnOrder);
    juce::dsp::FFT cycleFft (cycleOrder);
    std::vector<Complex> spectrum ((size_t) cycle), levelSpectrum ((size_t) cycle), levelCycle ((size_t) cycle);
    std::vector<Complex> drawn ((size_t) drawnLength), drawnSpectrum ((size_t) drawnLength);

    for (int w = 0; w < numWaves; ++w)
    {
        auto& wave = waves[(size_t) w];
        // A wave holds numLevels tables back to back, levelLength floats apart, and assign starts
        // them all at zero.
        wave.assign ((size_t) waveLength, 0.0f);
        spectrumOf (waveDefs[(size_t) w], drawnFft, spectrum, drawn, drawnSpectrum);

        for (int j = 0; j < numLevels; ++j)
        {
            const int limit = harmonicLimit (j);
            // Clearing first leaves every bin above this level's limit at zero, so the level
            // carries no harmonic above harmonicLimit(j).
            std::fill (levelSpectrum.begin(), levelSpectrum.end(), Complex {});
            levelSpectrum[0] = spectrum[0];
            for (int k = 1; k <= limit; ++k)
            {
                levelSpectrum[(size_t) k] = spectrum[(size_t) k];
                levelSpectrum[(size_t) (cycle - k)] = spectrum[(size_t) (cycle - k)];
            }
            // The inverse transform of a conjugate-symmetric spectrum is real, so only the real
            // parts are kept. Whatever scale the transforms leave is removed by the peak gain
            // below.
            cycleFft.perform (levelSpectrum.data(), levelCycle.data(), true);
            float* out = wave.data() + j * levelLength;
            for (int k = 0; k < cycle; ++k)
                out[k] = levelCycle[(size_t) k].real();
        }

        // One gain for all levels, so a level that loses harmonics is only
        // ever quieter than level 0, never louder.
        float peak = 0.0f;
        // The peak is measured over the first cycle samples only, which are level 0.
        for (int k = 0; k < cycle; ++k)
            peak = std::max (peak, std::abs (wave[(size_t) k]));
        // A wave whose level 0 is all zero keeps gain 1 rather than dividing by zero.
        const float gain = peak > 0.0f ? 1.0f / peak : 1.0f;
        for (int j = 0; j < numLevels; ++j)
        {
            float* level = wave.data() + j * levelLength;
            for (int k = 0; k < cycle; ++k)
                level[k] *= gain;
            // Writing at index cycle needs levelLength > cycle; the extra sample repeats sample 0,
            // so the table runs one step past the cycle's end.
            level[cycle] = level[0];
        }
    }

    // largestSample is the largest magnitude over every level of every wave, guard samples
    // included, taken after the gains are applied.
    for (const auto& wave : waves)
        for (const float x : wave)
            largestSample = std::max (largestSample, std::abs (x));
}

OpWaveBank::~OpWaveBank() = default;
} // namespace OV

#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace OV
{
// Formant frequencies in Hz of the vowels A, E, I, O, U (rows) for the three
// formant bands (columns). The Vowel filter and its picture in the editor both
// read this one table.
constexpr std::array<std::array<float, 3>, 5> vowelFormants { {
    { 730.0f, 1090.0f, 2440.0f },
    { 530.0f, 1840.0f, 2480.0f },
    { 270.0f, 2290.0f, 3010.0f },
    { 570.0f, 840.0f, 2410.0f },
    { 300.0f, 870.0f, 2240.0f },
} };

// The three formant frequencies the Vowel filter uses at a cutoff: 40 Hz sits
// on A, 14 kHz (40 x 350) on U, with the formants glided linearly between.
inline std::array<float, 3> vowelFormantsAt (float cutoff) noexcept
{
    float position = std::log (cutoff / 40.0f) / std::log (350.0f) * 4.0f;
    // A cutoff of 0 or NaN would give no position at all; it reads as A.
    position = position >= 0.0f ? std::min (position, 4.0f) : 0.0f;
    const int i = std::min ((int) position, 3);
    const float frac = position - (float) i;
    std::array<float, 3> f {};
    for (size_t j = 0; j < f.size(); ++j)
        f[j] = (1.0f - frac) * vowelFormants[(size_t) i][j] + frac * vowelFormants[(size_t) i + 1][j];
    return f;
}
} // namespace OV

#pragma once

#include <array>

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
} // namespace OV

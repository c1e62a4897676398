#pragma once

namespace OV
{
// tanh within 7e-6 (about -103 dB) everywhere: the [9/8] Padé approximant, the
// continued fraction of tanh cut after eight terms. Beyond |x| = 9 tanh is 1 to
// within 3e-8, so the input is bounded there, which also keeps the powers
// finite; above about 6.3 the approximant passes 1 and is held at 1.
// A few multiplies and one divide, and vectorisable, where std::tanh costs a
// library call per sample in the drive of every voice's four paths.
inline float fastTanh (float x) noexcept
{
    x = x < -9.0f ? -9.0f : (x > 9.0f ? 9.0f : x);
    const float y = x * x;
    const float p = 34459425.0f + y * (4729725.0f + y * (135135.0f + y * (990.0f + y)));
    const float q = 34459425.0f + y * (16216200.0f + y * (945945.0f + y * (13860.0f + y * 45.0f)));
    const float t = x * p / q;
    return t > 1.0f ? 1.0f : (t < -1.0f ? -1.0f : t);
}
} // namespace OV

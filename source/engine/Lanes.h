#pragma once

#include "engine/Envelope.h"
#include "engine/TargetClones.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace OV
{
// Four voices side by side, one per lane of a four-float vector register
// (SSE on x86, NEON on ARM). The engine runs operators, filters and envelopes
// of a group of voices this way so that their long per-sample recurrences
// overlap instead of waiting on each other.
// MSVC never defines __SSE2__, although every x64 target has it.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define OV_LANES_SSE2 1
#else
 #define OV_LANES_SSE2 0
#endif

// The per-sample helpers of the inner loops: the compiler must not leave them
// out of line when many kernels call them.
#if defined(_MSC_VER) && ! defined(__clang__)
 #define OV_LANES_INLINE __forceinline
 #define OV_LANES_LAMBDA_INLINE
#else
 #define OV_LANES_INLINE inline __attribute__ ((always_inline))
 #define OV_LANES_LAMBDA_INLINE __attribute__ ((always_inline))
#endif

namespace Lanes
{
    using Vec = juce::dsp::SIMDRegister<float>;
    using Mask = Vec::vMaskType;

    constexpr int count = 4;
    static_assert ((int) Vec::SIMDNumElements == count, "one voice per lane of a four-float register");

    struct alignas (16) Floats
    {
        float v[count];
        Vec load() const noexcept { return Vec::fromRawArray (v); }
        void store (Vec x) noexcept { x.copyToRawArray (v); }
    };

    // One signal of a group of voices over one control run (at most 32 samples).
    struct Run
    {
        Floats v[32];
    };

    // Bits of a where m is set, of b elsewhere. The masked-out half is +0, so
    // adding the halves yields one of the two values exactly.
    OV_LANES_INLINE Vec select (Mask m, Vec a, Vec b) noexcept
    {
        return (a & m) + (b & ~m);
    }

    // Four floats as one register, put together in registers: a register
    // loaded from four separate stores would wait for them to reach memory.
    OV_LANES_INLINE Vec fromFloats (float a, float b, float c, float d) noexcept
    {
       #if OV_LANES_SSE2
        return Vec::fromNative (_mm_setr_ps (a, b, c, d));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        float32x4_t v = vdupq_n_f32 (a);
        v = vsetq_lane_f32 (b, v, 1);
        v = vsetq_lane_f32 (c, v, 2);
        return Vec::fromNative (vsetq_lane_f32 (d, v, 3));
       #else
        alignas (16) float x[count] = { a, b, c, d };
        return Vec::fromRawArray (x);
       #endif
    }

    // Lanes before[3], x[0], x[1], x[2]: x moved up by one lane, the lane
    // that falls out of the register before it moving in at the bottom.
    OV_LANES_INLINE Vec shiftUp (Vec before, Vec x) noexcept
    {
       #if OV_LANES_SSE2
        const __m128i top = _mm_srli_si128 (_mm_castps_si128 (before.value), 12);
        const __m128i rest = _mm_slli_si128 (_mm_castps_si128 (x.value), 4);
        return Vec::fromNative (_mm_castsi128_ps (_mm_or_si128 (top, rest)));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vextq_f32 (before.value, x.value, 3));
       #else
        alignas (16) float a[count], b[count], c[count];
        before.copyToRawArray (a);
        x.copyToRawArray (b);
        c[0] = a[count - 1];
        for (int i = 1; i < count; ++i)
            c[i] = b[i - 1];
        return Vec::fromRawArray (c);
       #endif
    }

    // Four floats from or to memory of any alignment.
    OV_LANES_INLINE Vec loadUnaligned (const float* p) noexcept
    {
       #if OV_LANES_SSE2
        return Vec::fromNative (_mm_loadu_ps (p));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vld1q_f32 (p));
       #else
        alignas (16) float x[count] = { p[0], p[1], p[2], p[3] };
        return Vec::fromRawArray (x);
       #endif
    }

    OV_LANES_INLINE void storeUnaligned (float* p, Vec x) noexcept
    {
       #if OV_LANES_SSE2
        _mm_storeu_ps (p, x.value);
       #elif defined(__aarch64__) || defined(_M_ARM64)
        vst1q_f32 (p, x.value);
       #else
        alignas (16) float a[count];
        x.copyToRawArray (a);
        for (int i = 0; i < count; ++i)
            p[i] = a[i];
       #endif
    }

    // Rows a, b, c, d become columns: lane j of the results holds row j.
    OV_LANES_INLINE void transpose (Vec& a, Vec& b, Vec& c, Vec& d) noexcept
    {
       #if OV_LANES_SSE2
        _MM_TRANSPOSE4_PS (a.value, b.value, c.value, d.value);
       #else
        alignas (16) float m[count][count];
        a.copyToRawArray (m[0]);
        b.copyToRawArray (m[1]);
        c.copyToRawArray (m[2]);
        d.copyToRawArray (m[3]);
        a = fromFloats (m[0][0], m[1][0], m[2][0], m[3][0]);
        b = fromFloats (m[0][1], m[1][1], m[2][1], m[3][1]);
        c = fromFloats (m[0][2], m[1][2], m[2][2], m[3][2]);
        d = fromFloats (m[0][3], m[1][3], m[2][3], m[3][3]);
       #endif
    }

    // Bits of a where m is set, of b elsewhere, signed zeros included.
    OV_LANES_INLINE Vec blend (Mask m, Vec a, Vec b) noexcept
    {
       #if OV_LANES_SSE2
        const __m128 bits = _mm_castsi128_ps (m.value);
        return Vec::fromNative (_mm_or_ps (_mm_and_ps (bits, a.value), _mm_andnot_ps (bits, b.value)));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vbslq_f32 (m.value, a.value, b.value));
       #else
        alignas (16) float x[count], y[count];
        alignas (16) std::uint32_t bits[count];
        a.copyToRawArray (x);
        b.copyToRawArray (y);
        m.copyToRawArray (bits);
        for (int i = 0; i < count; ++i)
            x[i] = bits[i] != 0u ? x[i] : y[i];
        return Vec::fromRawArray (x);
       #endif
    }

    OV_LANES_INLINE Vec divide (Vec a, Vec b) noexcept
    {
       #if OV_LANES_SSE2
        return Vec::fromNative (_mm_div_ps (a.value, b.value));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vdivq_f32 (a.value, b.value));
       #else
        alignas (16) float x[count], y[count];
        a.copyToRawArray (x);
        b.copyToRawArray (y);
        for (int i = 0; i < count; ++i)
            x[i] /= y[i];
        return Vec::fromRawArray (x);
       #endif
    }

    // Lanes 1, 0, 3, 2: the partner of each lane in pairs (0, 1) and (2, 3).
    inline Vec swapPairs (Vec x) noexcept
    {
       #if OV_LANES_SSE2
        return Vec::fromNative (_mm_shuffle_ps (x.value, x.value, _MM_SHUFFLE (2, 3, 0, 1)));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vrev64q_f32 (x.value));
       #else
        alignas (16) float a[count], b[count];
        x.copyToRawArray (a);
        for (int i = 0; i < count; ++i)
            b[i] = a[i ^ 1];
        return Vec::fromRawArray (b);
       #endif
    }

    // Lanes 2, 3, 0, 1: the partner of each lane in pairs (0, 2) and (1, 3).
    inline Vec swapHalves (Vec x) noexcept
    {
       #if OV_LANES_SSE2
        return Vec::fromNative (_mm_shuffle_ps (x.value, x.value, _MM_SHUFFLE (1, 0, 3, 2)));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vextq_f32 (x.value, x.value, 2));
       #else
        alignas (16) float a[count], b[count];
        x.copyToRawArray (a);
        for (int i = 0; i < count; ++i)
            b[i] = a[i ^ 2];
        return Vec::fromRawArray (b);
       #endif
    }

    // Each lane truncated towards zero to an integer, as (int) does; the lanes
    // must lie within the int range.
    inline void truncateToInts (Vec x, std::int32_t* out) noexcept
    {
       #if OV_LANES_SSE2
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm_cvttps_epi32 (x.value));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        vst1q_s32 (out, vcvtq_s32_f32 (x.value));
       #else
        alignas (16) float a[count];
        x.copyToRawArray (a);
        for (int i = 0; i < count; ++i)
            out[i] = (std::int32_t) a[i];
       #endif
    }

    using Doubles = juce::dsp::SIMDRegister<double>;
    static_assert ((int) Doubles::SIMDNumElements * 2 == count, "two double registers per float register");

    // The four doubles of two registers as four floats, rounded as (float) does.
    inline Vec toFloats (Doubles low, Doubles high) noexcept
    {
       #if OV_LANES_SSE2
        return Vec::fromNative (_mm_movelh_ps (_mm_cvtpd_ps (low.value), _mm_cvtpd_ps (high.value)));
       #elif defined(__aarch64__) || defined(_M_ARM64)
        return Vec::fromNative (vcombine_f32 (vcvt_f32_f64 (low.value), vcvt_f32_f64 (high.value)));
       #else
        alignas (16) float x[count];
        for (int i = 0; i < 2; ++i)
        {
            x[i] = (float) low.get ((size_t) i);
            x[i + 2] = (float) high.get ((size_t) i);
        }
        return Vec::fromRawArray (x);
       #endif
    }

    // fastTanh (FastTanh.h) on every lane, with the same arithmetic.
    OV_LANES_INLINE Vec fastTanh (Vec x) noexcept
    {
        const Vec limit (9.0f), one (1.0f);
        x = Vec::min (Vec::max (x, Vec (0.0f) - limit), limit);
        const Vec y = x * x;
        const Vec p = y * (y * (y * (y + 990.0f) + 135135.0f) + 4729725.0f) + 34459425.0f;
        const Vec q = y * (y * (y * (y * 45.0f + 13860.0f) + 945945.0f) + 16216200.0f) + 34459425.0f;
        return Vec::min (Vec::max (divide (x * p, q), Vec (0.0f) - one), one);
    }

    // One envelope step per lane, with the stages as 0..3 in floats: every
    // stage's update is computed and each lane's stage picks one, the same
    // arithmetic as stepEnv. Lanes outside `on` keep their state.
    OV_LANES_INLINE void stepEnv (Vec& level, Vec& stage, const EnvCoefs& c, Mask on) noexcept
    {
        const Vec one (1.0f), two (2.0f), three (3.0f), zero (0.0f);
        const Vec att = level + c.attackStep;
        const Vec dec = (level - c.sustain) * c.decayCoef + c.sustain;
        const Vec rel = level * c.releaseCoef;
        const Mask attDone = Vec::greaterThanOrEqual (att, one);
        const Mask relDone = Vec::lessThan (rel, Vec (0.0001f));
        const Mask isAttack = Vec::equal (stage, one);
        const Mask isDecay = Vec::equal (stage, two);
        const Mask isRelease = Vec::equal (stage, three);
        Vec nl = select (isRelease, select (relDone, zero, rel), level);
        nl = select (isDecay, dec, nl);
        nl = select (isAttack, select (attDone, one, att), nl);
        Vec ns = select (isRelease, select (relDone, zero, three), stage);
        ns = select (isAttack, select (attDone, two, one), ns);
        level = select (on, nl, level);
        stage = select (on, ns, stage);
    }
} // namespace Lanes
} // namespace OV

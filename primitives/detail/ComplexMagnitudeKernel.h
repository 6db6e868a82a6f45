#pragma once

// The complex-magnitude kernel shared by every variant. It is included by one
// source file per variant and compiled there with that variant's instruction
// set, so it has internal linkage: each variant keeps its own copy.

#include <xmmintrin.h>
#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace
{
/** sqrt(r) refined from the estimate: y = rsqrt(r); t = r y; |z| = (-0.5 t) (y t - 3). */
inline __m128 magnitudeFromEstimate (__m128 r)
{
    const __m128 y = _mm_rsqrt_ps (r);
    const __m128 t = _mm_mul_ps (r, y);
    const __m128 u = _mm_mul_ps (y, t);
    const __m128 v = _mm_mul_ps (t, _mm_set1_ps (-0.5f));
    return _mm_mul_ps (v, _mm_sub_ps (u, _mm_set1_ps (3.0f)));
}

/** The exact path. A squared magnitude that overflowed, or underflowed into the
    subnormal range (or to zero) where it keeps few or no significant bits, is
    recomputed in double precision so that the result is the true magnitude. */
inline float exactMagnitude (float re, float im, float r)
{
    const bool squareIsNormal = r >= FLT_MIN && r < INFINITY;
    if (! squareIsNormal && std::isfinite (re) && std::isfinite (im))
    {
        const double x = re, y = im;
        return static_cast<float> (std::sqrt (x * x + y * y));
    }
    return std::sqrt (r);
}

inline float squaredMagnitude (float re, float im)
{
    const float reSquared = re * re;
    const float imSquared = im * im;
    return reSquared + imSquared;
}

/** Both quads of a group may take the estimate: every r lies in (FLT_MIN, +inf). */
inline bool groupTakesEstimate (__m128 r0, __m128 r1)
{
    const __m128 smallest = _mm_set1_ps (FLT_MIN);
    const __m128 infinity = _mm_set1_ps (INFINITY);
    const __m128 ordinary0 = _mm_and_ps (_mm_cmpgt_ps (r0, smallest), _mm_cmplt_ps (r0, infinity));
    const __m128 ordinary1 = _mm_and_ps (_mm_cmpgt_ps (r1, smallest), _mm_cmplt_ps (r1, infinity));
    return _mm_movemask_ps (_mm_and_ps (ordinary0, ordinary1)) == 0xF;
}

/** Eight magnitudes from sixteen interleaved floats. */
inline void magnitudeGroup (const float* src, float* out8)
{
    const __m128 a = _mm_loadu_ps (src);
    const __m128 b = _mm_loadu_ps (src + 4);
    const __m128 c = _mm_loadu_ps (src + 8);
    const __m128 d = _mm_loadu_ps (src + 12);

    const __m128 re0 = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 im0 = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 re1 = _mm_shuffle_ps (c, d, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 im1 = _mm_shuffle_ps (c, d, _MM_SHUFFLE (3, 1, 3, 1));

    const __m128 r0 = _mm_add_ps (_mm_mul_ps (re0, re0), _mm_mul_ps (im0, im0));
    const __m128 r1 = _mm_add_ps (_mm_mul_ps (re1, re1), _mm_mul_ps (im1, im1));

    if (groupTakesEstimate (r0, r1))
    {
        _mm_storeu_ps (out8, magnitudeFromEstimate (r0));
        _mm_storeu_ps (out8 + 4, magnitudeFromEstimate (r1));
        return;
    }

    alignas (16) float r[8];
    _mm_store_ps (r, r0);
    _mm_store_ps (r + 4, r1);
    for (int k = 0; k < 8; ++k)
        out8[k] = exactMagnitude (src[2 * k], src[2 * k + 1], r[k]);
}

void primComplexMagnitudeKernel (const float* src, float* dst, int n)
{
    // Head: single values until the destination is 16-byte aligned.
    while (n > 0 && (reinterpret_cast<std::uintptr_t> (dst) & 15u) != 0)
    {
        const float r = squaredMagnitude (src[0], src[1]);
        if (r >= FLT_MIN && r < INFINITY)
            _mm_store_ss (dst, magnitudeFromEstimate (_mm_set_ss (r)));
        else
            *dst = exactMagnitude (src[0], src[1], r);
        src += 2;
        ++dst;
        --n;
    }

    for (; n >= 8; n -= 8, src += 16, dst += 8)
        magnitudeGroup (src, dst);

    if (n > 0)
    {
        // The tail is one group whose unused lanes repeat the first remaining value,
        // so the group's path depends only on values that are really there.
        float padded[16];
        for (int k = 0; k < 8; ++k)
        {
            const int source = k < n ? k : 0;
            padded[2 * k] = src[2 * source];
            padded[2 * k + 1] = src[2 * source + 1];
        }
        float out[8];
        magnitudeGroup (padded, out);
        for (int k = 0; k < n; ++k)
            dst[k] = out[k];
    }
}
} // namespace

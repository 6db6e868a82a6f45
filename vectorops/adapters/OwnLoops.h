// The two slots whose processor levels run SIMD loops of their own rather than
// a primitive. A target header, like those of primitives/src/simd/: included
// inside a target region and its namespace, after the ops struct it uses.

//==============================================================================
// Mul-add packed: acc bin k += a bin k x b bin k.

/** One complex bin k, exactly as the generic implementation computes it. The
    loops take arrays on any byte, as the primitives do: single floats go
    through loadOne and storeOne. */
template <class Ops>
void mulAddBin (float* acc, const float* a, const float* b, int k)
{
    const float ar = Ops::loadOne (a + 2 * k), ai = Ops::loadOne (a + 2 * k + 1);
    const float br = Ops::loadOne (b + 2 * k), bi = Ops::loadOne (b + 2 * k + 1);
    const float re = ar * br - ai * bi;
    const float im = ar * bi + ai * br;
    Ops::storeOne (acc + 2 * k, Ops::loadOne (acc + 2 * k) + re);
    Ops::storeOne (acc + 2 * k + 1, Ops::loadOne (acc + 2 * k + 1) + im);
}

/** Bins 0 and 1 alone, then two bins per four-float step; with an odd n the
    last bin alone, so nothing beyond acc's 2n floats is touched. The lanes
    form ar br - ai bi and ar bi + ai br with the generic roundings. */
template <class Ops>
void mulAddPacked (float* acc, const float* a, const float* b, int n)
{
    for (int k = 0; k < 2; ++k)
        Ops::storeOne (acc + k, Ops::loadOne (acc + k) + Ops::loadOne (a + k) * Ops::loadOne (b + k));
    if (n > 1)
        mulAddBin<Ops> (acc, a, b, 1);

    int k = 2;
    for (; k + 2 <= n; k += 2)
    {
        const auto av = Ops::loadu (a + 2 * k);
        const auto bv = Ops::loadu (b + 2 * k);
        const auto products = Ops::subAdd (Ops::mul (Ops::duplicateEven (av), bv), Ops::mul (Ops::duplicateOdd (av), Ops::swapPairs (bv)));
        Ops::storeu (acc + 2 * k, Ops::add (Ops::loadu (acc + 2 * k), products));
    }
    if (k < n)
        mulAddBin<Ops> (acc, a, b, k);
}

//==============================================================================
// Wrap phase: with y = x + pi, floor (y (-1 / (2 pi))) 2 pi + y + pi.

/** How the loops find floor exactly. */
enum class FloorBy
{
    RoundInstruction, ///< roundps (SSE4.1, AVX)
    Truncation,       ///< SSE2: the truncation, less 1 where it lies above the argument
};

/** floor of four lanes from the truncation. A lane of magnitude 2^23 or more
    (or NaN) is whole already and would not fit the 32-bit conversion: it stays
    as it is, and it is left out of the conversion and the comparison so that
    neither raises a floating-point exception. A zero keeps its sign, as floor's does. */
inline __m128 floorByTruncation (__m128 v)
{
    const __m128i magnitudeBits = _mm_and_si128 (_mm_castps_si128 (v), _mm_set1_epi32 (0x7FFFFFFF));
    const __m128 fits = _mm_castsi128_ps (_mm_cmplt_epi32 (magnitudeBits, _mm_set1_epi32 (0x4B000000)));
    const __m128 x = _mm_and_ps (v, fits);
    const __m128 truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
    const __m128 floored = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, x), _mm_set1_ps (1.0f)));
    const __m128 withSign = _mm_or_ps (floored, _mm_and_ps (x, _mm_set1_ps (-0.0f)));
    return _mm_or_ps (_mm_and_ps (fits, withSign), _mm_andnot_ps (fits, v));
}

template <class Ops, FloorBy floorBy>
typename Ops::Vec wrapLanes (typename Ops::Vec x)
{
    const auto y = Ops::add (x, Ops::set1 (trvfPi));
    const auto scaled = Ops::mul (y, Ops::set1 (trvfMinusOneOverTwoPi));
    typename Ops::Vec turns;
    if constexpr (floorBy == FloorBy::RoundInstruction)
        turns = Ops::floor (scaled);
    else
        turns = floorByTruncation (scaled);
    return Ops::add (Ops::add (Ops::mul (turns, Ops::set1 (trvfTwoPi)), y), Ops::set1 (trvfPi));
}

/** Ops::lanes floats per step, then one at a time in lane 0 of OneOps (the
    128-bit ops of the same set). */
template <class Ops, class OneOps, FloorBy floorBy>
void wrapPhase (float* dst, const float* src, int n)
{
    int i = 0;
    for (; n - i >= Ops::lanes; i += Ops::lanes)
        Ops::storeu (dst + i, wrapLanes<Ops, floorBy> (Ops::loadu (src + i)));
    for (; i < n; ++i)
        OneOps::storeOne (dst + i, OneOps::low (wrapLanes<OneOps, floorBy> (OneOps::setLow (OneOps::loadOne (src + i)))));
}

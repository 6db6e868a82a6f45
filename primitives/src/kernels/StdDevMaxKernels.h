// The standard deviation and maximum kernels for 64-bit floats and 16-bit
// integers (primitives/StdDevMaxKernels.h), on SSE2 and SSE3 intrinsics. A
// target header (see simd/Sse2Ops.h); it expects <immintrin.h>, <algorithm>,
// <cstdint> and <cstring>, and kernels/ScalarAccess.h before it. Included into
// a namespace of this family alone within the per-target one, so that its
// helpers meet no other family's.

inline bool hasAddressBits (const void* p, std::uintptr_t bits)
{
    return (reinterpret_cast<std::uintptr_t> (p) & bits) != 0;
}

//==============================================================================
// Standard deviation of doubles. Each element enters the sums as its distance
// from the first one: the squares of values far from zero would lose the bits
// the deviation is made of, and Q n - S^2 would cancel to nothing
// ({1e8, 1e8 + 1} gave 0). The sums keep their lanes and order.

struct Float64Sums
{
    __m128d p1, p2, r1, r2; ///< sums and sums of squares, two lanes each
};

template <bool aligned>
inline __m128d loadPairOfDoubles (const double* p)
{
    if constexpr (aligned)
        return _mm_load_pd (p);
    else
        return _mm_loadu_pd (p);
}

template <bool aligned>
inline void accumulateFloat64Eights (const double*& src, int& n, __m128d shift, Float64Sums& sums)
{
    for (; n >= 8; n -= 8, src += 8)
    {
        const __m128d a = _mm_sub_pd (loadPairOfDoubles<aligned> (src), shift), b = _mm_sub_pd (loadPairOfDoubles<aligned> (src + 2), shift);
        const __m128d c = _mm_sub_pd (loadPairOfDoubles<aligned> (src + 4), shift), d = _mm_sub_pd (loadPairOfDoubles<aligned> (src + 6), shift);
        sums.p1 = _mm_add_pd (_mm_add_pd (sums.p1, a), c);
        sums.p2 = _mm_add_pd (_mm_add_pd (sums.p2, b), d);
        sums.r1 = _mm_add_pd (sums.r1, _mm_add_pd (_mm_mul_pd (a, a), _mm_mul_pd (b, b)));
        sums.r2 = _mm_add_pd (sums.r2, _mm_add_pd (_mm_mul_pd (c, c), _mm_mul_pd (d, d)));
    }
}

inline void stdDevFloat64Kernel (const double* src, int n, double* out)
{
    if (n < 1)
        return;
    const int count = n;
    const __m128d shift = _mm_set1_pd (loadScalar (src));
    Float64Sums sums { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    if (hasAddressBits (src, 8))
    {
        const __m128d x = _mm_sub_sd (_mm_set_sd (loadScalar (src)), shift);
        sums.p1 = x;
        sums.r1 = _mm_mul_sd (x, x);
        ++src;
        --n;
    }
    if (hasAddressBits (src, 15))
        accumulateFloat64Eights<false> (src, n, shift, sums);
    else
        accumulateFloat64Eights<true> (src, n, shift, sums);
    if (n >= 4)
    {
        const __m128d a = _mm_sub_pd (_mm_loadu_pd (src), shift), b = _mm_sub_pd (_mm_loadu_pd (src + 2), shift);
        sums.p1 = _mm_add_pd (sums.p1, a);
        sums.p2 = _mm_add_pd (sums.p2, b);
        sums.r1 = _mm_add_pd (sums.r1, _mm_mul_pd (a, a));
        sums.r2 = _mm_add_pd (sums.r2, _mm_mul_pd (b, b));
        src += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        const __m128d a = _mm_sub_pd (_mm_loadu_pd (src), shift);
        sums.p1 = _mm_add_pd (sums.p1, a);
        sums.r1 = _mm_add_pd (sums.r1, _mm_mul_pd (a, a));
        src += 2;
        n -= 2;
    }
    if (n == 1)
    {
        const __m128d x = _mm_sub_sd (_mm_set_sd (loadScalar (src)), shift);
        sums.p1 = _mm_add_sd (sums.p1, x);
        sums.r1 = _mm_add_sd (sums.r1, _mm_mul_sd (x, x));
    }

    const __m128d s = _mm_add_pd (sums.p1, sums.p2), q = _mm_add_pd (sums.r1, sums.r2);
    const __m128d sum = _mm_add_sd (s, _mm_unpackhi_pd (s, s)), squares = _mm_add_sd (q, _mm_unpackhi_pd (q, q));
    const __m128d numerator = _mm_sub_sd (_mm_mul_sd (squares, _mm_set_sd (static_cast<double> (count))), _mm_mul_sd (sum, sum));
    // 0 for a slightly negative numerator (rounding); a NaN stays (maxsd returns its second operand).
    const __m128d clamped = _mm_max_sd (_mm_setzero_pd(), numerator);
    const __m128d denominator = _mm_mul_sd (_mm_set_sd (static_cast<double> (count)), _mm_set_sd (static_cast<double> (count - 1)));
    const double deviation = _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_div_sd (clamped, denominator)));
    std::memcpy (out, &deviation, sizeof deviation);
}

//==============================================================================
// Standard deviation of 16-bit integers, exact sums

struct Int16Sums
{
    __m128i sums32;     ///< four 32-bit pair sums, folded into total once per block
    __m128i squares64;  ///< two 64-bit lanes of the pair sums of squares
    std::int64_t total; ///< the sum of the elements folded so far
};

/** Sixteen (or eight) elements: pairwise sums into the 32-bit lanes, pairwise
    sums of squares (up to 2^31, unsigned) into the 64-bit lanes. */
inline void accumulateInt16Vector (__m128i x, Int16Sums& sums)
{
    sums.sums32 = _mm_add_epi32 (sums.sums32, _mm_madd_epi16 (x, _mm_set1_epi16 (1)));
    const __m128i squares = _mm_madd_epi16 (x, x);
    sums.squares64 = _mm_add_epi64 (sums.squares64, _mm_add_epi64 (_mm_unpacklo_epi32 (squares, _mm_setzero_si128()),
                                                                   _mm_unpackhi_epi32 (squares, _mm_setzero_si128())));
}

inline void foldInt16Sums (Int16Sums& sums)
{
    alignas (16) std::int32_t lanes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), sums.sums32);
    sums.total += std::int64_t { lanes[0] } + lanes[1] + lanes[2] + lanes[3];
    sums.sums32 = _mm_setzero_si128();
}

template <bool aligned>
inline void accumulateInt16Sixteens (const std::int16_t*& src, std::int64_t count, Int16Sums& sums)
{
    for (; count >= 16; count -= 16, src += 16)
    {
        accumulateInt16Vector (aligned ? _mm_load_si128 (reinterpret_cast<const __m128i*> (src)) : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src)), sums);
        accumulateInt16Vector (aligned ? _mm_load_si128 (reinterpret_cast<const __m128i*> (src + 8)) : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 8)), sums);
    }
}

inline void stdDevInt16ToInt32ScaledKernel (const std::int16_t* src, int n, std::int32_t* out, int scaleFactor)
{
    if (n < 1)
        return;
    const int count = n;
    std::int32_t headSum = 0;
    std::uint64_t headSquares = 0;
    for (; n > 0 && hasAddressBits (src, 14); --n, ++src)
    {
        const std::int32_t x = loadScalar (src);
        headSum += x;
        headSquares += static_cast<std::uint64_t> (x * x);
    }
    Int16Sums sums { _mm_setzero_si128(), _mm_set_epi64x (0, static_cast<long long> (headSquares)), headSum };

    // A block of 65536 holds at most 16384 elements in a 32-bit lane: |sum| < 2^29.
    constexpr int block = 65536;
    const bool aligned = ! hasAddressBits (src, 1);
    for (; n >= block; n -= block)
    {
        if (aligned)
            accumulateInt16Sixteens<true> (src, block, sums);
        else
            accumulateInt16Sixteens<false> (src, block, sums);
        foldInt16Sums (sums);
    }
    const int sixteens = n & ~15;
    if (aligned)
        accumulateInt16Sixteens<true> (src, sixteens, sums);
    else
        accumulateInt16Sixteens<false> (src, sixteens, sums);
    n -= sixteens;
    if (n >= 8)
    {
        accumulateInt16Vector (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (src)), sums);
        src += 8;
        n -= 8;
    }
    if (n >= 4)
    {
        accumulateInt16Vector (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src)), sums);
        src += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        accumulateInt16Vector (_mm_cvtsi32_si128 (static_cast<int> (loadScalar (reinterpret_cast<const std::uint32_t*> (src)))), sums);
        src += 2;
        n -= 2;
    }
    if (n == 1)
        accumulateInt16Vector (_mm_cvtsi32_si128 (static_cast<std::uint16_t> (loadScalar (src))), sums);
    foldInt16Sums (sums);

    alignas (16) std::uint64_t squareLanes[2];
    _mm_store_si128 (reinterpret_cast<__m128i*> (squareLanes), sums.squares64);
    const std::uint64_t squares = squareLanes[0] + squareLanes[1];

    // 2^-s built in the exponent field: +0 above 1022, +Inf from -1024 down.
    const long long biased = std::min (std::max (1023ll - scaleFactor, 0ll), 2047ll);
    const __m128d factor = _mm_castsi128_pd (_mm_set_epi64x (0, biased << 52));
    const __m128d n64 = _mm_set_sd (static_cast<double> (count));
    // n Q - S^2 in integers (below 2^93, never negative), rounded once. The
    // two products in double precision cancel away what the deviation is
    // made of: 2^24 values of 32767 and one of 32766 gave 23 at scale factor
    // -16, where the deviation is 16.
    const __int128 exactNumerator = static_cast<__int128> (squares) * count - static_cast<__int128> (sums.total) * sums.total;
    const __m128d numerator = _mm_set_sd (static_cast<double> (exactNumerator));
    const __m128d denominator = _mm_mul_sd (n64, _mm_set_sd (static_cast<double> (count - 1)));
    const __m128d scaled = _mm_mul_sd (_mm_sqrt_sd (_mm_setzero_pd(), _mm_div_sd (numerator, denominator)), factor);
    // minsd returns its second operand for a NaN: the cap.
    const std::int32_t deviation = _mm_cvtsd_si32 (_mm_min_sd (scaled, _mm_set_sd (2147483647.0)));
    std::memcpy (out, &deviation, sizeof deviation);
}

//==============================================================================
// Maximum of doubles: acc > x ? acc : x (maxpd), so a NaN element replaces the
// accumulator and a NaN accumulator gives way to the next element.

template <bool aligned>
inline void maxFloat64Eights (const double*& src, std::int64_t& n, __m128d acc[4])
{
    for (; n >= 8; n -= 8, src += 8)
        for (int k = 0; k < 4; ++k)
            acc[k] = _mm_max_pd (acc[k], loadPairOfDoubles<aligned> (src + 2 * k));
}

inline void maxFloat64Kernel (const double* src, std::int64_t n, double* out)
{
    if (n < 1)
        return;
    const double first = loadScalar (src);
    __m128d acc[4];
    for (auto& lanes : acc)
        lanes = _mm_set1_pd (first);
    if (hasAddressBits (src, 8))
    {
        ++src;
        if (--n == 0)
        {
            std::memcpy (out, &first, sizeof first);
            return;
        }
    }
    if (hasAddressBits (src, 15))
        maxFloat64Eights<false> (src, n, acc);
    else
        maxFloat64Eights<true> (src, n, acc);
    acc[0] = _mm_max_pd (_mm_max_pd (acc[0], acc[1]), _mm_max_pd (acc[2], acc[3]));
    if (n >= 4)
    {
        acc[0] = _mm_max_pd (_mm_max_pd (acc[0], _mm_loadu_pd (src)), _mm_loadu_pd (src + 2));
        src += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        acc[0] = _mm_max_pd (acc[0], _mm_loadu_pd (src));
        src += 2;
        n -= 2;
    }
    if (n == 1)
        acc[0] = _mm_max_sd (acc[0], _mm_set_sd (loadScalar (src)));
    const double low = _mm_cvtsd_f64 (acc[0]), high = _mm_cvtsd_f64 (_mm_unpackhi_pd (acc[0], acc[0]));
    const double largest = high > low ? high : low;
    std::memcpy (out, &largest, sizeof largest);
}

//==============================================================================
// Maximum of 16-bit integers: overlapping loads instead of a scalar tail.

inline __m128i loadEightInt16 (const std::int16_t* p)
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
}

inline std::int16_t largestLane (__m128i v)
{
    v = _mm_max_epi16 (v, _mm_srli_si128 (v, 8));
    v = _mm_max_epi16 (v, _mm_srli_si128 (v, 4));
    v = _mm_max_epi16 (v, _mm_srli_si128 (v, 2));
    return static_cast<std::int16_t> (_mm_cvtsi128_si32 (v));
}

template <bool aligned>
inline void maxInt16Blocks (const std::int16_t*& src, std::int64_t& n, __m128i acc[4])
{
    const auto load = [] (const std::int16_t* p) {
        return aligned ? _mm_load_si128 (reinterpret_cast<const __m128i*> (p)) : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
    };
    for (; n >= 32; n -= 32, src += 32)
        for (int k = 0; k < 4; ++k)
            acc[k] = _mm_max_epi16 (acc[k], load (src + 8 * k));
    if (n >= 16)
    {
        acc[0] = _mm_max_epi16 (acc[0], load (src));
        acc[1] = _mm_max_epi16 (acc[1], load (src + 8));
        src += 16;
        n -= 16;
    }
    if (n >= 8)
    {
        acc[2] = _mm_max_epi16 (acc[2], load (src));
        src += 8;
        n -= 8;
    }
}

inline void maxInt16Kernel (const std::int16_t* src, std::int64_t n, std::int16_t* out)
{
    if (n < 1)
        return;
    std::int16_t largest;
    if (n >= 8)
    {
        const std::int16_t* end = src + n;
        __m128i acc[4];
        for (auto& lanes : acc)
            lanes = loadEightInt16 (src);
        // The first eight are in: a 2-byte-aligned source skips to its 16-byte boundary.
        if (hasAddressBits (src, 15) && ! hasAddressBits (src, 1))
        {
            const auto skipped = static_cast<std::int64_t> (16 - (reinterpret_cast<std::uintptr_t> (src) & 15)) / 2;
            src += skipped;
            n -= skipped;
        }
        if (hasAddressBits (src, 15))
            maxInt16Blocks<false> (src, n, acc);
        else
            maxInt16Blocks<true> (src, n, acc);
        if (n > 0)
            acc[3] = _mm_max_epi16 (acc[3], loadEightInt16 (end - 8));
        largest = largestLane (_mm_max_epi16 (_mm_max_epi16 (acc[0], acc[1]), _mm_max_epi16 (acc[2], acc[3])));
    }
    else if (n >= 4)
    {
        const __m128i firstFour = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src));
        const __m128i lastFour = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src + n - 4));
        const __m128i four = _mm_max_epi16 (firstFour, lastFour);
        largest = largestLane (_mm_unpacklo_epi64 (four, four));
    }
    else if (n >= 2)
    {
        const __m128i firstTwo = _mm_cvtsi32_si128 (static_cast<int> (loadScalar (reinterpret_cast<const std::uint32_t*> (src))));
        const __m128i lastTwo = _mm_cvtsi32_si128 (static_cast<int> (loadScalar (reinterpret_cast<const std::uint32_t*> (src + n - 2))));
        const __m128i two = _mm_max_epi16 (firstTwo, lastTwo);
        largest = largestLane (_mm_shuffle_epi32 (two, 0));
    }
    else
        largest = loadScalar (src);
    std::memcpy (out, &largest, sizeof largest);
}

// The division kernels of primitives/DivisionKernels.h, written once on SSE and
// SSE2 intrinsics and compiled by each block's source in its own namespace. A
// target header (see simd/Sse2Ops.h): needs <immintrin.h>, <cfloat>, <cmath>,
// <cstdint>, <cstring> and <limits>.

namespace division
{
//==============================================================================
// Memory at any address: the arrays may start on any byte, so single elements
// go through memcpy, never a plain dereference.

inline std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

template <class T>
inline T loadOne (const T* p)
{
    T value;
    std::memcpy (&value, p, sizeof value);
    return value;
}

template <class T>
inline void storeOne (T* p, T value)
{
    std::memcpy (p, &value, sizeof value);
}

inline __m128i load128 (const void* p)
{
    return _mm_loadu_si128 (static_cast<const __m128i*> (p));
}

inline __m128i load128Aligned (const void* p)
{
    return _mm_load_si128 (static_cast<const __m128i*> (p));
}

inline void store128 (void* p, __m128i v)
{
    _mm_storeu_si128 (static_cast<__m128i*> (p), v);
}

inline void store128Aligned (void* p, __m128i v)
{
    _mm_store_si128 (static_cast<__m128i*> (p), v);
}

inline __m128i load64 (const void* p)
{
    return _mm_loadl_epi64 (static_cast<const __m128i*> (p));
}

inline void store64 (void* p, __m128i v)
{
    _mm_storel_epi64 (static_cast<__m128i*> (p), v);
}

inline __m128i load32 (const void* p)
{
    return _mm_cvtsi32_si128 (loadOne (static_cast<const std::int32_t*> (p)));
}

inline void store32 (void* p, __m128i v)
{
    storeOne (static_cast<std::int32_t*> (p), _mm_cvtsi128_si32 (v));
}

/** How a loop body reaches memory, chosen once after the head: the aligned
    forms only where the address allows. */
enum class Access
{
    Unaligned,       ///< destination not 16-byte aligned: unaligned loads and stores
    AlignedStores,   ///< destination aligned, a source not: unaligned loads, aligned stores
    Aligned,         ///< everything 16-byte aligned
};

template <Access access>
inline __m128i loadBody (const void* p)
{
    if constexpr (access == Access::Aligned)
        return load128Aligned (p);
    else
        return load128 (p);
}

template <Access access>
inline void storeBody (void* p, __m128i v)
{
    if constexpr (access == Access::Unaligned)
        store128 (p, v);
    else
        store128Aligned (p, v);
}

inline Access accessFor (const void* dst, const void* source1, const void* source2)
{
    if (addressOf (dst) % 16 != 0)
        return Access::Unaligned;
    if ((addressOf (source1) | addressOf (source2)) % 16 != 0)
        return Access::AlignedStores;
    return Access::Aligned;
}

template <Access form>
struct AccessTag
{
    static constexpr Access access = form;
};

/** body (AccessTag<access>()) with the access form chosen at run time; the body
    reads decltype (tag)::access. */
template <class Body>
inline void withAccess (Access access, Body&& body)
{
    switch (access)
    {
        case Access::Unaligned: body (AccessTag<Access::Unaligned>()); break;
        case Access::AlignedStores: body (AccessTag<Access::AlignedStores>()); break;
        case Access::Aligned: body (AccessTag<Access::Aligned>()); break;
    }
}

/** bytes (1, 2, 4, 8 or 16) from p into the low bytes of a vector, the rest zero. */
inline __m128i loadPart (const void* p, std::size_t bytes)
{
    switch (bytes)
    {
        case 1: return _mm_cvtsi32_si128 (loadOne (static_cast<const std::uint8_t*> (p)));
        case 2: return _mm_cvtsi32_si128 (loadOne (static_cast<const std::uint16_t*> (p)));
        case 4: return load32 (p);
        case 8: return load64 (p);
        default: return load128 (p);
    }
}

/** The low bytes (1, 2, 4, 8 or 16) of v to p. */
inline void storePart (void* p, __m128i v, std::size_t bytes)
{
    switch (bytes)
    {
        case 1: storeOne (static_cast<std::uint8_t*> (p), std::uint8_t (_mm_cvtsi128_si32 (v))); break;
        case 2: storeOne (static_cast<std::uint16_t*> (p), std::uint16_t (_mm_cvtsi128_si32 (v))); break;
        case 4: store32 (p, v); break;
        case 8: store64 (p, v); break;
        default: store128 (p, v); break;
    }
}

/** The loop of the kernels that map one array to another a vector at a time:
    single elements while dst's address has a bit of headMask set, vectors of
    `lanes` elements in the access form the addresses allow, then halving groups
    (lanes / 2, / 4, ... 1). vector maps a vector of elements (in its low bytes
    for the partial groups) to one of results. */
template <int lanes, class T, class Vector>
void walkWithHalvingTail (const T* src, T* dst, int n, std::uintptr_t headMask, const Vector& vector)
{
    int i = 0;
    for (; i < n && (addressOf (dst + i) & headMask) != 0; ++i)
        storePart (dst + i, vector (loadPart (src + i, sizeof (T))), sizeof (T));
    withAccess (accessFor (dst + i, src + i, src + i), [&] (auto tag) {
        constexpr Access access = decltype (tag)::access;
        for (; n - i >= lanes; i += lanes)
            storeBody<access> (dst + i, vector (loadBody<access> (src + i)));
    });
    for (int count = lanes / 2; count >= 1; count /= 2)
        if (n - i >= count)
        {
            storePart (dst + i, vector (loadPart (src + i, count * sizeof (T))), count * sizeof (T));
            i += count;
        }
}

//==============================================================================
// A float constant divided by every element.

using QuadStep = __m128 (*) (__m128 divisor, __m128 dividend, int* zeroDivisor);

/** count (1 to 4) floats from p in the low lanes, 1.0 in the others. */
inline __m128 loadDivisorsPadded (const float* p, int count)
{
    alignas (16) float lanes[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    std::memcpy (lanes, p, static_cast<std::size_t> (count) * sizeof (float));
    return _mm_load_ps (lanes);
}

inline void storeFirst (float* p, __m128 v, int count)
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    std::memcpy (p, lanes, static_cast<std::size_t> (count) * sizeof (float));
}

template <QuadStep quad>
int constantOverFloats (const float* src, const float* constant, float* dst, int n)
{
    const __m128 c = _mm_set1_ps (loadOne (constant));
    int flag = 0;
    int i = 0;
    // count (1, 2 or 4) elements through the quad step, filler divisors 1.0
    const auto few = [&] (int count) {
        storeFirst (dst + i, quad (loadDivisorsPadded (src + i, count), c, &flag), count);
        i += count;
    };

    if (((addressOf (src) | addressOf (dst)) & 3) == 0)
    {
        if (n >= 1 && (addressOf (dst) & 4) != 0)
        {
            few (1);
            if (i == n)
                return flag;
        }
        if ((addressOf (dst + i) & 8) != 0 && n - i >= 2)
        {
            few (2);
            if (i == n)
                return flag;
        }
        const bool sourceAligned = addressOf (src + i) % 16 == 0;
        for (; n - i >= 8; i += 8)
        {
            const __m128 low = sourceAligned ? _mm_load_ps (src + i) : _mm_loadu_ps (src + i);
            const __m128 high = sourceAligned ? _mm_load_ps (src + i + 4) : _mm_loadu_ps (src + i + 4);
            _mm_store_ps (dst + i, quad (low, c, &flag));
            _mm_store_ps (dst + i + 4, quad (high, c, &flag));
        }
    }
    while (n - i >= 4)
    {
        _mm_storeu_ps (dst + i, quad (_mm_loadu_ps (src + i), c, &flag));
        i += 4;
    }
    if (n - i >= 2)
        few (2);
    if (n - i >= 1)
        few (1);
    return flag;
}

//==============================================================================
// Complex floats: one reciprocal estimate of the squared magnitude, one Newton step.

struct ComplexQuotients
{
    __m128 re, im;
};

inline __m128 absFloats (__m128 v)
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
}

/** The lanes of mask whose divisor and dividend are finite take the exact
    quotient, computed in double precision, where the products of floats are
    exact and neither D nor a numerator can leave the range: (ar br + bi ai) / D
    and (ar bi - ai br) / D, each rounded to float. Out of line, so that the
    estimate path keeps its registers. */
__attribute__ ((noinline)) inline void divideFiniteLanesExactly (__m128 ar, __m128 ai, __m128 br, __m128 bi, int mask, ComplexQuotients& q)
{
    alignas (16) float divisor[2][4], dividend[2][4], out[2][4];
    _mm_store_ps (divisor[0], ar);
    _mm_store_ps (divisor[1], ai);
    _mm_store_ps (dividend[0], br);
    _mm_store_ps (dividend[1], bi);
    _mm_store_ps (out[0], q.re);
    _mm_store_ps (out[1], q.im);
    for (int lane = 0; lane < 4; ++lane)
    {
        const double are = divisor[0][lane], aim = divisor[1][lane], bre = dividend[0][lane], bim = dividend[1][lane];
        if (((mask >> lane) & 1) == 0 || ! std::isfinite (are) || ! std::isfinite (aim) || ! std::isfinite (bre) || ! std::isfinite (bim))
            continue;
        const double d = are * are + aim * aim;
        out[0][lane] = float ((are * bre + bim * aim) / d);
        out[1][lane] = float ((are * bim - aim * bre) / d);
    }
    q = { _mm_load_ps (out[0]), _mm_load_ps (out[1]) };
}

/** Four complex quotients of (low, high) interleaved pairs, the real parts and
    the imaginary parts apart. A divisor whose squared magnitude is zero takes
    2.0 in its place and NaN is added to its reciprocal, so that its quotient is
    NaN + j NaN; the lane mask of those is ORed into flag. Finite operands the
    estimate cannot serve take the exact quotient: a D whose estimate is 0 or
    infinite (D subnormal, from about 2^126 up, or overflowed) would give NaN, an
    infinity or 0, and a numerator that overflows an infinity or NaN where the
    quotient is finite. */
inline ComplexQuotients divideComplexQuad (__m128 divisorLow, __m128 divisorHigh, __m128 dividendLow, __m128 dividendHigh,
                                           int& flag)
{
    const __m128 ar = _mm_shuffle_ps (divisorLow, divisorHigh, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 ai = _mm_shuffle_ps (divisorLow, divisorHigh, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 br = _mm_shuffle_ps (dividendLow, dividendHigh, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 bi = _mm_shuffle_ps (dividendLow, dividendHigh, _MM_SHUFFLE (3, 1, 3, 1));

    __m128 d = _mm_add_ps (_mm_mul_ps (ar, ar), _mm_mul_ps (ai, ai));
    const __m128 numeratorRe = _mm_add_ps (_mm_mul_ps (ar, br), _mm_mul_ps (bi, ai));
    const __m128 numeratorIm = _mm_sub_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br));

    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 isZero = _mm_cmpeq_ps (d, _mm_setzero_ps());
    const int zeroLanes = _mm_movemask_ps (isZero);
    if (zeroLanes != 0)
        d = _mm_or_ps (_mm_andnot_ps (isZero, d), _mm_and_ps (isZero, two));
    const __m128 r = _mm_rcp_ps (d);
    __m128 r1 = _mm_mul_ps (_mm_sub_ps (two, _mm_mul_ps (d, r)), r);
    if (zeroLanes != 0)
    {
        r1 = _mm_add_ps (r1, _mm_and_ps (isZero, _mm_castsi128_ps (_mm_set1_epi32 (0x7FC00000))));
        flag |= zeroLanes;
    }
    ComplexQuotients q { _mm_mul_ps (numeratorRe, r1), _mm_mul_ps (numeratorIm, r1) };

    const __m128 infinity = _mm_set1_ps (INFINITY);
    const __m128 estimateFails = _mm_or_ps (_mm_or_ps (_mm_cmpeq_ps (r, _mm_setzero_ps()), _mm_cmpeq_ps (r, infinity)),
                                            _mm_or_ps (_mm_cmpnlt_ps (absFloats (q.re), infinity), _mm_cmpnlt_ps (absFloats (q.im), infinity)));
    const int failingLanes = _mm_movemask_ps (_mm_andnot_ps (isZero, estimateFails));
    if (failingLanes != 0)
        divideFiniteLanesExactly (ar, ai, br, bi, failingLanes, q);
    return q;
}

/** The quotients back into (real, imaginary) pairs: values 0 and 1, then 2 and 3. */
inline __m128 interleavedLow (const ComplexQuotients& q)
{
    return _mm_unpacklo_ps (q.re, q.im);
}

inline __m128 interleavedHigh (const ComplexQuotients& q)
{
    return _mm_unpackhi_ps (q.re, q.im);
}

struct ComplexFloatDivision
{
    const float* divisor;
    const float* dividend;
    float* dst;
    int n;
    int i = 0;
    int flag = 0;

    /** One value (count 1) or two (count 2) with 2 + j 2 in the other lanes, whose
        squared magnitude 8 never raises the flag. */
    void few (int count)
    {
        const __m128 two = _mm_set1_ps (2.0f);
        const auto load = [&] (const float* p) {
            if (count == 1)
                return _mm_movelh_ps (_mm_castsi128_ps (load64 (p)), two);
            return _mm_loadu_ps (p);
        };
        const auto q = divideComplexQuad (load (divisor + 2 * i), two, load (dividend + 2 * i), two, flag);
        if (count == 1)
            store64 (dst + 2 * i, _mm_castps_si128 (interleavedLow (q)));
        else
            _mm_storeu_ps (dst + 2 * i, interleavedLow (q));
        i += count;
    }

    template <Access access>
    void run()
    {
        for (; n - i >= 4; i += 4)
        {
            const auto at = [&] (const float* p, int k) { return _mm_castsi128_ps (loadBody<access> (p + 2 * i + 4 * k)); };
            const auto q = divideComplexQuad (at (divisor, 0), at (divisor, 1), at (dividend, 0), at (dividend, 1), flag);
            storeBody<access> (dst + 2 * i, _mm_castps_si128 (interleavedLow (q)));
            storeBody<access> (dst + 2 * i + 4, _mm_castps_si128 (interleavedHigh (q)));
        }
    }

    int divide()
    {
        if (n >= 1 && (addressOf (dst) & 8) != 0)
        {
            few (1);
            if (i == n)
                return flag;
        }
        withAccess (accessFor (dst + 2 * i, divisor + 2 * i, dividend + 2 * i), [this] (auto tag) { run<decltype (tag)::access>(); });
        if (n - i >= 2)
            few (2);
        if (n - i >= 1)
            few (1);
        return flag;
    }
};

//==============================================================================
// 64-bit floats: one division for eight quotients, or for two complex ones.

inline __m128d absDoubles (__m128d v)
{
    return _mm_andnot_pd (_mm_set1_pd (-0.0), v);
}

/** Lanes whose value is zero or subnormal. */
inline __m128d belowNormal (__m128d v)
{
    return _mm_cmplt_pd (absDoubles (v), _mm_set1_pd (DBL_MIN));
}

/** Lanes whose value is a normal number: neither zero, subnormal, infinite nor NaN. */
inline bool allNormal (__m128d v)
{
    const __m128d absolute = absDoubles (v);
    return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (absolute, _mm_set1_pd (DBL_MIN)), _mm_cmple_pd (absolute, _mm_set1_pd (DBL_MAX))))
           == 3;
}

/** The quotient of a zero divisor (either sign): an infinity with the
    dividend's sign, the NaN 0x7FF8000000000000 for a zero or NaN dividend. */
inline double zeroDivisorQuotient (double dividend)
{
    if (dividend > 0.0)
        return INFINITY;
    if (dividend < 0.0)
        return -INFINITY;
    return __builtin_nan ("");
}

inline double scalarQuotient (double divisor, double dividend, int& flag)
{
    if (divisor == 0.0)
    {
        flag = 1;
        return zeroDivisorQuotient (dividend);
    }
    return dividend / divisor;
}

/** Rounds to the nearest multiple of four units in the last place, two units
    rounding up in magnitude: the last bits of the product form are not worth
    keeping, and this makes them the same on every processor. */
inline __m128d roundToFourUnits (__m128d q)
{
    const __m128i bits = _mm_add_epi64 (_mm_castpd_si128 (q), _mm_set1_epi64x (2));
    return _mm_castsi128_pd (_mm_and_si128 (bits, _mm_set1_epi64x (~std::int64_t (3))));
}

struct Float64Division
{
    const double* divisor;
    const double* dividend;
    double* dst;
    int n;
    int i = 0;
    int flag = 0;

    void one()
    {
        storeOne (dst + i, scalarQuotient (loadOne (divisor + i), loadOne (dividend + i), flag));
        ++i;
    }

    template <Access access>
    static __m128d loadPair (const double* p)
    {
        return _mm_castsi128_pd (loadBody<access> (p));
    }

    /** Eight quotients, elements 0-1, 2-3, 4-5, 6-7 as four pairs. With
        A = d0 d2, B = d1 d3 and P = A B (lane by lane) one division 1 / P gives
        all eight reciprocals. That is sound only when P, A, B and every divisor
        are normal numbers; every other group takes the careful form, which
        finds zero divisors also where an infinite or NaN divisor shares their
        lane (0 times infinity makes P a NaN, not a zero). */
    template <Access access>
    void eight()
    {
        __m128d d[4], x[4], q[4];
        for (int k = 0; k < 4; ++k)
        {
            d[k] = loadPair<access> (divisor + i + 2 * k);
            x[k] = loadPair<access> (dividend + i + 2 * k);
        }
        const __m128d a = _mm_mul_pd (d[0], d[2]);
        const __m128d b = _mm_mul_pd (d[1], d[3]);
        const __m128d p = _mm_mul_pd (a, b);

        if (! allNormal (p) || ! allNormal (a) || ! allNormal (b)
            || _mm_movemask_pd (_mm_or_pd (_mm_or_pd (belowNormal (d[0]), belowNormal (d[1])), _mm_or_pd (belowNormal (d[2]), belowNormal (d[3]))))
                   != 0)
            careful (d, x, q);
        else
        {
            const __m128d r = _mm_div_pd (_mm_set1_pd (1.0), p);
            const __m128d br = _mm_mul_pd (b, r);
            const __m128d ar = _mm_mul_pd (a, r);
            q[0] = roundToFourUnits (_mm_mul_pd (_mm_mul_pd (d[2], br), x[0]));
            q[1] = roundToFourUnits (_mm_mul_pd (_mm_mul_pd (d[3], ar), x[1]));
            q[2] = roundToFourUnits (_mm_mul_pd (_mm_mul_pd (d[0], br), x[2]));
            q[3] = roundToFourUnits (_mm_mul_pd (_mm_mul_pd (d[1], ar), x[3]));
        }
        for (int k = 0; k < 4; ++k)
            storeBody<access> (dst + i + 2 * k, _mm_castpd_si128 (q[k]));
        i += 8;
    }

    /** Pair by pair, zero divisors found: they take the zero-divisor quotient,
        every other lane the exact one (x / (d + 0) is x / d, NaN payloads too). */
    __attribute__ ((noinline)) void careful (const __m128d* d, const __m128d* x, __m128d* q)
    {
        for (int k = 0; k < 4; ++k)
        {
            const __m128d isZero = _mm_cmpeq_pd (d[k], _mm_setzero_pd());
            const int zeroLanes = _mm_movemask_pd (isZero);
            q[k] = _mm_div_pd (x[k], _mm_add_pd (d[k], _mm_and_pd (isZero, _mm_set1_pd (1.0))));
            if (zeroLanes != 0)
            {
                flag |= zeroLanes;
                alignas (16) double lanes[2], dividends[2];
                _mm_store_pd (lanes, q[k]);
                _mm_store_pd (dividends, x[k]);
                for (int lane = 0; lane < 2; ++lane)
                    if ((zeroLanes >> lane) & 1)
                        lanes[lane] = zeroDivisorQuotient (dividends[lane]);
                q[k] = _mm_load_pd (lanes);
            }
        }
    }

    template <Access access>
    void run()
    {
        while (n - i >= 8)
            eight<access>();
    }

    int divide()
    {
        if (n >= 1 && (addressOf (dst) & 8) != 0)
        {
            one();
            if (i == n)
                return flag;
        }
        withAccess (accessFor (dst + i, divisor + i, dividend + i), [this] (auto tag) { run<decltype (tag)::access>(); });
        while (i < n)
            one();
        return flag;
    }
};

struct Float64ComplexDivision
{
    const double* divisor;
    const double* dividend;
    double* dst;
    int n;
    int i = 0;
    int flag = 0;

    /** Two values: one division 1 / (D0 D1) gives both reciprocals when D0, D1
        and their product are normal numbers; otherwise each lane divides alone,
        a zero D taking NaN and raising its bit of the flag. */
    template <Access access>
    void two()
    {
        const auto at = [&] (const double* p, int k) { return _mm_castsi128_pd (loadBody<access> (p + 2 * i + 2 * k)); };
        const __m128d a0 = at (divisor, 0), a1 = at (divisor, 1), x0 = at (dividend, 0), x1 = at (dividend, 1);
        const __m128d ar = _mm_unpacklo_pd (a0, a1), ai = _mm_unpackhi_pd (a0, a1);
        const __m128d xr = _mm_unpacklo_pd (x0, x1), xi = _mm_unpackhi_pd (x0, x1);

        __m128d d = _mm_add_pd (_mm_mul_pd (ar, ar), _mm_mul_pd (ai, ai));
        const __m128d swapped = _mm_shuffle_pd (d, d, 1);
        const __m128d p = _mm_mul_pd (d, swapped);
        __m128d reciprocal;
        if (allNormal (p) && allNormal (d))
            reciprocal = _mm_mul_pd (swapped, _mm_div_pd (_mm_set1_pd (1.0), p));
        else
        {
            const __m128d isZero = _mm_cmpeq_pd (d, _mm_setzero_pd());
            flag |= _mm_movemask_pd (isZero);
            d = _mm_or_pd (_mm_andnot_pd (isZero, d), _mm_and_pd (isZero, _mm_set1_pd (__builtin_nan (""))));
            reciprocal = _mm_div_pd (_mm_set1_pd (1.0), d);
        }
        const __m128d re = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (ar, xr), _mm_mul_pd (xi, ai)), reciprocal);
        const __m128d im = _mm_mul_pd (_mm_sub_pd (_mm_mul_pd (ar, xi), _mm_mul_pd (ai, xr)), reciprocal);
        storeBody<access> (dst + 2 * i, _mm_castpd_si128 (_mm_unpacklo_pd (re, im)));
        storeBody<access> (dst + 2 * i + 2, _mm_castpd_si128 (_mm_unpackhi_pd (re, im)));
        i += 2;
    }

    template <Access access>
    void run()
    {
        while (n - i >= 2)
            two<access>();
    }

    int divide()
    {
        withAccess (accessFor (dst, divisor, dividend), [this] (auto tag) { run<decltype (tag)::access>(); });
        if (i >= n)
            return flag;
        const double ar = loadOne (divisor + 2 * i), ai = loadOne (divisor + 2 * i + 1);
        const double xr = loadOne (dividend + 2 * i), xi = loadOne (dividend + 2 * i + 1);
        const double d = ar * ar + ai * ai;
        if (d == 0.0 || d != d)
        {
            storeOne (dst + 2 * i, __builtin_nan (""));
            storeOne (dst + 2 * i + 1, __builtin_nan (""));
            return d == 0.0 ? 1 : flag;
        }
        const double r = 1.0 / d;
        storeOne (dst + 2 * i, (ar * xr + xi * ai) * r);
        storeOne (dst + 2 * i + 1, (ar * xi - ai * xr) * r);
        return flag;
    }
};

//==============================================================================
// Integer conversions shared by the scaled kernels.

/** The low four 16-bit lanes of v, sign-extended to 32 bits. */
inline __m128i widenLow16 (__m128i v)
{
    return _mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16);
}

inline __m128i widenHigh16 (__m128i v)
{
    return _mm_srai_epi32 (_mm_unpackhi_epi16 (v, v), 16);
}

/** A float converted in MXCSR's rounding mode, saturated to 16 bits. */
inline std::int16_t toInt16 (float q)
{
    return static_cast<std::int16_t> (_mm_cvtsi128_si32 (_mm_packs_epi32 (_mm_cvtps_epi32 (_mm_set_ss (q)), _mm_setzero_si128())));
}

/** A double within the 32-bit range converted in MXCSR's rounding mode, saturated to 16 bits. */
inline std::int16_t toInt16Exact (double q)
{
    return static_cast<std::int16_t> (_mm_cvtsi128_si32 (_mm_packs_epi32 (_mm_cvtpd_epi32 (_mm_set_sd (q)), _mm_setzero_si128())));
}

/** A double clamped to the 16-bit range, then converted in MXCSR's rounding mode. */
inline std::int16_t clampToInt16 (double q)
{
    q = q < 32767.0 ? q : 32767.0;
    q = q > -32768.0 ? q : -32768.0;
    return static_cast<std::int16_t> (_mm_cvtsd_si32 (_mm_set_sd (q)));
}

/** The result of a zero divisor: the type's limit with the dividend's sign, 0 for 0. */
template <class T, class Dividend>
inline T zeroDivisorLimit (Dividend x)
{
    return x > 0 ? std::numeric_limits<T>::max() : x < 0 ? std::numeric_limits<T>::min() : T (0);
}

/** 2^exponent as a float, built from its exponent field: exact from -126 to
    127; -127 gives 0, which makes every scaled result 0. */
inline float powerOfTwo (int exponent)
{
    return _mm_cvtss_f32 (_mm_castsi128_ps (_mm_cvtsi32_si128 (std::int32_t (std::uint32_t (exponent + 127) << 23))));
}

/** 2^exponent as a double, built from its exponent field: exact from -1022 to
    1023; -1023 gives 0. */
inline double powerOfTwoDouble (int exponent)
{
    return _mm_cvtsd_f64 (_mm_castsi128_pd (_mm_cvtsi64_si128 (std::int64_t (std::uint64_t (exponent + 1023) << 52))));
}

/** sf limited to [lowest, highest], the scale factors at which a kernel's
    arithmetic still scales exactly. Beyond the lower end every quotient but a
    zero one saturates, as it does at the end; beyond the upper end every
    quotient lies within one half of 0, and at the end it still does so with its
    sign, so that it rounds alike in every rounding mode. */
inline int scaleFactorWithin (int sf, int lowest, int highest)
{
    return std::clamp (sf, lowest, highest);
}

/** The scale factors whose 2^-sf powerOfTwo (powerOfTwoDouble) builds as a
    normal number. */
constexpr int lowestFloatScale = -127, highestFloatScale = 126;
constexpr int lowestDoubleScale = -1023, highestDoubleScale = 1022;

/** Adds 1 to each float's bit pattern and clears its two lowest bits: a value
    from one unit below to two units above a multiple of four units lands on it,
    so that a quotient the estimate leaves just off an integer comes back to it. */
inline __m128 snap (__m128 q, __m128i addend)
{
    const __m128i bits = _mm_add_epi32 (_mm_castps_si128 (q), addend);
    return _mm_castsi128_ps (_mm_and_si128 (bits, _mm_set1_epi32 (~3)));
}

//==============================================================================
// 16-bit integers with a scale factor.

/** The Sse42 block's single-precision form (sf >= -5): divisors and dividends
    as d 2^16 and x 2^16, one Newton step on the reciprocal estimate, the scale
    applied by adding -sf to the quotient's exponent together with the snap's 1.
    A zero divisor takes 2^-sf, so that its quotient becomes about x 2^16 and
    saturates (or stays 0). */
struct Int16ScaledByExponent
{
    __m128 zeroSubstitute;
    __m128i exponentAndSnap;

    explicit Int16ScaledByExponent (int sf)
        : zeroSubstitute (_mm_set1_ps (powerOfTwo (-sf))), exponentAndSnap (_mm_set1_epi32 (-sf * (1 << 23) + 1))
    {
    }

    __m128 quotients (__m128i d, __m128i x, int& flag) const
    {
        __m128 divisor = _mm_cvtepi32_ps (d);
        const __m128 isZero = _mm_cmpeq_ps (divisor, _mm_setzero_ps());
        const int zeroLanes = _mm_movemask_ps (isZero);
        if (zeroLanes != 0)
        {
            divisor = _mm_or_ps (_mm_andnot_ps (isZero, divisor), _mm_and_ps (isZero, zeroSubstitute));
            flag |= zeroLanes;
        }
        const __m128 r = _mm_rcp_ps (divisor);
        const __m128 r1 = _mm_mul_ps (_mm_sub_ps (_mm_set1_ps (2.0f), _mm_mul_ps (divisor, r)), r);
        const __m128 q = _mm_mul_ps (_mm_cvtepi32_ps (x), r1);
        // a zero quotient keeps its pattern: the exponent must not move it off zero
        const __m128i notZero = _mm_castps_si128 (_mm_cmpneq_ps (q, _mm_setzero_ps()));
        return snap (q, _mm_and_si128 (notZero, exponentAndSnap));
    }

    /** Eight 16-bit divisors and dividends to eight saturated results. */
    __m128i eight (__m128i d, __m128i x, int& flag) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128 low = quotients (_mm_unpacklo_epi16 (zero, d), _mm_unpacklo_epi16 (zero, x), flag);
        const __m128 high = quotients (_mm_unpackhi_epi16 (zero, d), _mm_unpackhi_epi16 (zero, x), flag);
        return _mm_packs_epi32 (_mm_cvtps_epi32 (low), _mm_cvtps_epi32 (high));
    }
};

/** The Sse3 block's single-precision form (sf >= -5): the divisor shifted left
    by sf (sf >= 0) or the dividend by -sf (sf < 0), the reciprocal estimate with
    the cubic correction y (1 + e) (1 + e^2), the snap. A zero divisor takes
    2^(max (-sf, 0) - 15), so that its quotient becomes x 2^15. */
struct Int16ScaledByShift
{
    __m128i divisorShift, dividendShift;
    __m128 zeroSubstitute;
    int sf;

    explicit Int16ScaledByShift (int scaleFactor)
        : divisorShift (_mm_cvtsi32_si128 (scaleFactor > 0 ? scaleFactor : 0)),
          dividendShift (_mm_cvtsi32_si128 (scaleFactor < 0 ? -scaleFactor : 0)),
          zeroSubstitute (_mm_set1_ps (powerOfTwo ((scaleFactor < 0 ? -scaleFactor : 0) - 15))), sf (scaleFactor)
    {
    }

    __m128 quotients (__m128i d, __m128i x, int& flag) const
    {
        // the zero test looks at the divisor itself, not at its shifted bits
        const __m128 isZero = _mm_castsi128_ps (_mm_cmpeq_epi32 (d, _mm_setzero_si128()));
        __m128 divisor = _mm_cvtepi32_ps (_mm_sll_epi32 (d, divisorShift));
        const __m128 dividend = _mm_cvtepi32_ps (_mm_sll_epi32 (x, dividendShift));
        if (_mm_movemask_ps (isZero) != 0)
        {
            divisor = _mm_or_ps (_mm_andnot_ps (isZero, divisor), _mm_and_ps (isZero, zeroSubstitute));
            flag = 1;
        }
        return snap (cubicCorrected (divisor, dividend), _mm_set1_epi32 (1));
    }

    /** y (1 + e) (1 + e^2) with r the estimate, e = 1 - D r, y = X r. */
    static __m128 cubicCorrected (__m128 divisor, __m128 dividend)
    {
        const __m128 r = _mm_rcp_ps (divisor);
        const __m128 e = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (divisor, r));
        const __m128 y = _mm_mul_ps (dividend, r);
        const __m128 y1 = _mm_add_ps (y, _mm_mul_ps (e, y));
        return _mm_add_ps (_mm_mul_ps (_mm_mul_ps (e, e), y1), y1);
    }

    __m128i eight (__m128i d, __m128i x, int& flag) const
    {
        const __m128 low = quotients (widenLow16 (d), widenLow16 (x), flag);
        const __m128 high = quotients (widenHigh16 (d), widenHigh16 (x), flag);
        return _mm_packs_epi32 (_mm_cvtps_epi32 (low), _mm_cvtps_epi32 (high));
    }

    /** One element by exact single-precision division, without the snap. */
    std::int16_t element (std::int16_t d, std::int16_t x, int& flag) const
    {
        if (d == 0)
        {
            flag = 1;
            return zeroDivisorLimit<std::int16_t> (x);
        }
        const auto shifted = [] (std::int32_t v, int shift) { return float (std::int32_t (std::uint32_t (v) << shift)); };
        if (sf >= 0)
            return toInt16 (float (x) / shifted (d, sf));
        return toInt16 (shifted (x, -sf) / float (d));
    }
};

/** Exact double precision (sf <= -6): x 2^-sf / d rounded once, clamped,
    converted; a zero divisor gives the 16-bit limit with the dividend's sign. */
inline std::int16_t int16ScaledInDoubles (std::int16_t d, std::int16_t x, double scale, int& flag)
{
    if (d == 0)
    {
        flag = 1;
        return zeroDivisorLimit<std::int16_t> (x);
    }
    return clampToInt16 (double (x) / (double (d) * scale));
}

/** Element runs of the 16-bit scaled kernels: one at a time while dst is not on
    its 16-byte boundary (bits 1 to 3 of its address), 8 at a time, one at a
    time at the end, with the body's access form chosen once. */
template <class Eight, class One>
void walkInt16 (const std::int16_t* divisor, const std::int16_t* dividend, std::int16_t* dst, int n, Eight&& eight, One&& one)
{
    int i = 0;
    for (; i < n && (addressOf (dst + i) & 0xE) != 0; ++i)
        storeOne (dst + i, one (loadOne (divisor + i), loadOne (dividend + i)));
    withAccess (accessFor (dst + i, divisor + i, dividend + i), [&] (auto tag) {
        constexpr Access access = decltype (tag)::access;
        for (; n - i >= 8; i += 8)
            storeBody<access> (dst + i, eight (loadBody<access> (divisor + i), loadBody<access> (dividend + i)));
    });
    for (; i < n; ++i)
        storeOne (dst + i, one (loadOne (divisor + i), loadOne (dividend + i)));
}

/** The Sse42 block's 16-bit scaled division. */
inline int int16ScaledSse42 (const std::int16_t* divisor, const std::int16_t* dividend, std::int16_t* dst, int n, int sf)
{
    // Below -1022 the divisor's factor 2^sf is no longer a normal double; above
    // 111 adding -sf to the smallest quotient's exponent field would borrow
    // from its sign.
    sf = scaleFactorWithin (sf, -1022, 111);
    int flag = 0;
    if (sf <= -6)
    {
        const double scale = powerOfTwoDouble (sf);
        const auto eight = [&] (__m128i d, __m128i x) {
            // d 2^16 and x 2^16: the factor cancels, but a zero divisor becomes
            // 1.0 (times the scale) and its quotient x 2^(16 - sf) saturates
            const __m128d factor = _mm_set1_pd (65536.0);
            const __m128i isZero = _mm_cmpeq_epi16 (d, _mm_setzero_si128());
            flag |= _mm_movemask_epi8 (isZero);
            const __m128i substituted = _mm_or_si128 (d, _mm_and_si128 (isZero, _mm_set1_epi16 (1)));
            const __m128i d32[2] = { widenLow16 (substituted), widenHigh16 (substituted) };
            const __m128i x32[2] = { widenLow16 (x), widenHigh16 (x) };
            const __m128i zero32[2] = { widenLow16 (isZero), widenHigh16 (isZero) };
            __m128d q[4];
            __m128d largest = _mm_setzero_pd();
            for (int k = 0; k < 4; ++k)
            {
                const __m128i dk = k % 2 == 0 ? d32[k / 2] : _mm_srli_si128 (d32[k / 2], 8);
                const __m128i xk = k % 2 == 0 ? x32[k / 2] : _mm_srli_si128 (x32[k / 2], 8);
                const __m128i zk = k % 2 == 0 ? zero32[k / 2] : _mm_srli_si128 (zero32[k / 2], 8);
                // the zero lanes keep 1.0, not 2^16: the dividend's factor stays
                const __m128d dScaled = _mm_mul_pd (_mm_cvtepi32_pd (dk), _mm_set1_pd (scale));
                const __m128d zeroLanes = _mm_castsi128_pd (_mm_unpacklo_epi32 (zk, zk));
                const __m128d divisorTimes = _mm_or_pd (_mm_andnot_pd (zeroLanes, _mm_mul_pd (dScaled, factor)), _mm_and_pd (zeroLanes, dScaled));
                q[k] = _mm_div_pd (_mm_mul_pd (_mm_cvtepi32_pd (xk), factor), divisorTimes);
                largest = _mm_max_pd (largest, absDoubles (q[k]));
            }
            if (_mm_movemask_pd (_mm_cmpge_pd (largest, _mm_set1_pd (2147483647.0 - 1024.0))) != 0)
                for (auto& value : q)
                    value = _mm_max_pd (_mm_min_pd (value, _mm_set1_pd (32767.0)), _mm_set1_pd (-32768.0));
            const __m128i low = _mm_unpacklo_epi64 (_mm_cvtpd_epi32 (q[0]), _mm_cvtpd_epi32 (q[1]));
            const __m128i high = _mm_unpacklo_epi64 (_mm_cvtpd_epi32 (q[2]), _mm_cvtpd_epi32 (q[3]));
            return _mm_packs_epi32 (low, high);
        };
        const auto one = [&] (std::int16_t d, std::int16_t x) { return int16ScaledInDoubles (d, x, scale, flag); };
        walkInt16 (divisor, dividend, dst, n, eight, one);
        return flag;
    }

    // Single precision: every element computes alike, so the head and the
    // tail are blocks of up to eight through the vector arithmetic.
    const Int16ScaledByExponent form (sf);
    const auto block = [&] (int i, int count) {
        alignas (16) std::int16_t d[8], x[8], q[8];
        std::memcpy (d, divisor + i, std::size_t (count) * 2);
        std::memcpy (x, dividend + i, std::size_t (count) * 2);
        // the lanes beyond the count repeat the first element, so that they
        // raise the flag only when it does
        for (int k = count; k < 8; ++k)
        {
            d[k] = d[0];
            x[k] = x[0];
        }
        _mm_store_si128 (reinterpret_cast<__m128i*> (q), form.eight (_mm_load_si128 (reinterpret_cast<const __m128i*> (d)),
                                                                     _mm_load_si128 (reinterpret_cast<const __m128i*> (x)), flag));
        std::memcpy (dst + i, q, std::size_t (count) * 2);
    };
    int i = 0;
    if (n >= 1 && (addressOf (dst) & 0xE) != 0)
    {
        const int head = 8 - int ((addressOf (dst) % 16) / 2);
        i = head < n ? head : n;
        block (0, i);
        if (i == n)
            return flag;
    }
    if (n - i > 16)
    {
        withAccess (accessFor (dst + i, divisor + i, dividend + i), [&] (auto tag) {
            constexpr Access access = decltype (tag)::access;
            for (; n - i > 16; i += 16)
                for (int k = 0; k < 16; k += 8)
                    storeBody<access> (dst + i + k, form.eight (loadBody<access> (divisor + i + k), loadBody<access> (dividend + i + k), flag));
        });
    }
    if (n - i >= 8)
    {
        block (i, 8);
        i += 8;
    }
    if (i < n)
        block (i, n - i);
    return flag;
}

/** The Sse3 block's 16-bit scaled division. */
inline int int16ScaledSse3 (const std::int16_t* divisor, const std::int16_t* dividend, std::int16_t* dst, int n, int sf)
{
    int flag = 0;
    // The single-precision forms shift the divisor left by sf, which 32 bits
    // hold up to 16; above, the double form takes over, at 17.
    if (sf <= -6 || sf > 16)
    {
        const double scale = double (powerOfTwo (-scaleFactorWithin (sf, lowestFloatScale, 17)));
        const auto divide = [&] (std::int16_t d, std::int16_t x) {
            if (d == 0)
            {
                flag = 1;
                return zeroDivisorLimit<std::int16_t> (x);
            }
            return clampToInt16 ((double (x) * scale) / double (d));
        };
        for (int i = 0; i < n; ++i)
            storeOne (dst + i, divide (loadOne (divisor + i), loadOne (dividend + i)));
        return flag;
    }
    const Int16ScaledByShift form (sf);
    const auto eight = [&] (__m128i d, __m128i x) { return form.eight (d, x, flag); };
    const auto one = [&] (std::int16_t d, std::int16_t x) { return form.element (d, x, flag); };
    walkInt16 (divisor, dividend, dst, n, eight, one);
    return flag;
}

//==============================================================================
// 32-bit integers with a scale factor, in double precision.

/** x 2^-sf / d saturated to 32 bits; s = 2^-sf. */
inline std::int32_t int32ScaledElement (std::int32_t d, std::int32_t x, double s, int& flag)
{
    if (d == 0)
    {
        flag = 1;
        return zeroDivisorLimit<std::int32_t> (x);
    }
    double q = (double (x) * s) / double (d);
    q = q < 2147483647.0 ? q : 2147483647.0;
    q = q > -2147483648.0 ? q : -2147483648.0;
    return _mm_cvtsd_si32 (_mm_set_sd (q));
}

inline int int32Scaled (const std::int32_t* divisor, const std::int32_t* dividend, std::int32_t* dst, int n, int sf)
{
    const double s = powerOfTwoDouble (-scaleFactorWithin (sf, lowestDoubleScale, highestDoubleScale));
    int flag = 0;
    int i = 0;
    const auto one = [&] {
        storeOne (dst + i, int32ScaledElement (loadOne (divisor + i), loadOne (dividend + i), s, flag));
        ++i;
    };
    if (n >= 1 && (addressOf (dst) & 4) != 0)
        one();
    for (; n - i >= 2; i += 2)
    {
        const __m128i d = load64 (divisor + i);
        if ((_mm_movemask_epi8 (_mm_cmpeq_epi32 (d, _mm_setzero_si128())) & 0xFF) != 0)
        {
            for (int k = 0; k < 2; ++k)
                storeOne (dst + i + k, int32ScaledElement (loadOne (divisor + i + k), loadOne (dividend + i + k), s, flag));
            continue;
        }
        __m128d q = _mm_div_pd (_mm_mul_pd (_mm_cvtepi32_pd (load64 (dividend + i)), _mm_set1_pd (s)), _mm_cvtepi32_pd (d));
        q = _mm_max_pd (_mm_min_pd (q, _mm_set1_pd (2147483647.0)), _mm_set1_pd (-2147483648.0));
        store64 (dst + i, _mm_cvtpd_epi32 (q));
    }
    if (i < n)
        one();
    return flag;
}

/** 32-bit dividends over 16-bit divisors into 16-bit results: (x / d) s, exact
    but for its two roundings, in the head and the tail; four at a time from
    one division s / (d0 d2, d1 d3), three roundings, between. */
inline int int32ByInt16Scaled (const std::int16_t* divisor, const std::int32_t* dividend, std::int16_t* dst, int n, int sf)
{
    sf = scaleFactorWithin (sf, lowestDoubleScale, highestDoubleScale);
    const double s = powerOfTwoDouble (-sf);
    int flag = 0;
    const auto one = [&] (int i) {
        const std::int16_t d = loadOne (divisor + i);
        const std::int32_t x = loadOne (dividend + i);
        if (d == 0)
        {
            flag = 1;
            storeOne (dst + i, zeroDivisorLimit<std::int16_t> (x));
            return;
        }
        const double q = (double (x) / double (d)) * s;
        storeOne (dst + i, sf <= 0 ? clampToInt16 (q) : toInt16Exact (q));
    };

    int i = 0;
    for (; i < n && (addressOf (dst + i) & 6) != 0; ++i)
        one (i);
    for (; n - i >= 4; i += 4)
    {
        const __m128i d16 = load64 (divisor + i);
        const __m128i isZero = _mm_cmpeq_epi16 (d16, _mm_setzero_si128());
        const int zeroLanes = _mm_movemask_epi8 (isZero) & 0xFF;
        flag |= zeroLanes;
        const __m128i d32 = widenLow16 (_mm_or_si128 (d16, _mm_and_si128 (isZero, _mm_set1_epi16 (1))));
        const __m128d d01 = _mm_cvtepi32_pd (d32), d23 = _mm_cvtepi32_pd (_mm_srli_si128 (d32, 8));
        const __m128d r = _mm_div_pd (_mm_set1_pd (s), _mm_mul_pd (d01, d23));
        const __m128i x = load128 (dividend + i);
        __m128d q01 = _mm_mul_pd (_mm_mul_pd (d23, r), _mm_cvtepi32_pd (x));
        __m128d q23 = _mm_mul_pd (_mm_mul_pd (d01, r), _mm_cvtepi32_pd (_mm_srli_si128 (x, 8)));
        if (sf <= 0)
        {
            q01 = _mm_max_pd (_mm_min_pd (q01, _mm_set1_pd (32767.0)), _mm_set1_pd (-32768.0));
            q23 = _mm_max_pd (_mm_min_pd (q23, _mm_set1_pd (32767.0)), _mm_set1_pd (-32768.0));
        }
        __m128i q = _mm_unpacklo_epi64 (_mm_cvtpd_epi32 (q01), _mm_cvtpd_epi32 (q23));
        if (zeroLanes != 0)
        {
            // a zero divisor: the limit by the dividend's sign (0 stays 0)
            const __m128i zero32 = widenLow16 (isZero);
            const __m128i limit = _mm_sub_epi32 (_mm_and_si128 (_mm_cmpgt_epi32 (x, _mm_setzero_si128()), _mm_set1_epi32 (32767)),
                                                 _mm_and_si128 (_mm_cmplt_epi32 (x, _mm_setzero_si128()), _mm_set1_epi32 (32768)));
            q = _mm_or_si128 (_mm_andnot_si128 (zero32, q), _mm_and_si128 (zero32, limit));
        }
        store64 (dst + i, _mm_packs_epi32 (q, q));
    }
    for (; i < n; ++i)
        one (i);
    return flag;
}

//==============================================================================
// 16-bit complex values with a scale factor: exact integer products from 16-bit
// multiply-adds, one double-precision factor 2^-sf / D per value.

/** Four doubles (two vectors) converted in MXCSR's rounding mode, clamped first
    when the scale could take them past the 32-bit range. */
inline __m128i convertFour (__m128d low, __m128d high, bool clamp)
{
    if (clamp)
    {
        const __m128d top = _mm_set1_pd (32767.0), bottom = _mm_set1_pd (-32768.0);
        low = _mm_max_pd (_mm_min_pd (low, top), bottom);
        high = _mm_max_pd (_mm_min_pd (high, top), bottom);
    }
    return _mm_unpacklo_epi64 (_mm_cvtpd_epi32 (low), _mm_cvtpd_epi32 (high));
}

/** Four real and four imaginary 32-bit parts to four interleaved 16-bit values, saturated. */
inline __m128i interleaveSaturated (__m128i re, __m128i im)
{
    return _mm_unpacklo_epi16 (_mm_packs_epi32 (re, re), _mm_packs_epi32 (im, im));
}

/** The low two 32-bit lanes as doubles, and the high two. */
inline __m128d lowDoubles (__m128i v)
{
    return _mm_cvtepi32_pd (v);
}

inline __m128d highDoubles (__m128i v)
{
    return _mm_cvtepi32_pd (_mm_srli_si128 (v, 8));
}

/** A 32-bit product sum that read as -2^31 was +2^31. */
inline __m128d unwrapped (__m128d v)
{
    const __m128d wrapped = _mm_cmpeq_pd (v, _mm_set1_pd (-2147483648.0));
    return _mm_xor_pd (v, _mm_and_pd (wrapped, _mm_set1_pd (-0.0)));
}

struct Int16ComplexDivision
{
    const std::int32_t* divisor;
    const std::int32_t* dividend;
    std::int32_t* dst;
    int n;
    double scale;
    bool clamp;
    int flag = 0;

    /** One value exactly as a lane computes it. */
    void one (int i)
    {
        const std::int32_t a = loadOne (divisor + i), x = loadOne (dividend + i);
        if (a == 0)
        {
            flag = 1;
            storeOne (dst + i, std::int32_t (0));
            return;
        }
        const auto re16 = [] (std::int32_t word) { return std::int64_t (std::int16_t (word & 0xFFFF)); };
        const auto im16 = [] (std::int32_t word) { return std::int64_t (std::int16_t (std::uint32_t (word) >> 16)); };
        const std::int64_t ar = re16 (a), ai = im16 (a), xr = re16 (x), xi = im16 (x);
        const double f = scale / double (ar * ar + ai * ai);
        const __m128d parts = _mm_mul_pd (_mm_set_pd (double (xi * ar - xr * ai), double (xr * ar + xi * ai)), _mm_set1_pd (f));
        const __m128i converted = convertFour (parts, parts, clamp);
        store32 (dst + i, interleaveSaturated (converted, _mm_srli_si128 (converted, 4)));
    }

    void four (int i)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i a = load128 (divisor + i), x = load128 (dividend + i);
        const __m128i isZero = _mm_cmpeq_epi32 (a, zero);
        if (_mm_movemask_epi8 (isZero) != 0)
        {
            // 0 / (1 - j): a quotient of 0 + j0
            flag = 1;
            a = _mm_or_si128 (a, _mm_and_si128 (isZero, _mm_set1_epi32 (std::int32_t (0xFFFF0001u))));
            x = _mm_andnot_si128 (isZero, x);
        }
        const __m128i d = _mm_madd_epi16 (a, a);
        const __m128i numeratorRe = _mm_madd_epi16 (x, a);
        // (-ai, ar) pairs: -(-32768) wraps to -32768, which takes 65536 xr off
        // the sum; the true sum fits 32 bits, so adding it back in wrapping
        // arithmetic gives it exactly
        const __m128i swapped = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (a, _MM_SHUFFLE (2, 3, 0, 1)), _MM_SHUFFLE (2, 3, 0, 1));
        const __m128i lowHalves = _mm_set1_epi32 (0xFFFF);
        const __m128i conjugate = _mm_or_si128 (_mm_and_si128 (lowHalves, _mm_sub_epi16 (zero, swapped)), _mm_andnot_si128 (lowHalves, swapped));
        const __m128i imaginaryAtMinimum = _mm_cmpeq_epi32 (_mm_andnot_si128 (lowHalves, a), _mm_set1_epi32 (INT32_MIN));
        const __m128i numeratorIm = _mm_add_epi32 (_mm_madd_epi16 (x, conjugate), _mm_and_si128 (imaginaryAtMinimum, _mm_slli_epi32 (x, 16)));

        const __m128d s = _mm_set1_pd (scale);
        // D = 2^31 reads as -2^31: its magnitude
        const __m128d f01 = _mm_div_pd (s, absDoubles (lowDoubles (d))), f23 = _mm_div_pd (s, absDoubles (highDoubles (d)));
        const __m128i re = convertFour (_mm_mul_pd (unwrapped (lowDoubles (numeratorRe)), f01), _mm_mul_pd (unwrapped (highDoubles (numeratorRe)), f23), clamp);
        const __m128i im = convertFour (_mm_mul_pd (lowDoubles (numeratorIm), f01), _mm_mul_pd (highDoubles (numeratorIm), f23), clamp);
        store128 (dst + i, interleaveSaturated (re, im));
    }

    int divide()
    {
        int i = 0;
        for (; i < n && (addressOf (dst + i) & 0xC) != 0; ++i)
            one (i);
        for (; n - i >= 4; i += 4)
            four (i);
        for (; i < n; ++i)
            one (i);
        return flag;
    }
};

inline int int16ComplexScaled (const std::int32_t* divisor, const std::int32_t* dividend, std::int32_t* dst, int n, int sf)
{
    sf = scaleFactorWithin (sf, lowestDoubleScale, highestDoubleScale);
    return Int16ComplexDivision { divisor, dividend, dst, n, powerOfTwoDouble (-sf), sf <= -16 }.divide();
}

/** An array over one complex constant: the constant's conjugate as two pairs
    of 16-bit coefficients and a factor each, so that re = (xr pr + xi pi) fRe,
    im = (xr qr + xi qi) fIm with one multiply-add each; the pairs avoid every
    coefficient that 16 bits cannot hold. */
struct Int16ComplexByConstant
{
    __m128i realCoefficients, imaginaryCoefficients;
    __m128d realFactor, imaginaryFactor;
    bool clamp;

    Int16ComplexByConstant (std::int32_t constant, int sf)
    {
        sf = scaleFactorWithin (sf, lowestDoubleScale, highestDoubleScale);
        const std::int32_t cr = std::int16_t (constant & 0xFFFF), ci = std::int16_t (std::uint32_t (constant) >> 16);
        const double scale = powerOfTwoDouble (-sf);
        const auto pair = [] (std::int32_t low, std::int32_t high) { return _mm_set1_epi32 (std::int32_t ((std::uint32_t (high) << 16) | (std::uint32_t (low) & 0xFFFF))); };
        double fRe, fIm;
        if (cr == -32768 && ci == -32768)
        {
            realCoefficients = pair (1, 1);
            imaginaryCoefficients = pair (-1, 1);
            fRe = fIm = scale / -65536.0;
        }
        else if (ci == -32768)
        {
            realCoefficients = pair (cr, ci);
            imaginaryCoefficients = pair (ci, -cr);
            fRe = scale / double (cr * cr + ci * ci);
            fIm = -fRe;
        }
        else
        {
            realCoefficients = pair (cr, ci);
            imaginaryCoefficients = pair (-ci, cr);
            fRe = fIm = scale / double (cr * cr + ci * ci);
        }
        realFactor = _mm_set1_pd (fRe);
        imaginaryFactor = _mm_set1_pd (fIm);
        clamp = sf <= -16;
    }

    /** Four values in the 32-bit words of x. */
    __m128i four (__m128i x) const
    {
        const __m128i re = _mm_madd_epi16 (x, realCoefficients), im = _mm_madd_epi16 (x, imaginaryCoefficients);
        const __m128i reInt = convertFour (_mm_mul_pd (lowDoubles (re), realFactor), _mm_mul_pd (highDoubles (re), realFactor), clamp);
        const __m128i imInt = convertFour (_mm_mul_pd (lowDoubles (im), imaginaryFactor), _mm_mul_pd (highDoubles (im), imaginaryFactor), clamp);
        return interleaveSaturated (reInt, imInt);
    }

    void divide (const std::int32_t* src, std::int32_t* dst, int n) const
    {
        walkWithHalvingTail<4> (src, dst, n, 0xC, [this] (__m128i x) { return four (x); });
    }
};

//==============================================================================
// Integers divided by one constant: one factor 2^-sf / c for the whole array.

/** x k converted and saturated to 16 bits; products beyond the 32-bit range are
    clamped first where the factor allows them. */
struct Int16ByConstant
{
    __m128 factor;
    bool clamp;

    Int16ByConstant (std::int16_t c, int sf)
    {
        const float k = powerOfTwo (-scaleFactorWithin (sf, lowestFloatScale, highestFloatScale)) / float (c);
        factor = _mm_set1_ps (k);
        clamp = ! (32768.0f * std::fabs (k) <= 2147483520.0f);
    }

    __m128i products (__m128i x32) const
    {
        __m128 p = _mm_mul_ps (_mm_cvtepi32_ps (x32), factor);
        if (clamp)
            p = _mm_max_ps (_mm_min_ps (p, _mm_set1_ps (2147483520.0f)), _mm_set1_ps (-2147483648.0f));
        return _mm_cvtps_epi32 (p);
    }

    /** Eight 16-bit elements (four use the low half only). */
    __m128i eight (__m128i x) const
    {
        return _mm_packs_epi32 (products (widenLow16 (x)), products (widenHigh16 (x)));
    }

    void divide (const std::int16_t* src, std::int16_t* dst, int n) const
    {
        walkWithHalvingTail<8> (src, dst, n, 0xE, [this] (__m128i x) { return eight (x); });
    }
};

/** How sixteen bytes become four vectors of 32-bit lanes. */
enum class ByteWidening
{
    Shuffle, ///< four SSSE3 byte shuffles
    Unpack,  ///< unpacking against zero, bytes to 16 bits, 16 to 32
};

template <ByteWidening widening>
struct UInt8ByConstant
{
    __m128 factor;

    UInt8ByConstant (std::uint8_t c, int sf) : factor (_mm_set1_ps (powerOfTwo (-scaleFactorWithin (sf, lowestFloatScale, highestFloatScale)) / float (c))) {}

    /** Products from 255.5 up give 255, also past the 32-bit range. */
    __m128i products (__m128i x32) const
    {
        return _mm_cvtps_epi32 (_mm_min_ps (_mm_mul_ps (_mm_cvtepi32_ps (x32), factor), _mm_set1_ps (32767.0f)));
    }

    __m128i sixteen (__m128i x) const
    {
        __m128i lanes[4];
        if constexpr (widening == ByteWidening::Shuffle)
        {
            for (int m = 0; m < 4; ++m)
            {
                const char b = char (4 * m), none = char (0x80);
                lanes[m] = _mm_shuffle_epi8 (x, _mm_setr_epi8 (b, none, none, none, char (b + 1), none, none, none, char (b + 2), none, none,
                                                               none, char (b + 3), none, none, none));
            }
        }
        else
        {
            const __m128i zero = _mm_setzero_si128();
            const __m128i low = _mm_unpacklo_epi8 (x, zero), high = _mm_unpackhi_epi8 (x, zero);
            lanes[0] = _mm_unpacklo_epi16 (low, zero);
            lanes[1] = _mm_unpackhi_epi16 (low, zero);
            lanes[2] = _mm_unpacklo_epi16 (high, zero);
            lanes[3] = _mm_unpackhi_epi16 (high, zero);
        }
        return _mm_packus_epi16 (_mm_packs_epi32 (products (lanes[0]), products (lanes[1])),
                                 _mm_packs_epi32 (products (lanes[2]), products (lanes[3])));
    }

    void divide (const std::uint8_t* src, std::uint8_t* dst, int n) const
    {
        walkWithHalvingTail<16> (src, dst, n, 0xF, [this] (__m128i x) { return sixteen (x); });
    }
};

//==============================================================================
// Unsigned integers: the reciprocal estimate with the cubic correction in the
// vector body, exact single-precision division for the single elements.

/** 32-bit lanes holding values up to 65535 to unsigned 16-bit ones (packs
    works on signed values: shift the range down and back up). */
inline __m128i packUnsigned16 (__m128i low, __m128i high)
{
    const __m128i bias = _mm_set1_epi32 (32768);
    return _mm_xor_si128 (_mm_packs_epi32 (_mm_sub_epi32 (low, bias), _mm_sub_epi32 (high, bias)), _mm_set1_epi16 (std::int16_t (0x8000)));
}

/** A float converted in MXCSR's rounding mode: 0x80000000 when out of range. */
inline std::int32_t toInt32 (float q)
{
    return _mm_cvtss_si32 (_mm_set_ss (q));
}

struct UInt8ScaledDivision
{
    const std::uint8_t* divisor;
    const std::uint8_t* dividend;
    std::uint8_t* dst;
    int n;
    int sf;
    int flag = 0;

    std::uint8_t element (std::uint8_t d, std::uint8_t x)
    {
        if (d == 0)
        {
            flag = 1;
            return x == 0 ? 0 : 255;
        }
        if (sf >= 0)
        {
            // a divisor shifted past 32 bits leaves 0 (or a multiple of 2^24):
            // the quotient's low byte is 0, its rounded value
            const auto shifted = sf < 32 ? std::int32_t (std::uint32_t (d) << sf) : 0;
            return std::uint8_t (toInt32 (float (x) / float (shifted)) & 0xFF);
        }
        const std::int32_t q = toInt32 (float (std::int32_t (std::uint32_t (x) << -sf)) / float (d));
        return std::uint8_t (q > 255 ? 255 : q < 0 ? 0 : q);
    }

    /** Eight bytes in the low half of each vector to eight results. */
    __m128i eight (__m128i d8, __m128i x8)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i d16 = _mm_unpacklo_epi8 (d8, zero);
        const __m128i x16 = _mm_unpacklo_epi8 (x8, zero);
        const __m128i isZero = _mm_cmpeq_epi16 (d16, zero);
        if (_mm_movemask_epi8 (isZero) != 0)
            flag = 1;
        const __m128i divisorShift = _mm_cvtsi32_si128 (sf > 0 ? sf : 0), dividendShift = _mm_cvtsi32_si128 (sf < 0 ? -sf : 0);
        d16 = _mm_sll_epi16 (d16, divisorShift);
        const __m128 substitute = _mm_set1_ps (powerOfTwo ((sf < 0 ? -sf : 0) - 15));
        const auto half = [&] (__m128i d32, __m128i x32, __m128i zero32) {
            const __m128 dFloat = _mm_cvtepi32_ps (d32);
            const __m128 zeroLanes = _mm_castsi128_ps (zero32);
            const __m128 divisorValue = _mm_or_ps (_mm_andnot_ps (zeroLanes, dFloat), _mm_and_ps (zeroLanes, substitute));
            return _mm_cvtps_epi32 (Int16ScaledByShift::cubicCorrected (divisorValue, _mm_cvtepi32_ps (_mm_sll_epi32 (x32, dividendShift))));
        };
        const __m128i low = half (_mm_unpacklo_epi16 (d16, zero), _mm_unpacklo_epi16 (x16, zero), _mm_unpacklo_epi16 (isZero, isZero));
        const __m128i high = half (_mm_unpackhi_epi16 (d16, zero), _mm_unpackhi_epi16 (x16, zero), _mm_unpackhi_epi16 (isZero, isZero));
        const __m128i q16 = _mm_packs_epi32 (low, high);
        return _mm_packus_epi16 (q16, q16);
    }

    int divide()
    {
        // below -23 the shifted dividend leaves 31 bits; every quotient but a
        // zero one saturates there already
        sf = std::max (sf, -23);
        int i = 0;
        for (; i < n && addressOf (dst + i) % 8 != 0; ++i)
            storeOne (dst + i, element (loadOne (divisor + i), loadOne (dividend + i)));
        for (; n - i >= 8; i += 8)
            store64 (dst + i, eight (load64 (divisor + i), load64 (dividend + i)));
        for (; i < n; ++i)
            storeOne (dst + i, element (loadOne (divisor + i), loadOne (dividend + i)));
        return flag;
    }
};

struct UInt16ConstantOverElements
{
    const std::uint16_t* divisor;
    float constant;
    std::uint16_t* dst;
    int n;
    int flag = 0;

    std::uint16_t element (std::uint16_t d)
    {
        if (d == 0)
        {
            flag = 1;
            return 65535;
        }
        return std::uint16_t (toInt32 (constant / float (d)) & 0xFFFF);
    }

    __m128i eight (__m128i d16)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i isZero = _mm_cmpeq_epi16 (d16, zero);
        const int zeroLanes = _mm_movemask_epi8 (isZero);
        flag |= zeroLanes;
        d16 = _mm_or_si128 (d16, _mm_and_si128 (isZero, _mm_set1_epi16 (1)));
        const __m128 c = _mm_set1_ps (constant);
        const __m128i low = _mm_cvtps_epi32 (Int16ScaledByShift::cubicCorrected (_mm_cvtepi32_ps (_mm_unpacklo_epi16 (d16, zero)), c));
        const __m128i high = _mm_cvtps_epi32 (Int16ScaledByShift::cubicCorrected (_mm_cvtepi32_ps (_mm_unpackhi_epi16 (d16, zero)), c));
        return _mm_or_si128 (packUnsigned16 (low, high), isZero);
    }

    int divide()
    {
        int i = 0;
        for (; i < n && (addressOf (dst + i) & 0xE) != 0; ++i)
            storeOne (dst + i, element (loadOne (divisor + i)));
        withAccess (accessFor (dst + i, divisor + i, divisor + i), [&] (auto tag) {
            constexpr Access access = decltype (tag)::access;
            for (; n - i >= 8; i += 8)
                storeBody<access> (dst + i, eight (loadBody<access> (divisor + i)));
        });
        for (; i < n; ++i)
            storeOne (dst + i, element (loadOne (divisor + i)));
        return flag;
    }
};
} // namespace division

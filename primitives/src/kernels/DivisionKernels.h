// The division kernels of primitives/DivisionKernels.h, written once on SSE and
// SSE2 intrinsics and compiled by each block's source in its own namespace. A
// target header (see simd/Sse2Ops.h): needs <immintrin.h>, <cstdint>, <cstring>
// and <cmath>.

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

/** body.run<access>() with the access form chosen at run time. */
template <class Body>
inline void withAccess (Access access, Body& body)
{
    switch (access)
    {
        case Access::Unaligned: body.template run<Access::Unaligned>(); break;
        case Access::AlignedStores: body.template run<Access::AlignedStores>(); break;
        case Access::Aligned: body.template run<Access::Aligned>(); break;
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
        if ((addressOf (dst) & 4) != 0)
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
} // namespace division

namespace division
{
//==============================================================================
// Complex floats: one reciprocal estimate of the squared magnitude, one Newton step.

struct ComplexQuotients
{
    __m128 re, im;
};

/** Four complex quotients of (low, high) interleaved pairs, the real parts and
    the imaginary parts apart. A divisor whose squared magnitude is zero takes
    2.0 in its place and NaN is added to its reciprocal, so that its quotient is
    NaN + j NaN; the lane mask of those is ORed into flag. */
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
    return { _mm_mul_ps (numeratorRe, r1), _mm_mul_ps (numeratorIm, r1) };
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
        if ((addressOf (dst) & 8) != 0)
        {
            few (1);
            if (i == n)
                return flag;
        }
        withAccess (accessFor (dst + 2 * i, divisor + 2 * i, dividend + 2 * i), *this);
        if (n - i >= 2)
            few (2);
        if (n - i >= 1)
            few (1);
        return flag;
    }
};
} // namespace division

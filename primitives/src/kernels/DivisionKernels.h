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

// The absolute-value kernels. A target header (see simd/Sse2Ops.h).

/** Clears the sign bits of a vector's 32- or 64-bit elements: AND with signClear. */
template <class Ops>
struct SignClearing
{
    typename Ops::Vec signClear;

    typename Ops::Vec operator() (typename Ops::Vec v) const { return Ops::bitAnd (v, signClear); }
};

constexpr std::uint64_t floatSignsClear = 0x7FFFFFFF7FFFFFFFull;
constexpr std::uint64_t doubleSignClear = 0x7FFFFFFFFFFFFFFFull;

/** Blocks of 16 (four 4-lane or two 8-lane ANDs); the SSE kernel's tail is a
    group of 8, 4, 2 and 1. */
template <class Ops>
struct FloatAbsStep
{
    const float* src;
    float* dst;
    SignClearing<Ops> clear { Ops::repeat64 (floatSignsClear) };

    void one (int i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, src + i, sizeof bits);
        bits &= 0x7FFFFFFFu;
        std::memcpy (dst + i, &bits, sizeof bits);
    }

    template <int count, bool aligned>
    void vectors (int i)
    {
        for (int k = i; k < i + count; k += Ops::lanes)
            storeTo<Ops, aligned> (dst + k, clear (Ops::loadu (src + k)));
    }

    template <bool aligned>
    void block (int i)
    {
        vectors<16, aligned> (i);
    }

    template <int count>
    void group (int i)
    {
        if constexpr (count >= Ops::lanes)
            vectors<count, true> (i);
        else if constexpr (count == 2)
            Ops::storePair (dst + i, clear (Ops::loadPair (src + i)));
        else
            one (i);
    }
};

/** The SSE kernels of every element type: single elements while dst is not
    16-byte aligned (all of them when it is not aligned to its element size),
    then blocks of blockElements and halving groups. */
template <int blockElements_>
struct AbsSseShape
{
    static constexpr int alignBytes = 16;
    static constexpr int blockElements = blockElements_;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 0;
    static constexpr Misaligned misaligned = Misaligned::SingleSteps;
    static constexpr Tail tail = Tail::HalvingGroups;
};

template <class Ops>
void absKernel (const float* src, float* dst, int n)
{
    FloatAbsStep<Ops> step { src, dst };
    walkArray<AbsSseShape<16>> (dst, n, step);
}

template <class Ops>
void absAvx (float* srcDst, int n)
{
    FloatAbsStep<Ops> step { srcDst, srcDst };
    walkArray<AvxOwnLoopShape> (srcDst, n, step);
}

//==============================================================================
// Doubles: one element when dst is 8 modulo 16, blocks of 8, groups of 4, 2, 1.

template <class Ops>
struct DoubleAbsStep
{
    const double* src;
    double* dst;
    SignClearing<Ops> clear { Ops::repeat64 (doubleSignClear) };

    void one (int i)
    {
        std::uint64_t bits;
        std::memcpy (&bits, src + i, sizeof bits);
        bits &= doubleSignClear;
        std::memcpy (dst + i, &bits, sizeof bits);
    }

    /** count doubles, two per vector. */
    template <int count>
    void vectors (int i)
    {
        const auto* from = reinterpret_cast<const float*> (src + i);
        auto* to = reinterpret_cast<float*> (dst + i);
        for (int k = 0; k < 2 * count; k += Ops::lanes)
            Ops::store (to + k, clear (Ops::loadu (from + k)));
    }

    template <bool aligned>
    void block (int i)
    {
        vectors<8> (i);
    }

    template <int count>
    void group (int i)
    {
        if constexpr (count >= 2)
            vectors<count> (i);
        else
            one (i);
    }
};

template <class Ops>
void absDoubleKernel (const double* src, double* dst, int n)
{
    DoubleAbsStep<Ops> step { src, dst };
    walkArray<AbsSseShape<8>> (dst, n, step);
}

//==============================================================================
// Saturating integer absolute values: the most negative value becomes the most
// positive one.

/** How the lanes' absolute values are formed; both give the same results. */
enum class IntegerAbs
{
    Ssse3Instructions, ///< pabsw / pabsd, then the one overflowing lane corrected
    Sse2Arithmetic,    ///< 16 bits: max (x, 0 - x saturated); 32 bits: (x ^ s) - s, then corrected
};

template <class Element, IntegerAbs how>
inline __m128i saturatingAbsLanes (__m128i x)
{
    // After pabsw / pabsd (or their SSE2 form) only the minimum is still
    // negative: adding its sign (-1) turns it into the maximum.
    if constexpr (sizeof (Element) == 2)
    {
        if constexpr (how == IntegerAbs::Sse2Arithmetic)
            return _mm_max_epi16 (x, _mm_subs_epi16 (_mm_setzero_si128(), x));
        else
        {
            const __m128i magnitude = _mm_abs_epi16 (x);
            return _mm_add_epi16 (magnitude, _mm_srai_epi16 (magnitude, 15));
        }
    }
    else
    {
        __m128i magnitude;
        if constexpr (how == IntegerAbs::Ssse3Instructions)
        {
            magnitude = _mm_abs_epi32 (x);
        }
        else
        {
            const __m128i sign = _mm_srai_epi32 (x, 31);
            magnitude = _mm_sub_epi32 (_mm_xor_si128 (x, sign), sign);
        }
        return _mm_add_epi32 (magnitude, _mm_srai_epi32 (magnitude, 31));
    }
}

template <class Element>
inline Element saturatingAbsOne (Element x)
{
    if (x == std::numeric_limits<Element>::min())
        return std::numeric_limits<Element>::max();
    return static_cast<Element> (x < 0 ? -x : x);
}

/** Blocks of two vectors, then groups of one vector, 8, 4 and 2 bytes, and single elements. */
template <class Element, IntegerAbs how>
struct IntegerAbsStep
{
    static constexpr int perVector = 16 / static_cast<int> (sizeof (Element));

    const Element* src;
    Element* dst;

    void one (int i)
    {
        Element x;
        std::memcpy (&x, src + i, sizeof x);
        x = saturatingAbsOne (x);
        std::memcpy (dst + i, &x, sizeof x);
    }

    void vector (int i)
    {
        const auto* from = reinterpret_cast<const __m128i*> (src + i);
        _mm_store_si128 (reinterpret_cast<__m128i*> (dst + i), saturatingAbsLanes<Element, how> (_mm_loadu_si128 (from)));
    }

    /** Fewer elements than a vector (8 or 4 bytes), through the low lanes. */
    template <int bytes>
    void piece (int i)
    {
        __m128i x = _mm_setzero_si128();
        std::memcpy (&x, src + i, bytes);
        x = saturatingAbsLanes<Element, how> (x);
        std::memcpy (dst + i, &x, bytes);
    }

    template <bool aligned>
    void block (int i)
    {
        vector (i);
        vector (i + perVector);
    }

    template <int count>
    void group (int i)
    {
        constexpr int bytes = count * static_cast<int> (sizeof (Element));
        if constexpr (bytes == 16)
            vector (i);
        else if constexpr (count == 1)
            one (i);
        else
            piece<bytes> (i);
    }
};

template <class Element, IntegerAbs how>
void saturatingAbsKernel (const Element* src, Element* dst, int n)
{
    IntegerAbsStep<Element, how> step { src, dst };
    walkArray<AbsSseShape<32 / static_cast<int> (sizeof (Element))>> (dst, n, step);
}

// The threshold kernels for 16- and 32-bit integers, doubles and complex values
// (primitives/ThresholdKernels.h). Every block compiles the same 128-bit code:
// SSE2, and SSE3's lddqu for the loads that may cross a cache line. A target
// header (see simd/Sse2Ops.h).

//==============================================================================
// Memory: exactly the bytes of the values concerned, at any address.

/** `bytes` (2, 4, 8 or 16) bytes into the low bytes of a vector, the rest zero. */
template <int bytes>
inline __m128i loadBytes (const void* p)
{
    if constexpr (bytes == 16)
        return _mm_loadu_si128 (static_cast<const __m128i*> (p));
    else if constexpr (bytes == 8)
        return _mm_loadl_epi64 (static_cast<const __m128i*> (p));
    else
    {
        std::int32_t word = 0;
        std::memcpy (&word, p, bytes);
        return _mm_cvtsi32_si128 (word);
    }
}

template <int bytes>
inline void storeBytes (void* p, __m128i v)
{
    if constexpr (bytes == 16)
        _mm_storeu_si128 (static_cast<__m128i*> (p), v);
    else if constexpr (bytes == 8)
        _mm_storel_epi64 (static_cast<__m128i*> (p), v);
    else
    {
        const std::int32_t word = _mm_cvtsi128_si32 (v);
        std::memcpy (p, &word, bytes);
    }
}

/** How the vector body reaches its arrays, chosen once per call after the peel. */
enum class Access
{
    Unaligned,     ///< the destination is not on a 16-byte boundary: unaligned loads and stores
    LoadUnaligned, ///< the destination is, the source is not: unaligned loads, aligned stores
    LoadCrossing,  ///< as LoadUnaligned, with lddqu (for a source off an 8-byte boundary)
    Aligned,       ///< both on 16-byte boundaries
    InPlace,       ///< both on 16-byte boundaries and the same array: blocks without a change are not written
};

template <Access access>
inline __m128i loadVector (const void* p)
{
    if constexpr (access == Access::Aligned || access == Access::InPlace)
        return _mm_load_si128 (static_cast<const __m128i*> (p));
    else if constexpr (access == Access::LoadCrossing)
        return _mm_lddqu_si128 (static_cast<const __m128i*> (p));
    else
        return _mm_loadu_si128 (static_cast<const __m128i*> (p));
}

template <Access access>
inline void storeVector (void* p, __m128i v)
{
    if constexpr (access == Access::Unaligned)
        _mm_storeu_si128 (static_cast<__m128i*> (p), v);
    else
        _mm_store_si128 (static_cast<__m128i*> (p), v);
}

inline bool onBoundary (const void* p, std::uintptr_t bytes)
{
    return reinterpret_cast<std::uintptr_t> (p) % bytes == 0;
}

/** Which body copies a kernel has. */
enum class Copies
{
    InPlace,             ///< one array: aligned or not
    Three,               ///< destination unaligned; source unaligned; both aligned
    FourCrossing,        ///< as Three, a source off an 8-byte boundary loaded with lddqu
    ThreeCrossingInPlace, ///< destination unaligned; source unaligned (lddqu); both aligned, in place or apart
    NoPeel,              ///< either unaligned; both aligned, in place or apart
};

template <Copies copies>
inline Access chooseAccess (const void* src, const void* dst)
{
    const bool dstAligned = onBoundary (dst, 16);
    const bool srcAligned = onBoundary (src, 16);
    if constexpr (copies == Copies::InPlace)
        return dstAligned ? Access::Aligned : Access::Unaligned;
    else if constexpr (copies == Copies::NoPeel)
    {
        if (! dstAligned || ! srcAligned)
            return Access::Unaligned;
        return src == dst ? Access::InPlace : Access::Aligned;
    }
    else
    {
        if (! dstAligned)
            return Access::Unaligned;
        if (! srcAligned)
        {
            if constexpr (copies == Copies::FourCrossing)
                return onBoundary (src, 8) ? Access::LoadUnaligned : Access::LoadCrossing;
            else if constexpr (copies == Copies::ThreeCrossingInPlace)
                return Access::LoadCrossing;
            else
                return Access::LoadUnaligned;
        }
        if constexpr (copies == Copies::ThreeCrossingInPlace)
            return src == dst ? Access::InPlace : Access::Aligned;
        else
            return Access::Aligned;
    }
}

//==============================================================================
// The loop of the whole family: a peel of single values to the destination's
// 16-byte boundary, a body of blocks in the copy chosen once, a tail (Tail and
// walkHalvingGroups of simd/LoopShape.h).

enum class Peel
{
    UntilAligned,    ///< 2- and 4-byte values: one at a time while the address has any bit below 16 set
                     ///< above the value's own (a value off its size stops when those bits clear)
    OnceWhenBit3,    ///< 8-byte values: one when the address is 8 modulo 16
    OnceWhenBit2Or3, ///< 8-byte values: one when address bit 2 or bit 3 is set
    None,
};

/** A kernel's loop: its value size, the values of a body block, its peel and tail. */
template <int valueBytesOfKernel, int blockValuesOfKernel, Peel peelOfKernel, Tail tailOfKernel = Tail::HalvingGroups>
struct Loop
{
    static constexpr int valueBytes = valueBytesOfKernel;
    static constexpr int blockValues = blockValuesOfKernel;
    static constexpr Peel peel = peelOfKernel;
    static constexpr Tail tail = tailOfKernel; ///< HalvingGroups or OneAtATime
};

template <class Shape, Access access, class Step>
inline int walkBlocks (Step& step, int i, int n)
{
    for (; n - i >= Shape::blockValues; i += Shape::blockValues)
        step.template block<access> (i);
    return i;
}

/** Runs a step object over n values:

        struct Step
        {
            void peel (int i);                          // value i alone, before the body
            Access access (int i);                      // the body's copy, values from i on
            template <Access access> void block (int i); // Shape::blockValues values from i
            template <int count> void group (int i);    // count values from i, after the body
        };

    peelAddress is the address the peel tests (the destination, or for one
    kernel the source). A count below 1 touches nothing: the single-value
    peels would otherwise take their value before looking at the count. */
template <class Shape, class Step>
inline void walkValues (Step& step, const void* peelAddress, int n)
{
    if (n < 1)
        return;
    const auto address = reinterpret_cast<std::uintptr_t> (peelAddress);
    int i = 0;
    if constexpr (Shape::peel == Peel::UntilAligned)
    {
        constexpr std::uintptr_t tested = 16 - Shape::valueBytes;
        for (; i < n && ((address + static_cast<std::uintptr_t> (i) * Shape::valueBytes) & tested) != 0; ++i)
            step.peel (i);
    }
    else if constexpr (Shape::peel == Peel::OnceWhenBit3)
    {
        if ((address & 8) != 0)
            step.peel (i++);
    }
    else if constexpr (Shape::peel == Peel::OnceWhenBit2Or3)
    {
        if ((address & 12) != 0)
            step.peel (i++);
    }

    switch (step.access (i))
    {
        case Access::Unaligned: i = walkBlocks<Shape, Access::Unaligned> (step, i, n); break;
        case Access::LoadUnaligned: i = walkBlocks<Shape, Access::LoadUnaligned> (step, i, n); break;
        case Access::LoadCrossing: i = walkBlocks<Shape, Access::LoadCrossing> (step, i, n); break;
        case Access::Aligned: i = walkBlocks<Shape, Access::Aligned> (step, i, n); break;
        case Access::InPlace: i = walkBlocks<Shape, Access::InPlace> (step, i, n); break;
    }

    if constexpr (Shape::tail == Tail::HalvingGroups)
        walkHalvingGroups<Shape::blockValues / 2> (i, n, step);
    else
        for (; i < n; ++i)
            step.template group<1> (i);
}

//==============================================================================
// Element-wise kernels: a rule maps a vector of values to its results, lane by
// lane, the same in every phase unless it says otherwise.
//
//     struct Rule
//     {
//         __m128i apply (__m128i x) const;          // the results, as bit patterns
//         static constexpr bool hasFinalForm;       // the last single value of the tail takes
//         __m128i applyFinal (__m128i x) const;     // ... this form instead (only when true)
//         __m128i changed (__m128i x) const;        // lanes the rule replaces (for WriteBack other than Always)
//     };

/** Which phases write back only what changes. */
enum class WriteBack
{
    Always,
    BlocksWhenChanged, ///< body blocks only when one of their values changes; peel and tail always
    WhenChanged,       ///< every step only when one of its values changes
};

template <class Shape, class Rule, Copies copies, WriteBack writeBack = WriteBack::Always>
struct ElementwiseStep
{
    static constexpr int vectorsPerBlock = Shape::blockValues * Shape::valueBytes / 16;

    const unsigned char* src;
    unsigned char* dst;
    Rule rule;

    Access access (int i) const { return chooseAccess<copies> (src + offset (i), dst + offset (i)); }

    void peel (int i) { step<Shape::valueBytes, false> (i); }

    template <Access access>
    void block (int i)
    {
        __m128i results[vectorsPerBlock];
        int changedLanes = 0;
        for (int k = 0; k < vectorsPerBlock; ++k)
        {
            const __m128i x = loadVector<access> (src + offset (i) + 16 * k);
            results[k] = rule.apply (x);
            if constexpr (writeBack != WriteBack::Always)
                changedLanes |= _mm_movemask_epi8 (rule.changed (x));
        }
        if (writeBack != WriteBack::Always && changedLanes == 0)
            return;
        for (int k = 0; k < vectorsPerBlock; ++k)
            storeVector<access> (dst + offset (i) + 16 * k, results[k]);
    }

    template <int count>
    void group (int i)
    {
        static_assert (count * Shape::valueBytes <= 16, "a tail step is at most one vector");
        step<count * Shape::valueBytes, count == 1 && Rule::hasFinalForm> (i);
    }

private:
    static std::ptrdiff_t offset (int i) { return static_cast<std::ptrdiff_t> (i) * Shape::valueBytes; }

    /** bytes of values from i alone (not more than one vector). */
    template <int bytes, bool finalForm>
    void step (int i)
    {
        const __m128i x = loadBytes<bytes> (src + offset (i));
        if constexpr (writeBack == WriteBack::WhenChanged)
        {
            constexpr int ownBytes = bytes == 16 ? 0xFFFF : (1 << bytes) - 1;
            if ((_mm_movemask_epi8 (rule.changed (x)) & ownBytes) == 0)
                return;
        }
        if constexpr (finalForm)
            storeBytes<bytes> (dst + offset (i), rule.applyFinal (x));
        else
            storeBytes<bytes> (dst + offset (i), rule.apply (x));
    }
};

template <class Shape, Copies copies, WriteBack writeBack = WriteBack::Always, class Rule>
inline void runElementwise (const void* src, void* dst, int n, const Rule& rule)
{
    ElementwiseStep<Shape, Rule, copies, writeBack> step { static_cast<const unsigned char*> (src),
                                                           static_cast<unsigned char*> (dst), rule };
    walkValues<Shape> (step, dst, n);
}

/** (mask and ifTrue) or (not mask and ifFalse). */
inline __m128i select (__m128i mask, __m128i ifFalse, __m128i ifTrue)
{
    return _mm_or_si128 (_mm_and_si128 (mask, ifTrue), _mm_andnot_si128 (mask, ifFalse));
}

inline __m128d asDoubles (__m128i v) { return _mm_castsi128_pd (v); }
inline __m128i asBits (__m128d v) { return _mm_castpd_si128 (v); }
inline __m128 asFloats (__m128i v) { return _mm_castsi128_ps (v); }
inline __m128i asBits (__m128 v) { return _mm_castps_si128 (v); }

//==============================================================================
// Clamping to the level.

/** The signed 16-bit minimum (above) or maximum (below) with the level. */
template <bool above>
struct ClampInt16Rule
{
    __m128i level;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const { return above ? _mm_min_epi16 (x, level) : _mm_max_epi16 (x, level); }
};

/** The double minimum (above) or maximum (below) with x first, so that a NaN x
    gives the level. The out-of-place kernel's last single value puts the level
    first instead, which keeps a NaN and, for equal zeros, x's sign. */
template <bool above, bool levelFirstAtTheEnd>
struct ClampDoubleRule
{
    __m128d level;
    static constexpr bool hasFinalForm = levelFirstAtTheEnd;
    __m128i apply (__m128i x) const
    {
        return asBits (above ? _mm_min_pd (asDoubles (x), level) : _mm_max_pd (asDoubles (x), level));
    }
    __m128i applyFinal (__m128i x) const
    {
        return asBits (above ? _mm_min_pd (level, asDoubles (x)) : _mm_max_pd (level, asDoubles (x)));
    }
};

/** No 32-bit minimum or maximum below SSE4.1: a signed compare and a select. */
template <bool above>
struct ClampInt32Rule
{
    __m128i level;
    static constexpr bool hasFinalForm = false;
    __m128i changed (__m128i x) const { return above ? _mm_cmpgt_epi32 (x, level) : _mm_cmpgt_epi32 (level, x); }
    __m128i apply (__m128i x) const { return select (changed (x), x, level); }
};

inline void clampInt16 (std::int16_t level, const std::int16_t* src, std::int16_t* dst, int n, int above)
{
    using Shape = Loop<2, 8, Peel::UntilAligned>;
    const __m128i levels = _mm_set1_epi16 (level);
    if (above != 0)
        runElementwise<Shape, Copies::Three> (src, dst, n, ClampInt16Rule<true> { levels });
    else
        runElementwise<Shape, Copies::Three> (src, dst, n, ClampInt16Rule<false> { levels });
}

inline void clampDouble (const double* level, const double* src, double* dst, int n, int above)
{
    using Shape = Loop<8, 2, Peel::OnceWhenBit3>;
    const __m128d levels = _mm_set1_pd (*level);
    if (above != 0)
        runElementwise<Shape, Copies::Three> (src, dst, n, ClampDoubleRule<true, true> { levels });
    else
        runElementwise<Shape, Copies::Three> (src, dst, n, ClampDoubleRule<false, true> { levels });
}

inline void clampDoubleInPlace (const double* level, double* srcDst, int n, int above)
{
    using Shape = Loop<8, 4, Peel::OnceWhenBit3>;
    const __m128d levels = _mm_set1_pd (*level);
    if (above != 0)
        runElementwise<Shape, Copies::InPlace> (srcDst, srcDst, n, ClampDoubleRule<true, false> { levels });
    else
        runElementwise<Shape, Copies::InPlace> (srcDst, srcDst, n, ClampDoubleRule<false, false> { levels });
}

/** The in-place below clamp skips unchanged body blocks; the in-place above
    clamp skips every unchanged step. */
template <bool above>
inline void clampInt32InPlace (std::int32_t* srcDst, int n, std::int32_t level)
{
    using Shape = Loop<4, 8, Peel::UntilAligned>;
    constexpr WriteBack writeBack = above ? WriteBack::WhenChanged : WriteBack::BlocksWhenChanged;
    runElementwise<Shape, Copies::InPlace, writeBack> (srcDst, srcDst, n, ClampInt32Rule<above> { _mm_set1_epi32 (level) });
}

template <bool above>
inline void clampInt32 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    using Shape = Loop<4, 8, Peel::UntilAligned>;
    constexpr Copies copies = above ? Copies::FourCrossing : Copies::Three;
    runElementwise<Shape, copies> (src, dst, n, ClampInt32Rule<above> { _mm_set1_epi32 (level) });
}

//==============================================================================
// Thresholds with a replacement value.

/** below keeps x where level <= x (a NaN x takes the value), above where not
    (level < x) (a NaN x stays). */
template <bool below>
struct ThresholdDoubleRule
{
    __m128d level, value;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128d keep = below ? _mm_cmple_pd (level, asDoubles (x)) : _mm_cmpnlt_pd (level, asDoubles (x));
        return asBits (_mm_or_pd (_mm_and_pd (keep, asDoubles (x)), _mm_andnot_pd (keep, value)));
    }
};

/** The unsigned saturating subtraction of an all-ones lane clears it, of a zero
    lane keeps x: then the value goes into the cleared lanes. */
template <bool below>
struct ThresholdInt16Rule
{
    __m128i level, value;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128i replaced = below ? _mm_cmpgt_epi16 (level, x) : _mm_cmpgt_epi16 (x, level);
        return _mm_or_si128 (_mm_subs_epu16 (x, replaced), _mm_and_si128 (replaced, value));
    }
};

template <bool below>
inline void thresholdDouble (const double* src, double* dst, int n, const double* level, const double* value)
{
    runElementwise<Loop<8, 4, Peel::OnceWhenBit3>, Copies::Three> (
        src, dst, n, ThresholdDoubleRule<below> { _mm_set1_pd (*level), _mm_set1_pd (*value) });
}

template <bool below>
inline void thresholdDoubleInPlace (double* srcDst, int n, const double* level, const double* value)
{
    runElementwise<Loop<8, 4, Peel::OnceWhenBit3>, Copies::InPlace> (
        srcDst, srcDst, n, ThresholdDoubleRule<below> { _mm_set1_pd (*level), _mm_set1_pd (*value) });
}

template <bool below>
inline void thresholdInt16 (const std::int16_t* src, std::int16_t* dst, int n, std::int16_t level, std::int16_t value)
{
    runElementwise<Loop<2, 16, Peel::UntilAligned>, Copies::FourCrossing> (
        src, dst, n, ThresholdInt16Rule<below> { _mm_set1_epi16 (level), _mm_set1_epi16 (value) });
}

//==============================================================================
// Below and above in one pass. The three masked terms are combined with a
// bitwise or, so a value both below levelBelow and above levelAbove (possible
// only when levelAbove < levelBelow) becomes valueBelow | valueAbove, bit by bit.

/** Floats or doubles: keepLow = levelBelow <= x, keepHigh = not (levelAbove < x);
    a NaN x fails the first and passes the second, so it becomes valueBelow. The
    parameters are held as their bit patterns. */
template <bool doubles>
struct BelowAboveFloatingRule
{
    __m128i levelBelow, valueBelow, levelAbove, valueAbove;
    static constexpr bool hasFinalForm = false;

    static __m128i notLessThan (__m128i level, __m128i x)
    {
        if constexpr (doubles)
            return asBits (_mm_cmpnlt_pd (asDoubles (level), asDoubles (x)));
        else
            return asBits (_mm_cmpnlt_ps (asFloats (level), asFloats (x)));
    }
    static __m128i lessEqual (__m128i level, __m128i x)
    {
        if constexpr (doubles)
            return asBits (_mm_cmple_pd (asDoubles (level), asDoubles (x)));
        else
            return asBits (_mm_cmple_ps (asFloats (level), asFloats (x)));
    }

    __m128i apply (__m128i x) const
    {
        const __m128i keepLow = lessEqual (levelBelow, x);
        const __m128i keepHigh = notLessThan (levelAbove, x);
        const __m128i low = _mm_andnot_si128 (keepLow, valueBelow);
        const __m128i high = _mm_andnot_si128 (keepHigh, valueAbove);
        return _mm_or_si128 (_mm_or_si128 (low, high), _mm_and_si128 (x, _mm_and_si128 (keepLow, keepHigh)));
    }
};

/** 16- or 32-bit integers, signed: below = levelBelow > x, above = x > levelAbove.
    clearBySubtraction: x's replaced lanes are cleared with two unsigned
    saturating 16-bit subtractions of the masks rather than an and-not (the
    out-of-place 32-bit kernel; the same bits). */
template <int bits, bool clearBySubtraction = false>
struct BelowAboveIntegerRule
{
    __m128i levelBelow, valueBelow, levelAbove, valueAbove;
    static constexpr bool hasFinalForm = false;

    static __m128i greater (__m128i a, __m128i b) { return bits == 16 ? _mm_cmpgt_epi16 (a, b) : _mm_cmpgt_epi32 (a, b); }

    __m128i changed (__m128i x) const { return _mm_or_si128 (greater (levelBelow, x), greater (x, levelAbove)); }

    __m128i apply (__m128i x) const
    {
        const __m128i below = greater (levelBelow, x);
        const __m128i above = greater (x, levelAbove);
        const __m128i kept = clearBySubtraction ? _mm_subs_epu16 (_mm_subs_epu16 (x, below), above)
                                                : _mm_andnot_si128 (_mm_or_si128 (below, above), x);
        return _mm_or_si128 (_mm_or_si128 (_mm_and_si128 (below, valueBelow), _mm_and_si128 (above, valueAbove)), kept);
    }
};

inline BelowAboveFloatingRule<false> belowAboveFloats (const float* levelBelow, const float* valueBelow,
                                                       const float* levelAbove, const float* valueAbove)
{
    const auto broadcast = [] (const float* x) { return asBits (_mm_set1_ps (*x)); };
    return { broadcast (levelBelow), broadcast (valueBelow), broadcast (levelAbove), broadcast (valueAbove) };
}

inline BelowAboveFloatingRule<true> belowAboveDoubles (const double* levelBelow, const double* valueBelow,
                                                       const double* levelAbove, const double* valueAbove)
{
    const auto broadcast = [] (const double* x) { return asBits (_mm_set1_pd (*x)); };
    return { broadcast (levelBelow), broadcast (valueBelow), broadcast (levelAbove), broadcast (valueAbove) };
}

inline BelowAboveIntegerRule<16> belowAboveInt16s (int levelBelow, int valueBelow, int levelAbove, int valueAbove)
{
    const auto broadcast = [] (int x) { return _mm_set1_epi16 (static_cast<std::int16_t> (x)); };
    return { broadcast (levelBelow), broadcast (valueBelow), broadcast (levelAbove), broadcast (valueAbove) };
}

template <bool clearBySubtraction = false>
inline BelowAboveIntegerRule<32, clearBySubtraction> belowAboveInt32s (std::int32_t levelBelow, std::int32_t valueBelow,
                                                                       std::int32_t levelAbove, std::int32_t valueAbove)
{
    return { _mm_set1_epi32 (levelBelow), _mm_set1_epi32 (valueBelow), _mm_set1_epi32 (levelAbove), _mm_set1_epi32 (valueAbove) };
}

//==============================================================================
// Clamping the absolute value of real data.

/** Into [0 - level, level]: m = x if x < level else level (x first, so a NaN
    becomes the level), then m if m > 0 - level else 0 - level. The negated level
    is a subtraction from +0 (level +0 gives +0) or, for integers, wraps. */
template <bool doubles>
struct AboveAbsFloatingRule
{
    __m128i level, negatedLevel;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        if constexpr (doubles)
            return asBits (_mm_max_pd (_mm_min_pd (asDoubles (x), asDoubles (level)), asDoubles (negatedLevel)));
        else
            return asBits (_mm_max_ps (_mm_min_ps (asFloats (x), asFloats (level)), asFloats (negatedLevel)));
    }
};

struct AboveAbsInt16Rule
{
    __m128i level, negatedLevel;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const { return _mm_max_epi16 (_mm_min_epi16 (x, level), negatedLevel); }
};

struct AboveAbsInt32Rule
{
    __m128i level, negatedLevel;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128i atMost = select (_mm_cmpgt_epi32 (level, x), level, x);
        return select (_mm_cmpgt_epi32 (atMost, negatedLevel), negatedLevel, atMost);
    }
};

/** x's sign bit on the larger of |x| and the level (|x| first, so a NaN becomes
    the level with the NaN's sign): +0 becomes +level, -0 -level. */
template <bool doubles>
struct BelowAbsFloatingRule
{
    __m128i level;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128i signBit = doubles ? _mm_set1_epi64x (static_cast<std::int64_t> (std::uint64_t (1) << 63)) : _mm_set1_epi32 (std::int32_t (1u << 31));
        const __m128i magnitude = _mm_andnot_si128 (signBit, x);
        const __m128i larger = doubles ? asBits (_mm_max_pd (asDoubles (magnitude), asDoubles (level)))
                                       : asBits (_mm_max_ps (asFloats (magnitude), asFloats (level)));
        return _mm_or_si128 (_mm_and_si128 (signBit, x), larger);
    }
};

/** x >= 0 (x > -1): x if x > level, else level; x < 0: x if 0 - level > x, else
    0 - level. Zero becomes +level; the most negative value stays. */
struct BelowAbsInt32Rule
{
    __m128i level, negatedLevel;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128i ifPositive = select (_mm_cmpgt_epi32 (x, level), level, x);
        const __m128i ifNegative = select (_mm_cmpgt_epi32 (negatedLevel, x), negatedLevel, x);
        return select (_mm_cmpgt_epi32 (x, _mm_set1_epi32 (-1)), ifNegative, ifPositive);
    }
};

/** No comparison: unsigned saturating arithmetic on the bit patterns, with
    e = (x - level) + level (x, or level for 0 <= x < level), then
    e - (e - ceiling), the unsigned smaller of e and the ceiling 0 - level.
    For 0 <= level <= 32767: 0 <= x < level becomes level, -level < x < 0 becomes
    -level, every other x (-32768 always) stays. Level 0 takes the ceiling 65535
    rather than 0 - 0, which would turn every element into 0. */
struct BelowAbsInt16Rule
{
    __m128i level, ceiling;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128i raised = _mm_adds_epu16 (_mm_subs_epu16 (x, level), level);
        return _mm_subs_epu16 (raised, _mm_subs_epu16 (raised, ceiling));
    }
};

template <bool above>
inline void clampAbsFloat (const float* src, float* dst, int n, const float* level)
{
    using Shape = Loop<4, 8, Peel::UntilAligned>;
    const __m128 levels = _mm_set1_ps (*level);
    if constexpr (above)
        runElementwise<Shape, Copies::FourCrossing> (
            src, dst, n, AboveAbsFloatingRule<false> { asBits (levels), asBits (_mm_sub_ps (_mm_setzero_ps(), levels)) });
    else
        runElementwise<Shape, Copies::FourCrossing> (src, dst, n, BelowAbsFloatingRule<false> { asBits (levels) });
}

template <bool above>
inline void clampAbsDouble (const double* src, double* dst, int n, const double* level)
{
    const __m128d levels = _mm_set1_pd (*level);
    if constexpr (above)
        runElementwise<Loop<8, 4, Peel::OnceWhenBit3>, Copies::Three> (
            src, dst, n, AboveAbsFloatingRule<true> { asBits (levels), asBits (_mm_sub_pd (_mm_setzero_pd(), levels)) });
    else
        runElementwise<Loop<8, 4, Peel::OnceWhenBit2Or3>, Copies::Three> (src, dst, n, BelowAbsFloatingRule<true> { asBits (levels) });
}

template <bool above>
inline void clampAbsInt16 (const std::int16_t* src, std::int16_t* dst, int n, std::int16_t level)
{
    using Shape = Loop<2, 16, Peel::UntilAligned>;
    const __m128i levels = _mm_set1_epi16 (level);
    const __m128i negatedLevels = _mm_sub_epi16 (_mm_setzero_si128(), levels);
    if constexpr (above)
        runElementwise<Shape, Copies::FourCrossing> (src, dst, n, AboveAbsInt16Rule { levels, negatedLevels });
    else
    {
        const __m128i ceiling = level == 0 ? _mm_set1_epi16 (-1) : negatedLevels;
        runElementwise<Shape, Copies::FourCrossing> (src, dst, n, BelowAbsInt16Rule { levels, ceiling });
    }
}

template <bool above>
inline void clampAbsInt32 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    const __m128i levels = _mm_set1_epi32 (level);
    const __m128i negatedLevels = _mm_sub_epi32 (_mm_setzero_si128(), levels);
    if constexpr (above)
        runElementwise<Loop<4, 8, Peel::UntilAligned>, Copies::FourCrossing> (src, dst, n, AboveAbsInt32Rule { levels, negatedLevels });
    else
        runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::FourCrossing> (src, dst, n, BelowAbsInt32Rule { levels, negatedLevels });
}

//==============================================================================
// Clamping the magnitude of float and double complex values: a value whose
// squared magnitude m = re * re + im * im lies above (or below) level * level is
// scaled to magnitude level, its phase kept. Values that stay are never
// touched, whatever the others of their group do.

/** The constants of a call: level * level, level / 2 and 3, in every lane. */
struct ComplexFloatLevel
{
    __m128 level, squared, half, three;
    /** The smallest first product of the factor that keeps its bits: FLT_MIN,
        or 0 at level 0, where that product is an exact 0. */
    __m128 smallestProduct;
    float value;

    explicit ComplexFloatLevel (float levelValue)
        : level (_mm_set1_ps (levelValue)),
          squared (_mm_set1_ps (levelValue * levelValue)),
          half (_mm_set1_ps (levelValue * 0.5f)),
          three (_mm_set1_ps (3.0f)),
          smallestProduct (_mm_set1_ps (levelValue == 0.0f ? 0.0f : FLT_MIN)),
          value (levelValue)
    {
    }
};

/** Four float complex values: 0 and 1 in low, 2 and 3 in high. */
struct ComplexFloatGroup
{
    __m128 low, high;
};

/** m of the four values, real part's square first. */
inline __m128 squaredMagnitudes (const ComplexFloatGroup& group)
{
    return _mm_hadd_ps (_mm_mul_ps (group.low, group.low), _mm_mul_ps (group.high, group.high));
}

/** Each value's lane of four (one per value) spread over its two components. */
inline ComplexFloatGroup spreadOverComponents (__m128 perValue)
{
    return { _mm_unpacklo_ps (perValue, perValue), _mm_unpackhi_ps (perValue, perValue) };
}

inline __m128 magnitudesOf (__m128 v)
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
}

/** One value (re, im) scaled to magnitude level in double precision: every
    product and quotient of floats is a normal double there, so nothing
    overflows or underflows before the result's one rounding to float. A value
    with an infinite component keeps result as it is. */
inline void scaleComplexFloatToLevelInDouble (const float* value, float* result, float level)
{
    const double re = value[0], im = value[1];
    const double m = re * re + im * im;
    if (! (m <= DBL_MAX))
        return;
    const double factor = static_cast<double> (level) / _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (m)));
    result[0] = static_cast<float> (re * factor);
    result[1] = static_cast<float> (im * factor);
}

/** Multiplies both components of every value in mask (all ones per flagged
    value) by level / sqrt (m): the reciprocal-square-root estimate r refined
    once, (r * level/2) * (3 - (m * r) * r), each step rounded in that order. The
    others keep their bits; their m is first replaced by level * level, so
    that only flagged values feed the estimate.

    The estimate has nothing to give where m leaves the normal float
    range (a subnormal m has an infinite estimate: below level 2, (1e-20, 0)
    became (-inf, NaN); an overflowed m a zero one: above level 1, (1e20, 0)
    became (NaN, NaN)), and the factor itself leaves it for a level far from the
    magnitude (r * level/2 is subnormal or zero above level 1e-30 for (1e10, 0),
    infinite below level 1e30 for (1e-15, 0)). Flagged values with such an m,
    first product or factor are scaled in double instead; the others keep the
    estimate's bits. */
inline void scaleComplexGroupToLevel (ComplexFloatGroup& group, __m128 m, __m128 mask, const ComplexFloatLevel& level)
{
    const __m128 used = _mm_or_ps (_mm_and_ps (mask, m), _mm_andnot_ps (mask, level.squared));
    const __m128 estimate = _mm_rsqrt_ps (used);
    const __m128 product = _mm_mul_ps (estimate, level.half);
    const __m128 factor = _mm_mul_ps (product, _mm_sub_ps (level.three, _mm_mul_ps (_mm_mul_ps (used, estimate), estimate)));
    const ComplexFloatGroup original = group;
    const ComplexFloatGroup factors = spreadOverComponents (factor);
    const ComplexFloatGroup scaled = spreadOverComponents (mask);
    group.low = _mm_or_ps (_mm_and_ps (scaled.low, _mm_mul_ps (group.low, factors.low)), _mm_andnot_ps (scaled.low, group.low));
    group.high = _mm_or_ps (_mm_and_ps (scaled.high, _mm_mul_ps (group.high, factors.high)), _mm_andnot_ps (scaled.high, group.high));

    const __m128 smallest = _mm_set1_ps (FLT_MIN), largest = _mm_set1_ps (FLT_MAX);
    const __m128 outOfRange = _mm_or_ps (_mm_or_ps (_mm_cmplt_ps (used, smallest), _mm_cmpgt_ps (used, largest)),
                                         _mm_or_ps (_mm_cmplt_ps (magnitudesOf (product), level.smallestProduct),
                                                    _mm_cmpgt_ps (magnitudesOf (factor), largest)));
    const int inDouble = _mm_movemask_ps (_mm_and_ps (mask, outOfRange));
    if (inDouble == 0)
        return;
    alignas (16) float values[8];
    alignas (16) float results[8];
    _mm_store_ps (values, original.low);
    _mm_store_ps (values + 4, original.high);
    _mm_store_ps (results, group.low);
    _mm_store_ps (results + 4, group.high);
    for (int k = 0; k < 4; ++k)
        if ((inDouble & (1 << k)) != 0)
            scaleComplexFloatToLevelInDouble (values + 2 * k, results + 2 * k, level.value);
    group.low = _mm_load_ps (results);
    group.high = _mm_load_ps (results + 4);
}

/** Below: a flagged value with m exactly 0 gets the level added to its real
    part (its imaginary part untouched) and leaves the mask; the rest are scaled. */
inline void clampMagnitudeBelowComplexZeroLanes (ComplexFloatGroup& group, __m128 m, __m128 mask, const ComplexFloatLevel& level)
{
    const __m128 zero = _mm_and_ps (mask, _mm_cmpeq_ps (m, _mm_setzero_ps()));
    if (_mm_movemask_ps (zero) != 0)
    {
        // Only the real lanes of the zero values change: adding +0 elsewhere
        // would turn an imaginary -0 into +0.
        const ComplexFloatGroup lanes = spreadOverComponents (zero);
        const __m128 realLanes = _mm_castsi128_ps (_mm_set_epi32 (0, -1, 0, -1));
        const __m128 lowLanes = _mm_and_ps (lanes.low, realLanes);
        const __m128 highLanes = _mm_and_ps (lanes.high, realLanes);
        group.low = _mm_or_ps (_mm_and_ps (lowLanes, _mm_add_ps (group.low, level.level)), _mm_andnot_ps (lowLanes, group.low));
        group.high = _mm_or_ps (_mm_and_ps (highLanes, _mm_add_ps (group.high, level.level)), _mm_andnot_ps (highLanes, group.high));
        mask = _mm_andnot_ps (zero, mask);
        if (_mm_movemask_ps (mask) == 0)
            return;
    }
    scaleComplexGroupToLevel (group, m, mask, level);
}

/** Above: flagged where level * level < m (a NaN m stays). Returns the mask's bits. */
inline int clampMagnitudeAboveComplexGroup (ComplexFloatGroup& group, const ComplexFloatLevel& level)
{
    const __m128 m = squaredMagnitudes (group);
    const __m128 mask = _mm_cmplt_ps (level.squared, m);
    const int flagged = _mm_movemask_ps (mask);
    if (flagged != 0)
        scaleComplexGroupToLevel (group, m, mask, level);
    return flagged;
}

/** Below: flagged unless level * level <= m (a NaN m is flagged, and scaled to NaN). */
inline int clampMagnitudeBelowComplexGroup (ComplexFloatGroup& group, const ComplexFloatLevel& level)
{
    const __m128 m = squaredMagnitudes (group);
    const __m128 mask = _mm_cmpnle_ps (level.squared, m);
    const int flagged = _mm_movemask_ps (mask);
    if (flagged != 0)
        clampMagnitudeBelowComplexZeroLanes (group, m, mask, level);
    return flagged;
}

template <bool above>
inline int clampMagnitudeComplexGroup (ComplexFloatGroup& group, const ComplexFloatLevel& level)
{
    return above ? clampMagnitudeAboveComplexGroup (group, level) : clampMagnitudeBelowComplexGroup (group, level);
}

/** A pair (tail) or single value (peel, last value) fills the group by
    duplication; only its own bytes are written, and in place only when flagged. */
template <bool above, bool inPlace>
struct ClampMagnitudeComplexFloatStep
{
    const float* src;
    float* dst;
    ComplexFloatLevel level;

    Access access (int i) const
    {
        if constexpr (inPlace)
            return chooseAccess<Copies::InPlace> (src + 2 * i, dst + 2 * i);
        else
            return chooseAccess<Copies::Three> (src + 2 * i, dst + 2 * i);
    }

    void peel (int i) { group<1> (i); }

    template <Access access>
    void block (int i)
    {
        ComplexFloatGroup group { _mm_castsi128_ps (loadVector<access> (src + 2 * i)),
                                  _mm_castsi128_ps (loadVector<access> (src + 2 * i + 4)) };
        if (clampMagnitudeComplexGroup<above> (group, level) == 0 && inPlace)
            return;
        storeVector<access> (dst + 2 * i, _mm_castps_si128 (group.low));
        storeVector<access> (dst + 2 * i + 4, _mm_castps_si128 (group.high));
    }

    template <int count>
    void group (int i)
    {
        constexpr int bytes = 8 * count;
        __m128 values = _mm_castsi128_ps (loadBytes<bytes> (src + 2 * i));
        if constexpr (count == 1)
            values = _mm_movelh_ps (values, values);
        ComplexFloatGroup group { values, values };
        if (clampMagnitudeComplexGroup<above> (group, level) == 0 && inPlace)
            return;
        storeBytes<bytes> (dst + 2 * i, _mm_castps_si128 (group.low));
    }
};

template <bool above>
inline void clampMagnitudeComplexFloat (float level, const float* src, float* dst, int n)
{
    ClampMagnitudeComplexFloatStep<above, false> step { src, dst, ComplexFloatLevel (level) };
    walkValues<Loop<8, 4, Peel::OnceWhenBit3>> (step, src, n);
}

template <bool above>
inline void clampMagnitudeComplexFloatInPlace (float level, float* srcDst, int n)
{
    ClampMagnitudeComplexFloatStep<above, true> step { srcDst, srcDst, ComplexFloatLevel (level) };
    walkValues<Loop<8, 4, Peel::OnceWhenBit3>> (step, srcDst, n);
}

/** c * |level| / sqrt (re * re + im * im) for each component c of a value
    with finite components: every factor is brought to [0.5, 1) by its power of
    two (the value by its larger component's), and the powers are applied once,
    at the end, so that nothing overflows or underflows on the way to a result
    that does not itself. */
inline __m128d scaledToLevelByExponents (__m128d v, double level)
{
    const double re = _mm_cvtsd_f64 (v), im = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
    const double reMagnitude = re < 0.0 ? -re : re, imMagnitude = im < 0.0 ? -im : im;
    const double larger = reMagnitude > imMagnitude ? reMagnitude : imMagnitude;
    int valueExponent, levelExponent;
    std::frexp (larger, &valueExponent);
    const double reScaled = std::ldexp (re, -valueExponent), imScaled = std::ldexp (im, -valueExponent);
    const double root = _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (reScaled * reScaled + imScaled * imScaled)));
    const double ratio = std::frexp (level < 0.0 ? -level : level, &levelExponent) / root;
    const auto component = [&] (double c) {
        int exponent;
        const double fraction = std::frexp (c, &exponent);
        return std::ldexp (fraction * ratio, exponent + levelExponent - valueExponent);
    };
    return _mm_set_pd (component (im), component (re));
}

/** Double complex values, one per vector. In the body a value is flagged where
    level * level < m (above) or unless level * level <= m (below); the last
    single value, when the count is odd, where not (m <= level * level) (above)
    or m < level * level (below), which treats a NaN m the other way. A flagged
    value is multiplied by sqrt (level * level / m), except that below, one with
    m exactly 0 has its real part set to the level and keeps its imaginary part.

    Where m, level * level or their quotient leaves the normal double
    range, that ratio is infinite (below level 2, (1e-160, 0) became
    (inf, NaN)), zero (above level 5, (1e200, -1) became (0, -0)) or short of
    bits; a flagged value with finite components is then scaled by exponents
    and fractions instead (scaledToLevelByExponents). At level 0 the ratio is
    an exact 0 and stays. */
template <bool above>
struct ClampMagnitudeComplexDoubleStep
{
    const double* src;
    double* dst;
    double level, squared;

    static __m128d squares (__m128d v) { return _mm_mul_pd (v, v); }

    __m128d flaggedInBody (__m128d m) const
    {
        const __m128d levels = _mm_set1_pd (squared);
        return above ? _mm_cmplt_pd (levels, m) : _mm_cmpnle_pd (levels, m);
    }

    static bool outsideNormalRange (double x) { return x < DBL_MIN || x > DBL_MAX; }

    static bool finite (__m128d v)
    {
        return _mm_movemask_pd (_mm_cmple_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), v), _mm_set1_pd (DBL_MAX))) == 3;
    }

    /** v scaled (or, below with m 0, given the level as real part). */
    __m128d scaled (__m128d v, double m, double ratio) const
    {
        if (! above && m == 0.0)
            return _mm_move_sd (v, _mm_set_sd (level));
        if (level != 0.0 && (outsideNormalRange (m) || outsideNormalRange (squared) || outsideNormalRange (squared / m)) && finite (v))
            return scaledToLevelByExponents (v, level);
        return _mm_mul_pd (v, _mm_set1_pd (ratio));
    }

    Access access (int i) const { return chooseAccess<Copies::NoPeel> (src + 2 * i, dst + 2 * i); }

    void peel (int) {}

    template <Access access>
    void block (int i)
    {
        __m128d first = asDoubles (loadVector<access> (src + 2 * i));
        __m128d second = asDoubles (loadVector<access> (src + 2 * i + 2));
        const __m128d m = _mm_hadd_pd (squares (first), squares (second));
        const int flagged = _mm_movemask_pd (flaggedInBody (m));
        if (flagged == 0 && access == Access::InPlace)
            return;
        if (flagged != 0)
        {
            const double m0 = _mm_cvtsd_f64 (m), m1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (m, m));
            if (flagged == 3)
            {
                // Both: one packed division and square root.
                const __m128d ratios = _mm_sqrt_pd (_mm_div_pd (_mm_set1_pd (squared), m));
                first = scaled (first, m0, _mm_cvtsd_f64 (ratios));
                second = scaled (second, m1, _mm_cvtsd_f64 (_mm_unpackhi_pd (ratios, ratios)));
            }
            else if (flagged == 1)
                first = scaled (first, m0, ratioOf (m0));
            else
                second = scaled (second, m1, ratioOf (m1));
        }
        storeVector<access> (dst + 2 * i, asBits (first));
        storeVector<access> (dst + 2 * i + 2, asBits (second));
    }

    template <int count>
    void group (int i)
    {
        static_assert (count == 1, "the tail is one value");
        const __m128d v = asDoubles (loadBytes<16> (src + 2 * i));
        const __m128d m = _mm_hadd_pd (squares (v), squares (v));
        const __m128d levels = _mm_set1_pd (squared);
        const __m128d flagged = above ? _mm_cmpnle_pd (m, levels) : _mm_cmplt_pd (m, levels);
        if ((_mm_movemask_pd (flagged) & 1) == 0)
        {
            if (src != dst)
                storeBytes<16> (dst + 2 * i, asBits (v));
            return;
        }
        const double m0 = _mm_cvtsd_f64 (m);
        storeBytes<16> (dst + 2 * i, asBits (scaled (v, m0, ratioOf (m0))));
    }

private:
    double ratioOf (double m) const { return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (squared / m))); }
};

template <bool above>
inline void clampMagnitudeComplexDouble (double level, const double* src, double* dst, int n)
{
    ClampMagnitudeComplexDoubleStep<above> step { src, dst, level, level * level };
    walkValues<Loop<16, 2, Peel::None>> (step, dst, n);
}

//==============================================================================
// Clamping the magnitude of 16-bit integer complex values. m = re * re + im * im
// is exact (up to 2^31, which only (-32768, -32768) reaches, so the compares
// take m - 1, where the signed order holds); a flagged value is scaled in
// double precision and rounded toward the level's side of the circle.

/** One value's 32-bit word: the real part in the low half. */
inline std::int16_t realOf (std::uint32_t word) { return static_cast<std::int16_t> (word & 0xFFFF); }
inline std::int16_t imaginaryOf (std::uint32_t word) { return static_cast<std::int16_t> (word >> 16); }

inline std::uint32_t wordOf (std::int32_t re, std::int32_t im)
{
    return (static_cast<std::uint32_t> (re) & 0xFFFF) | (static_cast<std::uint32_t> (im) << 16);
}

/** |c| * ratio + bias, truncated, at most 32767, with c's sign. The bias rounds
    down (above: 1.25e-11, bits 0x3DAB7CDFD9D7BDBB) or up (below: 1 - 4.18e-11,
    bits 0x3FEFFFFFFFFA4190), forgiving products that lie that close to an
    integer; an exact integer product stays itself. */
inline std::int32_t scaledComponent (std::int16_t c, double ratio, double bias)
{
    const double magnitude = c < 0 ? -static_cast<double> (c) : static_cast<double> (c);
    std::int32_t v = _mm_cvttsd_si32 (_mm_set_sd (magnitude * ratio + bias));
    if (v > 32767)
        v = 32767;
    return c < 0 ? -v : v;
}

inline std::uint32_t scaledValue (std::uint32_t word, double ratio, double bias)
{
    return wordOf (scaledComponent (realOf (word), ratio, bias), scaledComponent (imaginaryOf (word), ratio, bias));
}

/** The per-call constants: level * level exact, as an integer less one for the
    compares and as a double, the value (level, 0), and the bias of the direction. */
struct Int16ComplexLevel
{
    __m128i squaredLessOne, levelValue;
    double squared, bias;
};

/** One value scaled to magnitude level: ratio = sqrt (level * level / m). */
inline std::uint32_t scaleInt16ComplexToLevel (std::uint32_t word, std::uint32_t m, const Int16ComplexLevel& level)
{
    const double ratio = _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (level.squared / static_cast<double> (m))));
    return scaledValue (word, ratio, level.bias);
}

/** Two values at once: one packed division and square root; each value's result
    is the one it would have alone. */
inline void scaleInt16ComplexPairToLevel (std::uint32_t& first, std::uint32_t firstM, std::uint32_t& second, std::uint32_t secondM,
                                          const Int16ComplexLevel& level)
{
    const __m128d m = _mm_set_pd (static_cast<double> (secondM), static_cast<double> (firstM));
    const __m128d ratios = _mm_sqrt_pd (_mm_div_pd (_mm_set1_pd (level.squared), m));
    first = scaledValue (first, _mm_cvtsd_f64 (ratios), level.bias);
    second = scaledValue (second, _mm_cvtsd_f64 (_mm_unpackhi_pd (ratios, ratios)), level.bias);
}

/** Scales the flagged lanes (bits of flagged) of four values: in lane order,
    two at a time, a last odd one alone; the other lanes are left as they are. */
inline void fixInt16ComplexLanes (std::uint32_t (&words)[4], const std::uint32_t (&m)[4], int flagged, const Int16ComplexLevel& level)
{
    int lanes[4];
    int count = 0;
    for (int lane = 0; lane < 4; ++lane)
        if ((flagged & (1 << lane)) != 0)
            lanes[count++] = lane;
    int k = 0;
    for (; k + 1 < count; k += 2)
        scaleInt16ComplexPairToLevel (words[lanes[k]], m[lanes[k]], words[lanes[k + 1]], m[lanes[k + 1]], level);
    if (k < count)
        words[lanes[k]] = scaleInt16ComplexToLevel (words[lanes[k]], m[lanes[k]], level);
}

template <bool above>
struct ClampMagnitudeInt16ComplexStep
{
    const unsigned char* src;
    unsigned char* dst;
    Int16ComplexLevel level;

    /** The values of x in the lanes of ownLanes clamped; flagged gets their
        flagged lanes (0 when nothing changes). */
    __m128i clamp (__m128i x, int ownLanes, int& flagged) const
    {
        const __m128i mLessOne = _mm_sub_epi32 (_mm_madd_epi16 (x, x), _mm_set1_epi32 (1));
        const __m128i mask = above ? _mm_cmpgt_epi32 (mLessOne, level.squaredLessOne) : _mm_cmpgt_epi32 (level.squaredLessOne, mLessOne);
        flagged = _mm_movemask_ps (_mm_castsi128_ps (mask)) & ownLanes;
        if (flagged == 0)
            return x;
        if constexpr (! above)
        {
            // Zero values become (level, 0) and leave the flagged set.
            const __m128i zero = _mm_and_si128 (mask, _mm_cmpeq_epi32 (mLessOne, _mm_set1_epi32 (-1)));
            x = select (zero, x, level.levelValue);
            if ((flagged & ~_mm_movemask_ps (_mm_castsi128_ps (zero))) == 0)
                return x;
        }
        alignas (16) std::uint32_t words[4];
        alignas (16) std::uint32_t m[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (words), x);
        _mm_store_si128 (reinterpret_cast<__m128i*> (m), _mm_add_epi32 (mLessOne, _mm_set1_epi32 (1)));
        int toScale = flagged;
        for (int lane = 0; lane < 4; ++lane)
            if (m[lane] == 0)
                toScale &= ~(1 << lane);
        fixInt16ComplexLanes (words, m, toScale, level);
        return _mm_load_si128 (reinterpret_cast<const __m128i*> (words));
    }

    Access access (int i) const { return chooseAccess<Copies::ThreeCrossingInPlace> (src + 4 * i, dst + 4 * i); }

    void peel (int i) { group<1> (i); }

    template <Access access>
    void block (int i)
    {
        int flagged;
        const __m128i result = clamp (loadVector<access> (src + 4 * i), 0xF, flagged);
        if (flagged == 0 && access == Access::InPlace)
            return;
        storeVector<access> (dst + 4 * i, result);
    }

    template <int count>
    void group (int i)
    {
        int flagged;
        const __m128i result = clamp (loadBytes<4> (src + 4 * i), 1, flagged);
        if (flagged == 0 && src == dst)
            return;
        storeBytes<4> (dst + 4 * i, result);
    }
};

template <bool above>
inline void clampMagnitudeInt16Complex (std::int16_t level, const std::int16_t* src, std::int16_t* dst, int n)
{
    const std::int32_t squared = static_cast<std::int32_t> (level) * level;
    const Int16ComplexLevel constants { _mm_set1_epi32 (squared - 1), _mm_set1_epi32 (static_cast<std::int32_t> (wordOf (level, 0))),
                                        static_cast<double> (squared),
                                        doubleWithBits (above ? 0x3DAB7CDFD9D7BDBBu : 0x3FEFFFFFFFFA4190u) };
    ClampMagnitudeInt16ComplexStep<above> step { reinterpret_cast<const unsigned char*> (src), reinterpret_cast<unsigned char*> (dst),
                                                 constants };
    walkValues<Loop<4, 4, Peel::UntilAligned, Tail::OneAtATime>> (step, dst, n);
}

//==============================================================================
// Complex thresholds with a replacement value: a value whose squared magnitude
// m lies below (or above) level * level becomes the given value.

/** 16-bit values: m is exact up to 2^31, beyond the signed compare, so it is
    compared less one (0 .. 2^31 onto -1 .. 2^31 - 1): below keeps where
    m - 1 > level * level - 2 (m >= level * level), above where
    level * level > m - 1 (m <= level * level). */
template <bool below>
struct ThresholdInt16ComplexRule
{
    __m128i squared, value;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128i mLessOne = _mm_sub_epi32 (_mm_madd_epi16 (x, x), _mm_set1_epi32 (1));
        const __m128i keep = below ? _mm_cmpgt_epi32 (mLessOne, _mm_sub_epi32 (squared, _mm_set1_epi32 (2)))
                                   : _mm_cmpgt_epi32 (squared, mLessOne);
        return select (keep, value, x);
    }
};

/** Float values, two a vector: replaced where m < level * level (below; a NaN
    m stays) or not (m <= level * level) (above; a NaN m is replaced). Each value
    has its m in both of its lanes: re * re + im * im and im * im + re * re are
    the same sum. */
template <bool below>
struct ThresholdComplexFloatRule
{
    __m128 squared;
    __m128i value;
    static constexpr bool hasFinalForm = false;
    __m128i apply (__m128i x) const
    {
        const __m128 squares = _mm_mul_ps (asFloats (x), asFloats (x));
        const __m128 m = _mm_add_ps (squares, _mm_shuffle_ps (squares, squares, _MM_SHUFFLE (2, 3, 0, 1)));
        const __m128 replaced = below ? _mm_cmplt_ps (m, squared) : _mm_cmpnle_ps (m, squared);
        return select (asBits (replaced), x, value);
    }
};

/** Double values, one a vector, with the float rule's conditions. */
template <bool below>
struct ThresholdComplexDoubleRule
{
    __m128d squared;
    __m128i value;
    static constexpr bool hasFinalForm = false;
    __m128i replaced (__m128i x) const
    {
        const __m128d squares = _mm_mul_pd (asDoubles (x), asDoubles (x));
        const __m128d m = _mm_add_pd (squares, _mm_shuffle_pd (squares, squares, 1));
        return asBits (below ? _mm_cmplt_pd (m, squared) : _mm_cmpnle_pd (m, squared));
    }
    __m128i apply (__m128i x) const { return select (replaced (x), x, value); }
};

template <bool below>
inline void thresholdInt16Complex (const std::int16_t* src, std::int16_t* dst, int n, std::int16_t level, const std::int16_t* value)
{
    const std::int32_t squared = static_cast<std::int32_t> (level) * level;
    runElementwise<Loop<4, 8, Peel::UntilAligned>, Copies::Three> (
        src, dst, n, ThresholdInt16ComplexRule<below> { _mm_set1_epi32 (squared), _mm_set1_epi32 (static_cast<std::int32_t> (wordOf (value[0], value[1]))) });
}

template <bool below>
inline void thresholdComplexFloat (const float* src, float* dst, int n, const float* level, const float* value)
{
    const __m128i pair = loadBytes<8> (value);
    runElementwise<Loop<8, 4, Peel::OnceWhenBit3>, Copies::Three> (
        src, dst, n, ThresholdComplexFloatRule<below> { _mm_set1_ps (*level * *level), _mm_unpacklo_epi64 (pair, pair) });
}

template <bool below>
inline void thresholdComplexDouble (const double* src, double* dst, int n, const double* level, const double* value)
{
    runElementwise<Loop<16, 2, Peel::None>, Copies::Three> (
        src, dst, n, ThresholdComplexDoubleRule<below> { _mm_set1_pd (*level * *level), loadBytes<16> (value) });
}

/** In place, four values a block: the value goes only into the places whose
    value is replaced; nothing else is written. */
template <bool below>
struct ThresholdComplexDoubleInPlaceStep
{
    double* srcDst;
    ThresholdComplexDoubleRule<below> rule;

    Access access (int i) const { return chooseAccess<Copies::InPlace> (srcDst + 2 * i, srcDst + 2 * i); }

    void peel (int) {}

    void one (int i)
    {
        if (_mm_movemask_epi8 (rule.replaced (loadBytes<16> (srcDst + 2 * i))) != 0)
            storeBytes<16> (srcDst + 2 * i, rule.value);
    }

    template <Access access>
    void block (int i)
    {
        for (int k = 0; k < 4; ++k)
            one (i + k);
    }

    template <int count>
    void group (int i)
    {
        for (int k = 0; k < count; ++k)
            one (i + k);
    }
};

template <bool below>
inline void thresholdComplexDoubleInPlace (double* srcDst, int n, const double* level, const double* value)
{
    ThresholdComplexDoubleInPlaceStep<below> step { srcDst, { _mm_set1_pd (*level * *level), loadBytes<16> (value) } };
    walkValues<Loop<16, 4, Peel::None>> (step, srcDst, n);
}

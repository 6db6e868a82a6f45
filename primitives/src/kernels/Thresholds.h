// The threshold and clamp kernels. A target header (see simd/Sse2Ops.h).

/** What an element becomes. Below keeps x where level <= x, above where not
    (level < x); the clamps are the processor's minimum and maximum with the
    level (minps/maxps give the level for a NaN element). */
enum class ThresholdRule
{
    Below,
    Above,
    ClampMinimum,
    ClampMaximum,
};

template <ThresholdRule rule>
inline float thresholdOne (float x, float level, float value)
{
    if constexpr (rule == ThresholdRule::Below)
        return level <= x ? x : value;
    else if constexpr (rule == ThresholdRule::Above)
        return level < x ? value : x;
    else if constexpr (rule == ThresholdRule::ClampMinimum)
        return x < level ? x : level;
    else
        return x > level ? x : level;
}

template <class Ops, ThresholdRule rule>
inline typename Ops::Vec thresholdLanes (typename Ops::Vec x, typename Ops::Vec level, typename Ops::Vec value)
{
    if constexpr (rule == ThresholdRule::Below)
        return Ops::blend (Ops::lessEqual (level, x), value, x);
    else if constexpr (rule == ThresholdRule::Above)
        return Ops::blend (Ops::lessThan (level, x), x, value);
    else if constexpr (rule == ThresholdRule::ClampMinimum)
        return Ops::min (x, level);
    else
        return Ops::max (x, level);
}

/** The SSE kernels: a head to dst's 16-byte boundary, blocks of two groups of
    four, then a group of 4, 2 and 1. A dst that is not 4-byte aligned takes the
    blocks unaligned from the start. */
struct ThresholdShape
{
    static constexpr int alignBytes = 16;
    static constexpr int blockElements = 8;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 0;
    static constexpr Misaligned misaligned = Misaligned::UnalignedBlocks;
    static constexpr Tail tail = Tail::HalvingGroups;
};

template <class Ops, ThresholdRule rule>
struct ThresholdStep
{
    using Vec = typename Ops::Vec;

    const float* src;
    float* dst;
    float level, value;
    Vec levels = Ops::set1 (level);
    Vec values = Ops::set1 (value);
    bool dstCanAlign = isAlignedTo<4> (dst);

    void one (int i) { Ops::storeOne (dst + i, thresholdOne<rule> (Ops::loadOne (src + i), level, value)); }

    void four (int i)
    {
        const Vec x = Ops::loadu (src + i);
        if (dstCanAlign)
            storeTo<Ops, true> (dst + i, thresholdLanes<Ops, rule> (x, levels, values));
        else
            storeTo<Ops, false> (dst + i, thresholdLanes<Ops, rule> (x, levels, values));
    }

    template <bool aligned>
    void block (int i)
    {
        four (i);
        four (i + 4);
    }

    template <int count>
    void group (int i)
    {
        if constexpr (count == 4)
            four (i);
        else if constexpr (count == 2)
            Ops::storePair (dst + i, thresholdLanes<Ops, rule> (Ops::loadPair (src + i), levels, values));
        else
            one (i);
    }
};

template <class Ops, ThresholdRule rule>
void thresholdKernel (const float* src, float* dst, int n, float level, float value)
{
    ThresholdStep<Ops, rule> step { src, dst, level, value };
    walkArray<ThresholdShape> (dst, n, step);
}

//==============================================================================
/** The AVX threshold above: blocks of 16 that write value only into the lanes
    above the level (a masked store). */
template <class Ops>
struct ThresholdAboveMaskedStep
{
    float* srcDst;
    float level, value;
    typename Ops::Vec levels = Ops::set1 (level);
    typename Ops::Vec values = Ops::set1 (value);

    void one (int i) { Ops::storeOne (srcDst + i, thresholdOne<ThresholdRule::Above> (Ops::loadOne (srcDst + i), level, value)); }

    template <bool aligned>
    void block (int i)
    {
        for (int k = 0; k < 16; k += Ops::lanes)
        {
            const auto above = Ops::lessThan (levels, Ops::load (srcDst + i + k));
            Ops::maskstore (srcDst + i + k, Ops::asMask (above), values);
        }
    }
};

template <class Ops>
void thresholdAboveMasked (float* srcDst, int n, float level, float value)
{
    ThresholdAboveMaskedStep<Ops> step { srcDst, level, value };
    walkArray<AvxOwnLoopShape> (srcDst, n, step);
}

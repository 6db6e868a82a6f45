// The element-wise maximum and minimum kernels. A target header (see simd/Sse2Ops.h).

/** Which element wins: src only when it compares greater (less), which is what
    maxps (minps) with src first computes. */
enum class Extremum
{
    Maximum,
    Minimum,
};

template <Extremum which>
inline float chooseOne (float src, float srcDst)
{
    if constexpr (which == Extremum::Maximum)
        return src > srcDst ? src : srcDst;
    else
        return src < srcDst ? src : srcDst;
}

template <class Ops, Extremum which>
inline typename Ops::Vec chooseLanes (typename Ops::Vec src, typename Ops::Vec srcDst)
{
    if constexpr (which == Extremum::Maximum)
        return Ops::max (src, srcDst);
    else
        return Ops::min (src, srcDst);
}

/** Single elements until srcDst reaches its 16-byte boundary (every element
    when it is not 4-byte aligned), steps of 32, then 16, 8, 4, a pair and one. */
struct ExtremumShape
{
    static constexpr int alignBytes = 16;
    static constexpr int blockElements = 32;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 0;
    static constexpr Misaligned misaligned = Misaligned::SingleSteps;
    static constexpr Tail tail = Tail::HalvingGroups;
};

template <class Ops, Extremum which>
struct ExtremumStep
{
    using Vec = typename Ops::Vec;

    const float* src;
    float* srcDst;

    void one (int i) { Ops::storeOne (srcDst + i, chooseOne<which> (Ops::loadOne (src + i), Ops::loadOne (srcDst + i))); }

    /** count elements in vectors, every load before the first store. The
        pointers are copied first: the stores may alias the step's members. */
    template <int count>
    void vectors (int i)
    {
        const float* const from = src + i;
        float* const to = srcDst + i;
        constexpr int registers = count / Ops::lanes;
        Vec chosen[registers];
        for (int r = 0; r < registers; ++r)
            chosen[r] = chooseLanes<Ops, which> (Ops::loadu (from + r * Ops::lanes), Ops::load (to + r * Ops::lanes));
        for (int r = 0; r < registers; ++r)
            Ops::store (to + r * Ops::lanes, chosen[r]);
    }

    template <bool aligned>
    void block (int i)
    {
        vectors<32> (i);
    }

    template <int count>
    void group (int i)
    {
        if constexpr (count >= Ops::lanes)
            vectors<count> (i);
        else if constexpr (count == 2)
            Ops::storePair (srcDst + i, chooseLanes<Ops, which> (Ops::loadPair (src + i), Ops::loadPair (srcDst + i)));
        else
            one (i);
    }
};

template <class Ops, Extremum which>
void extremumEvery (const float* src, float* srcDst, int n)
{
    ExtremumStep<Ops, which> step { src, srcDst };
    walkArray<ExtremumShape> (srcDst, n, step);
}

// The float add and subtract beneath the level dispatch's complex entries, and
// the walk of its level-2/3 magnitude kernel. Written against a 128-bit
// operations struct. A target header (see simd/Sse2Ops.h).

/** Which operation a loop runs: src1 + src2, or src2 - src1. */
enum class FloatCombination
{
    Add,
    SubtractFirstFromSecond,
};

template <FloatCombination combination>
inline float combineOne (float first, float second)
{
    if constexpr (combination == FloatCombination::Add)
        return first + second;
    else
        return second - first;
}

template <class Ops, FloatCombination combination>
typename Ops::Vec combineLanes (typename Ops::Vec first, typename Ops::Vec second)
{
    if constexpr (combination == FloatCombination::Add)
        return Ops::add (first, second);
    else
        return Ops::sub (second, first);
}

template <class Ops, FloatCombination combination>
void combineSingles (const float* first, const float* second, float* dst, int from, int to)
{
    for (int i = from; i < to; ++i)
        Ops::storeOne (dst + i, combineOne<combination> (Ops::loadOne (first + i), Ops::loadOne (second + i)));
}

enum class BlockStore
{
    Unaligned,
    Aligned,
    Streaming,
};

/** `blocks` blocks of 8 floats from index `from`, each as two vectors. */
template <class Ops, FloatCombination combination, bool alignedFirst, bool alignedSecond, BlockStore store>
void combineBlocks (const float* first, const float* second, float* dst, int from, int blocks)
{
    for (int block = 0; block < blocks; ++block)
        for (int half = 0; half < 2; ++half)
        {
            const int i = from + 8 * block + 4 * half;
            const auto v = combineLanes<Ops, combination> (loadFrom<Ops, alignedFirst> (first + i),
                                                           loadFrom<Ops, alignedSecond> (second + i));
            if constexpr (store == BlockStore::Aligned)
                Ops::store (dst + i, v);
            else if constexpr (store == BlockStore::Streaming)
                Ops::stream (dst + i, v);
            else
                Ops::storeu (dst + i, v);
        }
}

template <class Ops, FloatCombination combination, BlockStore store>
void combineBlocksBySourceAlignment (const float* first, const float* second, float* dst, int from, int blocks)
{
    const bool firstAligned = isAlignedTo<16> (first + from);
    const bool secondAligned = isAlignedTo<16> (second + from);
    if (firstAligned && secondAligned)
        combineBlocks<Ops, combination, true, true, store> (first, second, dst, from, blocks);
    else if (firstAligned)
        combineBlocks<Ops, combination, true, false, store> (first, second, dst, from, blocks);
    else if (secondAligned)
        combineBlocks<Ops, combination, false, true, store> (first, second, dst, from, blocks);
    else
        combineBlocks<Ops, combination, false, false, store> (first, second, dst, from, blocks);
}

/** Block counts above this stream their stores: 10,922 blocks of 8 floats of
    the three arrays together are just under 1 MiB. */
constexpr int streamAboveBlocks = 10922;

/** The Sse2 kernels' loop: short vectors skip the alignment work; a dst off
    the 4-byte grid runs unaligned blocks from the start; otherwise a head to
    dst's 16-byte boundary, then aligned (or streaming) stores, each source
    read aligned when it is. */
template <class Ops, FloatCombination combination>
void combineFloats (const float* first, const float* second, float* dst, int n)
{
    if (n < 11)
    {
        combineSingles<Ops, combination> (first, second, dst, 0, n);
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t> (dst);
    if (address % 4 != 0)
    {
        const int blocks = n >> 3;
        combineBlocks<Ops, combination, false, false, BlockStore::Unaligned> (first, second, dst, 0, blocks);
        combineSingles<Ops, combination> (first, second, dst, 8 * blocks, n);
        return;
    }
    const int head = static_cast<int> (((0 - address) & 15) / 4);
    combineSingles<Ops, combination> (first, second, dst, 0, head);
    const int blocks = (n - head) >> 3;
    if (blocks > streamAboveBlocks)
    {
        combineBlocksBySourceAlignment<Ops, combination, BlockStore::Streaming> (first, second, dst, head, blocks);
        // Streamed lines are weakly ordered: a later store that hands the
        // array to another thread must not overtake them.
        Ops::fence();
    }
    else
    {
        combineBlocksBySourceAlignment<Ops, combination, BlockStore::Aligned> (first, second, dst, head, blocks);
    }
    combineSingles<Ops, combination> (first, second, dst, head + 8 * blocks, n);
}

/** The Avx functions' loop: a dst off the 4-byte grid goes one float at a
    time; otherwise, when at least 8 floats follow the head to dst's 32-byte
    boundary, the head, blocks of 8 with unaligned accesses, and the rest one
    at a time. */
template <class Ops, FloatCombination combination>
void combineFloatsPeelingTo32 (const float* first, const float* second, float* dst, int n)
{
    const auto offset = static_cast<int> (reinterpret_cast<std::uintptr_t> (dst) % 32);
    if (offset % 4 != 0)
    {
        combineSingles<Ops, combination> (first, second, dst, 0, n);
        return;
    }
    const int head = ((32 - offset) / 4) % 8;
    if (n < head + 8)
    {
        combineSingles<Ops, combination> (first, second, dst, 0, n);
        return;
    }
    combineSingles<Ops, combination> (first, second, dst, 0, head);
    const int blocks = (n - head) / 8;
    combineBlocks<Ops, combination, false, false, BlockStore::Unaligned> (first, second, dst, head, blocks);
    combineSingles<Ops, combination> (first, second, dst, head + 8 * blocks, n);
}

/** The level-2/3 magnitude walk over the steps of the members' kernel (see
    ComplexMagnitude.h): single values while dst modulo 16 is 4 or more, so a
    dst off the 4-byte grid stops 1 to 3 bytes past a 16-byte boundary and runs
    its groups with unaligned stores. */
template <class Ops>
void complexMagnitudeLevel23 (const float* src, float* dst, int n)
{
    ComplexMagnitudeStep<Ops> step { src, dst };
    const int offset = static_cast<int> (reinterpret_cast<std::uintptr_t> (dst) % 16);
    const int head = std::min (offset < 4 ? 0 : (19 - offset) / 4, n);
    int i = 0;
    for (; i < head; ++i)
        step.one (i);
    if (offset % 4 == 0)
        for (; n - i >= 8; i += 8)
            step.template block<true> (i);
    else
        for (; n - i >= 8; i += 8)
            step.template block<false> (i);
    if (i < n)
        step.partial (i, n - i);
}

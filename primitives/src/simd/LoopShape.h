// The loop shape of the element-wise kernels, written once: a head of single
// steps until the walked array reaches its alignment, a body of aligned blocks,
// a tail. A kernel describes where its variants differ with a shape (a struct of
// the constants below) and does the work in a step object:
//
//     struct Step
//     {
//         void one (int i);                                  // element i alone
//         template <bool aligned> void block (int i);        // Shape::blockElements elements from i;
//                                                            // aligned: the walked array is at its boundary
//         template <int count> void group (int i);           // Tail::HalvingGroups: count elements from i
//         void partial (int i, int count);                   // Tail::OnePartialStep: the last 1 .. block - 1
//     };
//
// Only the members the shape uses need to exist. A target header (see Sse2Ops.h).

/** What a kernel does with an array that cannot reach the alignment (its address
    is not a multiple of the element size). */
enum class Misaligned
{
    SingleSteps,     ///< every element takes a single step (the head never ends)
    UnalignedBlocks, ///< no head; the body runs with block<false>
};

enum class Tail
{
    OneAtATime,     ///< single steps
    HalvingGroups,  ///< group<blockElements / 2>, then / 4, ... down to group<1>, as far as elements remain
    OnePartialStep, ///< one partial() over what remains (a padded or masked group)
};

/** Whether p lies on a multiple of bytes. */
template <int bytes, class Element>
inline bool isAlignedTo (const Element* p)
{
    return reinterpret_cast<std::uintptr_t> (p) % bytes == 0;
}

// Arrays read beside the walked one are loaded with loadu, whatever their
// address: it costs the same as an aligned load on an aligned address on every
// processor since 2008, and GCC 12 may compile `aligned (p) ? load (p) :
// loadu (p)` into an aligned load for both cases.

/** A vector to p: the aligned store when aligned (the walked array is at its
    boundary), else the unaligned one. */
template <class Ops, bool aligned>
inline void storeTo (float* p, typename Ops::Vec v)
{
    if constexpr (aligned)
        Ops::store (p, v);
    else
        Ops::storeu (p, v);
}

/** A vector from p: the aligned load when aligned, else the unaligned one. */
template <class Ops, bool aligned>
inline typename Ops::Vec loadFrom (const float* p)
{
    if constexpr (aligned)
        return Ops::load (p);
    else
        return Ops::loadu (p);
}

template <int count, class Step>
inline void walkHalvingGroups (int& i, int n, Step& step)
{
    if constexpr (count >= 1)
    {
        if (n - i >= count)
        {
            step.template group<count> (i);
            i += count;
        }
        walkHalvingGroups<count / 2> (i, n, step);
    }
}

/** Example of a shape, with the meaning of each constant:

    struct ExampleShape
    {
        static constexpr int alignBytes = 32;      // the head steps the walked array to this boundary
        static constexpr int blockElements = 16;   // elements per body step
        static constexpr int minimumCount = 0;     // below this count every element takes a single step
        static constexpr int minimumAfterHead = 16; // ... and below head + this count too
        static constexpr Misaligned misaligned = Misaligned::SingleSteps;
        static constexpr Tail tail = Tail::OneAtATime;
    };
*/
template <class Shape, class Element, class Step>
inline void walkArray (const Element* walked, int n, Step& step)
{
    static_assert ((Shape::alignBytes & (Shape::alignBytes - 1)) == 0, "the alignment is a power of two");
    const auto address = reinterpret_cast<std::uintptr_t> (walked);
    const bool canAlign = address % sizeof (Element) == 0;

    int head = 0;
    bool alignedBody = true;
    if (canAlign)
        head = static_cast<int> (((0 - address) & (Shape::alignBytes - 1)) / sizeof (Element));
    else if (Shape::misaligned == Misaligned::SingleSteps)
        head = n;
    else
        alignedBody = false;

    if (n < Shape::minimumCount || n < head + Shape::minimumAfterHead)
        head = n;
    if (head > n)
        head = n;

    int i = 0;
    for (; i < head; ++i)
        step.one (i);

    constexpr int block = Shape::blockElements;
    if (alignedBody)
        for (; n - i >= block; i += block)
            step.template block<true> (i);
    else
        for (; n - i >= block; i += block)
            step.template block<false> (i);

    if constexpr (Shape::tail == Tail::OneAtATime)
    {
        for (; i < n; ++i)
            step.one (i);
    }
    else if constexpr (Shape::tail == Tail::HalvingGroups)
    {
        walkHalvingGroups<block / 2> (i, n, step);
    }
    else
    {
        if (i < n)
            step.partial (i, n - i);
    }
}

/** The shape of the AVX entries with a loop of their own (threshold above, the
    arithmetic, absolute value): a 4-byte-aligned array with at least 16 elements
    after its head to the 32-byte boundary takes blocks of 16; every other array
    goes one element at a time. */
struct AvxOwnLoopShape
{
    static constexpr int alignBytes = 32;
    static constexpr int blockElements = 16;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 16;
    static constexpr Misaligned misaligned = Misaligned::SingleSteps;
    static constexpr Tail tail = Tail::OneAtATime;
};

// The element-wise arithmetic kernels. A target header (see simd/Sse2Ops.h).
//
// Every element is computed with the same operations in the same order, in
// single steps and in vector lanes alike, so the path an element takes never
// changes its bits.

enum class Arithmetic
{
    Add,      ///< operand + element
    Subtract, ///< element - operand
    Multiply, ///< operand * element
};

/** An element that lies on the vector's alignment, which legacy SSE
    instructions can read as a memory operand. */
struct AlignedElement
{
    const float* at;
};

/** An element of a block: from an aligned address as such, else loaded. */
template <class Ops, bool aligned>
inline auto blockElement (const float* p)
{
    if constexpr (aligned)
        return AlignedElement { p };
    else
        return Ops::loadu (p);
}

/** Addition and multiplication with their sources in a fixed order, for one
    float or a vector of Ops. When both sources are NaN, x86 arithmetic gives the
    first one's NaN (quieted); GCC takes the two operations as commutative and
    orders their sources as suits its registers, so a loop gave one operand's NaN
    in its head and the other's in its body, or changed with the alignment. The
    instructions are written out instead, with the first operand of the
    definition as their first source: every path gives that operand's NaN.

    In the AVX regions (Ops of eight lanes) they are VEX-encoded, like the
    compiler's own code there, and the second source may come from memory at any
    address. Legacy SSE reads a memory operand only from an aligned address, so
    there the second source comes from memory only as an AlignedElement. */
template <class Ops>
struct InOrder
{
    using Vec = typename Ops::Vec;
    static constexpr bool vex = Ops::lanes == 8;

    static float add (float first, float second)
    {
        float sum;
        if constexpr (vex)
            __asm__ ("vaddss %2, %1, %0" : "=x"(sum) : "x"(first), "x"(second));
        else
            __asm__ ("addss %2, %0" : "=x"(sum) : "0"(first), "x"(second));
        return sum;
    }

    static Vec add (Vec first, Vec second)
    {
        Vec sum;
        if constexpr (vex)
            __asm__ ("vaddps %2, %1, %0" : "=x"(sum) : "x"(first), "xm"(second));
        else
            __asm__ ("addps %2, %0" : "=x"(sum) : "0"(first), "x"(second));
        return sum;
    }

    static Vec add (Vec first, AlignedElement second)
    {
        if constexpr (vex)
        {
            return add (first, Ops::load (second.at));
        }
        else
        {
            Vec sum;
            __asm__ ("addps %2, %0" : "=x"(sum) : "0"(first), "m"(*reinterpret_cast<const Vec*> (second.at)));
            return sum;
        }
    }

    static float mul (float first, float second)
    {
        float product;
        if constexpr (vex)
            __asm__ ("vmulss %2, %1, %0" : "=x"(product) : "x"(first), "x"(second));
        else
            __asm__ ("mulss %2, %0" : "=x"(product) : "0"(first), "x"(second));
        return product;
    }

    static Vec mul (Vec first, Vec second)
    {
        Vec product;
        if constexpr (vex)
            __asm__ ("vmulps %2, %1, %0" : "=x"(product) : "x"(first), "xm"(second));
        else
            __asm__ ("mulps %2, %0" : "=x"(product) : "0"(first), "x"(second));
        return product;
    }

    static Vec mul (Vec first, AlignedElement second)
    {
        if constexpr (vex)
        {
            return mul (first, Ops::load (second.at));
        }
        else
        {
            Vec product;
            __asm__ ("mulps %2, %0" : "=x"(product) : "0"(first), "m"(*reinterpret_cast<const Vec*> (second.at)));
            return product;
        }
    }
};

/** operand (op) element for one float, a vector of Ops or an AlignedElement.
    Subtraction is not commutative: the compiler keeps its order. */
template <class Ops, Arithmetic op, class Operand, class Element>
inline Operand arithmetic (Operand operand, Element element)
{
    if constexpr (op == Arithmetic::Add)
        return InOrder<Ops>::add (operand, element);
    else if constexpr (op == Arithmetic::Multiply)
        return InOrder<Ops>::mul (operand, element);
    else if constexpr (std::is_same_v<Element, AlignedElement>)
        return Ops::sub (Ops::load (element.at), operand);
    else if constexpr (std::is_same_v<Element, float>)
        return element - operand;
    else
        return Ops::sub (element, operand);
}

/** The second operand: a constant. It holds no vector, so that it passes in a
    register where a call is not inlined. */
template <class Ops>
struct ConstantOperand
{
    float c;

    float one (int) const { return c; }
    typename Ops::Vec at (int) const { return Ops::set1 (c); }
};

/** The second operand: an array, read with unaligned loads (in 16-byte halves
    by the AVX loops). It is not prefetched: a hint every block costs the SSE
    kernels about a fifth of their speed on arrays in the cache, and the
    processor's own prefetcher follows a sequential read. */
template <class Ops>
struct ArrayOperand
{
    const float* src;

    float one (int i) const { return Ops::loadOne (src + i); }
    typename Ops::Vec at (int i) const
    {
        if constexpr (Ops::lanes == 8)
            return Ops::loaduHalves (src + i);
        else
            return Ops::loadu (src + i);
    }
};

/** Whether a block gives a hint before its work. */
enum class ArithmeticPrefetch
{
    None,
    DestinationNonTemporalLarge ///< the constant kernels: the next block, non-temporal, over a body of more than 2^18 elements
};

/** The SSE kernels: below 11 elements single steps; else a head to srcDst's
    16-byte boundary, blocks of 8 (two 4-lane operations) and single steps. A
    srcDst that is not 4-byte aligned takes unaligned blocks from the start. */
struct ArithmeticSseShape
{
    static constexpr int alignBytes = 16;
    static constexpr int blockElements = 8;
    static constexpr int minimumCount = 11;
    static constexpr int minimumAfterHead = 0;
    static constexpr Misaligned misaligned = Misaligned::UnalignedBlocks;
    static constexpr Tail tail = Tail::OneAtATime;
};

template <class Ops, Arithmetic op, class Operand, ArithmeticPrefetch prefetch>
struct ArithmeticStep
{
    Operand operand;
    float* srcDst;
    bool largeBody = false;

    void one (int i) { Ops::storeOne (srcDst + i, arithmetic<Ops, op> (operand.one (i), Ops::loadOne (srcDst + i))); }

    template <bool aligned>
    void block (int i)
    {
        if constexpr (prefetch == ArithmeticPrefetch::DestinationNonTemporalLarge)
            if (largeBody)
                Ops::prefetchNonTemporal (srcDst + i + 8);

        for (int k = 0; k < 2 * Ops::lanes; k += Ops::lanes)
            storeTo<Ops, aligned> (srcDst + i + k, arithmetic<Ops, op> (operand.at (i + k), blockElement<Ops, aligned> (srcDst + i + k)));
    }
};

/** The elements the SSE kernels' body covers: n after the head, in whole blocks of 8. */
inline int sseBodyElements (const float* srcDst, int n)
{
    const int head = isAlignedTo<4> (srcDst) ? static_cast<int> (((0 - reinterpret_cast<std::uintptr_t> (srcDst)) & 15) / 4) : 0;
    return n < ArithmeticSseShape::minimumCount ? 0 : (n - head) / 8 * 8;
}

constexpr int nonTemporalPrefetchAbove = 262144;

template <class Ops, Arithmetic op>
void arithmeticConstantSse (float c, float* srcDst, int n)
{
    ArithmeticStep<Ops, op, ConstantOperand<Ops>, ArithmeticPrefetch::DestinationNonTemporalLarge> step {
        { c }, srcDst, sseBodyElements (srcDst, n) > nonTemporalPrefetchAbove
    };
    walkArray<ArithmeticSseShape> (srcDst, n, step);
}

template <class Ops, Arithmetic op>
void arithmeticArraySse (const float* src, float* srcDst, int n)
{
    ArithmeticStep<Ops, op, ArrayOperand<Ops>, ArithmeticPrefetch::None> step { { src }, srcDst };
    walkArray<ArithmeticSseShape> (srcDst, n, step);
}

/** The AVX entries' own loops (AvxOwnLoopShape): blocks of two 8-lane operations. */
template <class Ops, Arithmetic op, class Operand>
void arithmeticAvx (Operand operand, float* srcDst, int n)
{
    ArithmeticStep<Ops, op, Operand, ArithmeticPrefetch::None> step { operand, srcDst };
    walkArray<AvxOwnLoopShape> (srcDst, n, step);
}

//==============================================================================
// Add product.

/** (a * b) + element, the product rounded first, for one float, a vector of
    Ops or an AlignedElement: with NaN sources, a's NaN, else b's, else the
    element's. */
template <class Ops, class Value, class Element>
inline Value addProduct (Value a, Value b, Element element)
{
    return InOrder<Ops>::add (InOrder<Ops>::mul (a, b), element);
}

/** The SSE add product: a 4-byte-aligned srcDst with at least 8 elements after
    its head to the 16-byte boundary takes blocks of 8; every other one single steps. */
struct AddProductSseShape
{
    static constexpr int alignBytes = 16;
    static constexpr int blockElements = 8;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 8;
    static constexpr Misaligned misaligned = Misaligned::SingleSteps;
    static constexpr Tail tail = Tail::OneAtATime;
};

template <class Ops>
struct AddProductStep
{
    const float* a;
    const float* b;
    float* srcDst;

    void one (int i) { Ops::storeOne (srcDst + i, addProduct<Ops> (Ops::loadOne (a + i), Ops::loadOne (b + i), Ops::loadOne (srcDst + i))); }

    template <bool aligned>
    void block (int i)
    {
        for (int k = i; k < i + 8; k += Ops::lanes)
            storeTo<Ops, aligned> (srcDst + k, addProduct<Ops> (Ops::loadu (a + k), Ops::loadu (b + k), blockElement<Ops, aligned> (srcDst + k)));
    }
};

template <class Ops>
void addProductSse (const float* a, const float* b, float* srcDst, int n)
{
    AddProductStep<Ops> step { a, b, srcDst };
    walkArray<AddProductSseShape> (srcDst, n, step);
}

/** The AVX add product's 8-lane steps, whole or masked to the first count lanes
    (masked loads and a masked store touch nothing beyond the arrays). */
template <class Ops>
struct AddProductEights
{
    const float* a;
    const float* b;
    float* srcDst;
    int distA, distB, distDst; ///< prefetch distances in bytes, 0 for none

    template <bool alignedLoads, bool alignedStore>
    void eight (int i) const
    {
        const auto av = alignedLoads ? Ops::load (a + i) : Ops::loadu (a + i);
        const auto bv = alignedLoads ? Ops::load (b + i) : Ops::loadu (b + i);
        const auto element = alignedStore ? Ops::load (srcDst + i) : Ops::loadu (srcDst + i);
        storeTo<Ops, alignedStore> (srcDst + i, addProduct<Ops> (av, bv, element));
    }

    void masked (int i, int count) const
    {
        const auto mask = Ops::tailMask (count);
        const auto sum = addProduct<Ops> (Ops::maskload (a + i, mask), Ops::maskload (b + i, mask), Ops::maskload (srcDst + i, mask));
        Ops::maskstore (srcDst + i, mask, sum);
    }

    bool prefetches() const { return distA != 0 || distB != 0 || distDst != 0; }

    /** Hints for the lines at each array's distance (plus extra bytes) past element i. */
    void prefetchAhead (int i, int extra) const
    {
        const auto ahead = [&] (const float* p, int distance) {
            return reinterpret_cast<const float*> (reinterpret_cast<const char*> (p + i) + distance + extra);
        };
        Ops::prefetch (ahead (a, distA));
        Ops::prefetch (ahead (b, distB));
        Ops::prefetch (ahead (srcDst, distDst));
    }
};

/** The body and tail after the head: srcDst is 64-byte aligned there unless it
    is not 4-byte aligned at all (alignedStore false). */
template <class Ops, bool alignedStore>
void addProductAvxBody (const AddProductEights<Ops>& eights, int i, int n)
{
    const bool sourcesAligned = isAlignedTo<32> (eights.a + i) && isAlignedTo<32> (eights.b + i);
    if (! sourcesAligned)
    {
        for (; n - i >= 32; i += 32)
        {
            if (eights.prefetches())
            {
                eights.prefetchAhead (i, 0);
                eights.prefetchAhead (i, 64);
            }
            for (int k = 0; k < 32; k += 8)
                eights.template eight<false, alignedStore> (i + k);
        }
    }
    else if (eights.prefetches())
    {
        for (; n - i >= 16; i += 16)
        {
            eights.prefetchAhead (i, 0);
            eights.template eight<true, alignedStore> (i);
            eights.template eight<true, alignedStore> (i + 8);
        }
    }
    else
    {
        for (; n - i >= 32; i += 32)
            for (int k = 0; k < 32; k += 8)
                eights.template eight<true, alignedStore> (i + k);
    }

    if (n - i >= 16)
    {
        eights.template eight<false, alignedStore> (i);
        eights.template eight<false, alignedStore> (i + 8);
        i += 16;
    }
    if (n - i >= 8)
    {
        eights.template eight<false, alignedStore> (i);
        i += 8;
    }
    if (i < n)
        eights.masked (i, n - i);
}

/** The AVX add product: a head of single 8-lane and masked steps up to srcDst's
    64-byte boundary, then the body and tail. */
template <class Ops>
void addProductAvx (const float* a, const float* b, float* srcDst, int n, int distA, int distB, int distDst)
{
    const AddProductEights<Ops> eights { a, b, srcDst, distA, distB, distDst };
    int i = 0;
    if (const auto address = reinterpret_cast<std::uintptr_t> (srcDst); (address & 0x3C) != 0)
    {
        int head = 16 - static_cast<int> ((address / 4) % 16);
        head = head < n ? head : n;
        if (head >= 8)
        {
            eights.template eight<false, false> (0);
            i = 8;
        }
        if (head > i)
            eights.masked (i, head - i);
        i = head;
    }
    if (isAlignedTo<4> (srcDst))
        addProductAvxBody<Ops, true> (eights, i, n);
    else
        addProductAvxBody<Ops, false> (eights, i, n);
}

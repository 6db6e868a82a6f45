// The dot product, the L2 norm and the packed-spectrum product: 128-bit code in
// every variant (VEX-encoded in the Avx one). A target header (see
// simd/Sse2Ops.h); needs primitives/Products.h.

inline std::uintptr_t addressOf (const float* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

inline bool onVectorBoundary (const float* p)
{
    return addressOf (p) % 16 == 0;
}

/** How a long dot product reads a first array that is off its 16-byte boundary
    once the second is on it. */
enum class MisalignedFirst
{
    ShiftedBlocks,  ///< one unaligned step of four, then aligned blocks shifted into place, 12 per step (Avx, Sse42)
    UnalignedLoads, ///< unaligned loads, 16 per step (Sse3)
};

/** The four accumulators of a long dot product. */
template <class Ops>
struct DotLanes
{
    using Vec = typename Ops::Vec;
    Vec lanes[4] = { Ops::zero(), Ops::zero(), Ops::zero(), Ops::zero() };

    void add (int k, Vec a, Vec b) { lanes[k] = Ops::add (lanes[k], Ops::mul (a, b)); }
    void single (const float* a, const float* b, int i)
    {
        lanes[0] = Ops::add (lanes[0], Ops::setLow (Ops::loadOne (a + i) * Ops::loadOne (b + i)));
    }

    /** Both arrays on their boundary at i: 16 per step. With 256-bit vectors
        (Wide) accumulators 0 and 1 share a register, and 2 and 3: the same
        sixteen partial sums in half the instructions. */
    template <class Wide>
    void alignedSteps (const float* a, const float* b, int& i, int n)
    {
        if constexpr (Wide::lanes == 8)
        {
            auto low = Wide::combine (lanes[0], lanes[1]);
            auto high = Wide::combine (lanes[2], lanes[3]);
            for (; n - i >= 16; i += 16)
            {
                low = Wide::add (low, Wide::mul (Wide::loadu (a + i), Wide::loadu (b + i)));
                high = Wide::add (high, Wide::mul (Wide::loadu (a + i + 8), Wide::loadu (b + i + 8)));
            }
            lanes[0] = Wide::lowHalf (low);
            lanes[1] = Wide::highHalf (low);
            lanes[2] = Wide::lowHalf (high);
            lanes[3] = Wide::highHalf (high);
        }
        else
        {
            for (; n - i >= 16; i += 16)
                for (int k = 0; k < 4; ++k)
                    add (k, Ops::load (a + i + 4 * k), Ops::load (b + i + 4 * k));
        }
    }

    /** first misaligned by offsetBytes (4, 8 or 12) at i >= 4, second on its
        boundary: three aligned blocks of first per step, each shifted into place
        together with the one before it. All of them lie inside the array, since
        the step runs while 16 elements remain. */
    template <int offsetBytes>
    void shiftedSteps (const float* first, const float* second, int& i, int n)
    {
        const float* block = first + i - offsetBytes / 4;
        Vec previous = Ops::load (block);
        for (; n - i >= 16; i += 12, block += 12)
        {
            const Vec b1 = Ops::load (block + 4);
            const Vec b2 = Ops::load (block + 8);
            const Vec b3 = Ops::load (block + 12);
            add (0, Ops::template shiftedIn<offsetBytes> (previous, b1), Ops::load (second + i));
            add (1, Ops::template shiftedIn<offsetBytes> (b1, b2), Ops::load (second + i + 4));
            add (2, Ops::template shiftedIn<offsetBytes> (b2, b3), Ops::load (second + i + 8));
            previous = b3;
        }
    }

    /** The rest: pairs into lanes 0 and 1, then one into lane 0; then the fold. */
    float finish (const float* a, const float* b, int i, int n)
    {
        for (; n - i >= 2; i += 2)
            add (0, Ops::loadPair (a + i), Ops::loadPair (b + i));
        if (i < n)
            single (a, b, i);
        const Vec folded = Ops::add (Ops::add (lanes[0], lanes[1]), Ops::add (lanes[2], lanes[3]));
        const Vec pairs = Ops::add (folded, Ops::exchangePairs (folded));
        return Ops::low (Ops::swapPairs (pairs)) + Ops::low (pairs);
    }
};

/** Up to 15 elements: even and odd products in two sums. */
template <class Ops>
float shortDotProduct (const float* a, const float* b, int n)
{
    float even = 0.0f, odd = 0.0f;
    int i = 0;
    for (; n - i >= 2; i += 2)
    {
        even += Ops::loadOne (a + i) * Ops::loadOne (b + i);
        odd += Ops::loadOne (a + i + 1) * Ops::loadOne (b + i + 1);
    }
    if (i < n)
        odd += Ops::loadOne (a + i) * Ops::loadOne (b + i);
    return odd + even;
}

/** Ops: the 128-bit operations; Wide: the 256-bit ones where the variant has
    them (else Ops again), for the steps over two aligned arrays. */
template <class Ops, class Wide, MisalignedFirst misalignedFirst>
float dotProduct (const float* a, const float* b, int n)
{
    if (n <= 15)
        return shortDotProduct<Ops> (a, b, n);

    DotLanes<Ops> lanes;
    int i = 0;
    if (onVectorBoundary (a) && onVectorBoundary (b))
    {
        lanes.template alignedSteps<Wide> (a, b, i, n);
        return lanes.finish (a, b, i, n);
    }

    // The products are symmetric: the arrays may exchange roles so that the
    // second is the one brought to its boundary.
    const float* first = a;
    const float* second = b;
    if constexpr (misalignedFirst == MisalignedFirst::ShiftedBlocks)
    {
        if (addressOf (a) % 4 != 0 || addressOf (b) % 4 != 0)
            return lanes.finish (a, b, 0, n);
        if (! onVectorBoundary (b) && onVectorBoundary (a))
            std::swap (first, second);
    }
    else if (addressOf (b) % 4 != 0 && addressOf (a) % 4 == 0)
    {
        std::swap (first, second);
    }
    for (; i < n && ! onVectorBoundary (second + i); ++i)
        lanes.single (first, second, i);
    if (i < n && onVectorBoundary (first + i))
        lanes.template alignedSteps<Wide> (first, second, i, n);

    if constexpr (misalignedFirst == MisalignedFirst::ShiftedBlocks)
    {
        // After at most three single products at least 13 elements remain. The
        // unaligned step keeps every aligned block that follows inside the array.
        if (! onVectorBoundary (first + i))
        {
            lanes.add (0, Ops::loadu (first + i), Ops::load (second + i));
            i += 4;
            switch (addressOf (first + i) % 16)
            {
                case 4: lanes.template shiftedSteps<4> (first, second, i, n); break;
                case 8: lanes.template shiftedSteps<8> (first, second, i, n); break;
                default: lanes.template shiftedSteps<12> (first, second, i, n); break;
            }
        }
    }
    else
    {
        for (; n - i >= 16; i += 16)
            for (int k = 0; k < 4; ++k)
                lanes.add (k, Ops::loadu (first + i + 4 * k), Ops::load (second + i + 4 * k));
    }
    return lanes.finish (first, second, i, n);
}

//==============================================================================

/** Ops and Wide as for dotProduct: with 256-bit vectors the two accumulators
    of the eight-per-step loop share a register. */
template <class Ops, class Wide>
float sumOfSquares (const float* src, int n)
{
    using Vec = typename Ops::Vec;
    Vec lanes[2] = { Ops::zero(), Ops::zero() };
    const auto square = [] (Vec x) { return Ops::mul (x, x); };
    int i = 0;
    const bool aligned = addressOf (src) % 4 == 0;
    if (aligned)
    {
        const int before = static_cast<int> ((16 - addressOf (src) % 16) % 16 / 4);
        if (before > 0 && n > before)
        {
            if (before >= 2)
            {
                lanes[0] = Ops::add (lanes[0], square (Ops::loadPair (src)));
                i = 2;
            }
            if (before % 2 == 1)
                lanes[0] = Ops::add (lanes[0], square (Ops::setLow (Ops::loadOne (src + i++))));
        }
    }
    if constexpr (Wide::lanes == 8)
    {
        auto both = Wide::combine (lanes[0], lanes[1]);
        for (; n - i >= 8; i += 8)
        {
            const auto x = Wide::loadu (src + i);
            both = Wide::add (both, Wide::mul (x, x));
        }
        lanes[0] = Wide::lowHalf (both);
        lanes[1] = Wide::highHalf (both);
    }
    else
    {
        for (; n - i >= 8; i += 8)
            for (int k = 0; k < 2; ++k)
                lanes[k] = Ops::add (lanes[k], square (aligned ? Ops::load (src + i + 4 * k) : Ops::loadu (src + i + 4 * k)));
    }
    if (n - i >= 4)
    {
        lanes[0] = Ops::add (lanes[0], square (Ops::loadu (src + i)));
        i += 4;
    }
    if (n - i >= 2)
    {
        lanes[0] = Ops::add (lanes[0], square (Ops::loadPair (src + i)));
        i += 2;
    }
    if (n - i >= 1)
        lanes[0] = Ops::add (lanes[0], square (Ops::setLow (Ops::loadOne (src + i))));
    return Ops::sum (Ops::add (lanes[0], lanes[1]));
}

//==============================================================================

/** One complex product, the arithmetic of the vector steps. */
template <class Ops>
void multiplyPair (const float* a, float* b)
{
    const float aRe = Ops::loadOne (a), aIm = Ops::loadOne (a + 1);
    const float bRe = Ops::loadOne (b), bIm = Ops::loadOne (b + 1);
    Ops::storeOne (b, aRe * bRe - aIm * bIm);
    Ops::storeOne (b + 1, aIm * bRe + aRe * bIm);
}

/** Two pairs per vector: a times b's real parts, minus (plus) a swapped times
    b's imaginary parts in the even (odd) lanes. */
template <class Ops>
void multiplyPairs (const float* a, float* b, int pairs)
{
    int k = 0;
    for (; pairs - k >= 4; k += 4)
        for (int half = 0; half < 2; ++half)
        {
            const auto x = Ops::loadu (a + 2 * k + 4 * half);
            const auto y = Ops::loadu (b + 2 * k + 4 * half);
            const auto byReal = Ops::mul (x, Ops::duplicateEven (y));
            const auto byImaginary = Ops::mul (Ops::swapPairs (x), Ops::duplicateOdd (y));
            Ops::storeu (b + 2 * k + 4 * half, Ops::subAdd (byReal, byImaginary));
        }
    for (; k < pairs; ++k)
        multiplyPair<Ops> (a + 2 * k, b + 2 * k);
}

/** Position 0 real; for even n position 1 real too; then the pairs. */
template <class Ops>
void multiplyPacked (const float* src, float* srcDst, int n, void (*kernel) (const float*, float*, int))
{
    Ops::storeOne (srcDst, Ops::loadOne (srcDst) * Ops::loadOne (src));
    int first = 1;
    if (n % 2 == 0)
    {
        Ops::storeOne (srcDst + 1, Ops::loadOne (srcDst + 1) * Ops::loadOne (src + 1));
        first = 2;
    }
    kernel (src + first, srcDst + first, (n - first) / 2);
}

//==============================================================================
// Double-precision dot products (Sse3 only).

template <class Ops>
typename Ops::Doubles widenedPair (const float* p)
{
    return Ops::toDoubles (Ops::loadPair (p));
}

template <class Ops>
double wideDotProduct (const float* a, const float* b, int n)
{
    auto first = Ops::zeroDoubles(), second = Ops::zeroDoubles();
    const auto product = [&] (int i) { return Ops::mul (widenedPair<Ops> (a + i), widenedPair<Ops> (b + i)); };
    int i = 0;
    for (; n - i >= 6; i += 6)
    {
        first = Ops::add (first, product (i));
        second = Ops::add (second, product (i + 2));
        first = Ops::add (first, product (i + 4));
    }
    for (; i < n; ++i)
        second = Ops::add (second, Ops::lowDouble (static_cast<double> (Ops::loadOne (a + i)) * Ops::loadOne (b + i)));
    return Ops::sum (Ops::add (first, second));
}

template <class Ops>
void wideRealComplexDotProduct (const float* a, const float* b, int n, double* result)
{
    typename Ops::Doubles sums[2] = { Ops::zeroDoubles(), Ops::zeroDoubles() };
    const auto add = [&] (int into, int k) {
        sums[into] = Ops::add (sums[into], Ops::mul (Ops::set1Doubles (Ops::loadOne (a + k)), widenedPair<Ops> (b + 2 * k)));
    };
    int k = 0;
    if (n > 0 && addressOf (a) % 8 == 4)
        add (0, k++);
    for (; n - k >= 4; k += 4)
        for (int j = 0; j < 4; ++j)
            add (j % 2, k + j);
    for (; k < n; ++k)
        add (0, k);
    const auto total = Ops::add (sums[0], sums[1]);
    result[0] = Ops::firstDouble (total);
    result[1] = Ops::secondDouble (total);
}

/** (sum of ar br - sum of ai bi) + i (sum of ar bi + sum of ai br), each sum
    kept apart until the end. */
template <class Ops>
void wideComplexDotProduct (const float* a, const float* b, int n, double* result)
{
    auto byReal = Ops::zeroDoubles(), byImaginary = Ops::zeroDoubles();
    const auto add = [&] (int k) {
        const auto bk = widenedPair<Ops> (b + 2 * k);
        byReal = Ops::add (byReal, Ops::mul (Ops::set1Doubles (Ops::loadOne (a + 2 * k)), bk));
        byImaginary = Ops::add (byImaginary, Ops::mul (Ops::set1Doubles (Ops::loadOne (a + 2 * k + 1)), bk));
    };
    int k = 0;
    for (; n - k >= 2; k += 2)
    {
        add (k);
        add (k + 1);
    }
    if (k < n)
        add (k);
    result[0] = Ops::firstDouble (byReal) - Ops::secondDouble (byImaginary);
    result[1] = Ops::secondDouble (byReal) + Ops::firstDouble (byImaginary);
}

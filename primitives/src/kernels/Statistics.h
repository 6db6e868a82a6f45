// The sums beneath the mean and the standard deviation. A target header (see
// simd/Sse2Ops.h); needs primitives/Statistics.h.
//
// The Avx and the Sse schemes differ in their peels, block lengths, lanes and
// folds, which fix the result bits of each variant, so each has its own
// functions; the Sse42 and Sse3 variants share theirs.
//
// In the fast deviation an element enters the sums as its distance from the
// first element (Shifted): single-precision squares of values far from zero
// lose the bits that the deviation is made of, and then cancel. The distance
// is taken in the precision of the path that adds it.

inline std::uintptr_t addressOf (const float* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** Elements before the next multiple of bytes (0 on it); src must be a multiple of 4. */
inline int elementsBefore (const float* src, int bytes)
{
    return static_cast<int> (((0 - addressOf (src)) & static_cast<std::uintptr_t> (bytes - 1)) / 4);
}

/** How an element enters the sums: as itself, or less a shift (the fast deviation). */
template <bool shifted>
struct Terms
{
    float shift = 0.0f;

    float of (float x) const { return shifted ? x - shift : x; }
    double ofDouble (float x) const { return shifted ? static_cast<double> (x) - static_cast<double> (shift) : x; }
};

/** Every element in order into one double, its square (in double) into another. */
template <class Ops, bool squares, bool shifted>
PrimSums sumOneByOne (const float* src, int n, Terms<shifted> terms)
{
    PrimSums sums;
    for (int i = 0; i < n; ++i)
    {
        const double x = terms.ofDouble (Ops::loadOne (src + i));
        sums.sum += x;
        if constexpr (squares)
            sums.squares += x * x;
    }
    return sums;
}

/** A few terms (up to a vector) as a vector whose missing lanes are zero. */
template <class Ops, bool shifted>
typename Ops::Vec partialTerms (const float* p, int count, Terms<shifted> terms)
{
    alignas (32) float lanes[Ops::lanes] = {};
    for (int k = 0; k < count; ++k)
        lanes[k] = terms.of (Ops::loadOne (p + k));
    return Ops::load (lanes);
}

/** Running single-precision sums of terms, and of their squares when asked. */
template <class Ops, bool squares>
struct FloatSums
{
    using Vec = typename Ops::Vec;

    // Written out: an implicit constructor would be built outside the target region.
    FloatSums() : sum (Ops::zero()), square (Ops::zero()) {}

    void add (Vec terms)
    {
        sum = Ops::add (sum, terms);
        if constexpr (squares)
            square = Ops::add (square, Ops::mul (terms, terms));
    }
    void add (const FloatSums& other)
    {
        sum = Ops::add (sum, other.sum);
        if constexpr (squares)
            square = Ops::add (square, other.square);
    }

    Vec sum;
    Vec square;
};

//==============================================================================
// The Avx schemes (Ops = AvxOps).

/** (lane 0 + lane 1) + (lane 2 + lane 3) of four doubles. */
template <class Ops>
double pairwiseSum (typename Ops::Doubles d)
{
    return Ops::Half::sum (Ops::lowDoubles (d)) + Ops::Half::sum (Ops::highDoubles (d));
}

/** The fast scheme: blocks of 8192 in 32 single-precision lanes, each folded,
    widened and added into four double lanes. */
template <class Ops, bool squares, bool shifted>
class AvxFastSums
{
public:
    static constexpr int blockLength = 8192;

    explicit AvxFastSums (Terms<shifted> termsToUse) : terms (termsToUse), shift (Ops::set1 (termsToUse.shift)) {}

    PrimSums run (const float* src, int n)
    {
        if (addressOf (src) % 4 != 0)
            return sumOneByOne<Ops, squares> (src, n, terms);

        int i = 0;
        if (const int head = std::min (n, elementsBefore (src, 32)); head > 0)
        {
            float headSum = 0.0f, headSquares = 0.0f;
            for (; i < head; ++i)
            {
                const float x = terms.of (Ops::loadOne (src + i));
                headSum += x;
                headSquares += x * x;
            }
            sum = Ops::lowDouble (headSum);
            square = Ops::lowDouble (headSquares);
        }
        for (; n - i >= blockLength; i += blockLength)
            addBlock (src + i, blockLength);
        addBlock (src + i, n - i);
        return { pairwiseSum<Ops> (sum), squares ? pairwiseSum<Ops> (square) : 0.0 };
    }

private:
    using Vec = typename Ops::Vec;

    Vec termsAt (const float* p) const { return shifted ? Ops::sub (Ops::load (p), shift) : Ops::load (p); }

    /** count <= 8192 elements from a 32-byte boundary: 32 per step into four
        accumulators, folded (0 + 2) and (1 + 3); 16 more as one load into each of
        the two; the two added; then 8, 4, 2 and 1 more. */
    void addBlock (const float* p, int count)
    {
        FloatSums<Ops, squares> lanes[4];
        int i = 0;
        for (; count - i >= 32; i += 32)
            for (int k = 0; k < 4; ++k)
                lanes[k].add (termsAt (p + i + 8 * k));
        lanes[0].add (lanes[2]);
        lanes[1].add (lanes[3]);
        if (count - i >= 16)
        {
            lanes[0].add (termsAt (p + i));
            lanes[1].add (termsAt (p + i + 8));
            i += 16;
        }
        lanes[0].add (lanes[1]);
        if (count - i >= 8)
        {
            lanes[0].add (termsAt (p + i));
            i += 8;
        }
        for (int piece = 4; piece >= 1; piece /= 2)
            if (count - i >= piece)
            {
                lanes[0].add (partialTerms<Ops> (p + i, piece, terms));
                i += piece;
            }
        sum = Ops::add (sum, widenedSum (lanes[0].sum));
        if constexpr (squares)
            square = Ops::add (square, widenedSum (lanes[0].square));
    }

    /** The lower four lanes and the upper four, widened, added. */
    static typename Ops::Doubles widenedSum (Vec v)
    {
        return Ops::add (Ops::toDoubles (Ops::lowHalf (v)), Ops::toDoubles (Ops::highHalf (v)));
    }

    Terms<shifted> terms;
    Vec shift;
    typename Ops::Doubles sum = Ops::zeroDoubles();
    typename Ops::Doubles square = Ops::zeroDoubles();
};

template <class Ops>
double avxAccurateSum (const float* src, int n)
{
    if (addressOf (src) % 4 != 0)
        return sumOneByOne<Ops, false> (src, n, Terms<false>()).sum;
    const int peel = elementsBefore (src, 32);
    if (n < peel + 8)
        return sumOneByOne<Ops, false> (src, n, Terms<false>()).sum;

    double peelSum = 0.0;
    int i = 0;
    for (; i < peel; ++i)
        peelSum += Ops::loadOne (src + i);
    auto lower = Ops::lowDouble (peelSum);
    auto upper = Ops::zeroDoubles();
    for (const int end = peel + (n - peel) / 8 * 8; i < end; i += 8)
    {
        const auto x = Ops::load (src + i);
        lower = Ops::add (lower, Ops::toDoubles (Ops::lowHalf (x)));
        upper = Ops::add (upper, Ops::toDoubles (Ops::highHalf (x)));
    }
    const auto both = Ops::add (lower, upper);
    double sum = Ops::Half::sum (Ops::Half::add (Ops::lowDoubles (both), Ops::highDoubles (both)));
    for (; i < n; ++i)
        sum += Ops::loadOne (src + i);
    return sum;
}

/** The accurate deviation's sums: elements up to the 16-byte boundary into lane
    0; 16 per step as four groups of four doubles into four accumulators each for
    the elements and their squares; (0 + 2) and (1 + 3); 8 more as one group into
    each; the two added; 4, 2 and 1 more; (lane 0 + lane 1) + (lane 2 + lane 3). */
template <class Ops>
PrimSums avxAccurateDeviationSums (const float* src, int n)
{
    using Half = typename Ops::Half;
    using Doubles = typename Ops::Doubles;
    if (addressOf (src) % 4 != 0)
        return sumOneByOne<Ops, true> (src, n, Terms<false>());

    const int peel = std::min (n, elementsBefore (src, 16));
    double peelSum = 0.0, peelSquares = 0.0;
    int i = 0;
    for (; i < peel; ++i)
    {
        const double x = Ops::loadOne (src + i);
        peelSum += x;
        peelSquares += x * x;
    }

    Doubles sums[4] = { Ops::lowDouble (peelSum), Ops::zeroDoubles(), Ops::zeroDoubles(), Ops::zeroDoubles() };
    Doubles squares[4] = { Ops::lowDouble (peelSquares), Ops::zeroDoubles(), Ops::zeroDoubles(), Ops::zeroDoubles() };
    const auto addGroup = [&] (int k, Doubles group) {
        sums[k] = Ops::add (sums[k], group);
        squares[k] = Ops::add (squares[k], Ops::mul (group, group));
    };
    for (; n - i >= 16; i += 16)
        for (int k = 0; k < 4; ++k)
            addGroup (k, Ops::toDoubles (Half::load (src + i + 4 * k)));
    sums[0] = Ops::add (sums[0], sums[2]);
    sums[1] = Ops::add (sums[1], sums[3]);
    squares[0] = Ops::add (squares[0], squares[2]);
    squares[1] = Ops::add (squares[1], squares[3]);
    if (n - i >= 8)
    {
        addGroup (0, Ops::toDoubles (Half::load (src + i)));
        addGroup (1, Ops::toDoubles (Half::load (src + i + 4)));
        i += 8;
    }
    sums[0] = Ops::add (sums[0], sums[1]);
    squares[0] = Ops::add (squares[0], squares[1]);
    if (n - i >= 4)
    {
        addGroup (0, Ops::toDoubles (Half::load (src + i)));
        i += 4;
    }
    if (n - i >= 2)
    {
        addGroup (0, Ops::toDoubles (Half::loadPair (src + i)));
        i += 2;
    }
    if (n - i >= 1)
        addGroup (0, Ops::toDoubles (Half::setLow (Ops::loadOne (src + i))));
    return { pairwiseSum<Ops> (sums[0]), pairwiseSum<Ops> (squares[0]) };
}

//==============================================================================
// The Sse schemes (Ops = Sse42Ops or Sse3Ops).

inline bool hasBits2Or3 (const float* p)
{
    return (addressOf (p) & 12) != 0;
}

/** Four accumulators of four lanes, 16 per step, folded (0 + 2) + (1 + 3); 4 per
    step, 2 and 1 more; lanes 0 and 1 of the result hold lanes 0 + 2 and 1 + 3. */
template <class Ops>
typename Ops::Vec blockSums (const float* src, int count)
{
    const bool aligned = addressOf (src) % 16 == 0;
    const auto at = [&] (int i) { return aligned ? Ops::load (src + i) : Ops::loadu (src + i); };
    typename Ops::Vec lanes[4] = { Ops::zero(), Ops::zero(), Ops::zero(), Ops::zero() };
    int i = 0;
    for (; count - i >= 16; i += 16)
        for (int k = 0; k < 4; ++k)
            lanes[k] = Ops::add (lanes[k], at (i + 4 * k));
    auto folded = Ops::add (Ops::add (lanes[0], lanes[2]), Ops::add (lanes[1], lanes[3]));
    for (; count - i >= 4; i += 4)
        folded = Ops::add (folded, at (i));
    if (count - i >= 2)
    {
        folded = Ops::add (folded, Ops::loadPair (src + i));
        i += 2;
    }
    if (count - i >= 1)
        folded = Ops::add (folded, Ops::setLow (Ops::loadOne (src + i)));
    return Ops::add (folded, Ops::exchangePairs (folded));
}

constexpr int sseSumBlockLength = 32768;

template <class Ops>
double sseFastSum (const float* src, int n)
{
    double peelSum = 0.0;
    int i = 0;
    for (; i < n && hasBits2Or3 (src + i); ++i)
        peelSum += Ops::loadOne (src + i);
    auto sum = Ops::lowDouble (peelSum);
    for (; n - i >= sseSumBlockLength; i += sseSumBlockLength)
        sum = Ops::add (sum, Ops::toDoubles (blockSums<Ops> (src + i, sseSumBlockLength)));
    sum = Ops::add (sum, Ops::toDoubles (blockSums<Ops> (src + i, n - i)));
    return Ops::sum (sum);
}

template <class Ops>
double sseAccurateSum (const float* src, int n)
{
    using Doubles = typename Ops::Doubles;
    const auto pairAt = [&] (int i) { return Ops::toDoubles (Ops::loadPair (src + i)); };
    Doubles lanes[4] = { Ops::zeroDoubles(), Ops::zeroDoubles(), Ops::zeroDoubles(), Ops::zeroDoubles() };
    int i = 0;
    if (addressOf (src) % 8 == 4)
    {
        lanes[0] = Ops::lowDouble (Ops::loadOne (src));
        i = 1;
    }
    for (; n - i >= 8; i += 8)
        for (int k = 0; k < 4; ++k)
            lanes[k] = Ops::add (lanes[k], pairAt (i + 2 * k));
    lanes[0] = Ops::add (lanes[0], lanes[2]);
    lanes[1] = Ops::add (lanes[1], lanes[3]);
    if (n - i >= 4)
    {
        lanes[0] = Ops::add (lanes[0], pairAt (i));
        lanes[1] = Ops::add (lanes[1], pairAt (i + 2));
        i += 4;
    }
    if (n - i >= 2)
    {
        lanes[0] = Ops::add (lanes[0], pairAt (i));
        i += 2;
    }
    if (n - i >= 1)
        lanes[0] = Ops::add (lanes[0], Ops::lowDouble (Ops::loadOne (src + i)));
    return Ops::sum (Ops::add (lanes[0], lanes[1]));
}

constexpr int sseDeviationBlockLength = 1024;

/** The fast deviation's sums of the distances from src[0]. */
template <class Ops>
PrimSums sseFastDeviationSums (const float* src, int n)
{
    using Vec = typename Ops::Vec;
    const Terms<true> terms { Ops::loadOne (src) };
    const Vec shift = Ops::set1 (terms.shift);
    const auto termsAt = [&] (int i) { return Ops::sub (Ops::load (src + i), shift); };

    PrimSums peel;
    int i = 0;
    for (; i < n && hasBits2Or3 (src + i); ++i)
    {
        const double x = terms.ofDouble (Ops::loadOne (src + i));
        peel.sum += x;
        peel.squares += x * x;
    }
    if (i < n && addressOf (src + i) % 16 != 0)
        return sumOneByOne<Ops, true> (src, n, terms);

    auto sum = Ops::lowDouble (peel.sum);
    auto square = Ops::lowDouble (peel.squares);
    FloatSums<Ops, true> lanes[2];
    // Each accumulator's four lanes folded by horizontal adds, the two results
    // widened and added lane by lane.
    const auto fold = [&] {
        const Vec sums = Ops::pairSums (lanes[0].sum, lanes[1].sum);
        const Vec squares = Ops::pairSums (lanes[0].square, lanes[1].square);
        sum = Ops::add (sum, Ops::toDoubles (Ops::pairSums (sums, sums)));
        square = Ops::add (square, Ops::toDoubles (Ops::pairSums (squares, squares)));
        lanes[0] = lanes[1] = FloatSums<Ops, true>();
    };
    for (; n - i >= sseDeviationBlockLength; fold())
        for (const int end = i + sseDeviationBlockLength; i < end; i += 8)
        {
            lanes[0].add (termsAt (i));
            lanes[1].add (termsAt (i + 4));
        }
    for (; n - i >= 8; i += 8)
    {
        lanes[0].add (termsAt (i));
        lanes[1].add (termsAt (i + 4));
    }
    if (n - i >= 4)
    {
        lanes[0].add (termsAt (i));
        i += 4;
    }
    for (int piece = 2; piece >= 1; piece /= 2)
        if (n - i >= piece)
        {
            lanes[0].add (partialTerms<Ops> (src + i, piece, terms));
            i += piece;
        }
    fold();
    return { Ops::sum (sum), Ops::sum (square) };
}

template <class Ops>
PrimSums sseAccurateDeviationSums (const float* src, int n)
{
    using Doubles = typename Ops::Doubles;
    Doubles sums[2] = { Ops::zeroDoubles(), Ops::zeroDoubles() };
    Doubles squares[2] = { Ops::zeroDoubles(), Ops::zeroDoubles() };
    const auto add = [&] (int k, Doubles values) {
        sums[k] = Ops::add (sums[k], values);
        squares[k] = Ops::add (squares[k], Ops::mul (values, values));
    };
    const auto pairAt = [&] (int i) { return Ops::toDoubles (Ops::loadPair (src + i)); };
    int i = 0;
    if (addressOf (src) % 8 == 4)
    {
        add (0, Ops::lowDouble (Ops::loadOne (src)));
        i = 1;
    }
    for (; n - i >= 4; i += 4)
    {
        add (0, pairAt (i));
        add (1, pairAt (i + 2));
    }
    sums[0] = Ops::add (sums[0], sums[1]);
    squares[0] = Ops::add (squares[0], squares[1]);
    if (n - i >= 2)
    {
        add (0, pairAt (i));
        i += 2;
    }
    if (n - i >= 1)
        add (0, Ops::lowDouble (Ops::loadOne (src + i)));
    return { Ops::sum (sums[0]), Ops::sum (squares[0]) };
}

//==============================================================================
// The complex sums that no code of the system calls (Sse). A count below 1
// reads nothing and gives the empty sums.

template <class Ops>
void complexSumFast (const float* src, int n, double out[2])
{
    if (n < 1)
    {
        // Also keeps 2n from overflowing below -2^30.
        out[0] = out[1] = 0.0;
        return;
    }
    const int floats = 2 * n;
    double parts[2] = { 0.0, 0.0 };
    int i = 0;
    for (; i < floats && hasBits2Or3 (src + i); ++i)
        parts[i % 2] += Ops::loadOne (src + i);
    // After an odd peel the blocks start with an imaginary part.
    const int first = i % 2;
    const auto addBlock = [&] (int count) {
        const auto sums = blockSums<Ops> (src + i, count);
        parts[first] += Ops::low (sums);
        parts[1 - first] += Ops::low (Ops::swapPairs (sums));
    };
    for (; floats - i >= sseSumBlockLength; i += sseSumBlockLength)
        addBlock (sseSumBlockLength);
    addBlock (floats - i);
    out[0] = parts[0];
    out[1] = parts[1];
}

/** value (k) for k < count into four accumulators of two doubles, the first
    starting at start: four per step, then 2 and 1; (0 + 2) + (1 + 3). */
template <class Ops, class Values>
typename Ops::Doubles sumFourWays (int count, Values value, typename Ops::Doubles start)
{
    typename Ops::Doubles lanes[4] = { start, Ops::zeroDoubles(), Ops::zeroDoubles(), Ops::zeroDoubles() };
    int k = 0;
    for (; count - k >= 4; k += 4)
        for (int j = 0; j < 4; ++j)
            lanes[j] = Ops::add (lanes[j], value (k + j));
    if (count - k >= 2)
    {
        lanes[0] = Ops::add (lanes[0], value (k));
        lanes[1] = Ops::add (lanes[1], value (k + 1));
        k += 2;
    }
    if (count - k >= 1)
        lanes[0] = Ops::add (lanes[0], value (k));
    return Ops::add (Ops::add (lanes[0], lanes[2]), Ops::add (lanes[1], lanes[3]));
}

template <class Ops>
void complexF64Sum (const double* src, int n, double out[2])
{
    if (n < 1)
    {
        // The off-by-half path starts from the first real part.
        out[0] = out[1] = 0.0;
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t> (src);
    const auto at = [&] (int k) { return address % 16 == 0 ? Ops::loadDoubles (src + 2 * k) : Ops::loaduDoubles (src + 2 * k); };
    if (address % 16 != 8)
    {
        const auto total = sumFourWays<Ops> (n, at, Ops::zeroDoubles());
        out[0] = Ops::firstDouble (total);
        out[1] = Ops::secondDouble (total);
        return;
    }

    // Off by half a value: aligned loads from the first imaginary part hold
    // (imaginary, next real); the first real part and the last imaginary one
    // come alone, and the parts are swapped back at the end.
    const auto lone = [&] (const double* p) {
        double value;
        std::memcpy (&value, p, sizeof value);
        return Ops::lowDouble (value);
    };
    const auto shifted = [&] (int k) { return k < n - 1 ? Ops::loadDoubles (src + 1 + 2 * k) : lone (src + 2 * n - 1); };
    const auto total = Ops::swapDoubles (sumFourWays<Ops> (n, shifted, Ops::swapDoubles (lone (src))));
    out[0] = Ops::firstDouble (total);
    out[1] = Ops::secondDouble (total);
}

template <class Ops>
void complexSumAccurate (const float* src, int n, double out[2])
{
    const auto value = [&] (int k) { return Ops::toDoubles (Ops::loadPair (src + 2 * k)); };
    const auto total = sumFourWays<Ops> (n, value, Ops::zeroDoubles());
    out[0] = Ops::firstDouble (total);
    out[1] = Ops::secondDouble (total);
}

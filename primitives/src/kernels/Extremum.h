// The searches for the maximum and the minimum. A target header (see
// simd/Sse2Ops.h); needs primitives/Extremum.h.
//
// Each search is written once for both directions: Greatest and Least hold the
// comparisons. Whatever the path, an element replaces the running extreme only
// when it beats it (compares greater, or less), so the first of equal values
// wins and a NaN never enters except as src[0], where nothing can beat it.
// The vector forms follow from the min and max instructions, which return
// their second operand unless the first is lower (higher).
//
// Lane indices are floats (exact to 2^24), so that the indices are selected by
// the same compares and blends as the values; an Sse3 blend is bit logic.

template <class Ops>
struct Greatest
{
    using Vec = typename Ops::Vec;
    template <class Scalar>
    static bool beats (Scalar x, Scalar best)
    {
        return x > best;
    }
    static Vec beats (Vec x, Vec best) { return Ops::greaterThan (x, best); }
    /** x where it beats best, else best. */
    static Vec keep (Vec x, Vec best) { return Ops::max (x, best); }
    static typename Ops::Doubles keep (typename Ops::Doubles x, typename Ops::Doubles best) { return Ops::max (x, best); }
    static __m128i keep (__m128i x, __m128i best) { return _mm_max_epi16 (x, best); }
    /** What an all-NaN block leaves, beating nothing, and what a search of no
        elements gives: the value that any element replaces. */
    static constexpr float nothing = -INFINITY;
    static constexpr std::int16_t nothingInt16 = INT16_MIN;
};

template <class Ops>
struct Least
{
    using Vec = typename Ops::Vec;
    template <class Scalar>
    static bool beats (Scalar x, Scalar best)
    {
        return x < best;
    }
    static Vec beats (Vec x, Vec best) { return Ops::lessThan (x, best); }
    static Vec keep (Vec x, Vec best) { return Ops::min (x, best); }
    static typename Ops::Doubles keep (typename Ops::Doubles x, typename Ops::Doubles best) { return Ops::min (x, best); }
    static __m128i keep (__m128i x, __m128i best) { return _mm_min_epi16 (x, best); }
    static constexpr float nothing = INFINITY;
    static constexpr std::int16_t nothingInt16 = INT16_MAX;
};

inline std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** Elements of size bytes from p to the next multiple of alignBytes. */
template <int alignBytes, int size = 4>
int elementsBefore (const void* p)
{
    return static_cast<int> (((0 - addressOf (p)) & static_cast<std::uintptr_t> (alignBytes - 1)) / size);
}

template <class Element>
Element loadElement (const Element* p)
{
    Element value;
    std::memcpy (&value, p, sizeof value);
    return value;
}

/** The running extreme and its index, one element at a time. */
template <class Ops, template <class> class Direction, class Element = float>
struct Scan
{
    const Element* src;
    Element value;
    int index;

    explicit Scan (const Element* array) : src (array), value (loadElement (array)), index (0) {}

    void from (int i, int end)
    {
        for (; i < end; ++i)
            if (const Element x = loadElement (src + i); Direction<Ops>::beats (x, value))
            {
                value = x;
                index = i;
            }
    }
};

//==============================================================================
// Lanes with indices.

/** Per lane a running extreme and the float index at which the lane reached it. */
template <class Ops, template <class> class Direction>
struct IndexLanes
{
    using Vec = typename Ops::Vec;
    Vec value;
    Vec index;

    void take (Vec x, Vec positions) { takeWhere (Direction<Ops>::beats (x, value), x, positions); }
    void takeWhere (Vec wins, Vec x, Vec positions)
    {
        value = Ops::blend (wins, value, x);
        index = Ops::blend (wins, index, positions);
    }
    /** Each lane against other's: other's record wins where its value beats, or
        ties with a smaller index. */
    void meet (const IndexLanes& other)
    {
        const Vec tieWithSmallerIndex = Ops::bitAnd (Ops::equal (other.value, value), Ops::lessThan (other.index, index));
        takeWhere (Ops::bitOr (Direction<Ops>::beats (other.value, value), tieWithSmallerIndex), other.value, other.index);
    }
};

/** Four lanes reduced to lane 0: lanes two apart, then neighbours. */
template <class Ops, template <class> class Direction>
void reduceToFirstLane (IndexLanes<Ops, Direction>& lanes, float& value, int& index)
{
    lanes.meet ({ Ops::exchangePairs (lanes.value), Ops::exchangePairs (lanes.index) });
    lanes.meet ({ Ops::swapPairs (lanes.value), Ops::swapPairs (lanes.index) });
    value = Ops::low (lanes.value);
    index = static_cast<int> (Ops::low (lanes.index));
}

/** Arrays of at most 33 elements: from src[1], single steps to the alignment
    (alignBytes), four lanes over the largest multiple of 8 elements that
    follows, single steps for the rest. Below 8 elements after the peel, or from
    an address that is not a multiple of 4, single steps throughout. */
template <class Ops, template <class> class Direction, int alignBytes>
void searchShort (const float* src, int n, float& value, int& index)
{
    using Vec = typename Ops::Vec;
    Scan<Ops, Direction> scan (src);
    int i = 1;
    const float* second = src + 1;
    if (n > 1 && addressOf (second) % 4 == 0 && n - 1 >= elementsBefore<alignBytes> (second) + 8)
    {
        scan.from (1, 1 + elementsBefore<alignBytes> (second));
        i = 1 + elementsBefore<alignBytes> (second);
        IndexLanes<Ops, Direction> lanes { Ops::set1 (scan.value), Ops::set1 (static_cast<float> (scan.index)) };
        Vec positions = Ops::add (Ops::laneNumbers(), Ops::set1 (static_cast<float> (i)));
        const Vec four = Ops::set1 (4.0f);
        for (const int end = i + (n - i) / 8 * 8; i < end; i += 4)
        {
            lanes.take (Ops::load (src + i), positions);
            positions = Ops::add (positions, four);
        }
        reduceToFirstLane (lanes, scan.value, scan.index);
    }
    scan.from (i, n);
    value = scan.value;
    index = scan.index;
}

/** The Avx long-array kernel (Ops = AvxOps): every lane starts at (start, 0);
    a masked head to the 32-byte boundary, two blocks of eight per step, one
    more block, a masked tail; nothing outside the array enters a lane. A count
    below 1 reads nothing and gives (start, 0). */
template <class Ops, template <class> class Direction>
void indexKernelAvx (const float* src, int n, float start, float& value, int& index)
{
    using Vec = typename Ops::Vec;
    IndexLanes<Ops, Direction> lanes { Ops::set1 (start), Ops::zero() };
    const auto takeMasked = [&] (const float* p, int count, Vec positions) {
        const auto mask = Ops::tailMask (count);
        const Vec x = Ops::maskload (p, mask);
        lanes.takeWhere (Ops::bitAnd (Direction<Ops>::beats (x, lanes.value), Ops::fromMask (mask)), x, positions);
    };

    int i = 0;
    if (n > 0 && addressOf (src) % 32 != 0)
    {
        i = std::min (n, elementsBefore<32> (src));
        takeMasked (src, i, Ops::laneNumbers());
    }
    Vec positions = Ops::add (Ops::laneNumbers(), Ops::set1 (static_cast<float> (i)));
    const Vec eight = Ops::set1 (8.0f);
    const Vec sixteen = Ops::set1 (16.0f);
    for (; n - i >= 16; i += 16)
    {
        lanes.take (Ops::load (src + i), positions);
        lanes.take (Ops::load (src + i + 8), Ops::add (positions, eight));
        positions = Ops::add (positions, sixteen);
    }
    if (n - i >= 8)
    {
        lanes.take (Ops::load (src + i), positions);
        positions = Ops::add (positions, eight);
        i += 8;
    }
    if (n - i > 0)
        takeMasked (src + i, n - i, positions);

    using Half = typename Ops::Half;
    IndexLanes<Half, Direction> half { Ops::lowHalf (lanes.value), Ops::lowHalf (lanes.index) };
    half.meet ({ Ops::highHalf (lanes.value), Ops::highHalf (lanes.index) });
    reduceToFirstLane (half, value, index);
}

/** Arrays of 34 elements and more, Avx: the kernel over chunks of at most 2^24
    elements, each chunk starting from the extreme so far and taken only when
    it beats it, so the first occurrence stays. */
template <class Ops, template <class> class Direction>
void searchLongAvx (const float* src, int n, float& value, int& index)
{
    Scan<Ops, Direction> scan (src);
    if (addressOf (src) % 4 != 0)
    {
        scan.from (1, n);
    }
    else
    {
        for (int start = 0; start < n; start += primIndexKernelChunk)
        {
            float chunkValue;
            int chunkIndex;
            indexKernelAvx<Ops, Direction> (src + start, std::min (primIndexKernelChunk, n - start), scan.value, chunkValue, chunkIndex);
            if (start == 0 || Direction<Ops>::beats (chunkValue, scan.value))
            {
                scan.value = chunkValue;
                scan.index = start + chunkIndex;
            }
        }
    }
    value = scan.value;
    index = scan.index;
}

//==============================================================================
// The Sse block method.

/** The extreme of a 16-byte-aligned block of count floats, count a multiple of
    8: two accumulators started from the first eight elements (a NaN there
    becomes `nothing`), eight per step. No elements give `nothing`. */
template <class Ops, template <class> class Direction>
float blockExtreme (const float* block, int count)
{
    using D = Direction<Ops>;
    if (count < 1)
        return D::nothing;
    const auto nothing = Ops::set1 (D::nothing);
    auto first = D::keep (Ops::load (block), nothing);
    auto second = D::keep (Ops::load (block + 4), nothing);
    for (int j = 8; j < count; j += 8)
    {
        first = D::keep (Ops::load (block + j), first);
        second = D::keep (Ops::load (block + j + 4), second);
    }
    auto lanes = D::keep (second, first);
    lanes = D::keep (Ops::exchangePairs (lanes), lanes);
    return Ops::low (D::keep (Ops::swapPairs (lanes), lanes));
}

/** The first of count floats (16-byte aligned, count a multiple of 8) with
    value's bit pattern, count when none has: the block's length bounds the search. */
template <class Ops>
int findFirstSameBits (const float* block, int count, float value)
{
    const auto target = Ops::set1 (value);
    for (int j = 0; j < count; j += 8)
    {
        const int found = Ops::movemask (Ops::sameBits (Ops::load (block + j), target))
                          | Ops::movemask (Ops::sameBits (Ops::load (block + j + 4), target)) << 4;
        if (found != 0)
            return j + __builtin_ctz (static_cast<unsigned> (found));
    }
    return count;
}

constexpr int sseIndexBlockLength = 2048;

/** Single steps to the 16-byte boundary (all of them from an address that is
    not a multiple of 4); blocks of at most 2048 over the largest multiple of 8
    that remains, each searched again only when its extreme beats the running
    one; single steps for the rest. */
template <class Ops, template <class> class Direction>
void searchLongBlocks (const float* src, int n, float& value, int& index)
{
    Scan<Ops, Direction> scan (src);
    int i = addressOf (src) % 4 == 0 ? std::min (n, elementsBefore<16> (src)) : n;
    scan.from (1, i);
    const int end = i + (n - i) / 8 * 8;
    while (i < end)
    {
        const int count = std::min (sseIndexBlockLength, end - i);
        const float extreme = blockExtreme<Ops, Direction> (src + i, count);
        if (Direction<Ops>::beats (extreme, scan.value))
        {
            scan.value = extreme;
            scan.index = i + findFirstSameBits<Ops> (src + i, count, extreme);
        }
        i += count;
    }
    scan.from (i, n);
    value = scan.value;
    index = scan.index;
}

//==============================================================================
// The value alone (the same 128-bit code in every variant).

template <class Ops, template <class> class Direction>
float foldLanes (typename Ops::Vec lanes)
{
    using D = Direction<Ops>;
    lanes = D::keep (Ops::exchangePairs (lanes), lanes);
    return Ops::low (D::keep (Ops::swapPairs (lanes), lanes));
}

/** Unaligned groups of four from an address that is not a multiple of 4;
    otherwise single steps to the 16-byte boundary, one group of four to the
    32-byte boundary, four accumulators (16 per step), groups of four; then
    single steps. */
template <class Ops, template <class> class Direction>
float extremeValue (const float* src, int n)
{
    using D = Direction<Ops>;
    Scan<Ops, Direction> scan (src);
    int i = 0;
    if (addressOf (src) % 4 != 0)
    {
        auto lanes = Ops::set1 (scan.value);
        for (; n - i >= 4; i += 4)
            lanes = D::keep (Ops::loadu (src + i), lanes);
        scan.value = foldLanes<Ops, Direction> (lanes);
        scan.from (i, n);
        return scan.value;
    }

    i = std::min (n, elementsBefore<16> (src));
    scan.from (1, i);
    typename Ops::Vec lanes[4] = { Ops::set1 (scan.value), Ops::set1 (scan.value), Ops::set1 (scan.value), Ops::set1 (scan.value) };
    if (addressOf (src + i) % 32 == 16 && n - i >= 4)
    {
        lanes[0] = D::keep (Ops::load (src + i), lanes[0]);
        i += 4;
    }
    for (; n - i >= 16; i += 16)
        for (int k = 0; k < 4; ++k)
            lanes[k] = D::keep (Ops::load (src + i + 4 * k), lanes[k]);
    for (; n - i >= 4; i += 4)
        lanes[0] = D::keep (Ops::load (src + i), lanes[0]);
    lanes[0] = D::keep (lanes[1], lanes[0]);
    lanes[2] = D::keep (lanes[3], lanes[2]);
    scan.value = foldLanes<Ops, Direction> (D::keep (lanes[2], lanes[0]));
    scan.from (i, n);
    return scan.value;
}

//==============================================================================
// Further element types that no code of the system calls (128-bit code). A
// count below 1 reads nothing: the extremes give `nothing`, the searches with
// an index write nothing, the finds find nothing.

template <class Ops, template <class> class Direction>
double extremeF64 (const double* src, int n)
{
    using D = Direction<Ops>;
    if (n < 1)
        return D::nothing;
    Scan<Ops, Direction, double> scan (src);
    const bool aligned = addressOf (src) % 8 == 0;
    const auto at = [&] (int i) { return aligned ? Ops::loadDoubles (src + i) : Ops::loaduDoubles (src + i); };
    int i = addressOf (src) % 16 == 8 ? 1 : 0;
    typename Ops::Doubles lanes[4];
    for (auto& lane : lanes)
        lane = Ops::set1Doubles (scan.value);
    for (; n - i >= 8; i += 8)
        for (int k = 0; k < 4; ++k)
            lanes[k] = D::keep (at (i + 2 * k), lanes[k]);
    lanes[0] = D::keep (lanes[1], lanes[0]);
    lanes[2] = D::keep (lanes[3], lanes[2]);
    lanes[0] = D::keep (lanes[2], lanes[0]);
    for (; n - i >= 2; i += 2)
        lanes[0] = D::keep (at (i), lanes[0]);
    scan.value = Ops::firstDouble (lanes[0]);
    if (const double second = Ops::secondDouble (lanes[0]); D::beats (second, scan.value))
        scan.value = second;
    scan.from (i, n);
    return scan.value;
}

template <class Ops, template <class> class Direction>
void extremeIndexF64 (const double* src, int n, double& value, int& index)
{
    using D = Direction<Ops>;
    if (n < 1)
        return;
    Scan<Ops, Direction, double> scan (src);
    const bool aligned = addressOf (src) % 8 == 0;
    const auto at = [&] (int i) { return aligned ? Ops::loadDoubles (src + i) : Ops::loaduDoubles (src + i); };
    int i = addressOf (src) % 16 == 8 ? 1 : 0;
    typename Ops::Doubles lanes[2] = { Ops::set1Doubles (scan.value), Ops::set1Doubles (scan.value) };
    for (; n - i >= 4; i += 4)
    {
        lanes[0] = D::keep (at (i), lanes[0]);
        lanes[1] = D::keep (at (i + 2), lanes[1]);
    }
    lanes[0] = D::keep (lanes[1], lanes[0]);
    scan.value = Ops::firstDouble (lanes[0]);
    if (const double second = Ops::secondDouble (lanes[0]); D::beats (second, scan.value))
        scan.value = second;
    scan.from (i, n);

    // The value came from an element, so its pattern is found.
    const auto bits = loadElement (reinterpret_cast<const std::uint64_t*> (&scan.value));
    const auto bitsAt = [&] (int j) { return loadElement (reinterpret_cast<const std::uint64_t*> (src + j)); };
    value = scan.value;
    index = 0;
    int j = 0;
    if (n % 2 == 1)
    {
        if (bitsAt (0) == bits)
            return;
        j = 1;
    }
    for (; j < n; j += 2)
    {
        if (bitsAt (j) == bits || bitsAt (j + 1) == bits)
        {
            index = bitsAt (j) == bits ? j : j + 1;
            return;
        }
    }
}

/** 16-bit integer lanes (SSE2 integer instructions, VEX-encoded in Avx code). */
struct Int16Lanes
{
    using Vec = __m128i;
    static Vec load (const std::int16_t* p) { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); }
    static Vec loadu (const std::int16_t* p) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
    /** Four elements (8 bytes) into lanes 0 to 3, and two (4 bytes) into lanes 0 and 1. */
    static Vec loadFour (const std::int16_t* p) { return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)); }
    static Vec loadTwo (const std::int16_t* p) { return _mm_cvtsi32_si128 (loadElement (reinterpret_cast<const std::int32_t*> (p))); }
    static Vec set1 (std::int16_t value) { return _mm_set1_epi16 (value); }
    /** Bit k of the result set where byte k of a and b match (two bits per element). */
    static int sameBytes (Vec a, Vec b) { return _mm_movemask_epi8 (_mm_cmpeq_epi16 (a, b)); }

    template <class Direction>
    static std::int16_t fold (Vec v)
    {
        v = Direction::keep (_mm_srli_si128 (v, 8), v);
        v = Direction::keep (_mm_srli_si128 (v, 4), v);
        v = Direction::keep (_mm_srli_si128 (v, 2), v);
        return static_cast<std::int16_t> (_mm_cvtsi128_si32 (v));
    }
};

template <class Ops, template <class> class Direction>
std::int16_t extremeI16 (const std::int16_t* src, int n)
{
    using D = Direction<Ops>;
    using Lanes = Int16Lanes;
    if (n < 1)
        return D::nothingInt16;
    if (n == 1)
        return loadElement (src);
    if (n < 8)
    {
        // Every lane holds an element: the front and back groups overlap.
        auto front = n >= 4 ? Lanes::loadFour (src) : Lanes::loadTwo (src);
        auto back = n >= 4 ? Lanes::loadFour (src + n - 4) : Lanes::loadTwo (src + n - 2);
        if (n < 4)
            front = back = _mm_unpacklo_epi32 (front, back);
        return Lanes::fold<D> (_mm_unpacklo_epi64 (front, back));
    }

    Scan<Ops, Direction, std::int16_t> scan (src);
    const bool odd = addressOf (src) % 2 != 0;
    int i = odd ? 0 : std::min (n, elementsBefore<16, 2> (src));
    scan.from (1, i);
    const auto at = [&] (int j) { return odd ? Lanes::loadu (src + j) : Lanes::load (src + j); };
    Lanes::Vec lanes[4];
    for (auto& lane : lanes)
        lane = Lanes::set1 (scan.value);
    for (; n - i >= 32; i += 32)
        for (int k = 0; k < 4; ++k)
            lanes[k] = D::keep (at (i + 8 * k), lanes[k]);
    for (; n - i >= 8; i += 8)
        lanes[0] = D::keep (at (i), lanes[0]);
    lanes[0] = D::keep (lanes[1], lanes[0]);
    lanes[2] = D::keep (lanes[3], lanes[2]);
    scan.value = Lanes::fold<D> (D::keep (lanes[2], lanes[0]));
    scan.from (i, n);
    return scan.value;
}

template <class Ops, template <class> class Direction>
std::int16_t blockExtremeI16 (const std::int16_t* block, int count)
{
    using D = Direction<Ops>;
    if (count < 1)
        return D::nothingInt16;
    auto first = Int16Lanes::load (block);
    auto second = Int16Lanes::load (block + 8);
    for (int j = 16; j < count; j += 16)
    {
        first = D::keep (Int16Lanes::load (block + j), first);
        second = D::keep (Int16Lanes::load (block + j + 8), second);
    }
    return Int16Lanes::fold<D> (D::keep (second, first));
}

inline int findFirstEqualI16 (const std::int16_t* block, int count, std::int16_t value)
{
    const auto target = Int16Lanes::set1 (value);
    for (int j = 0; j < count; j += 16)
    {
        const auto found = static_cast<unsigned> (Int16Lanes::sameBytes (Int16Lanes::load (block + j), target))
                           | static_cast<unsigned> (Int16Lanes::sameBytes (Int16Lanes::load (block + j + 8), target)) << 16;
        if (found != 0)
            return j + __builtin_ctz (found) / 2;
    }
    return count;
}

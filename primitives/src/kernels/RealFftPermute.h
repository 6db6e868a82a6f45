// The bit-reversal permutations of the real FFT's large orders. Each scheme is
// written once over how it moves elements (their size, vector or byte moves):
//
// - by 4 x 4 tiles (the whole-array permutation): N elements are four rows of
//   N/4; tile j is the four elements 4j .. 4j + 3 of every row. With i =
//   (row, j, column), rev (i) = (rev2 (column), rev (j), rev2 (row)): tile j goes
//   to tile rev (j) = table[j] / 8 (the bit-reversal table of order log2 N), its
//   element (t, l) to (rev2 (l), rev2 (t));
// - by the swap-pair list (the in-block step of the blocked permutation): a
//   block is two halves of pairs of elements; with i = (half, k, l), rev (i) =
//   (l, rev (k), half): pair k of both halves goes to pair rev (k), and the
//   2 x 2 formed by pair k of each half is transposed.
//
// A target header (see simd/Sse2Ops.h); needs a 128-bit ops struct.

namespace permute
{
/** An element of `bytes` bytes, moved as raw bytes: its bits are kept exactly. */
template <int bytes>
struct Element
{
    unsigned char value[bytes];
};

template <int bytes>
inline Element<bytes> loadElement (const unsigned char* at)
{
    Element<bytes> element;
    std::memcpy (element.value, at, bytes);
    return element;
}

template <int bytes>
inline void storeElement (unsigned char* at, const Element<bytes>& element)
{
    std::memcpy (at, element.value, bytes);
}

constexpr int reverse2 (int value)
{
    return ((value & 1) << 1) | (value >> 1);
}

/** 16 bytes at `at` in a register, by the aligned or the unaligned form. */
template <class Ops, bool aligned>
inline typename Ops::Vec loadVector (const unsigned char* at)
{
    const auto* p = reinterpret_cast<const float*> (at);
    if constexpr (aligned)
        return Ops::load (p);
    else
        return Ops::loadu (p);
}

template <class Ops, bool aligned>
inline void storeVector (unsigned char* at, typename Ops::Vec v)
{
    auto* p = reinterpret_cast<float*> (at);
    if constexpr (aligned)
        Ops::store (p, v);
    else
        Ops::storeu (p, v);
}

//==============================================================================
// Tiles: load four rows of four elements, reverse, store.

/** Elements of any size, one at a time. */
template <int bytes>
struct ElementTiles
{
    static constexpr int elementBytes = bytes;

    struct Tile
    {
        Element<bytes> at[4][4];
    };

    static Tile load (const unsigned char* tile, std::int64_t rowBytes)
    {
        Tile result;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                result.at[row][column] = loadElement<bytes> (tile + row * rowBytes + column * bytes);
        return result;
    }

    static void store (unsigned char* tile, std::int64_t rowBytes, const Tile& values)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                storeElement (tile + row * rowBytes + column * bytes, values.at[row][column]);
    }

    static Tile reverse (const Tile& source)
    {
        Tile result;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                result.at[row][column] = source.at[reverse2 (column)][reverse2 (row)];
        return result;
    }
};

/** Complex values (8 bytes), a row of four in two 128-bit registers. */
template <class Ops, bool aligned>
struct ComplexTiles
{
    using Vec = typename Ops::Vec;
    static constexpr int elementBytes = 8;

    struct Tile
    {
        Vec low[4];  ///< values 0 and 1 of each row
        Vec high[4]; ///< values 2 and 3
    };

    static Tile load (const unsigned char* tile, std::int64_t rowBytes)
    {
        Tile result;
        for (int row = 0; row < 4; ++row)
        {
            result.low[row] = loadVector<Ops, aligned> (tile + row * rowBytes);
            result.high[row] = loadVector<Ops, aligned> (tile + row * rowBytes + 16);
        }
        return result;
    }

    static void store (unsigned char* tile, std::int64_t rowBytes, const Tile& values)
    {
        for (int row = 0; row < 4; ++row)
        {
            storeVector<Ops, aligned> (tile + row * rowBytes, values.low[row]);
            storeVector<Ops, aligned> (tile + row * rowBytes + 16, values.high[row]);
        }
    }

    /** Row r holds column rev2 (r) of the rows 0, 2, 1, 3. */
    static Tile reverse (const Tile& s)
    {
        Tile d;
        d.low[0] = _mm_movelh_ps (s.low[0], s.low[2]);
        d.high[0] = _mm_movelh_ps (s.low[1], s.low[3]);
        d.low[1] = _mm_movelh_ps (s.high[0], s.high[2]);
        d.high[1] = _mm_movelh_ps (s.high[1], s.high[3]);
        d.low[2] = _mm_movehl_ps (s.low[2], s.low[0]);
        d.high[2] = _mm_movehl_ps (s.low[3], s.low[1]);
        d.low[3] = _mm_movehl_ps (s.high[2], s.high[0]);
        d.high[3] = _mm_movehl_ps (s.high[3], s.high[1]);
        return d;
    }
};

/** 8 elements: the fixed exchange of 1 and 4 and of 3 and 6. */
template <int bytes>
void reverseEight (const unsigned char* src, unsigned char* dst)
{
    constexpr int order[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    Element<bytes> values[8];
    for (int i = 0; i < 8; ++i)
        values[i] = loadElement<bytes> (src + order[i] * bytes);
    for (int i = 0; i < 8; ++i)
        storeElement (dst + i * bytes, values[i]);
}

/** In place: the tiles from the last to the first, each pair exchanged at its
    larger partner, a tile that is its own partner reversed within itself. */
template <class Tiles>
void reverseByTiles (unsigned char* data, std::int64_t count, const std::int32_t* table)
{
    constexpr int bytes = Tiles::elementBytes;
    if (count == 8)
        return reverseEight<bytes> (data, data);

    const std::int64_t rowBytes = count / 4 * bytes;
    for (std::int64_t j = count / 16 - 1; j >= 0; --j)
    {
        const std::int64_t partner = table[j] / 8;
        if (partner < j)
            continue;
        unsigned char* here = data + 4 * j * bytes;
        const auto tile = Tiles::load (here, rowBytes);
        if (partner == j)
        {
            Tiles::store (here, rowBytes, Tiles::reverse (tile));
            continue;
        }
        unsigned char* there = data + 4 * partner * bytes;
        const auto other = Tiles::load (there, rowBytes);
        Tiles::store (there, rowBytes, Tiles::reverse (tile));
        Tiles::store (here, rowBytes, Tiles::reverse (other));
    }
}

/** Out of place: up to sequentialSourceUpTo elements the source tiles from the
    last to the first, each stored at its partner (reads sequential); above, the
    destination tiles from the first, each loaded from its partner (writes
    sequential). */
template <class Tiles>
void reverseByTilesInto (const unsigned char* src, unsigned char* dst, std::int64_t count, const std::int32_t* table,
                         std::int64_t sequentialSourceUpTo)
{
    constexpr int bytes = Tiles::elementBytes;
    if (count == 8)
        return reverseEight<bytes> (src, dst);

    const std::int64_t rowBytes = count / 4 * bytes;
    const std::int64_t tiles = count / 16;
    if (count <= sequentialSourceUpTo)
    {
        for (std::int64_t j = tiles - 1; j >= 0; --j)
            Tiles::store (dst + 4 * (table[j] / 8) * bytes, rowBytes, Tiles::reverse (Tiles::load (src + 4 * j * bytes, rowBytes)));
    }
    else
    {
        for (std::int64_t j = 0; j < tiles; ++j)
            Tiles::store (dst + 4 * j * bytes, rowBytes, Tiles::reverse (Tiles::load (src + 4 * (table[j] / 8) * bytes, rowBytes)));
    }
}

//==============================================================================
// Pairs: load a pair of consecutive elements, combine two pairs.

/** Pairs of elements of any size, one element at a time. */
template <int bytes>
struct ElementPairs
{
    static constexpr int elementBytes = bytes;

    struct Pair
    {
        Element<bytes> first, second;
    };

    static Pair load (const unsigned char* at) { return { loadElement<bytes> (at), loadElement<bytes> (at + bytes) }; }
    static void store (unsigned char* at, const Pair& pair)
    {
        storeElement (at, pair.first);
        storeElement (at + bytes, pair.second);
    }
    /** (a.first, b.first) and (a.second, b.second). */
    static Pair firsts (const Pair& a, const Pair& b) { return { a.first, b.first }; }
    static Pair seconds (const Pair& a, const Pair& b) { return { a.second, b.second }; }
};

/** Pairs of complex values in one 128-bit register. */
template <class Ops, bool aligned>
struct ComplexPairs
{
    using Pair = typename Ops::Vec;
    static constexpr int elementBytes = 8;

    static Pair load (const unsigned char* at) { return loadVector<Ops, aligned> (at); }
    static void store (unsigned char* at, Pair pair) { storeVector<Ops, aligned> (at, pair); }
    static Pair firsts (Pair a, Pair b) { return _mm_movelh_ps (a, b); }
    static Pair seconds (Pair a, Pair b) { return _mm_movehl_ps (b, a); }
};

/** The swap-pair walk over a block of count elements (the list of log2 count
    bits): each listed pair (4k, 4c) moves pair k of both halves to pair c and
    back, transposed; then from the 0 that ends the pairs (k = 0) up to the
    closing 0 each self-reversed k is transposed in place. */
template <class Pairs>
void reverseBySwapList (unsigned char* block, std::int64_t count, const std::int32_t* list)
{
    if (count < 4)
        return;
    constexpr int bytes = Pairs::elementBytes;
    unsigned char* const low = block;
    unsigned char* const high = block + count / 2 * bytes;
    // An entry 4k names pair k, 2k elements into its half.
    const auto pairAt = [] (unsigned char* half, std::int32_t entry) { return half + std::int64_t { entry } / 2 * bytes; };

    std::int64_t i = 0;
    for (; list[i] > 0; i += 2)
    {
        const std::int32_t a = list[i], c = list[i + 1];
        const auto lowA = Pairs::load (pairAt (low, a)), highA = Pairs::load (pairAt (high, a));
        const auto lowC = Pairs::load (pairAt (low, c)), highC = Pairs::load (pairAt (high, c));
        Pairs::store (pairAt (low, c), Pairs::firsts (lowA, highA));
        Pairs::store (pairAt (high, c), Pairs::seconds (lowA, highA));
        Pairs::store (pairAt (low, a), Pairs::firsts (lowC, highC));
        Pairs::store (pairAt (high, a), Pairs::seconds (lowC, highC));
    }

    do
    {
        const std::int32_t a = list[i];
        const auto lowA = Pairs::load (pairAt (low, a)), highA = Pairs::load (pairAt (high, a));
        Pairs::store (pairAt (low, a), Pairs::firsts (lowA, highA));
        Pairs::store (pairAt (high, a), Pairs::seconds (lowA, highA));
        ++i;
    } while (list[i] != 0);
}
} // namespace permute

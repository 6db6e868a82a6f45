// The bit-reversal permutations of 4-, 8- and 16-byte elements that the
// library holds beside its real FFT, over the real FFT's two schemes
// (kernels/RealFftPermute.h): the swap-pair list and the 4 x 4 tiles. Elements
// are moved as bits, NaNs included; aligned and unaligned paths give the same
// result.
//
// A target header (see simd/Sse2Ops.h); needs a 128-bit ops struct and
// kernels/RealFftPermute.h.

namespace bitreversal
{
inline bool alignedTo (const void* p, std::uintptr_t bytes)
{
    return reinterpret_cast<std::uintptr_t> (p) % bytes == 0;
}

/** Four-byte elements: a tile's row of four in one register. */
template <class Ops, bool aligned>
struct FloatTiles
{
    using Vec = typename Ops::Vec;
    static constexpr int elementBytes = 4;

    struct Tile
    {
        Vec row[4];
    };

    static Tile load (const unsigned char* tile, std::int64_t rowBytes)
    {
        Tile result;
        for (int r = 0; r < 4; ++r)
            result.row[r] = permute::loadVector<Ops, aligned> (tile + r * rowBytes);
        return result;
    }

    static void store (unsigned char* tile, std::int64_t rowBytes, const Tile& values)
    {
        for (int r = 0; r < 4; ++r)
            permute::storeVector<Ops, aligned> (tile + r * rowBytes, values.row[r]);
    }

    /** Row r, column c of the result is row rev2 (c), column rev2 (r) of the
        source: the transpose of the rows 0, 2, 1, 3, its rows taken 0, 2, 1, 3. */
    static Tile reverse (const Tile& s)
    {
        Vec a = s.row[0], b = s.row[2], c = s.row[1], d = s.row[3];
        _MM_TRANSPOSE4_PS (a, b, c, d);
        return { { a, c, b, d } };
    }
};

/** 16-byte elements, one register each. */
template <class Ops, bool aligned>
struct WideElementTiles
{
    using Vec = typename Ops::Vec;
    static constexpr int elementBytes = 16;

    struct Tile
    {
        Vec at[4][4];
    };

    static Tile load (const unsigned char* tile, std::int64_t rowBytes)
    {
        Tile result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                result.at[r][c] = permute::loadVector<Ops, aligned> (tile + r * rowBytes + 16 * c);
        return result;
    }

    static void store (unsigned char* tile, std::int64_t rowBytes, const Tile& values)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                permute::storeVector<Ops, aligned> (tile + r * rowBytes + 16 * c, values.at[r][c]);
    }

    static Tile reverse (const Tile& s)
    {
        Tile d;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                d.at[r][c] = s.at[permute::reverse2 (c)][permute::reverse2 (r)];
        return d;
    }
};

template <class Ops, bool aligned>
using PairTiles = permute::ComplexTiles<Ops, aligned>;

/** In place by tiles, aligned moves when data is 16-byte aligned. */
template <template <class, bool> class Tiles, class Ops>
void byTilesInPlace (void* data, std::int64_t n, const std::int32_t* table)
{
    auto* bytes = static_cast<unsigned char*> (data);
    if (alignedTo (data, 16))
        permute::reverseByTiles<Tiles<Ops, true>> (bytes, n, table);
    else
        permute::reverseByTiles<Tiles<Ops, false>> (bytes, n, table);
}

/** Out of place by tiles: up to sequentialSourceUpTo elements the source tiles
    in turn, above the destination tiles; aligned moves when both arrays are
    16-byte aligned. */
template <template <class, bool> class Tiles, class Ops>
void byTiles (const void* src, void* dst, std::int64_t n, const std::int32_t* table, std::int64_t sequentialSourceUpTo)
{
    const auto* from = static_cast<const unsigned char*> (src);
    auto* to = static_cast<unsigned char*> (dst);
    if (alignedTo (src, 16) && alignedTo (dst, 16))
        permute::reverseByTilesInto<Tiles<Ops, true>> (from, to, n, table, sequentialSourceUpTo);
    else
        permute::reverseByTilesInto<Tiles<Ops, false>> (from, to, n, table, sequentialSourceUpTo);
}

//==============================================================================
/** The swap-pair walk of permute::reverseBySwapList from src into dst: each
    listed pair (4k, 4c) writes pair c of both halves of dst from pair k of src,
    transposed, and pair k from pair c; then group 0 and each self-reversed
    group, transposed. Reads only src. */
template <class Pairs>
void bySwapListInto (const unsigned char* src, unsigned char* dst, std::int64_t count, const std::int32_t* list)
{
    constexpr int bytes = Pairs::elementBytes;
    const std::int64_t half = count / 2 * bytes;
    // An entry 4k names pair k, 2k elements into its half.
    const auto at = [] (std::int32_t entry) { return std::int64_t { entry } / 2 * bytes; };
    const auto moveTransposed = [&] (std::int32_t from, std::int32_t to) {
        const auto low = Pairs::load (src + at (from)), high = Pairs::load (src + half + at (from));
        Pairs::store (dst + at (to), Pairs::firsts (low, high));
        Pairs::store (dst + half + at (to), Pairs::seconds (low, high));
    };

    std::int64_t i = 0;
    for (; list[i] > 0; i += 2)
    {
        moveTransposed (list[i], list[i + 1]);
        moveTransposed (list[i + 1], list[i]);
    }
    do
        moveTransposed (list[i], list[i]);
    while (list[++i] != 0);
}

/** Out of place by the swap-pair list; below 8 elements (1, 2 or 4) directly:
    the first and last stay, and of 4 the middle two exchange places. A count
    below 1 touches nothing. */
template <int bytes>
void bySwapList (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    const auto* from = static_cast<const unsigned char*> (src);
    auto* to = static_cast<unsigned char*> (dst);
    if (n >= 8)
        return bySwapListInto<permute::ElementPairs<bytes>> (from, to, n, list);
    if (n < 1)
        return;

    const auto copy = [&] (std::int64_t target, std::int64_t source) {
        permute::storeElement (to + target * bytes, permute::loadElement<bytes> (from + source * bytes));
    };
    copy (0, 0);
    copy (n - 1, n - 1);
    if (n >= 4)
    {
        copy (1, 2);
        copy (2, 1);
    }
}

/** In place by the swap-pair list (nothing to do below 4 elements). */
template <int bytes>
void bySwapListInPlace (void* data, std::int64_t n, const std::int32_t* list)
{
    permute::reverseBySwapList<permute::ElementPairs<bytes>> (static_cast<unsigned char*> (data), n, list);
}

//==============================================================================
/** The streaming switches of the out-of-place tile permutations: above them the
    destination is walked in order. */
constexpr std::int64_t sequentialSourceUpTo32 = 131072;
constexpr std::int64_t sequentialSourceUpTo64 = 65536;
constexpr std::int64_t sequentialSourceUpTo128 = 65536;

/** The ten kernels of a block, as its entries call them. */
template <class Ops>
struct Kernels
{
    static void swapList32InPlace (void* data, std::int64_t n, const std::int32_t* list) { bySwapListInPlace<4> (data, n, list); }
    static void swapList64InPlace (void* data, std::int64_t n, const std::int32_t* list) { bySwapListInPlace<8> (data, n, list); }
    static void swapList32 (const void* src, void* dst, std::int64_t n, const std::int32_t* list) { bySwapList<4> (src, dst, n, list); }
    static void swapList64 (const void* src, void* dst, std::int64_t n, const std::int32_t* list) { bySwapList<8> (src, dst, n, list); }

    static void blocks32InPlace (void* data, std::int64_t n, const std::int32_t* table) { byTilesInPlace<FloatTiles, Ops> (data, n, table); }
    static void blocks64InPlace (void* data, std::int64_t n, const std::int32_t* table) { byTilesInPlace<PairTiles, Ops> (data, n, table); }
    static void blocks128InPlace (void* data, std::int64_t n, const std::int32_t* table)
    {
        byTilesInPlace<WideElementTiles, Ops> (data, n, table);
    }
    static void blocks32 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
    {
        byTiles<FloatTiles, Ops> (src, dst, n, table, sequentialSourceUpTo32);
    }
    static void blocks64 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
    {
        byTiles<PairTiles, Ops> (src, dst, n, table, sequentialSourceUpTo64);
    }
    static void blocks128 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
    {
        byTiles<WideElementTiles, Ops> (src, dst, n, table, sequentialSourceUpTo128);
    }
};
} // namespace bitreversal

// The set-up of the real FFT's large orders: factor tables, index tables,
// column twiddle tables and the sizes they take, once for the three variants.

#include "primitives/src/RealFftLargeOrder.h"

#include "primitives/src/RealFftTables.h"

#include <algorithm>

namespace
{
// Avx factor table: up to m 22 the level has 2^4 = 16 rows and column blocks of 2^10 values, so
// 2^(10 - 4) = 64 columns per block; from m 23 it has 256 rows and again 2^(14 - 8) = 64 columns
// per block.
PrimRealFftSplit splitAvx (std::int32_t m)
{
    return m <= 22 ? PrimRealFftSplit { 4, 10 } : PrimRealFftSplit { 8, 14 };
}

PrimRealFftSplit splitSse42 (std::int32_t m)
{
    return m <= 19 ? PrimRealFftSplit { 4, 10 } : PrimRealFftSplit { 8, 14 };
}

// Columns per block are 2^(blockBits - splitBits): 32 for 4 / 9, 64 for 4 / 10, and 128 for both 6
// / 13 and 8 / 15.
PrimRealFftSplit splitSse3 (std::int32_t m)
{
    if (m <= 17)
        return { 4, 9 };
    if (m <= 20)
        return { 4, 10 };
    if (m == 21)
        return { 6, 13 };
    return { 8, 15 };
}

/** Reverses the low `bits` bits of value. */
std::int64_t reversed (std::int64_t value, std::int32_t bits)
{
    // Bit b moves to bit bits - 1 - b, and bits above `bits` are dropped: value 1 over 3 bits
    // gives 4, and 6 (110) gives 3 (011).
    std::int64_t result = 0;
    for (std::int32_t b = 0; b < bits; ++b)
        result |= ((value >> b) & 1) << (bits - 1 - b);
    return result;
}

bool blocked (const PrimRealFftLargeOrderShape& shape, std::int32_t m)
{
    return m >= shape.blockedFrom;
}

//==============================================================================
// Sizes: the contributions of a level of order m and of the levels below it.

struct LevelSizes
{
    std::int64_t spec = 0;
    std::int64_t work = 0;
};

// Recurses down the rows like levelTables does and sums the spec bytes. Example Avx m 23: split 8
// / 14 gives r = 15, which is a leaf. Spec is 8 * 2^15 + 32 + 4 * 2^23 = 33816608 bytes, and work
// is max (262144, 131072) = 262144 bytes.
LevelSizes levelSizes (const PrimRealFftLargeOrderShape& shape, std::int32_t m)
{
    const PrimRealFftSplit split = shape.split (m);
    const std::int32_t r = m - split.splitBits;
    LevelSizes sizes;
    if (r <= shape.leafLimit)
        sizes = { 8 * (std::int64_t { 1 } << r) + 32, 8 * (std::int64_t { 1 } << r) };
    else
        sizes = levelSizes (shape, r);
    // The column twiddle table reserves 2^(m-1) complex factors of 8 bytes each, that is 4 * 2^m
    // bytes.
    sizes.spec += 4 * (std::int64_t { 1 } << m);
    sizes.work = std::max (sizes.work, 8 * (std::int64_t { 1 } << split.blockBits));
    return sizes;
}

void largeOrderSizes (const PrimRealFftLargeOrderShape& shape, std::int32_t m, std::int64_t* specBytes,
                      std::int64_t* workBytes)
{
    LevelSizes sizes = levelSizes (shape, m);
    if (blocked (shape, m))
    {
        // Block reversal table with h = 6: 2^(m-12) int entries, then a 12-bit swap-pair list of
        // 2^10 + 1 ints (4100 bytes), allowed up to 4128 bytes for the rounding to 32 bytes.
        sizes.spec += 4 * (std::int64_t { 1 } << (m - 12)) + 4128;
        sizes.work = std::max<std::int64_t> (sizes.work, 65536);
    }
    else
    {
        sizes.spec += (std::int64_t { 1 } << m) + 32; // the bit-reversal table
    }
    *specBytes = sizes.spec;
    *workBytes = sizes.work;
}

//==============================================================================
// Tables.

std::uint8_t* levelTables (const PrimRealFftLargeOrderShape& shape, PrimRealFftSpec* record, std::int32_t m,
                           const float* t, std::int32_t T, std::int32_t depth, std::uint8_t* area)
{
    const PrimRealFftSplit split = shape.split (m);
    const std::int32_t r = m - split.splitBits;
    float* table = nullptr;
    // The nested level's tables come first in area, and this level's column table starts where
    // they end. The area therefore holds the leaf twiddles, then the column tables from the
    // deepest level upward. At depth primRealFftLevels - 1 the rows become a leaf even when longer
    // than leafLimit.
    if (r <= shape.leafLimit || depth + 1 >= primRealFftLevels)
    {
        auto* leaf = reinterpret_cast<float*> (area);
        record->twiddles = leaf;
        table = shape.leafTwiddles (r, t, T, leaf);
        // This is an assignment, not a raise: the leaf is reached before any level raises
        // workBytes on the way back up. The value is d = 2^r values of 8 bytes.
        record->workBytes = static_cast<std::int32_t> (8 * (std::int64_t { 1 } << r));
    }
    else
    {
        table = reinterpret_cast<float*> (levelTables (shape, record, r, t, T, depth + 1, area));
    }

    record->levelTwiddles[depth] = table;
    float* end = primRealFftColumnTwiddleTable (m, split, shape.lanes, t, T, table);
    // Each level raises workBytes on return to its column block of 2^blockBits values, for example
    // 8 * 2^14 = 131072 bytes for 8 / 14.
    record->workBytes = static_cast<std::int32_t> (
        std::max<std::int64_t> (record->workBytes, 8 * (std::int64_t { 1 } << split.blockBits)));
    return reinterpret_cast<std::uint8_t*> (end);
}

std::uint8_t* largeOrderTables (const PrimRealFftLargeOrderShape& shape, PrimRealFftSpec* record, std::int32_t m,
                                const float* t, std::int32_t T, std::uint8_t* area)
{
    auto* index = reinterpret_cast<std::int32_t*> (area);
    record->bitReversal = index;
    // The index table opens the area, and levelTables starts at its 32-byte rounded end.
    std::int32_t* end = blocked (shape, m) ? primRealFftBlockReversalTable (m, 6, index)
                                           : primRealFftBitReversalTable (m, index);
    std::uint8_t* tablesEnd = levelTables (shape, record, m, t, T, 0, reinterpret_cast<std::uint8_t*> (end));
    // This must come after levelTables, because its leaf step assigns workBytes and would drop a
    // value raised earlier.
    if (blocked (shape, m))
        record->workBytes = std::max (record->workBytes, 65536);
    return tablesEnd;
}
} // namespace

//==============================================================================
const PrimRealFftLargeOrderShape primRealFftLargeOrderShapeAvx { &splitAvx, 18, 19, 8,
                                                                 &primRealFftComplexTwiddleTableAvx };
// Sse42 large orders start at m 18, so m 18 uses the whole-array bit reversal. Sse3 starts at m 17
// with blocking from m 20.
const PrimRealFftLargeOrderShape primRealFftLargeOrderShapeSse42 { &splitSse42, 17, 19, 4,
                                                                   &primRealFftBuildMidOrderTwiddlesSse42 };
const PrimRealFftLargeOrderShape primRealFftLargeOrderShapeSse3 { &splitSse3, 16, 20, 4,
                                                                  &primRealFftBuildMidOrderTwiddlesSse3 };

std::int32_t* primRealFftSwapPairList (std::int32_t g, std::int32_t* out)
{
    const std::int32_t bits = g - 2;
    const std::int64_t groups = std::int64_t { 1 } << bits;
    std::int64_t front = 0;
    std::int64_t back = groups - 1;
    // k = 0 reverses to itself and needs no move; the terminator takes its slot.
    for (std::int64_t k = 1; k < groups; ++k)
    {
        const std::int64_t partner = reversed (k, bits);
        if (k < partner)
        {
            out[front++] = static_cast<std::int32_t> (4 * k);
            out[front++] = static_cast<std::int32_t> (4 * partner);
        }
        else if (k == partner)
        {
            out[back--] = static_cast<std::int32_t> (4 * k);
        }
    }
    // The pairs fill K - S entries, where S counts the self-reversed k including 0. The S - 1
    // self-reversed k >= 1 fill the entries from K - 1 downward, so this 0 lands in the single
    // slot left between them. Example g = 4, K = 4: pair (4, 8) and self-reversed 12 give 4, 8, 0,
    // 12, 0.
    out[front] = 0; // ends the pairs; the self-reversed groups follow it
    out[groups] = 0;
    return primRoundUp32 (out + groups + 1);
}

// Example m 20, h 6: 256 entries reversed (i, 8) * 64, then the 12-bit swap list at out + 256.
std::int32_t* primRealFftBlockReversalTable (std::int32_t m, std::int32_t h, std::int32_t* out)
{
    const std::int32_t bits = m - 2 * h;
    const std::int64_t count = std::int64_t { 1 } << bits;
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int32_t> (reversed (i, bits) << h);
    return primRealFftSwapPairList (2 * h, out + count);
}

float* primRealFftColumnTwiddleTable (std::int32_t m, const PrimRealFftSplit& split, std::int32_t lanes,
                                      const float* t, std::int32_t T, float* out)
{
    const std::int32_t k = split.splitBits;
    const std::int64_t rowLength = std::int64_t { 1 } << (m - k); // d: also the number of columns
    const std::int64_t blockColumns = std::int64_t { 1 } << (split.blockBits - k);

    float* w = out;
    for (std::int64_t first = 0; first < rowLength; first += blockColumns)
    {
        std::int64_t earlier = 1; // E: the product of the radices of the earlier passes
        std::int32_t lengthBits = m - k;
        for (std::int32_t done = 0; done < k;)
        {
            const std::int32_t left = k - done;
            // The radix-4 passes are chosen so that the bits run out exactly. With the shown
            // splits, k 4 gives passes 4, 4; k 6 gives 4, 4, 4; and k 8 gives 8, 8, 4. The
            // completing pass is therefore radix 4.
            const bool four = left == 2 || left == 4 || left == 6;
            const std::int32_t radix = four ? 4 : 8;
            const std::int32_t radixBits = four ? 2 : 3;
            const bool completing = done + radixBits == k;
            lengthBits += radixBits;
            const std::int64_t length = std::int64_t { 1 } << lengthBits;

            // The completing radix-4 pass stores F0 and F1 for its first half only.
            const std::int64_t outputs = completing ? earlier / 2 : earlier;
            const std::int32_t lastPower = completing ? 2 : radix - 1;
            for (std::int64_t p = 0; p < outputs; ++p)
                for (std::int64_t run = 0; run < blockColumns; run += lanes)
                    for (std::int32_t power = 1; power <= lastPower; ++power)
                    {
                        for (std::int32_t lane = 0; lane < lanes; ++lane)
                        {
                            const std::int64_t x = first + run + lane + rowLength * p;
                            // Taking the remainder keeps the index below L. power is at most 7 and
                            // x is below 2^m, so the 64-bit product stays in range.
                            const PrimRealFftTwiddle factor = primRealFftTwiddleOf (t, T, length, (power * x) % length);
                            w[lane] = factor.cosine;
                            w[lanes + lane] = factor.negSine;
                        }
                        // Per p, run and power: lanes cosines, then lanes negated sines.
                        w += 2 * lanes;
                    }

            earlier *= radix;
            done += radixBits;
        }
    }
    // Returns the end of the whole reservation of 2^m floats rounded to 32 bytes, not where w
    // stopped, so it agrees with levelSizes.
    return primRoundUp32 (out + (std::int64_t { 1 } << m));
}

//==============================================================================
void primRealFftLargeOrderSizesAvx (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes)
{
    // Each entry point only binds its variant's shape, so the sizes and the table layout follow
    // the same code for all three variants.
    largeOrderSizes (primRealFftLargeOrderShapeAvx, m, specBytes, workBytes);
}

void primRealFftLargeOrderSizeSse42 (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes)
{
    largeOrderSizes (primRealFftLargeOrderShapeSse42, m, specBytes, workBytes);
}

void primRealFftLargeOrderSizeSse3 (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes)
{
    largeOrderSizes (primRealFftLargeOrderShapeSse3, m, specBytes, workBytes);
}

std::uint8_t* primRealFftLargeOrderTablesAvx (PrimRealFftSpec* record, std::int32_t m, const float* t, std::int32_t T,
                                              std::uint8_t* area)
{
    return largeOrderTables (primRealFftLargeOrderShapeAvx, record, m, t, T, area);
}

std::uint8_t* primRealFftBuildLargeOrderTablesSse42 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                     std::int32_t T, std::uint8_t* area)
{
    return largeOrderTables (primRealFftLargeOrderShapeSse42, record, m, t, T, area);
}

std::uint8_t* primRealFftBuildLargeOrderTablesSse3 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                    std::int32_t T, std::uint8_t* area)
{
    return largeOrderTables (primRealFftLargeOrderShapeSse3, record, m, t, T, area);
}

// Builds a level from the given depth down; levelTwiddles[depth] and the deeper entries, twiddles
// and workBytes are set as in largeOrderTables.
std::uint8_t* primRealFftLevelTwiddleTableAvx (PrimRealFftSpec* record, std::int32_t m, const float* t, std::int32_t T,
                                               std::int32_t depth, std::uint8_t* area)
{
    return levelTables (primRealFftLargeOrderShapeAvx, record, m, t, T, depth, area);
}

std::uint8_t* primRealFftBuildColumnTwiddlesSse42 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                   std::int32_t T, std::int32_t depth, std::uint8_t* area)
{
    return levelTables (primRealFftLargeOrderShapeSse42, record, m, t, T, depth, area);
}

std::uint8_t* primRealFftBuildColumnTwiddlesSse3 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                  std::int32_t T, std::int32_t depth, std::uint8_t* area)
{
    return levelTables (primRealFftLargeOrderShapeSse3, record, m, t, T, depth, area);
}

// The bit-reversal permutations against their definition: the element at i
// moves to rev_m (i), bit for bit, in place or into a second array, at any
// float alignment, with the real FFT's own tables.

#include "primitives/BitReversal.h"
#include "primitives/kit/Variants.h"
#include "primitives/src/RealFftLargeOrder.h"
#include "primitives/src/RealFftTables.h"
#include "support/GuardedBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using testsupport::GuardedBuffer;

namespace
{
using InPlaceFn = void (*) (void*, std::int64_t, const std::int32_t*);
using IntoFn = void (*) (const void*, void*, std::int64_t, const std::int32_t*);

/** n elements of `floats` floats each: random bit patterns (NaNs among them). */
std::vector<float> randomElements (std::int64_t n, int floats, unsigned seed)
{
    // A fixed seed keeps every failure reproducible. Raw 32-bit patterns include NaNs and
    // denormals, so results are compared by bits, not by value.
    std::mt19937 generator (seed);
    std::vector<float> values (static_cast<std::size_t> (n * floats));
    for (float& value : values)
    {
        const std::uint32_t bits = generator();
        std::memcpy (&value, &bits, sizeof value);
    }
    return values;
}

/** The definition: element i of x (2^m elements) at rev_m (i). */
std::vector<float> bitReversed (const std::vector<float>& x, int m, int floats)
{
    // Bit reversal by definition. For m = 3, i = 1 (001) goes to 4 (100), and i = 6 (110) goes to
    // 3 (011).
    const std::int64_t n = std::int64_t { 1 } << m;
    std::vector<float> out (x.size());
    for (std::int64_t i = 0; i < n; ++i)
    {
        std::int64_t reversed = 0;
        for (int b = 0; b < m; ++b)
            reversed |= ((i >> b) & 1) << (m - 1 - b);
        // Copies one whole element of `floats` floats, which is 4 bytes each.
        std::memcpy (&out[static_cast<std::size_t> (reversed * floats)], &x[static_cast<std::size_t> (i * floats)],
                     static_cast<std::size_t> (floats) * 4);
    }
    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp makes NaN payloads count and avoids NaN != NaN. A size mismatch fails before memcmp
    // runs.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

/** Checks an in-place and an out-of-place kernel of one element size for
    2^m elements, arrays `shift` floats past a 32-byte boundary (the
    out-of-place destination shifted by dstShift). */
void expectBitReversal (InPlaceFn inPlace, IntoFn into, int floats, int m, const std::int32_t* table, int shift,
                        int dstShift)
{
    const std::int64_t n = std::int64_t { 1 } << m;
    SCOPED_TRACE (testing::Message() << floats * 4 << "-byte elements, n " << n << ", shifts " << shift << " " << dstShift);
    const std::size_t count = static_cast<std::size_t> (n * floats);
    // The seed depends on n and the element size, so each order and size gets its own data.
    const auto x = randomElements (n, floats, static_cast<unsigned> (n + floats));
    const auto expected = bitReversed (x, m, floats);

    // Source and destination are shifted by different amounts, so each kernel also sees misaligned
    // pairs.
    GuardedBuffer data (count, shift);
    std::copy (x.begin(), x.end(), data.data);
    inPlace (data.data, n, table);
    EXPECT_TRUE (sameBits (data.values(), expected)) << "in place";
    EXPECT_TRUE (data.guardsIntact()) << "in place";

    GuardedBuffer src (count, shift), dst (count, dstShift);
    std::copy (x.begin(), x.end(), src.data);
    into (src.data, dst.data, n, table);
    EXPECT_TRUE (sameBits (dst.values(), expected)) << "out of place";
    // The out-of-place kernel must leave its source unchanged.
    EXPECT_TRUE (sameBits (src.values(), x)) << "source changed";
    EXPECT_TRUE (dst.guardsIntact()) << "out of place";
}

//==============================================================================
struct SwapListKernels
{
    // The 32 and 64 kernels move 4-byte and 8-byte elements, called with floats = 1 and floats =
    // 2.
    InPlaceFn inPlace32, inPlace64;
    IntoFn into32, into64;
};

const SwapListKernels swapListAvx { primBitReverseBySwapList32InPlaceAvx, primBitReverseBySwapList64InPlaceAvx,
                                    primBitReverseBySwapList32Avx, primBitReverseBySwapList64Avx };
const SwapListKernels swapListSse42 { primBitReverseBySwapList32InPlaceSse42, primBitReverseBySwapList64InPlaceSse42,
                                      primBitReverseBySwapList32Sse42, primBitReverseBySwapList64Sse42 };
const SwapListKernels swapListSse3 { primBitReverseBySwapList32InPlaceSse3, primBitReverseBySwapList64InPlaceSse3,
                                     primBitReverseBySwapList32Sse3, primBitReverseBySwapList64Sse3 };

// Each instantiation gives entry() one instruction-set's kernel set.
class BitReversalBySwapList : public kit::VariantTest<const SwapListKernels*>
{
};

TEST_P (BitReversalBySwapList, MovesEveryElementToItsReversedIndex)
{
    const SwapListKernels& k = *entry();
    // Covers n = 1 to 4096, including the sizes below 4 that take no list.
    for (int m = 0; m <= 12; ++m)
    {
        const std::int64_t n = std::int64_t { 1 } << m;
        // The list is allocated with n / 4 + 16 entries, all -1, for every m;
        // primRealFftSwapPairList fills it only from m = 2.
        std::vector<std::int32_t> list (static_cast<std::size_t> (n / 4 + 16), -1);
        if (m >= 2)
            primRealFftSwapPairList (m, list.data());
        // Below 4 elements no list is read.
        const std::int32_t* table = m >= 2 ? list.data() : nullptr;
        for (const int shift : { 0, 1 })
        {
            // dstShift = 1 - shift, so in each pass the destination's offset from the boundary
            // differs from the source's.
            expectBitReversal (k.inPlace32, k.into32, 1, m, table, shift, 1 - shift);
            expectBitReversal (k.inPlace64, k.into64, 2, m, table, shift, 1 - shift);
        }
    }
}

TEST (BitReversalSwapPairList, OfEightElementsIsOneSelfReversedGroup)
{
    std::vector<std::int32_t> list (8, -1);
    primRealFftSwapPairList (3, list.data());
    // Only the first three entries are checked. The rest are left unchecked.
    EXPECT_EQ (std::vector<std::int32_t> (list.begin(), list.begin() + 3), (std::vector<std::int32_t> { 0, 4, 0 }));
}

/** Calls both kernels on 64 floats (each its own index): the in-place one must
    leave them as they are, the out-of-place one its destination. */
void expectNothingTouched (InPlaceFn inPlace, IntoFn into, std::int64_t n, const std::int32_t* table)
{
    SCOPED_TRACE (testing::Message() << "n " << n);
    // Every buffer holds 64 floats whatever n is, so any write at all would show.
    GuardedBuffer data (64), src (64), dst (64);
    for (std::size_t i = 0; i < 64; ++i)
        data.data[i] = src.data[i] = static_cast<float> (i);
    const auto before = data.values();
    inPlace (data.data, n, table);
    EXPECT_TRUE (data.values() == before && data.guardsIntact()) << "in place";
    into (src.data, dst.data, n, table);
    // The destination must still hold GuardedBuffer::sentinel in every slot, meaning not one value
    // was written.
    EXPECT_TRUE (dst.values() == std::vector<float> (64, GuardedBuffer::sentinel) && dst.guardsIntact()) << "out of place";
}

TEST_P (BitReversalBySwapList, ACountBelowOneTouchesNothing)
{
    // Out of place the last element (src[n - 1]) was moved before the count was looked at.
    const SwapListKernels& k = *entry();
    // The table is null, so these counts must not read it either.
    for (const std::int64_t n : { -8, 0 })
    {
        expectNothingTouched (k.inPlace32, k.into32, n, nullptr);
        expectNothingTouched (k.inPlace64, k.into64, n, nullptr);
    }
}

KIT_INSTANTIATE_VARIANTS (BitReversalBySwapList, { { "primBitReverseBySwapList32InPlaceAvx", &swapListAvx },
                                                   { "primBitReverseBySwapList32InPlaceSse42", &swapListSse42 },
                                                   { "primBitReverseBySwapList32InPlaceSse3", &swapListSse3 } });

//==============================================================================
struct BlockKernels
{
    InPlaceFn inPlace[3]; ///< 4-, 8-, 16-byte elements
    IntoFn into[3];
};

const BlockKernels blocksAvx { { primBitReverseByBlocks32InPlaceAvx, primBitReverseByBlocks64InPlaceAvx,
                                 primBitReverseByBlocks128InPlaceAvx },
                               { primBitReverseByBlocks32Avx, primBitReverseByBlocks64Avx, primBitReverseByBlocks128Avx } };
const BlockKernels blocksSse42 { { primBitReverseByBlocks32InPlaceSse42, primBitReverseByBlocks64InPlaceSse42,
                                   primBitReverseByBlocks128InPlaceSse42 },
                                 { primBitReverseByBlocks32Sse42, primBitReverseByBlocks64Sse42,
                                   primBitReverseByBlocks128Sse42 } };
const BlockKernels blocksSse3 { { primBitReverseByBlocks32InPlaceSse3, primBitReverseByBlocks64InPlaceSse3,
                                  primBitReverseByBlocks128InPlaceSse3 },
                                { primBitReverseByBlocks32Sse3, primBitReverseByBlocks64Sse3, primBitReverseByBlocks128Sse3 } };

class BitReversalByBlocks : public kit::VariantTest<const BlockKernels*>
{
};

TEST_P (BitReversalByBlocks, MovesEveryElementToItsReversedIndex)
{
    const BlockKernels& k = *entry();
    for (int size = 0; size < 3; ++size)
    {
        // size 0, 1 and 2 give elements of 1, 2 and 4 floats, that is 4, 8 and 16 bytes.
        const int floats = 1 << size;
        // 8 (no table), one tile, many; and each side of the out-of-place switch.
        std::vector<int> orders { 3, 4, 5, 6, 7, 10 };
        // The switch order is one higher for 4-byte elements than for the two wider sizes.
        const int switchOrder = size == 0 ? 17 : 16;
        orders.insert (orders.end(), { switchOrder, switchOrder + 1 });
        for (const int m : orders)
        {
            const std::int64_t n = std::int64_t { 1 } << m;
            // The table is built for m = 3 as well, but the kernel is given nullptr for that
            // order.
            std::vector<std::int32_t> table (static_cast<std::size_t> (n / 4 + 16), -1);
            primRealFftBitReversalTable (m, table.data());
            // Orders above 10 run only at zero shift for both source and destination. Smaller
            // orders try shifts 0, 1 and 2, with the destination at 2 - shift.
            const bool large = m > 10;
            for (const int shift : large ? std::vector<int> { 0 } : std::vector<int> { 0, 1, 2 })
                expectBitReversal (k.inPlace[size], k.into[size], floats, m, m == 3 ? nullptr : table.data(), shift,
                                   large ? 0 : 2 - shift);
        }
    }
}

TEST_P (BitReversalByBlocks, CountsBelowTheirRangeTouchNothing)
{
    const BlockKernels& k = *entry();
    for (int size = 0; size < 3; ++size)
        for (const std::int64_t n : { -16, 0, 1, 2, 4 })
            expectNothingTouched (k.inPlace[size], k.into[size], n, nullptr);
}

KIT_INSTANTIATE_VARIANTS (BitReversalByBlocks, { { "primBitReverseByBlocks32InPlaceAvx", &blocksAvx },
                                                 { "primBitReverseByBlocks32InPlaceSse42", &blocksSse42 },
                                                 { "primBitReverseByBlocks32InPlaceSse3", &blocksSse3 } });
} // namespace

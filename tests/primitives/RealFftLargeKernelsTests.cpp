// The large orders' pieces: index and column twiddle tables, permutations,
// row gathers and scatters, column passes and leaves against the scalar models
// of reference/RealFftLargeReference.h, the nested level, the radix-2 stages.

#include "RealFftVariants.h"
#include "reference/RealFftLargeReference.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include "primitives/src/RealFftLargeOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>

using namespace testsupport;

namespace
{
using LeafFn = void (*) (float*, std::int64_t, const float*, float*, std::int32_t);
using PassFn = void (*) (float*, std::int64_t, std::int64_t, const float*);
using GatherFn = void (*) (const float*, float*, std::int64_t, std::int32_t, std::int32_t);
using ScatterFn = void (*) (float*, const float*, std::int64_t, std::int32_t, std::int32_t, std::int32_t);
using ReverseInPlaceFn = void (*) (float*, std::int64_t, const std::int32_t*);
using ReverseFn = void (*) (const float*, float*, std::int64_t, const std::int32_t*);
using StepFn = void (*) (const PrimRealFftSpec*, float*, std::int32_t, std::int32_t, float*);
using LevelTablesFn = std::uint8_t* (*) (PrimRealFftSpec*, std::int32_t, const float*, std::int32_t, std::int32_t,
                                         std::uint8_t*);

/** The large-order members of one variant. */
struct Large
{
    const char* name; ///< a member's name: the kit skips the variant by it
    // The shape chooses how each large order is split; the column-twiddle test below calls its
    // split member.
    const PrimRealFftLargeOrderShape& shape;
    // Lanes is the width of the split blocks the model reads and writes: 8 floats for Avx, 4 for
    // both SSE variants.
    int lanes;
    realfft::PlanFn plan;
    // Builds the twiddles the leaf kernel reads: the complex twiddle table for Avx and the
    // mid-order builder for the SSE variants.
    realfft::TableBuilderFn leafTwiddles;
    LeafFn leaf, leafInverse;
    PassFn radix8, radix8Inverse, radix4, radix4Inverse;
    GatherFn gather;
    ScatterFn scatter;
    ReverseInPlaceFn bitReverseInPlace;
    ReverseFn bitReverse;
    ReverseInPlaceFn blockReverse;
    StepFn step, stepInverse;
    // Builds one level's tables into a spec record: the level twiddle table for Avx and the column
    // twiddle builder for the SSE variants.
    LevelTablesFn levelTables;
    /** Whether the scatter and leaf take interleave 2 for 1 (Avx) or for 0. */
    bool anyNonZeroInterleaves;
};

// Built once on first use; the order Avx, Sse42, Sse3 sets the order in which parameterised tests
// run.
const std::vector<Large>& larges()
{
    static const std::vector<Large> all {
        { "primRealFftLeafKernelAvx", primRealFftLargeOrderShapeAvx, 8, primRealFftPassPlanAvx,
          primRealFftComplexTwiddleTableAvx, primRealFftLeafKernelAvx, primRealFftLeafKernelInverseAvx,
          primRealFftRadix8ForwardAvx, primRealFftRadix8InverseAvx, primRealFftRadix4ForwardAvx,
          primRealFftRadix4InverseAvx, primRealFftGatherRowsAvx, primRealFftScatterRowsAvx,
          primRealFftBitReverseInPlaceAvx, primRealFftBitReverseAvx, primRealFftBlockReverseAvx,
          primRealFftLargeOrderStepAvx, primRealFftLargeOrderStepInverseAvx, primRealFftLevelTwiddleTableAvx, true },
        { "primRealFftLeafKernelSse42", primRealFftLargeOrderShapeSse42, 4, primRealFftPassPlanSse42,
          primRealFftBuildMidOrderTwiddlesSse42, primRealFftLeafKernelSse42, primRealFftLeafKernelInverseSse42,
          primRealFftRadix8ForwardSse42, primRealFftRadix8InverseSse42, primRealFftRadix4ForwardSse42,
          primRealFftRadix4InverseSse42, primRealFftGatherRowsSse42, primRealFftScatterRowsSse42,
          primRealFftBitReverseInPlaceSse42, primRealFftBitReverseSse42, primRealFftBlockReverseSse42,
          primRealFftLargeOrderStepSse42, primRealFftLargeOrderStepInverseSse42, primRealFftBuildColumnTwiddlesSse42,
          false },
        { "primRealFftLeafKernelSse3", primRealFftLargeOrderShapeSse3, 4, primRealFftPassPlanSse3,
          primRealFftBuildMidOrderTwiddlesSse3, primRealFftLeafKernelSse3, primRealFftLeafKernelInverseSse3,
          primRealFftRadix8ForwardSse3, primRealFftRadix8InverseSse3, primRealFftRadix4ForwardSse3,
          primRealFftRadix4InverseSse3, primRealFftGatherRowsSse3, primRealFftScatterRowsSse3,
          primRealFftBitReverseInPlaceSse3, primRealFftBitReverseSse3, primRealFftBlockReverseSse3,
          primRealFftLargeOrderStepSse3, primRealFftLargeOrderStepInverseSse3, primRealFftBuildColumnTwiddlesSse3,
          false },
    };
    return all;
}

class RealFftLarge : public ::testing::TestWithParam<Large>
{
protected:
    // Skips each test whose variant needs processor features that are absent, before any of the
    // variant's members are called.
    void SetUp() override
    {
        const std::string missing = kit::missingFeatures (GetParam().name);
        if (! missing.empty())
            GTEST_SKIP() << GetParam().name << " needs " << missing;
    }
};

std::string nameOf (const testing::TestParamInfo<Large>& info)
{
    const std::string name = info.param.name;
    // Keeps what follows "Kernel", whose length is 6, so "primRealFftLeafKernelAvx" becomes "Avx".
    return name.substr (name.find ("Kernel") + 6);
}

bool sameBits (const float* a, const float* b, std::size_t count)
{
    // Byte comparison: signs of zeros and NaN payloads must match too.
    return std::memcmp (a, b, count * sizeof (float)) == 0;
}

/** Floats in memory aligned to 64 bytes plus `shift` floats, with room to spare. */
class Floats
{
public:
    // The storage is filled with -5 so that unwritten slots are recognisable; 64 spare floats
    // cover the rounding up, the extra 8 floats and a shift of up to 4.
    explicit Floats (std::size_t countToUse, int shift = 0) : count (countToUse), storage (count + 64, -5.0f)
    {
        data = primRoundUp32 (storage.data());
        // Adding 8 floats (32 bytes) moves a 32-byte boundary that is not a 64-byte one onto the
        // next 64-byte boundary; shift then moves the start off that boundary on purpose.
        if (reinterpret_cast<std::uintptr_t> (data) % 64 != 0)
            data += 8;
        data += shift;
    }

    std::vector<float> values() const { return { data, data + count }; }

    std::size_t count;
    std::vector<float> storage;
    float* data = nullptr;
};

std::int64_t reversed (std::int64_t value, int bits)
{
    // Reverses the lowest bits of value and ignores higher bits; for example, with bits 3, 1
    // becomes 4 and 3 becomes 6.
    std::int64_t result = 0;
    for (int b = 0; b < bits; ++b)
        result |= ((value >> b) & 1) << (bits - 1 - b);
    return result;
}

/** Interleaved values put into the bit-reversed order of their index bits. */
std::vector<float> bitReversedCopy (const std::vector<float>& x)
{
    const std::int64_t count = static_cast<std::int64_t> (x.size() / 2);
    int bits = 0;
    // bits is the smallest number with 2^bits at least count; the mapping is a permutation only
    // when count is a power of two.
    while ((std::int64_t { 1 } << bits) < count)
        ++bits;
    std::vector<float> y (x.size());
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::int64_t j = reversed (i, bits);
        // Value i goes to slot reversed(i), real and imaginary parts together.
        y[2 * j] = x[2 * i];
        y[2 * j + 1] = x[2 * i + 1];
    }
    return y;
}
} // namespace

//==============================================================================
// Tables.

TEST (RealFftLargeTables, SwapPairListOfTwelveBits)
{
    // Filled with -1 so that a slot the builder never writes is visible.
    std::vector<std::int32_t> storage (1025 + 16, -1);
    std::int32_t* list = primRoundUp32 (storage.data());
    // The list takes 1025 entries and the builder returns the next aligned address after them.
    EXPECT_EQ (primRealFftSwapPairList (12, list), primRoundUp32 (list + 1025));

    // Each pair of 10-bit indices k < reversed(k) appears once, in ascending k, with both entries
    // scaled by 4.
    std::int64_t pair = 0;
    for (std::int64_t k = 1; k < 1024; ++k)
        if (k < reversed (k, 10))
        {
            EXPECT_EQ (list[2 * pair], 4 * k);
            EXPECT_EQ (list[2 * pair + 1], 4 * reversed (k, 10));
            ++pair;
        }
    // Of the 1023 nonzero 10-bit values, 31 read the same reversed (32 palindromes counting 0), so
    // (1023 - 31) / 2 = 496 pairs remain.
    EXPECT_EQ (pair, 496);
    // 496 pairs take entries 0 to 991, so the 0 at 992 marks the end of the pairs.
    EXPECT_EQ (list[992], 0) << "ends the pairs";

    std::vector<std::int32_t> selfReversed;
    for (std::int64_t k = 1; k < 1024; ++k)
        if (k == reversed (k, 10))
            selfReversed.push_back (static_cast<std::int32_t> (4 * k));
    // The self-reversed values are stored separately, from the top of the list downward, since
    // they need no swap partner.
    ASSERT_EQ (selfReversed.size(), 31u);
    for (std::size_t i = 0; i < selfReversed.size(); ++i)
        EXPECT_EQ (list[1023 - i], selfReversed[i]) << "from entry 1023 down, smallest first";
    // Entry 1024 is 0.
    EXPECT_EQ (list[1024], 0);
}

TEST (RealFftLargeTables, BlockReversalTableThenItsSwapPairList)
{
    for (const int m : { 19, 20, 23 })
    {
        SCOPED_TRACE (m);
        // The table has one entry per 4096-element block, 2^(m-12) of them; for m = 19 that is
        // 128.
        const std::int64_t entries = std::int64_t { 1 } << (m - 12);
        std::vector<std::int32_t> storage (static_cast<std::size_t> (entries + 1025 + 16), -1), list (1025 + 16);
        std::int32_t* table = primRoundUp32 (storage.data()) + 2; // directly behind the 136-byte header: 8 bytes past
        // Each entry must be 64 times the reversed block index, that is 2^6 times, and the
        // swap-pair list for 12 bits must follow the entries directly.
        const std::int32_t* end = primRealFftBlockReversalTable (m, 6, table);
        // The returned end lies past the entries and the 1025-entry list, rounded up to the next
        // aligned address.
        EXPECT_EQ (end, primRoundUp32 (table + entries + 1025));
        for (std::int64_t i = 0; i < entries; ++i)
            ASSERT_EQ (table[i], 64 * reversed (i, m - 12)) << i;
        primRealFftSwapPairList (12, list.data());
        EXPECT_EQ (std::vector<std::int32_t> (table + entries, table + entries + 1025),
                   std::vector<std::int32_t> (list.begin(), list.begin() + 1025));
    }
}

TEST (RealFftLargeTables, ColumnTwiddleTablesFollowTheirFormula)
{
    // Each level's factors for its column blocks and passes; the factors of
    // power t at column x of a pass completing length L are e^(-2 pi i t x / L),
    // x = column + d p over the outputs p of the earlier passes; the completing
    // radix-4 pass keeps F0, F1 of its first half. All but the last d of the
    // 2^(m-1) reserved factors are written.
    struct Case
    {
        const PrimRealFftLargeOrderShape& shape;
        int lanes;
        int m;
    };
    const Case cases[] = {
        { primRealFftLargeOrderShapeAvx, 8, 19 },   { primRealFftLargeOrderShapeSse42, 4, 18 },
        { primRealFftLargeOrderShapeSse42, 4, 20 }, { primRealFftLargeOrderShapeSse3, 4, 17 },
        { primRealFftLargeOrderShapeSse3, 4, 21 },  { primRealFftLargeOrderShapeSse3, 4, 22 },
    };
    for (const Case& c : cases)
    {
        // Orders above 19 are skipped under the emulator.
        if (kit::underEmulator() && c.m > 19)
            continue; // slow there, and the same code as the others
        SCOPED_TRACE (testing::Message() << "m = " << c.m << ", " << c.lanes << " lanes");
        const int T = c.m + 1;
        const auto sine = reference::sineTable (T);
        const PrimRealFftSplit split = c.shape.split (c.m);
        const int k = split.splitBits;
        // Each level has k split bits; d = 2^(m-k) is the column length, and a block holds
        // 2^(blockBits - k) columns.
        const std::int64_t d = std::int64_t { 1 } << (c.m - k);
        const std::int64_t columns = std::int64_t { 1 } << (split.blockBits - k);
        const std::int64_t reserved = std::int64_t { 1 } << (c.m - 1);

        // -7 marks every float the builder did not write, which the check after the loop relies
        // on.
        std::vector<float> storage (static_cast<std::size_t> (2 * reserved + 64), -7.0f);
        float* table = primRoundUp32 (storage.data());
        // The builder returns the end of the 2^(m-1) reserved complex factors, however many of
        // them it fills.
        EXPECT_EQ (primRealFftColumnTwiddleTable (c.m, split, c.lanes, sine.data(), T, table), table + 2 * reserved);

        std::int64_t blocks = 0; // of lanes factors: lanes cosines, then lanes negated sines
        int wrong = 0;
        const double twoPi = 2.0 * std::acos (-1.0);
        for (std::int64_t first = 0; first < d; first += columns)
        {
            std::int64_t earlier = 1;
            int lengthBits = c.m - k;
            for (int done = 0; done < k;)
            {
                const int left = k - done;
                // Two bits, that is a radix-4 pass, when 2, 4 or 6 bits remain, and three bits
                // (radix 8) otherwise; for k = 7 this gives passes of radix 8, 4 and 4, and for k
                // = 5 radix 8 then 4.
                const int radixBits = left == 2 || left == 4 || left == 6 ? 2 : 3;
                const bool completing = done + radixBits == k;
                lengthBits += radixBits;
                const std::int64_t L = std::int64_t { 1 } << lengthBits;
                // The completing pass covers only the first half of the earlier outputs, and only
                // the powers 1 and 2.
                for (std::int64_t p = 0; p < (completing ? earlier / 2 : earlier); ++p)
                    for (std::int64_t run = 0; run < columns; run += c.lanes)
                        for (int power = 1; power <= (completing ? 2 : (1 << radixBits) - 1); ++power, ++blocks)
                            for (int lane = 0; lane < c.lanes; ++lane)
                            {
                                const float* block = table + blocks * 2 * c.lanes;
                                const std::int64_t x = first + run + lane + d * p;
                                const reference::Complex w = reference::twiddle (sine, T, L, power * x);
                                // The angle is reduced modulo L before the double-precision cosine
                                // and sine are taken, so large products stay accurate.
                                const double angle = twoPi * static_cast<double> ((power * x) % L) / static_cast<double> (L);
                                // Each factor must match the model's float bits and also lie
                                // within 1e-7 of the exact cosine and negated sine, so a model
                                // that drifts from the formula is caught as well.
                                if (std::memcmp (&block[lane], &w.re, 4) != 0 || std::memcmp (&block[c.lanes + lane], &w.im, 4) != 0
                                    || std::abs (block[lane] - std::cos (angle)) > 1.0e-7
                                    || std::abs (block[c.lanes + lane] + std::sin (angle)) > 1.0e-7)
                                    if (++wrong < 4)
                                        ADD_FAILURE() << "block " << first << " p " << p << " power " << power << " x " << x;
                            }
                earlier <<= radixBits;
                done += radixBits;
            }
        }
        // blocks counts written blocks of lanes factors each, so this is the number of complex
        // factors written.
        const std::int64_t at = blocks * c.lanes;
        EXPECT_EQ (at, reserved - d);
        if (c.lanes == 4 && c.m == 20)
        {
            // For this case, 2^19 - 524288 + 520192 leaves d = 4096, that is k = 8 split bits.
            EXPECT_EQ (at, 520192) << "the Sse42 level of m = 20";
        }
        // The factors past the written ones must still hold the -7 sentinel in both floats.
        for (std::int64_t f = at; f < reserved; ++f)
            if (table[2 * f] != -7.0f || table[2 * f + 1] != -7.0f)
            {
                ADD_FAILURE() << "factor " << f << " written past the table's content";
                break;
            }
    }
}

//==============================================================================
// Permutations.

TEST_P (RealFftLarge, WholeArrayBitReversal)
{
    const Large& v = GetParam();
    // Eight values: 1 and 4, 3 and 6 change places, the table is not read.
    {
        const auto x = noise (16, 1u);
        std::vector<float> apart (16), inPlace = x;
        // With 8 values the members must not read the table, so a null pointer is passed.
        v.bitReverse (x.data(), apart.data(), 8, nullptr);
        v.bitReverseInPlace (inPlace.data(), 8, nullptr);
        // The 3-bit reversal of each destination index: slot 1 takes value 4, and slot 3 takes
        // value 6.
        const int order[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (apart[2 * i], x[2 * order[i]]) << i;
            EXPECT_EQ (apart[2 * i + 1], x[2 * order[i] + 1]) << i;
        }
        EXPECT_TRUE (sameBits (inPlace.data(), apart.data(), 16));
    }

    // 16 values are one tile, reversed within itself; then both sides of the
    // 65536 values where the out-of-place walk turns from the source to the
    // destination; aligned and not (the bits of every float kept, NaN too).
    for (const int m : { 4, 6, 16, 17 })
        for (const int shift : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "M = 2^" << m << ", offset " << 4 * shift);
            const std::int64_t M = std::int64_t { 1 } << m;
            // The table takes M / 4 entries plus spare room.
            std::vector<std::int32_t> table (static_cast<std::size_t> (M / 4 + 16));
            primRealFftBitReversalTable (m, table.data());
            auto x = noise (static_cast<std::size_t> (2 * M), 2u + static_cast<unsigned> (m));
            // A NaN in value 1's imaginary part, which sameBits compares by its bits, proves the
            // members move floats without passing them through arithmetic.
            x[3] = std::nanf ("0x1234");
            Floats src (x.size(), shift), dst (x.size(), shift);
            std::copy (x.begin(), x.end(), src.data);

            v.bitReverse (src.data, dst.data, M, table.data());
            int wrong = 0;
            // Stops after three failures; every check compares the whole complex value, both
            // floats.
            for (std::int64_t i = 0; i < M && wrong < 3; ++i)
                if (! sameBits (dst.data + 2 * reversed (i, m), x.data() + 2 * i, 2))
                    ADD_FAILURE() << "value " << i << " is not at " << reversed (i, m) << " (" << ++wrong << ")";
            EXPECT_TRUE (sameBits (src.data, x.data(), x.size())) << "src is left alone";

            // Reversing twice restores the order, so after this call src must equal x again, and
            // then the in-place member must reproduce dst.
            v.bitReverse (dst.data, src.data, M, table.data());
            EXPECT_TRUE (sameBits (src.data, x.data(), x.size())) << "twice is the identity, apart";
            v.bitReverseInPlace (src.data, M, table.data());
            EXPECT_TRUE (sameBits (src.data, dst.data, x.size())) << "in place as apart";
            v.bitReverseInPlace (src.data, M, table.data());
            EXPECT_TRUE (sameBits (src.data, x.data(), x.size())) << "twice is the identity, in place";
        }
}

TEST (RealFftLargePermutations, BlockReversalMovesEveryElementToItsTwelveBitReversal)
{
    // Every member of every variant, at each alignment path: 16-byte aligned,
    // 8 and 4 bytes off (and 2 for the byte moves of the other element sizes).
    std::vector<std::int32_t> list (1025 + 8);
    primRealFftSwapPairList (12, list.data());
    // Adapts a member taking float* to the void* signature shared with the 16- and 4-byte element
    // members, so one loop can drive all twelve.
    const auto complexMember = [] (ReverseInPlaceFn member) {
        return [member] (void* block, std::int64_t count, const std::int32_t* swapList) {
            member (static_cast<float*> (block), count, swapList);
        };
    };
    struct Member
    {
        const char* name;
        std::function<void (void*, std::int64_t, const std::int32_t*)> reverse;
        int elementBytes;
    };
    const Member members[] = {
        { "primRealFftBlockReverseAvx", complexMember (primRealFftBlockReverseAvx), 8 },
        { "primRealFftBlockReverseSse42", complexMember (primRealFftBlockReverseSse42), 8 },
        { "primRealFftBlockReverseSse3", complexMember (primRealFftBlockReverseSse3), 8 },
        { "primRealFftBlockReverse128Avx", primRealFftBlockReverse128Avx, 16 },
        { "primRealFftBlockReverse128Sse42", primRealFftBlockReverse128Sse42, 16 },
        { "primRealFftBlockReverse128Sse3", primRealFftBlockReverse128Sse3, 16 },
        { "primRealFftBlockReverse32Avx", primRealFftBlockReverse32Avx, 4 },
        { "primRealFftBlockReverse32Sse42", primRealFftBlockReverse32Sse42, 4 },
        { "primRealFftBlockReverse32Sse3", primRealFftBlockReverse32Sse3, 4 },
        { "primRealFftBlockReversePairsAvx", primRealFftBlockReversePairsAvx, 8 },
        { "primRealFftBlockReversePairsSse42", primRealFftBlockReversePairsSse42, 8 },
        { "primRealFftBlockReversePairsSse3", primRealFftBlockReversePairsSse3, 8 },
    };
    for (const Member& member : members)
    {
        if (! kit::missingFeatures (member.name).empty())
            continue;
        // Offsets in bytes from a 32-byte boundary: 0, 2, 4 and 8 reach every alignment path, 2
        // only for the members that move bytes.
        for (const int offset : { 0, 2, 4, 8 })
        {
            SCOPED_TRACE (testing::Message() << member.name << " at +" << offset);
            const std::size_t bytes = 4096 * static_cast<std::size_t> (member.elementBytes);
            std::vector<unsigned char> original (bytes), storage (bytes + 64);
            for (std::size_t i = 0; i < bytes; ++i)
                original[i] = static_cast<unsigned char> ((i * 131u) ^ (i >> 8));
            unsigned char* block = primRoundUp32 (storage.data()) + offset;
            std::memcpy (block, original.data(), bytes);
            // Every member reverses 4096 elements with the 12-bit swap-pair list built above.
            member.reverse (block, 4096, list.data());
            int wrong = 0;
            for (std::int64_t i = 0; i < 4096 && wrong < 3; ++i)
                if (std::memcmp (block + reversed (i, 12) * member.elementBytes, original.data() + i * member.elementBytes,
                                 static_cast<std::size_t> (member.elementBytes))
                    != 0)
                    ADD_FAILURE() << "element " << i << " is not at " << reversed (i, 12) << " (" << ++wrong << ")";

            // Fewer than four elements: nothing moves.
            std::memcpy (block, original.data(), 48);
            // A count below four must leave the block untouched; the 48 bytes compared cover three
            // 16-byte elements, and more than three of the smaller elements, so nothing past the
            // count may move either.
            member.reverse (block, 3, list.data());
            EXPECT_EQ (std::memcmp (block, original.data(), 48), 0);
        }
    }
}

//==============================================================================
// Rows of a column block.

TEST_P (RealFftLarge, GatherAndScatterRows)
{
    const Large& v = GetParam();
    // Rows of stride 100 complex values, of which the first 64 columns are gathered, leaving 36
    // values per row that scatter must not touch.
    constexpr std::int64_t stride = 100, rows = 8, cols = 64;
    const auto data = noise (static_cast<std::size_t> (2 * stride * rows), 5u);
    for (const int shift : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "rows at +" << 4 * shift << " bytes");
        Floats source (data.size(), shift), work (static_cast<std::size_t> (2 * rows * cols));
        std::copy (data.begin(), data.end(), source.data);
        // Gathers the first cols complex values of each row into contiguous rows of the work
        // buffer; the bits must arrive unchanged.
        v.gather (source.data, work.data, stride, rows, cols);
        for (std::int64_t r = 0; r < rows; ++r)
            EXPECT_TRUE (sameBits (work.data + 2 * r * cols, data.data() + 2 * r * stride, 2 * cols)) << "row " << r;

        // interleave 0 copies the bytes, 1 turns each 64-byte unit of split
        // blocks into 8 interleaved values; 2 does so on Avx only.
        for (const int interleave : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "interleave " << interleave);
            Floats back (data.size(), shift);
            std::copy (data.begin(), data.end(), back.data);
            // Scatters the same work rows back over a fresh copy of the data.
            v.scatter (back.data, work.data, stride, rows, cols, interleave);
            // Interleave 1 always converts from split blocks; interleave 2 converts only on Avx,
            // and on the SSE variants it copies bytes like interleave 0.
            const bool converts = interleave == 1 || (interleave == 2 && v.anyNonZeroInterleaves);
            for (std::int64_t r = 0; r < rows; ++r)
            {
                // fromSplit reads the work row as split blocks of lanes reals followed by lanes
                // imaginaries; interleaving those values is the expected output whenever scatter
                // converts.
                const auto values = reference::fromSplit (work.data + 2 * r * cols, cols, v.lanes);
                const auto expected = converts ? reference::toFloats (values)
                                               : std::vector<float> (work.data + 2 * r * cols, work.data + 2 * (r + 1) * cols);
                EXPECT_TRUE (sameBits (back.data + 2 * r * stride, expected.data(), 2 * cols)) << "row " << r;
                // Columns cols to stride - 1 of every row must keep the original data.
                EXPECT_TRUE (sameBits (back.data + 2 * r * stride + 2 * cols, data.data() + 2 * r * stride + 2 * cols,
                                       2 * (stride - cols)))
                    << "the rest of row " << r << " is left alone";
            }
        }
    }
}

TEST (RealFftLargeRows, PlanarRowsIntoSplitBlocksAndBack)
{
    if (! kit::missingFeatures ("primRealFftGatherRowsPlanarSse3").empty())
        GTEST_SKIP() << "needs SSE3";
    constexpr std::int64_t stride = 40, rows = 3, cols = 16;
    const auto re = noise (static_cast<std::size_t> (stride * rows), 6u), im = noise (static_cast<std::size_t> (stride * rows), 7u);
    for (const int shift : { 0, 1 })
    {
        // Only the real plane is shifted, so the two planes are read at different alignments.
        Floats a (re.size(), shift), b (im.size()), work (static_cast<std::size_t> (2 * rows * cols));
        std::copy (re.begin(), re.end(), a.data);
        std::copy (im.begin(), im.end(), b.data);
        primRealFftGatherRowsPlanarSse3 (a.data, b.data, work.data, stride, rows, cols);
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t c = 0; c < cols; ++c)
            {
                // Each row takes 2 cols floats in groups of four columns, 4 reals and then 4
                // imaginaries; for column 5 of row 0 the real is at 8 + 1 = 9 and the imaginary at
                // 13.
                const std::int64_t at = 2 * (r * cols) + (c / 4) * 8 + c % 4;
                EXPECT_EQ (work.data[at], re[static_cast<std::size_t> (r * stride + c)]);
                EXPECT_EQ (work.data[at + 4], im[static_cast<std::size_t> (r * stride + c)]);
            }
        Floats c (re.size(), shift), d (im.size());
        // Scattering back must restore both planes' first cols values of each row bit for bit.
        primRealFftScatterRowsPlanarSse3 (c.data, d.data, work.data, stride, rows, cols);
        for (std::int64_t r = 0; r < rows; ++r)
        {
            EXPECT_TRUE (sameBits (c.data + r * stride, re.data() + r * stride, cols));
            EXPECT_TRUE (sameBits (d.data + r * stride, im.data() + r * stride, cols));
        }
    }
}

//==============================================================================
// Passes.

TEST_P (RealFftLarge, ColumnPassesFollowTheModel)
{
    const Large& v = GetParam();
    // Any factors will do for the arithmetic: noise, with NaN behind the h, 3h
    // or 7h factors a pass may read.
    struct Case
    {
        int radix;
        std::int64_t h, g;
        PassFn forward, inverse;
        std::int64_t factors;
    };
    const Case cases[] = {
        { 8, 64, 2, v.radix8, v.radix8Inverse, 7 * 64 },     { 8, 512, 1, v.radix8, v.radix8Inverse, 7 * 512 },
        { 4, 64, 4, v.radix4, v.radix4Inverse, 3 * 64 },     { 4, 16, 16, v.radix4, v.radix4Inverse, 3 * 16 },
        { 4, 256, 1, v.radix4, v.radix4Inverse, 256 },       { 4, 4096, 1, v.radix4, v.radix4Inverse, 4096 },
    };
    for (const Case& c : cases)
        for (const bool inverse : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "radix " << c.radix << ", h " << c.h << ", g " << c.g
                                             << (inverse ? ", inverse" : ""));
            // n counts complex values; for example, 8 x 64 x 2 = 1024.
            const std::int64_t n = c.radix * c.h * c.g;
            auto table = noise (static_cast<std::size_t> (2 * c.factors + 64), 11u);
            std::fill (table.begin() + 2 * c.factors, table.end(), std::nanf (""));
            const auto x = noise (static_cast<std::size_t> (2 * n), 12u);
            Floats buffer (x.size());
            std::copy (x.begin(), x.end(), buffer.data);
            (inverse ? c.inverse : c.forward) (buffer.data, c.h, c.g, table.data());

            auto expected = reference::fromSplit (x.data(), n, v.lanes);
            // A radix-4 pass with g = 1 is the completing pass, which the model handles
            // separately; those cases reserve only h factors.
            if (c.radix == 4 && c.g == 1)
                reference::completingPass (expected, c.h, table.data(), v.lanes, inverse);
            else
                reference::columnPass (expected, c.h, c.g, c.radix, table.data(), v.lanes, inverse);
            // The model works on interleaved values, so its result is converted back to split
            // blocks before the bitwise comparison.
            EXPECT_TRUE (sameBits (buffer.data, reference::toSplit (expected, v.lanes).data(), x.size()));
        }
}

TEST_P (RealFftLarge, LeavesFollowTheModel)
{
    const Large& v = GetParam();
    // Under the emulator only sizes up to 2^10 run.
    const int lastM = kit::underEmulator() ? 10 : 16;
    for (int m = 6; m <= lastM; ++m)
    {
        const std::int64_t d = std::int64_t { 1 } << m;
        // As in the mid-order test, the sine table's order is at least 10 and one more than m
        // above that.
        const int T = m + 1 <= 10 ? 10 : m + 1;
        const auto sine = reference::sineTable (T);
        std::vector<float> twiddleStorage (static_cast<std::size_t> (2 * d + 16));
        float* twiddles = primRoundUp32 (twiddleStorage.data());
        v.leafTwiddles (m, sine.data(), T, twiddles);
        const PrimRealFftPassPlan plan = v.plan (m);
        const std::vector<int> radices (plan.radix, plan.radix + plan.count);
        const auto x = noise (static_cast<std::size_t> (2 * d), 30u + static_cast<unsigned> (m));
        Floats work (x.size());

        for (const bool inverse : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "d = 2^" << m << (inverse ? ", inverse" : ""));
            const LeafFn leaf = inverse ? v.leafInverse : v.leaf;
            // The leaf model reads the same twiddle table the kernel uses, so a mismatch points at
            // the kernel's arithmetic rather than at the table.
            const auto values = reference::leafKernel (reference::toComplex (x), radices, twiddles, v.lanes, inverse);
            const auto interleaved = reference::toFloats (values);
            const auto split = reference::toSplit (values, v.lanes);
            // Comparing the model with the DFT of the bit-reversed input is limited to m up to 12.
            if (m <= 12)
            {
                EXPECT_LE (relativeRmsError (interleaved, interleavedFft (bitReversedCopy (x), inverse)), 1.0e-7 * m)
                    << "the model itself";
            }

            // Aligned rows work in place, others in the work buffer.
            for (const int shift : { 0, 1, 2, 4 })
            {
                Floats data (x.size(), shift);
                std::copy (x.begin(), x.end(), data.data);
                // Interleave 0 must leave the output in split blocks; interleave 1 must leave it
                // interleaved.
                leaf (data.data, d, twiddles, work.data, 0);
                EXPECT_TRUE (sameBits (data.data, split.data(), x.size())) << "split, at +" << 4 * shift;

                std::copy (x.begin(), x.end(), data.data);
                leaf (data.data, d, twiddles, work.data, 1);
                EXPECT_TRUE (sameBits (data.data, interleaved.data(), x.size())) << "interleaved, at +" << 4 * shift;
            }
            Floats data (x.size());
            std::copy (x.begin(), x.end(), data.data);
            // Interleave 2 is checked once, aligned: interleaved on Avx and split on the SSE
            // variants.
            leaf (data.data, d, twiddles, work.data, 2);
            EXPECT_TRUE (sameBits (data.data, (v.anyNonZeroInterleaves ? interleaved : split).data(), x.size()))
                << "interleave 2";
        }
    }
}

TEST_P (RealFftLarge, ANestedLevelIsTheDftOfItsBitReversedRows)
{
    // The level of order m that the largest orders nest below their top level:
    // its tables built at depth 1, its rows leaves, its output split blocks.
    const Large& v = GetParam();
    if (kit::underEmulator())
        GTEST_SKIP() << "2^17 points and more: slow under the emulator";
    const std::string name = v.name;
    // Each variant's nested level has its own order: 19 for Avx, 18 for Sse42 and 17 for Sse3.
    const int m = name == "primRealFftLeafKernelAvx" ? 19 : name == "primRealFftLeafKernelSse42" ? 18 : 17;
    const int T = m + 1;
    const auto sine = reference::sineTable (T);
    // 16 bytes per point is enough for this level's tables; the ASSERT below stops the test if the
    // builder ends past that.
    std::vector<std::uint8_t> tables (static_cast<std::size_t> (16) << m);
    // The record starts zeroed; only scale is set, and it is applied only when one of the scaled
    // flags below is set.
    PrimRealFftSpec record {};
    record.scale = 0.25f;
    const std::uint8_t* end = v.levelTables (&record, m, sine.data(), T, 1, primRoundUp32 (tables.data()));
    ASSERT_LE (end, tables.data() + tables.size());
    // Building at depth 1 must fill slot 1 of levelTwiddles and leave slot 0 null.
    EXPECT_NE (record.levelTwiddles[1], nullptr);
    EXPECT_EQ (record.levelTwiddles[0], nullptr);

    const std::int64_t M = std::int64_t { 1 } << m;
    const auto x = noise (static_cast<std::size_t> (2 * M), 40u);
    // The builder sets the work size in the record; 32 spare bytes allow the start to be rounded
    // up.
    std::vector<std::uint8_t> work (static_cast<std::size_t> (record.workBytes) + 32);
    for (const bool inverse : { false, true })
        for (const bool scaled : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (inverse ? "inverse" : "forward") << (scaled ? ", scaled" : ""));
            // At most one flag is set, matching the direction under test, so every combination of
            // direction and scaling is covered.
            record.forwardScaled = scaled && ! inverse;
            record.inverseScaled = scaled && inverse;
            Floats data (x.size());
            // The level expects bit-reversed rows, so feeding the bit-reversed input should make
            // its output the plain DFT of x.
            const auto input = bitReversedCopy (x);
            std::copy (input.begin(), input.end(), data.data);
            (inverse ? v.stepInverse : v.step) (&record, data.data, m, 1, reinterpret_cast<float*> (primRoundUp32 (work.data())));

            auto expected = interleavedFft (x, inverse);
            if (scaled)
                for (auto& value : expected)
                    value *= 0.25;
            // The level leaves its output in split blocks of lanes; converting it back lets it be
            // compared with the interleaved double-precision DFT.
            const auto values = reference::toFloats (reference::fromSplit (data.data, M, v.lanes));
            EXPECT_LE (relativeRmsError (values, expected), 1.0e-7 * m);
        }
}

INSTANTIATE_TEST_SUITE_P (Variants, RealFftLarge, ::testing::ValuesIn (larges()), nameOf);

TEST (RealFftLargePasses, RadixTwoStagesMergeTheDftsOfDecimations)
{
    // Eight 8-point DFTs of the bit-reversed decimations of 64 points become the
    // 64-point DFT; the inverse likewise with e^+.
    struct Member
    {
        const char* name;
        void (*forward) (float*, std::int64_t, std::int64_t, const float*, std::int32_t, std::int32_t);
        void (*inverse) (float*, std::int64_t, std::int64_t, const float*, std::int32_t, std::int32_t);
    };
    const Member members[] = { { "primRealFftRadix2ForwardAvx", primRealFftRadix2ForwardAvx, primRealFftRadix2InverseAvx },
                               { "primRealFftRadix2ForwardSse42", primRealFftRadix2ForwardSse42,
                                 primRealFftRadix2InverseSse42 } };
    constexpr std::int64_t total = 64, block = 8, blocks = total / block;
    // total / 4 = 16 factors e^(-2 pi i j / 64) for j = 0 to 15, cosine then negated sine, the
    // sign convention of the forward stages.
    std::vector<float> table (2 * total / 4);
    for (std::int64_t j = 0; j < total / 4; ++j)
    {
        const double angle = 2.0 * std::acos (-1.0) * static_cast<double> (j) / total;
        table[2 * j] = static_cast<float> (std::cos (angle));
        table[2 * j + 1] = static_cast<float> (-std::sin (angle));
    }
    const auto x = noise (2 * total, 50u);
    for (const Member& member : members)
        for (const bool inverse : { false, true })
        {
            if (! kit::missingFeatures (member.name).empty())
                continue;
            SCOPED_TRACE (testing::Message() << member.name << (inverse ? ", inverse" : ""));
            std::vector<float> data (2 * total);
            // Block b holds the 8-point DFT of x[r + 8 j] with r = reversed(b, 3); the three
            // radix-2 stages must merge these into the 64-point DFT.
            for (std::int64_t b = 0; b < blocks; ++b)
            {
                std::vector<float> decimation (2 * block);
                for (std::int64_t j = 0; j < block; ++j)
                {
                    decimation[2 * j] = x[2 * (reversed (b, 3) + blocks * j)];
                    decimation[2 * j + 1] = x[2 * (reversed (b, 3) + blocks * j) + 1];
                }
                const auto dft = interleavedFft (decimation, inverse);
                for (std::int64_t j = 0; j < 2 * block; ++j)
                    data[2 * b * block + j] = static_cast<float> (dft[j]);
            }
            (inverse ? member.inverse : member.forward) (data.data(), total, block, table.data(), 0, 16);
            // The tolerance is looser than elsewhere because the input blocks are double results
            // rounded to float.
            EXPECT_LE (relativeRmsError (data, interleavedFft (x, inverse)), 1.0e-6);

            // With the last argument 0 the stages must leave every value exactly as it was.
            const auto before = data;
            (inverse ? member.inverse : member.forward) (data.data(), total, block, table.data(), 0, 0);
            EXPECT_EQ (data, before) << "chunk 0 skips the stages";
        }
}

// The real FFT's tables and pass plans against their formulas and the stated
// examples.

#include "RealFftVariants.h"
#include "reference/RealFftReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace realfft;

namespace
{
// Copies the float's storage into an integer so the tests compare exact bit patterns; this tells
// +0 from -0, which == treats as equal.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** The sine table the set-up reads for an order, and its order. */
std::pair<std::vector<float>, int> sineFor (int order)
{
    // Orders up to 10 read the order-10 table and larger orders a table of their own order, so
    // order 5 gives T = 10 and order 12 gives T = 12.
    const int T = order <= 10 ? 10 : order;
    return { reference::sineTable (T), T };
}

/** Bin k of the stored entry e of a direct-form table of the pair-swapped order 2, 1, 4, 3, ... */
std::int64_t binOfEntry (std::int64_t e)
{
    // Undoes the pair swap of a direct-form table: entry 0 holds bin 2, entry 1 bin 1, entry 2 bin
    // 4, entry 3 bin 3.
    return e % 2 == 0 ? e + 2 : e;
}

/** Entry e of a table in the variant's arrangement: (first, second) value. */
reference::Complex entryAt (const std::vector<float>& table, std::int64_t e, bool splitBlocks)
{
    // Interleaved layout: entry e is the pair at floats 2e and 2e + 1.
    if (! splitBlocks)
        return { table[2 * e], table[2 * e + 1] };
    // Split layout: each group of four entries takes 8 floats, the four first values and then the
    // four second values; e = 5 is group 1, lane 1, read from floats 9 and 13.
    const std::int64_t group = e / 4, lane = e % 4;
    return { table[8 * group + lane], table[8 * group + 4 + lane] };
}
} // namespace

//==============================================================================
TEST (RealFftSineTables, TheStaticTableIsTheComputedTableOfOrderTen)
{
    // 257 values for the order-10 table, plus slack so the pointer rounded up to 32 bytes still
    // has 257 floats inside the vector.
    std::vector<float> computed (257 + 32);
    float* t = primRoundUp32 (computed.data());
    primRealFftComputeTwiddles (10, t);
    // Each entry is compared bit for bit, so the static and computed tables must agree even on the
    // sign of a zero.
    for (int i = 0; i <= 256; ++i)
        EXPECT_EQ (bitsOf (primRealFftStaticTwiddles[i]), bitsOf (t[i])) << i;
    EXPECT_EQ (primRealFftStaticTwiddles[0], 0.0f);
    EXPECT_EQ (primRealFftStaticTwiddles[256], 1.0f);
}

TEST (RealFftSineTables, OrderElevenFromTheSineThenTheCosine)
{
    // The -1 fill shows any write past the 513 values at t[513].
    std::vector<float> storage (513 + 64, -1.0f);
    float* t = primRoundUp32 (storage.data());
    // The returned pointer is the end of the 513 values rounded up to 32 bytes.
    float* end = primRealFftComputeTwiddles (11, t);
    EXPECT_EQ (end, primRoundUp32 (t + 513));
    EXPECT_EQ (t[0], 0.0f);
    // Expected value is the double-precision sine rounded once to float, as the test's name places
    // the first half on the sine.
    EXPECT_EQ (t[256], static_cast<float> (std::sin (6.283185307179586 / 2048 * 256))) << "the sine branch";
    EXPECT_EQ (t[512], 1.0f);
    EXPECT_EQ (t[513], -1.0f) << "nothing beyond N/4 + 1 values";
    const auto model = reference::sineTable (11);
    EXPECT_EQ (std::vector<float> (t, t + 513), model);
}

//==============================================================================
TEST (RealFftBitReversal, EntriesAreTwiceTheReversedIndexThenAClosingZero)
{
    // Room for the order-18 table, 65536 entries and the closing zero, plus alignment slack; the
    // -1 fill marks entries left untouched.
    std::vector<std::int32_t> storage (70000 + 16, -1);
    std::int32_t* out = primRoundUp32 (storage.data());

    // Order 1 writes nothing and hands back out itself.
    EXPECT_EQ (primRealFftBitReversalTable (1, out), out) << "nothing below complex order 2";
    EXPECT_EQ (out[0], -1);

    // Order 7 reverses 5 bits, so 32 entries and then the closing zero.
    std::int32_t* end = primRealFftBitReversalTable (7, out);
    // Index 1 (00001) reversed over 5 bits is 10000 = 16, doubled 32; index 3 (00011) gives 11000
    // = 24, doubled 48.
    const std::vector<std::int32_t> start { 0, 32, 16, 48, 8, 40 };
    EXPECT_EQ (std::vector<std::int32_t> (out, out + 6), start);
    EXPECT_EQ (out[32], 0) << "33 entries, the last closing the table";
    // 33 int32 entries rounded up to 32 bytes (8 entries) put the end at out + 40.
    EXPECT_EQ (end, primRoundUp32 (out + 33));

    primRealFftBitReversalTable (6, out);
    EXPECT_EQ (std::vector<std::int32_t> (out, out + 17),
               (std::vector<std::int32_t> { 0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0 }));

    // Brute-force check over several orders; m = 2 reverses zero bits, so its table is the single
    // entry 0 and then the closing 0.
    for (const int m : { 2, 3, 10, 18 })
    {
        SCOPED_TRACE (m);
        primRealFftBitReversalTable (m, out);
        const int bits = m - 2;
        for (std::int32_t i = 0; i < (1 << bits); ++i)
        {
            std::int32_t reversed = 0;
            for (int b = 0; b < bits; ++b)
                reversed |= ((i >> b) & 1) << (bits - 1 - b);
            if (out[i] != 2 * reversed)
                ADD_FAILURE() << "entry " << i;
        }
        // The closing zero sits right after the 2^bits entries.
        EXPECT_EQ (out[1 << bits], 0);
    }
}

//==============================================================================
TEST (RealFftRecombinationTables, OrderFiveExamples)
{
    std::vector<float> storage (64);
    float* out = primRoundUp32 (storage.data());
    // Order 5 is 32 points, so a quarter is 8 entries of two floats; out + 16 is already on a
    // 32-byte boundary.
    float* end = primRealFftRecombineTableForwardAvx (5, primRealFftStaticTwiddles, 10, out);
    EXPECT_EQ (end, out + 16) << "8 entries";
    const double twoPi = 2.0 * std::acos (-1.0);
    // As checked here, a forward entry for bin k is (0.5 cos(2πk/32), 0.5 - 0.5 sin(2πk/32)), and
    // entry 0 holds bin 2.
    EXPECT_FLOAT_EQ (out[0], 0.5f * static_cast<float> (std::cos (twoPi * 2 / 32))) << "bin 2 first";
    EXPECT_FLOAT_EQ (out[1], 0.5f - 0.5f * static_cast<float> (std::sin (twoPi * 2 / 32)));
    EXPECT_FLOAT_EQ (out[2], 0.5f * static_cast<float> (std::cos (twoPi * 1 / 32))) << "then bin 1";
    // Entry 6 holds bin 8, a quarter of 32, where cos is 0 and 0.5 - 0.5·sin(π/2) is 0.
    EXPECT_EQ (out[12], 0.0f) << "bin 8, second last";
    EXPECT_EQ (out[13], 0.0f);
    EXPECT_FLOAT_EQ (out[14], 0.5f * static_cast<float> (std::cos (twoPi * 7 / 32))) << "bin 7 last";

    // The inverse table overwrites the same buffer; its bin-8 entry is expected as (0, -1).
    primRealFftRecombineTableInverseAvx (5, primRealFftStaticTwiddles, 10, out);
    EXPECT_EQ (out[12], 0.0f);
    EXPECT_EQ (out[13], -1.0f);
    // The bit check rejects -0, which the == above would accept.
    EXPECT_EQ (bitsOf (out[12]), 0u) << "no negative zero";

    // Sse3: A of bins 2, 1, 4, 3, then B of the same bins, then bins 6, 5, 8, 7.
    primRealFftBuildInverseRecombinationSse3 (5, primRealFftStaticTwiddles, 10, out);
    // Bins 6, 5, 8, 7 form the second block at float 8; bin 8 is lane 2 and its B values sit 4
    // floats after the A values, at float 14.
    EXPECT_EQ (out[4 + 8 + 2], -1.0f) << "B of bin 8 in the second block";
    EXPECT_EQ (out[8 + 2], 0.0f) << "A of bin 8";
    EXPECT_FLOAT_EQ (out[1], static_cast<float> (std::cos (twoPi * 1 / 32))) << "A of bin 1, second lane";
}

// Checks every stored factor of both table forms of every variant bit for bit against the
// reference, across single- and two-level orders.
TEST (RealFftRecombinationTables, EveryEntryOfEveryVariantAndForm)
{
    for (const Variant& v : variants())
        for (const int order : { 5, 6, 9, 12, 18, 19, 20, 21 })
        {
            SCOPED_TRACE (testing::Message() << v.name << " order " << order);
            const auto [sine, T] = sineFor (order);
            const std::int64_t quarter = (std::int64_t { 1 } << order) / 4;
            // From the variant's twoLevelOrder on, the table holds primRealFftFineBins fine
            // entries followed by quarter / primRealFftFineBins coarse entries instead of one
            // entry per bin.
            const bool twoLevel = order >= v.twoLevelOrder;
            const bool split = std::string (v.name) == "Sse3";
            const std::int64_t entries = twoLevel ? primRealFftFineBins + quarter / primRealFftFineBins : quarter;

            for (const bool forward : { true, false })
            {
                // The -7 fill plus 64 floats of slack leave room for rounding up and show
                // untouched floats.
                std::vector<float> storage (static_cast<std::size_t> (2 * entries + 64), -7.0f);
                float* out = primRoundUp32 (storage.data());
                float* end = (forward ? v.forwardRecombination : v.inverseRecombination) (order, sine.data(), T, out);
                EXPECT_EQ (end, primRoundUp32 (out + 2 * entries));
                const std::vector<float> table (out, out + 2 * entries);

                const std::int64_t fine = twoLevel ? primRealFftFineBins : quarter;
                int wrong = 0;
                for (std::int64_t e = 0; e < fine; ++e)
                {
                    // The last argument is true only for forward single-level tables; two-level
                    // fine entries and all inverse entries use false.
                    const auto expected = reference::recombinationFactor (sine, T, order, binOfEntry (e), forward && ! twoLevel);
                    const auto stored = entryAt (table, e, split);
                    // Mismatches are counted rather than reported one by one, so a wrong large
                    // table gives a single failure.
                    wrong += bitsOf (stored.re) != bitsOf (expected.re) || bitsOf (stored.im) != bitsOf (expected.im);
                }
                for (std::int64_t j = 0; twoLevel && j < quarter / primRealFftFineBins; ++j)
                {
                    // Coarse entry j is the factor of bin primRealFftFineBins · j.
                    const auto expected = reference::recombinationFactor (sine, T, order, primRealFftFineBins * j, false);
                    const std::int64_t at = 2 * primRealFftFineBins + 2 * j; // coarse pairs interleaved, every variant
                    wrong += bitsOf (table[at]) != bitsOf (expected.re) || bitsOf (table[at + 1]) != bitsOf (expected.im);
                }
                EXPECT_EQ (wrong, 0) << (forward ? "forward" : "inverse");
            }
        }
}

//==============================================================================
TEST (RealFftPassPlans, TheStatedSchedules)
{
    struct Case
    {
        PlanFn plan;
        int m;
        std::vector<int> radices;
    };
    // Each schedule multiplies to 2^m / 4, the remaining factor of 4 being the first pass outside
    // the plan; Avx m = 7 gives 4 · 8 = 32 = 128 / 4.
    const Case cases[] = {
        // Avx (the first radix-4 pass left out)
        { primRealFftPassPlanAvx, 6, { 4, 4 } },
        { primRealFftPassPlanAvx, 7, { 4, 8 } },
        { primRealFftPassPlanAvx, 8, { 4, 4, 4 } },
        { primRealFftPassPlanAvx, 9, { 4, 8, 4 } },
        { primRealFftPassPlanAvx, 10, { 4, 8, 8 } },
        { primRealFftPassPlanAvx, 11, { 4, 8, 4, 4 } },
        { primRealFftPassPlanAvx, 12, { 4, 4, 4, 4, 4 } },
        { primRealFftPassPlanAvx, 13, { 4, 8, 4, 4, 4 } },
        { primRealFftPassPlanAvx, 14, { 4, 4, 4, 4, 4, 4 } },
        { primRealFftPassPlanAvx, 15, { 4, 8, 4, 4, 4, 4 } },
        { primRealFftPassPlanAvx, 16, { 4, 4, 4, 4, 4, 4, 4 } },
        { primRealFftPassPlanAvx, 17, { 4, 8, 4, 4, 4, 4, 4 } },
        { primRealFftPassPlanAvx, 18, { 4, 4, 4, 4, 4, 4, 4, 4 } },
        // Sse42
        { primRealFftPassPlanSse42, 4, { 4 } },
        { primRealFftPassPlanSse42, 5, { 8 } },
        { primRealFftPassPlanSse42, 6, { 4, 4 } },
        { primRealFftPassPlanSse42, 7, { 4, 8 } },
        { primRealFftPassPlanSse42, 8, { 8, 8 } },
        { primRealFftPassPlanSse42, 9, { 4, 4, 8 } },
        { primRealFftPassPlanSse42, 10, { 4, 8, 8 } },
        { primRealFftPassPlanSse42, 11, { 8, 8, 8 } },
        { primRealFftPassPlanSse42, 12, { 4, 4, 8, 8 } },
        { primRealFftPassPlanSse42, 13, { 4, 8, 8, 8 } },
        { primRealFftPassPlanSse42, 14, { 8, 8, 8, 8 } },
        { primRealFftPassPlanSse42, 15, { 4, 4, 8, 8, 8 } },
        { primRealFftPassPlanSse42, 16, { 4, 8, 8, 8, 8 } },
        { primRealFftPassPlanSse42, 17, { 8, 8, 8, 8, 8 } },
        // Sse3
        { primRealFftPassPlanSse3, 4, { 4 } },
        { primRealFftPassPlanSse3, 5, { 8 } },
        { primRealFftPassPlanSse3, 6, { 4, 4 } },
        { primRealFftPassPlanSse3, 7, { 8, 4 } },
        { primRealFftPassPlanSse3, 8, { 4, 4, 4 } },
        { primRealFftPassPlanSse3, 9, { 4, 8, 4 } },
        { primRealFftPassPlanSse3, 10, { 8, 8, 4 } },
        { primRealFftPassPlanSse3, 11, { 8, 8, 8 } },
        { primRealFftPassPlanSse3, 12, { 4, 8, 8, 4 } },
        { primRealFftPassPlanSse3, 13, { 8, 8, 8, 4 } },
        { primRealFftPassPlanSse3, 14, { 8, 8, 8, 8 } },
        { primRealFftPassPlanSse3, 15, { 4, 8, 8, 8, 4 } },
        { primRealFftPassPlanSse3, 16, { 4, 8, 8, 8, 8 } },
    };
    for (const auto& c : cases)
    {
        const PrimRealFftPassPlan plan = c.plan (c.m);
        EXPECT_EQ (std::vector<int> (plan.radix, plan.radix + plan.count), c.radices) << "m = " << c.m;
    }
}

TEST (RealFftTwiddleTables, TheFirstSectionOfOrderSeven)
{
    std::vector<float> storage (1024);
    float* out = primRoundUp32 (storage.data());
    // Complex order 6 built from the static order-10 table; its first pass has 4 positions and
    // span 16.
    primRealFftBuildMidOrderTwiddlesSse42 (6, primRealFftStaticTwiddles, 10, out);
    // Per power p, four cosines then four negated sines of 2π·p·k/16 for k = 0..3; for p = 3, k =
    // 3 the angle index is 9, whose sine is -0.38268343, stored negated as +0.38268343.
    const std::vector<float> expected {
        1, 0.9238795f, 0.70710677f, 0.38268343f, 0, -0.38268343f, -0.70710677f, -0.9238795f,
        1, 0.70710677f, 0, -0.70710677f, 0, -0.70710677f, -1, -0.70710677f,
        1, 0.38268343f, -0.70710677f, -0.9238795f, 0, -0.9238795f, -0.70710677f, 0.38268343f,
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (bitsOf (out[i]), bitsOf (expected[i])) << i << " (zeros positive)";
}

TEST (RealFftTwiddleTables, EveryFactorOfEveryPassFromTheSineTable)
{
    for (const Variant& v : variants())
        for (int m = std::string (v.name) == "Avx" ? 6 : 4; m <= largestTestedMidOrder (v); ++m)
        {
            SCOPED_TRACE (testing::Message() << v.name << " m = " << m);
            // The sine table is the one the set-up uses for real order m + 1.
            const int order = m + 1;
            const auto [sine, T] = sineFor (order);
            // M = 2^m complex points; the table may fill 2M floats, 8M bytes.
            const std::int64_t M = std::int64_t { 1 } << m;
            std::vector<float> storage (static_cast<std::size_t> (2 * M + 64), -7.0f);
            float* out = primRoundUp32 (storage.data());
            EXPECT_EQ (v.midOrderTwiddles (m, sine.data(), T, out), primRoundUp32 (out + 2 * M));

            // Per pass: positions in groups of the lane count (4, or 8 on Avx
            // where the pass has as many), per power the cosines, then -sines.
            const int lanes = std::string (v.name) == "Avx" ? 8 : 4;
            const PrimRealFftPassPlan plan = v.plan (m);
            const float* w = out;
            // The span starts at 4 and grows by each pass's radix, a pass's positions being the
            // span before it; Sse42 m = 6 with plan {4, 4} has 4 then 16 positions.
            std::int64_t span = 4;
            int wrong = 0;
            for (int pass = 0; pass < plan.count; ++pass)
            {
                const std::int64_t radix = plan.radix[pass], positions = span;
                span *= radix;
                // A pass with fewer positions than lanes is grouped by its positions, so an Avx
                // pass with 4 positions uses groups of 4.
                const std::int64_t group = std::min<std::int64_t> (lanes, positions);
                for (std::int64_t k0 = 0; k0 < positions; k0 += group)
                    for (std::int64_t power = 1; power < radix; ++power, w += 2 * group)
                        for (std::int64_t lane = 0; lane < group; ++lane)
                        {
                            // The factor for a lane is the power times its position, over the
                            // pass's span.
                            const auto expected = reference::twiddle (sine, T, span, power * (k0 + lane));
                            wrong += bitsOf (w[lane]) != bitsOf (expected.re) || bitsOf (w[group + lane]) != bitsOf (expected.im);
                        }
            }
            EXPECT_EQ (wrong, 0);
            // Each pass adds (radix - 1) · positions = new span - old span factors, which sum from
            // 4 to M; Sse42 m = 6 gives 12 + 48 = 60.
            EXPECT_EQ (w - out, 2 * (M - 4)) << "M - 4 factors";
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ (bitsOf (w[i]), 0u) << "the closing 32 bytes are +0, float " << i;
            // 2(M - 4) floats of factors plus the 8 zeros fill exactly 2M floats.
            EXPECT_EQ (out[2 * M], -7.0f) << "nothing written beyond the 8 M bytes";
        }

    // No twiddled pass for M <= 8: nothing written (the 8 M bytes could not
    // hold a pass and the closing zeros).
    for (const Variant& v : variants())
        for (const int m : { 2, 3 })
        {
            float unused[32];
            std::fill (std::begin (unused), std::end (unused), -7.0f);
            // m = 2 and 3 hand back the pointer unchanged and write nothing.
            EXPECT_EQ (v.midOrderTwiddles (m, primRealFftStaticTwiddles, 10, unused), unused) << v.name << " m = " << m;
            EXPECT_EQ (std::count (std::begin (unused), std::end (unused), -7.0f), 32) << v.name << " m = " << m;
        }
}

//==============================================================================
TEST (RealFftZeroBytes, ClearsExactlyTheBytesAsked)
{
    struct Member
    {
        const char* name;
        PrimStatus (*zero) (std::uint8_t*, std::int32_t);
    };
    const Member members[] = { { "primZeroBytesAvx", &primZeroBytesAvx },
                               { "primZeroBytesSse42", &primZeroBytesSse42 },
                               { "primZeroBytesSse3", &primZeroBytesSse3 } };
    for (const auto& member : members)
    {
        // Members whose CPU features are reported missing are skipped rather than called.
        if (! kit::missingFeatures (member.name).empty())
            continue;
        SCOPED_TRACE (member.name);
        std::uint8_t byte = 7;
        EXPECT_EQ (member.zero (nullptr, 136), primErrNullPointer);
        // Length 0 and -1 are refused, and the byte shows nothing was written.
        EXPECT_EQ (member.zero (&byte, 0), primErrBadLength);
        EXPECT_EQ (member.zero (&byte, -1), primErrBadLength);
        EXPECT_EQ (byte, 7);

        // The header at every offset, and a block above 2 MB (the Avx member's streaming path).
        for (const std::int32_t length : { 1, 136, 2097153 })
            for (const int offset : { 0, 3, 17 })
            {
                // 64 guard bytes of 0xEE around the cleared range; with offsets up to 17, at least
                // 47 remain after it.
                std::vector<std::uint8_t> memory (static_cast<std::size_t> (length) + 64, 0xEE);
                EXPECT_EQ (member.zero (memory.data() + offset, length), primOk);
                std::size_t wrong = 0;
                for (std::size_t i = 0; i < memory.size(); ++i)
                {
                    // Only bytes in [offset, offset + length) may become 0; every other byte must
                    // keep 0xEE.
                    const bool inside = i >= static_cast<std::size_t> (offset) && i < static_cast<std::size_t> (offset + length);
                    wrong += memory[i] != (inside ? 0 : 0xEE);
                }
                EXPECT_EQ (wrong, 0u) << length << " bytes at +" << offset;
            }
    }
}

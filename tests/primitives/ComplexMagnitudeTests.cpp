/*
 * Tests the complex-magnitude primitives, which write |re + i·im| for each interleaved pair, in
 * their Avx, Sse42 and Sse3 variants and through the level dispatch table. Results are compared
 * bit for bit with the reference models: the estimate-based model for ordinary groups, and
 * exactMagnitude when a group holds a zero or an overflowing value. Sweeps over lengths, offsets
 * and page ends check every placement of the arrays. Other tests cover argument checks, MXCSR
 * preservation, and the dispatched entry, which at level 0 must match the Sse3 member.
 */
#include "primitives/ComplexMagnitude.h"
#include "primitives/LevelDispatch.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/ComplexMagnitude.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using MagnitudeEntry = PrimStatus (*) (const float*, float*, int);

class ComplexMagnitude : public kit::VariantTest<MagnitudeEntry>
{
protected:
    // Runs the variant on one pair. out starts at -1, so an entry that writes nothing shows up as
    // a negative magnitude.
    float magnitudeOf (float re, float im)
    {
        const float in[2] = { re, im };
        float out = -1.0f;
        EXPECT_EQ (entry() (in, &out, 1), primOk);
        return out;
    }
};

/** The magnitude computed the plain way, in double precision. */
float trueMagnitude (float re, float im)
{
    // Squares and sums in double, so neither underflow nor overflow of the float squares can
    // affect the result; only the final rounding to float remains.
    return static_cast<float> (std::sqrt (static_cast<double> (re) * re + static_cast<double> (im) * im));
}

/** Mostly ordinary values; every 13th is 0, so some groups take the exact path. */
float sweepValue (int i)
{
    // i indexes floats, so i / 2 is the pair index: pairs 5, 18, 31 and so on get 0 in both parts.
    // For example, i = 10 and i = 11 both give 0.
    if ((i / 2) % 13 == 5)
        return 0.0f;
    // Otherwise the value is 0.25·(i+1), negated when i is a multiple of 3: i = 0 gives -0.25 and
    // i = 1 gives 0.5.
    return 0.25f * static_cast<float> (i + 1) * (i % 3 == 0 ? -1.0f : 1.0f);
}
} // namespace

TEST_P (ComplexMagnitude, SingleValues)
{
    // 3² + 4² = 25 is an ordinary value, so the result must equal the estimate model's output
    // exactly, and the next check requires it to be within float tolerance of 5.
    EXPECT_EQ (magnitudeOf (3.0f, 4.0f), reference::magnitudeFromEstimate (25.0f)) << "estimate path";
    EXPECT_FLOAT_EQ (magnitudeOf (3.0f, 4.0f), 5.0f);
    EXPECT_EQ (magnitudeOf (0.0f, 0.0f), 0.0f);
    EXPECT_EQ (magnitudeOf (1e-20f, 0.0f), 1e-20f) << "r below FLT_MIN takes the exact path";
    // The squares are near 1e-59, far below the float range, yet the expected result is the
    // double-precision 5e-30, so an answer of 0 fails.
    EXPECT_EQ (magnitudeOf (3e-30f, 4e-30f), trueMagnitude (3e-30f, 4e-30f)) << "r underflows to 0";
    // (2e19)² = 4e38 is beyond FLT_MAX, about 3.4e38.
    EXPECT_EQ (magnitudeOf (2e19f, 0.0f), 2e19f) << "an overflowing square keeps the true magnitude";
    EXPECT_EQ (magnitudeOf (-3e38f, 3e38f), trueMagnitude (-3e38f, 3e38f));
    // A NaN in either part gives NaN; an infinite part gives infinity even beside a finite one.
    EXPECT_TRUE (std::isnan (magnitudeOf (NAN, 1.0f)));
    EXPECT_EQ (magnitudeOf (INFINITY, 1.0f), INFINITY);
}

TEST_P (ComplexMagnitude, EntryChecksComeBeforeAnyWork)
{
    float value[2] = { 3.0f, 4.0f };
    float out = -1.0f;
    EXPECT_EQ (entry() (nullptr, &out, 0), primErrNullPointer) << "pointers are tested first";
    EXPECT_EQ (entry() (value, nullptr, 1), primErrNullPointer);
    EXPECT_EQ (entry() (value, &out, 0), primErrBadLength);
    EXPECT_EQ (entry() (value, &out, -1), primErrBadLength);
    // out still holds -1 after every failing call, so no argument error writes output.
    EXPECT_EQ (out, -1.0f);
}

TEST_P (ComplexMagnitude, GroupsWithAnUnusualValueAreExactThroughout)
{
    // 16-byte aligned destination, so the eight values form one body group.
    alignas (16) float out[8];
    alignas (16) float in[16];
    for (int k = 0; k < 8; ++k)
    {
        in[2 * k] = 1.0f + 0.37f * static_cast<float> (k);
        in[2 * k + 1] = 0.5f;
    }
    // Each unusual value goes into pair 3. The check then requires all eight results to match
    // exactMagnitude, not just pair 3's own result.
    for (const float unusual : { 0.0f, 2e19f })
    {
        in[6] = unusual;
        in[7] = 0.0f;
        ASSERT_EQ (entry() (in, out, 8), primOk);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (out[k], reference::exactMagnitude (in[2 * k], in[2 * k + 1])) << "value " << k << " beside " << unusual;
    }
}

TEST_P (ComplexMagnitude, MatchesTheModelAtEveryLengthAndOffset)
{
    // Fills 2n floats in array 0 and leaves n results in array 1. It compares bit patterns with
    // the model, which is also given dst's address because, as the aligned test above shows, the
    // grouping depends on where the destination lies.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, 2 * static_cast<std::size_t> (n));
        float* dst = arrays.floats (1, static_cast<std::size_t> (n));
        for (int i = 0; i < 2 * n; ++i)
            kit::set (src, i, sweepValue (i));

        ASSERT_EQ (entry() (src, dst, n), primOk) << arrays.describe();
        const auto expected = reference::complexMagnitude (src, reinterpret_cast<std::uintptr_t> (dst), n);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (kit::bitsOf (kit::get (dst, k)), kit::bitsOf (expected[static_cast<std::size_t> (k)]))
                << "value " << k << ", " << arrays.describe();
    };
    // First sweeps lengths and offsets of the two arrays, then places each array's end at a page
    // end for lengths 1 to 70.
    kit::sweepLengthsAndOffsets ({ 2 }, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (ComplexMagnitude, LeavesMxcsrControlAndFlags)
{
    // Mixes the estimate path (3, 4) with a pair whose tiny square sends it down the exact path.
    const float in[6] = { 3.0f, 4.0f, 1e-20f, 0.0f, 1.0f, 1.0f };
    float out[3];
    kit::expectMxcsrKept ([&] { entry() (in, out, 3); }, kit::MxcsrFlags::MayRaise);
}

KIT_INSTANTIATE_VARIANTS (ComplexMagnitude, { { "primComplexMagnitudeAvx", &primComplexMagnitudeAvx },
                                               { "primComplexMagnitudeSse42", &primComplexMagnitudeSse42 },
                                               { "primComplexMagnitudeSse3", &primComplexMagnitudeSse3 } });

TEST (ComplexMagnitudeDispatchTable, HoldsTheMembersByLevel)
{
    // Levels 0 and 1 map to Sse3, 2 and 3 to Level23, 4 to Sse42 and 5 to Avx.
    const PrimComplexMagnitudeFn expected[6] = { &primComplexMagnitudeSse3, &primComplexMagnitudeSse3, &primComplexMagnitudeLevel23,
                                                 &primComplexMagnitudeLevel23, &primComplexMagnitudeSse42, &primComplexMagnitudeAvx };
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ (primComplexMagnitudeDispatchTable[level], expected[level]) << "level " << level;
    // The test process runs at level 0, which is why the dispatched entry below must match the
    // Sse3 member.
    EXPECT_EQ (primDispatchLevel, 0);
}

TEST (ComplexMagnitudeDispatched, MatchesTheSse3MemberBitForBit)
{
    std::vector<float> in (2 * 37);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (static_cast<float> (i)) * 100.0f;
    // Pair 10 becomes (0, 0), putting one exact-path value among 36 ordinary ones.
    in[20] = 0.0f;
    in[21] = 0.0f;
    std::vector<float> viaDispatch (37), direct (37);
    EXPECT_EQ (primComplexMagnitudeDispatched (in.data(), viaDispatch.data(), 37), primOk);
    primComplexMagnitudeSse3 (in.data(), direct.data(), 37);
    EXPECT_EQ (std::memcmp (viaDispatch.data(), direct.data(), 37 * sizeof (float)), 0);
    // The dispatched entry keeps the null-pointer check.
    EXPECT_EQ (primComplexMagnitudeDispatched (nullptr, direct.data(), 1), primErrNullPointer);
}

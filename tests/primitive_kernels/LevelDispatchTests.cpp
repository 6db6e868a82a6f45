/*
 * Tests the level-dispatched float and complex add/subtract, magnitude and phase functions, the
 * per-level dispatch tables and the bare kernels beneath them. Parameterised fixtures run every
 * listed variant through the same cases and take the operation from the variant's name. Results
 * are compared bit for bit, either against the single scalar operation, a reference model or
 * another entry. Sweeps place arrays at many byte offsets between guard bytes and fail when any
 * guard was overwritten. Entry tests also check which error each refused call reports and that it
 * wrote nothing.
 */
#include "primitives/LevelDispatch.h"
#include "primitives/FloatingPointControl.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/LevelDispatchModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using BinaryEntry = PrimStatus (*) (const float*, const float*, float*, int);

// Deterministic test data that differs per array: a sine scaled by a power of two from 2^-4 to
// 2^4, so exponents vary across lanes. For i = 13, 13 % 9 = 4 gives a scale of 2^0 = 1.
float sweepValue (int array, std::int64_t i)
{
    return std::sin (0.37f * static_cast<float> (i) + static_cast<float> (array)) * std::ldexp (1.0f, static_cast<int> (i % 9) - 4);
}

// Variants are told apart only by name, so any name containing "Sub" is checked as a subtraction
// and every other name as an addition.
bool subtracts (const char* name)
{
    return std::strstr (name, "Sub") != nullptr;
}

/** dst offsets 0 .. 31 (every head of both loops, and dsts off the 4-byte
    grid) against source offsets 0, 4 and 1. */
template <class Body>
void sweepThreeArrays (const std::vector<std::int64_t>& counts, Body&& body)
{
    // One set of case arrays is reused for every combination, and its guards are checked after
    // each body runs.
    kit::CaseArrays arrays;
    for (const int dstOffset : kit::lengths (0, 31))
        for (const int sourceOffsets : { 0, 4, 1, 17 })
            for (const std::int64_t n : counts)
            {
                // The second source's offset is derived from the first, so sources 0, 4, 1 and 17
                // give 0, 12, 3 and 19 ((17 * 3) % 32 = 51 % 32 = 19); the two sources' alignments
                // then differ in most cases.
                arrays.setCase (n, { sourceOffsets, (sourceOffsets * 3) % 32, dstOffset });
                body (n, arrays);
                // An empty string means no guard byte changed; anything else names the arrays that
                // were written outside their bounds.
                const std::string damaged = arrays.damagedGuards();
                ASSERT_TRUE (damaged.empty()) << "wrote outside its arrays: " << damaged << " (" << arrays.describe() << ")";
            }
}

//==============================================================================
// The float add and subtract functions.

class FloatAddSub : public kit::VariantTest<BinaryEntry>
{
protected:
    // Subtraction takes the first operand from the second (second - first), so the variants under
    // test follow that order; with first = 1 and second = 5 the expected value is 4.
    float expected (float first, float second) const { return subtracts (name()) ? second - first : first + second; }

    // Compares bit patterns rather than values, so a wrong signed zero or a NaN where a number is
    // due also fails. It stops after three wrong elements to keep a broken kernel's report short.
    void expectMatches (const float* first, const float* second, const float* dst, std::int64_t n, const std::string& where)
    {
        int wrong = 0;
        for (std::int64_t i = 0; i < n && wrong < 3; ++i)
        {
            const float want = expected (kit::get (first, i), kit::get (second, i));
            if (kit::bitsOf (kit::get (dst, i)) != kit::bitsOf (want))
            {
                ++wrong;
                ADD_FAILURE() << "element " << i << ": " << kit::get (dst, i) << " instead of " << want << " (" << where << ")";
            }
        }
    }
};

TEST_P (FloatAddSub, MatchesTheSingleOperationAtEveryLengthAndOffset)
{
    // Lengths 1 to 45 at each offset reach every mix of unaligned head, vector body and scalar
    // tail the kernels may take.
    sweepThreeArrays (kit::lengths (1, 45), [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* first = arrays.floats (0, static_cast<std::size_t> (n));
        float* second = arrays.floats (1, static_cast<std::size_t> (n));
        float* dst = arrays.floats (2, static_cast<std::size_t> (n));
        for (std::int64_t i = 0; i < n; ++i)
        {
            kit::set (first, i, sweepValue (0, i));
            kit::set (second, i, sweepValue (1, i));
        }
        // A refused call would leave dst holding stale data, so the status is asserted before the
        // elements are compared.
        ASSERT_EQ (entry() (first, second, dst, static_cast<int> (n)), primOk);
        expectMatches (first, second, dst, n, arrays.describe());
    });
}

/** Around the streaming threshold of the Sse2 kernels (87,384 floats after the
    head), and a long vector for every loop. */
TEST_P (FloatAddSub, LongVectorsOnBothSidesOfTheStreamingThreshold)
{
    // Each length lies just below, at or past the threshold measured after the head. With
    // headBytes 8 the total grows by two floats, so the count after the head is still n.
    for (const int headBytes : { 0, 8 })
        for (const int n : { 87383, 87384, 87391 })
        {
            // For headBytes 8, n = 87384 gives total = 87384 + 2 = 87386.
            const int total = n + headBytes / 4;
            // The sources get four spare floats and out twelve, so the largest shift of dst (three
            // floats to reach alignment plus two for the head) still leaves the whole run inside
            // out.
            std::vector<float> first (static_cast<std::size_t> (total) + 4), second (first.size()), out (first.size() + 8, -1.0f);
            for (std::size_t i = 0; i < first.size(); ++i)
            {
                first[i] = sweepValue (0, static_cast<std::int64_t> (i));
                second[i] = sweepValue (1, static_cast<std::int64_t> (i));
            }
            // out's own 16-byte boundary, then headBytes before it, so the head is known.
            float* dst = out.data() + ((16 - reinterpret_cast<std::uintptr_t> (out.data()) % 16) % 16) / 4 + (headBytes == 0 ? 0 : 4 - headBytes / 4);
            // dst is moved to out's first 16-byte boundary and then, when headBytes is 8, two
            // floats further. If out.data() % 16 == 4 the shift is 12 bytes plus 2 floats, 5
            // floats in all.
            ASSERT_EQ (entry() (first.data(), second.data(), dst, total), primOk);
            expectMatches (first.data(), second.data(), dst, total, "n " + std::to_string (total));
        }
}

// The destination aliases one source in turn, so a kernel that reads a source after writing to it
// gives wrong results here.
TEST_P (FloatAddSub, WritesInPlaceOverEitherSource)
{
    for (const int which : { 0, 1 })
    {
        std::vector<float> first (37), second (37);
        for (int i = 0; i < 37; ++i)
        {
            first[static_cast<std::size_t> (i)] = sweepValue (0, i);
            second[static_cast<std::size_t> (i)] = sweepValue (1, i);
        }
        // The expected values must come from copies, because the call overwrites whichever source
        // dst points to.
        const std::vector<float> firstCopy = first, secondCopy = second;
        float* dst = which == 0 ? first.data() : second.data();
        ASSERT_EQ (entry() (first.data(), second.data(), dst, 37), primOk);
        expectMatches (firstCopy.data(), secondCopy.data(), dst, 37, which == 0 ? "dst = src1" : "dst = src2");
    }
}

// Every refused call must leave out untouched, which the last check confirms.
TEST_P (FloatAddSub, ChecksPointersBeforeTheLength)
{
    float a[2] = { 1.0f, 2.0f }, b[2] = { 3.0f, 4.0f }, out[2] = { -1.0f, -1.0f };
    EXPECT_EQ (entry() (nullptr, b, out, 2), primErrNullPointer);
    EXPECT_EQ (entry() (a, nullptr, out, 2), primErrNullPointer);
    // Length 0 would be refused too, but a null dst must be reported first, which fixes the order
    // of the checks.
    EXPECT_EQ (entry() (a, b, nullptr, 0), primErrNullPointer);
    EXPECT_EQ (entry() (a, b, out, 0), primErrBadLength);
    // INT_MIN is refused as a bad length rather than being used as a huge count.
    EXPECT_EQ (entry() (a, b, out, INT_MIN), primErrBadLength);
    EXPECT_EQ (out[0], -1.0f);
}

// Each name is used as it stands: the "Sub" in it decides which operation is expected.
KIT_INSTANTIATE_VARIANTS (FloatAddSub, { { "primAddOutOfPlaceSse2", &primAddOutOfPlaceSse2 },
                                         { "primAddOutOfPlaceAvx", &primAddOutOfPlaceAvx },
                                         { "primSubOutOfPlaceSse2", &primSubOutOfPlaceSse2 },
                                         { "primSubOutOfPlaceLevel23", &primSubOutOfPlaceLevel23 },
                                         { "primSubOutOfPlaceAvx", &primSubOutOfPlaceAvx } });

//==============================================================================
// The complex add and subtract entries.

class ComplexAddSub : public kit::VariantTest<BinaryEntry>
{
};

// Three complex values are six floats, so out has one spare float that must keep its fill value.
// The inputs include a sum near the float range and a pair of zeros with opposite signs.
TEST_P (ComplexAddSub, CombineEveryFloatOfTheComplexValues)
{
    const float first[6] = { 1.0f, 2.0f, -0.5f, 1e30f, 3.0f, -0.0f };
    const float second[6] = { 5.0f, 7.0f, 0.25f, 1e30f, -3.0f, 0.0f };
    float out[7];
    std::fill (std::begin (out), std::end (out), -9.0f);
    // The count is in complex values, so 3 here covers six floats.
    ASSERT_EQ (entry() (first, second, out, 3), primOk);
    for (int i = 0; i < 6; ++i)
    {
        const float want = subtracts (name()) ? second[i] - first[i] : first[i] + second[i];
        EXPECT_EQ (kit::bitsOf (out[i]), kit::bitsOf (want)) << "float " << i;
    }
    // A kernel that treated the count as floats, or rounded the count up, would overwrite this
    // float.
    EXPECT_EQ (out[6], -9.0f) << "wrote past 2n floats";
    if (subtracts (name()))
    {
        // The first operand is taken from the second: (5, 7) - (1, 2).
        EXPECT_EQ (out[0], 4.0f);
        EXPECT_EQ (out[1], 5.0f);
    }
}

// The cases require the count to be refused first, even with null pointers, and a large count to
// be passed on and refused later.
TEST_P (ComplexAddSub, ChecksTheCountFirstThenThePointersOfTheFloatFunction)
{
    float a[2] = { 1.0f, 2.0f }, b[2] = { 3.0f, 4.0f }, out[2] = { -1.0f, -1.0f };
    // Each case pairs the arguments with the status it must return and the reason, which is
    // printed when that case fails.
    const struct
    {
        const float* first;
        const float* second;
        float* dst;
        int n;
        PrimStatus expected;
        const char* why;
    } cases[] = {
        { nullptr, nullptr, nullptr, 0, primErrBadLength, "count before pointers" },
        { nullptr, nullptr, nullptr, -1, primErrBadLength, "negative count before pointers" },
        { a, b, nullptr, 1, primErrNullPointer, "null dst" },
        { nullptr, b, out, 1, primErrNullPointer, "null src1" },
        { a, b, out, 1 << 30, primErrBadLength, "2^30 values do not fit as a float count" },
        { nullptr, b, out, 1 << 30, primErrNullPointer, "the float function checks pointers first" },
        { a, b, out, INT_MAX, primErrBadLength, "the largest count wraps too" },
    };
    // Each failure is labelled with its case's reason.
    for (const auto& c : cases)
        EXPECT_EQ (entry() (c.first, c.second, c.dst, c.n), c.expected) << c.why;
    // Only out[0] is checked, so any refused call that wrote its first float fails here.
    EXPECT_EQ (out[0], -1.0f) << "a refused call wrote";
}

KIT_INSTANTIATE_VARIANTS (ComplexAddSub, { { "primComplexAddSse2", &primComplexAddSse2 },
                                           { "primComplexAddAvx", &primComplexAddAvx },
                                           { "primComplexSubSse2", &primComplexSubSse2 },
                                           { "primComplexSubLevel23", &primComplexSubLevel23 },
                                           { "primComplexSubAvx", &primComplexSubAvx } });

//==============================================================================
// The tables and the dispatching entries.

TEST (LevelDispatchTables, HoldTheFunctionsByLevel)
{
    // Expected contents of the six-level tables: add uses the Sse2 function up to level 4 and the
    // Avx function at level 5, while subtract, magnitude and phase switch to the Level23 versions
    // at levels 2 and 3.
    const PrimComplexBinaryFn add[6] = { &primComplexAddSse2, &primComplexAddSse2, &primComplexAddSse2,
                                         &primComplexAddSse2, &primComplexAddSse2, &primComplexAddAvx };
    const PrimComplexBinaryFn sub[6] = { &primComplexSubSse2, &primComplexSubSse2, &primComplexSubLevel23,
                                         &primComplexSubLevel23, &primComplexSubSse2, &primComplexSubAvx };
    const PrimComplexMagnitudeFn magnitude[6] = { &primComplexMagnitudeSse3, &primComplexMagnitudeSse3,
                                                  &primComplexMagnitudeLevel23, &primComplexMagnitudeLevel23,
                                                  &primComplexMagnitudeSse42, &primComplexMagnitudeAvx };
    const PrimComplexPhaseFn phase[6] = { &primComplexPhaseSse3, &primComplexPhaseSse3, &primComplexPhaseLevel23,
                                          &primComplexPhaseLevel23, &primComplexPhaseSse42, &primComplexPhaseAvx };
    for (int level = 0; level < 6; ++level)
    {
        EXPECT_EQ (primComplexAddDispatchTable[level], add[level]) << "level " << level;
        EXPECT_EQ (primComplexSubDispatchTable[level], sub[level]) << "level " << level;
        EXPECT_EQ (primComplexMagnitudeDispatchTable[level], magnitude[level]) << "level " << level;
        EXPECT_EQ (primComplexPhaseDispatchTable[level], phase[level]) << "level " << level;
    }
    // The dispatch level is expected to be 0 here, which is why the dispatched entries below are
    // compared with the level-0 functions.
    EXPECT_EQ (primDispatchLevel, 0);
}

/** Level 0 on every processor: the Sse2 add and subtract and the Sse3 phase,
    whatever the processor offers (so this runs under the SSE3 model). */
TEST (LevelDispatchedEntries, RunTheLevelZeroFunctionsSse3)
{
    const float first[4] = { 1.0f, 2.0f, -3.0f, 0.5f };
    const float second[4] = { 5.0f, 7.0f, 1.0f, -0.25f };
    float viaDispatch[4], direct[4];

    // Add through the dispatcher must give exactly the bytes that the level-0 Sse2 function gives
    // for the same input.
    ASSERT_EQ (primComplexAddDispatched (first, second, viaDispatch, 2), primOk);
    ASSERT_EQ (primComplexAddSse2 (first, second, direct, 2), primOk);
    EXPECT_EQ (std::memcmp (viaDispatch, direct, sizeof direct), 0);

    // One complex value: (5, 7) - (1, 2) gives (4, 5), again taking the first operand from the
    // second.
    ASSERT_EQ (primComplexSubDispatched (first, second, viaDispatch, 1), primOk);
    EXPECT_EQ (viaDispatch[0], 4.0f);
    EXPECT_EQ (viaDispatch[1], 5.0f);

    // The phase gives one float per complex value, so only two floats are compared.
    ASSERT_EQ (primComplexPhaseDispatched (first, viaDispatch, 2), primOk);
    ASSERT_EQ (primComplexPhaseSse3 (first, direct, 2), primOk);
    EXPECT_EQ (std::memcmp (viaDispatch, direct, 2 * sizeof (float)), 0);

    // With nulls and a zero count, add and subtract report the count first, as the complex entries
    // did above.
    EXPECT_EQ (primComplexAddDispatched (nullptr, nullptr, nullptr, 0), primErrBadLength);
    EXPECT_EQ (primComplexSubDispatched (nullptr, nullptr, nullptr, 0), primErrBadLength);
    // Phase reports the null source even though the count is also 0, so its entry checks pointers
    // before the count.
    EXPECT_EQ (primComplexPhaseDispatched (nullptr, viaDispatch, 0), primErrNullPointer);
    // 2^30 complex values need 2^31 floats, which is more than int can hold, so the count is
    // refused.
    EXPECT_EQ (primComplexAddDispatched (first, second, viaDispatch, 1 << 30), primErrBadLength);
}

//==============================================================================
// The level-2/3 magnitude and split phase (the interleaved phase runs the
// members' tests: tests/primitives/ComplexPhaseTests.cpp).

/** Ordinary values with, every 23rd value, a square below FLT_MIN, so that some
    groups take the exact path. */
void fillMagnitudeValues (float* src, std::int64_t n)
{
    // The scaled data run up to about 1600 in the real part and 480 in the imaginary part. Every
    // 23rd value is (1e-20, 0), whose square, 1e-40, is below FLT_MIN.
    for (std::int64_t k = 0; k < n; ++k)
    {
        const bool tiny = k % 23 == 11;
        kit::set (src, 2 * k, tiny ? 1e-20f : sweepValue (0, k) * 100.0f);
        kit::set (src, 2 * k + 1, tiny ? 0.0f : sweepValue (1, k) * 30.0f);
    }
}

// The model is given the destination's address because its expected bits depend on where dst sits,
// and the results must match it bit for bit at every length and offset.
TEST (ComplexMagnitudeLevel23, MatchesTheModelAtEveryLengthAndDestinationOffset)
{
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 40), 32 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* src = arrays.floats (0, static_cast<std::size_t> (2 * n));
        float* dst = arrays.floats (1, static_cast<std::size_t> (n));
        fillMagnitudeValues (src, n);
        ASSERT_EQ (primComplexMagnitudeLevel23 (src, dst, static_cast<int> (n)), primOk);
        // This compares against the reference model, not against a scalar square root.
        const auto want = reference::complexMagnitudeLevel23 (src, reinterpret_cast<std::uintptr_t> (dst), static_cast<int> (n));
        for (std::int64_t k = 0; k < n; ++k)
            ASSERT_EQ (kit::bitsOf (kit::get (dst, k)), kit::bitsOf (want[static_cast<std::size_t> (k)]))
                << "value " << k << " (" << arrays.describe() << ")";
    });
}

TEST (ComplexMagnitudeLevel23, NamedValues)
{
    // Aligned to 16 bytes so that each call starts its group at a known place; the unset floats
    // are zero.
    alignas (16) float src[16] = { 0.0f, 0.0f, 3.0f, 4.0f, 2e19f, 0.0f };
    alignas (16) float out[8];
    ASSERT_EQ (primComplexMagnitudeLevel23 (src, out, 1), primOk);
    // An all-zero bit pattern requires +0.0, so a NaN from an estimate of 1/sqrt(0) fails.
    EXPECT_EQ (kit::bitsOf (out[0]), 0u) << "(0, 0) takes the exact square root";

    // (3, 4) takes the estimated path, so it is only required to come within a relative 2e-6 of 5.
    ASSERT_EQ (primComplexMagnitudeLevel23 (src + 2, out, 1), primOk);
    EXPECT_NEAR (out[0], 5.0f, 5.0f * 2e-6f);

    // Its square overflows: the true magnitude, not the NaN the estimate of
    // infinity would give.
    ASSERT_EQ (primComplexMagnitudeLevel23 (src + 4, out, 1), primOk);
    // 2e19 squared is 4e38, above FLT_MAX, so the exact magnitude is required.
    EXPECT_EQ (out[0], 2e19f);

    // One tiny square sends the whole group of eight to the exact square root.
    alignas (16) float group[16];
    // Eight values of (3, 4), the last of which is replaced below.
    for (int k = 0; k < 8; ++k)
    {
        group[2 * k] = 3.0f;
        group[2 * k + 1] = 4.0f;
    }
    // 1e-25 squared underflows to zero, which sends the whole group to the exact path: the other
    // seven then come out exactly 5.
    group[14] = 1e-25f;
    group[15] = 0.0f;
    ASSERT_EQ (primComplexMagnitudeLevel23 (group, out, 8), primOk);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (out[k], 5.0f) << "value " << k;
    EXPECT_EQ (out[7], 1e-25f);
}

// Null checks come before the count, as the second call shows with a zero count and a null dst.
TEST (ComplexMagnitudeLevel23, EntryChecks)
{
    float src[2] = { 3.0f, 4.0f }, out[1] = { -1.0f };
    EXPECT_EQ (primComplexMagnitudeLevel23 (nullptr, out, 1), primErrNullPointer);
    EXPECT_EQ (primComplexMagnitudeLevel23 (src, nullptr, 0), primErrNullPointer);
    EXPECT_EQ (primComplexMagnitudeLevel23 (src, out, 0), primErrBadLength);
    EXPECT_EQ (out[0], -1.0f);
    // The call must leave the control and status register as it was, apart from the flags that
    // MayRaise allows.
    kit::expectMxcsrKept ([&] { primComplexMagnitudeLevel23 (src, out, 1); }, kit::MxcsrFlags::MayRaise);
}

/** The kernels beneath the entries of levels 0 to 3 with a count below 1,
    every array empty at each offset 0 .. 15 between guard bytes, which the
    sweep checks: nothing is touched. (Their entries refuse such counts.) */
TEST (LevelDispatchKernels, CountsBelowOneTouchNothing)
{
    // Three arrays of length zero at offsets 0 to 15 with counts 0, -1 and INT_MIN; any write or
    // read-out store would hit a guard.
    kit::sweepLengthsAndOffsets ({ 3, { 0, -1, INT_MIN }, 16 }, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const auto n = static_cast<int> (count);
        // Length zero: each pointer points straight at guard bytes.
        const auto* first = reinterpret_cast<const float*> (arrays.bytes (0, 0));
        const auto* second = reinterpret_cast<const float*> (arrays.bytes (1, 0));
        auto* dst = reinterpret_cast<float*> (arrays.bytes (2, 0));
        primAddOutOfPlaceKernelSse2 (first, second, dst, n);
        primSubOutOfPlaceKernelSse2 (first, second, dst, n);
        primComplexMagnitudeKernelLevel23 (first, dst, n);
        primComplexPhaseKernelLevel23 (first, dst, n);
        // The phase-split kernel is handed the 64-bit count as it stands, unlike the kernels
        // above, which take it narrowed to int.
        primPhaseSplitKernelLevel23 (first, second, dst, count);
    });
}

// Separate real and imaginary arrays must give the same phase bits as the interleaved kernel does
// for the same values.
TEST (PhaseSplitKernelLevel23, GivesTheInterleavedKernelsBitsAtEveryLength)
{
    std::vector<float> interleaved (2 * 19), re (19), im (19);
    for (int k = 0; k < 19; ++k)
    {
        // Every fifth value has a zero real part, which reaches the special cases of the phase.
        re[static_cast<std::size_t> (k)] = k % 5 == 2 ? 0.0f : sweepValue (0, k);
        // Value 7 has an infinite imaginary part, so lengths from 8 upward include it.
        im[static_cast<std::size_t> (k)] = k == 7 ? INFINITY : sweepValue (1, k);
        interleaved[static_cast<std::size_t> (2 * k)] = re[static_cast<std::size_t> (k)];
        interleaved[static_cast<std::size_t> (2 * k + 1)] = im[static_cast<std::size_t> (k)];
    }
    // Each length from 1 to 19 changes how the values divide into groups and a tail.
    for (int n = 1; n <= 19; ++n)
    {
        std::vector<float> split (static_cast<std::size_t> (n)), together (static_cast<std::size_t> (n));
        primPhaseSplitKernelLevel23 (re.data(), im.data(), split.data(), n);
        primComplexPhaseKernelLevel23 (interleaved.data(), together.data(), n);
        // memcmp compares the bits, so differing signed zeros or NaNs count as a mismatch.
        EXPECT_EQ (std::memcmp (split.data(), together.data(), split.size() * sizeof (float)), 0) << "n " << n;
    }
}
} // namespace

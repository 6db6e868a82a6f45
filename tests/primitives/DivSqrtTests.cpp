/*
 * Tests the division and square-root entry points of each instruction-set variant bit for bit
 * against a reference model. The model decides, per group of lanes placed by the arrays'
 * addresses, whether the fast estimate or the exact result applies. A test fixture hands each test
 * the variant's function pointers and its group layout. The sweeps feed generated operands over
 * many lengths, offsets and page ends, and other tests check argument errors, special values,
 * status warnings and that MXCSR control and earlier flags survive. The SSE four-lane routine that
 * other division kernels call is also tested alone.
 */
#include "primitives/DivSqrt.h"
#include "primitives/src/DivisionGroup.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/DivSqrt.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using kit::fromBits;

// The reference model takes raw addresses because group boundaries depend on the arrays'
// alignment.
std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

// Bit pattern 0x7F000000 is 2^127, as the name says; the special-case tests use it as a divisor
// the estimate cannot serve.
const float twoTo127 = fromBits (0x7F000000);
const float subnormal = 1e-40f;
const float quietNanWithPayload = fromBits (0x7FC12345);

/** The sweeps' operands: ordinary values, and every 32 elements a divisor and a
    dividend of a kind the rules treat apart (which kind changes with the count,
    so the sweep meets each at every position). Long stretches stay ordinary, so
    that groups of 8 and 32 take the estimate too. Never NaN in both operands of
    one lane: which of two NaNs comes out depends on the instruction's operand order. */
float divisorAt (int i, int n)
{
    // (i / 32 + n) % 7 moves each special kind with both the block and the count, so over a sweep
    // every kind lands at every lane position.
    if (i % 32 == 5)
    {
        const float unusual[] = { 0.0f, -0.0f, quietNanWithPayload, subnormal, twoTo127, INFINITY, -subnormal };
        return unusual[(i / 32 + n) % 7];
    }
    // (i * 7) % 57 runs from 0 to 56, giving magnitudes from 0.5 to 4.0; for example i = 1 gives
    // 0.5 + 0.0625 × 7 = 0.9375, negated because 1 % 3 == 1.
    const float magnitude = 0.5f + 0.0625f * static_cast<float> ((i * 7) % 57);
    return i % 3 == 1 ? -magnitude : magnitude;
}

// The special dividends sit at i % 32 == 21 and the special divisors at 5, so the two never meet
// in one lane and no lane has two NaNs.
float dividendAt (int i, int n)
{
    if (i % 32 == 21)
    {
        const float unusual[] = { INFINITY, -INFINITY, 3e38f, quietNanWithPayload, 0.0f };
        return unusual[(i / 32 + n) % 5];
    }
    // (i * 11) % 61 runs from 0 to 60, giving values from 100 down to -95; for example i = 2 gives
    // 100 - 3.25 × 22 = 28.5.
    return 100.0f - 3.25f * static_cast<float> ((i * 11) % 61);
}

/** A value for the square-root sweeps: mostly positive normals, every 29th one
    of the kinds that make a group exact. */
float radicandAt (int i, int n)
{
    if (i % 29 == 7)
    {
        const float unusual[] = { 0.0f, -4.0f, -0.0f, subnormal, INFINITY, quietNanWithPayload };
        return unusual[(i / 29 + n) % 6];
    }
    // (i * 13) % 101 runs from 0 to 100, so ordinary radicands stay positive, from 0.01 to 137.01.
    return 0.01f + 1.37f * static_cast<float> ((i * 13) % 101);
}

// Results are compared as bit patterns so that a NaN's payload and the sign of zero count.
std::uint32_t bits (float value)
{
    return kit::bitsOf (value);
}
} // namespace

//==============================================================================
// Division

struct DivisionVariant
{
    PrimStatus (*inPlace) (const float* src, float* srcDst, int n);
    PrimStatus (*outOfPlace) (const float* divisor, const float* dividend, float* dst, int n);
    // Selects the reference model's group layout for this variant: Avx or Sse.
    reference::DivisionGroups groups;
};

class Division : public kit::VariantTest<DivisionVariant>
{
protected:
    /** The quotients of the in-place entry on a fresh 32-byte-aligned copy. */
    std::vector<float> divide (const std::vector<float>& divisor, std::vector<float> dividend, PrimStatus& status)
    {
        const std::size_t n = divisor.size();
        // 64 floats, so callers must pass at most 64 elements. The 32-byte alignment fixes where
        // groups start, whatever the vectors' own alignment.
        struct alignas (32) Block
        {
            float values[64];
        } src, srcDst;
        std::memcpy (src.values, divisor.data(), n * sizeof (float));
        std::memcpy (srcDst.values, dividend.data(), n * sizeof (float));
        // The caller's vectors are copied first and left untouched; only the aligned copy of the
        // dividend is overwritten.
        status = entry().inPlace (src.values, srcDst.values, static_cast<int> (n));
        return std::vector<float> (srcDst.values, srcDst.values + n);
    }
};

// Null pointers are reported before the count: a null pointer with count 0 or -1 still gives
// primErrNullPointer. A count of 0 or below gives primErrBadLength.
TEST_P (Division, ChecksPointersThenCount)
{
    float a = 2.0f, b = 1.0f;
    EXPECT_EQ (entry().inPlace (nullptr, &b, 0), primErrNullPointer);
    EXPECT_EQ (entry().inPlace (&a, nullptr, 1), primErrNullPointer);
    EXPECT_EQ (entry().inPlace (&a, &b, 0), primErrBadLength);
    EXPECT_EQ (entry().inPlace (&a, &b, -3), primErrBadLength);
    EXPECT_EQ (entry().outOfPlace (&a, &b, nullptr, 1), primErrNullPointer);
    EXPECT_EQ (entry().outOfPlace (nullptr, &b, &b, -1), primErrNullPointer);
    EXPECT_EQ (entry().outOfPlace (&a, &b, &b, 0), primErrBadLength);
    // No rejected call may write through its pointers.
    EXPECT_EQ (b, 1.0f);
}

TEST_P (Division, ZeroDivisorsAndTheExamples)
{
    // Zero-divisor lanes are exact values; the others are ordinary quotients,
    // which may come from the estimate (within a few units in the last place).
    struct Case
    {
        std::vector<float> divisor, dividend, expected;
        PrimStatus status;
        const char* why;
    };
    // Lanes with a zero or NaN divisor are compared by bits, and since -0.0f == 0.0f the check
    // covers both zeros; the others get EXPECT_FLOAT_EQ's few-ULP tolerance because they may come
    // from the estimate.
    const float defaultNan = fromBits (0x7FC00000);
    const Case cases[] = {
        { { 2.0f, 0.0f, -0.0f, 4.0f }, { 1.0f, 3.0f, -3.0f, 0.0f }, { 0.5f, INFINITY, -INFINITY, 0.0f }, primWarnZeroDivisor,
          "the infinity takes the dividend's sign alone" },
        { { 0.0f }, { 0.0f }, { defaultNan }, primWarnZeroDivisor, "0/0 is the quiet default NaN in every variant" },
        { { -0.0f, 0.0f }, { quietNanWithPayload, -0.0f }, { defaultNan, defaultNan }, primWarnZeroDivisor, "NaN/0 and -0/0 likewise" },
        { { 3.0f, quietNanWithPayload }, { 6.0f, 1.0f }, { 2.0f, quietNanWithPayload }, primOk, "a NaN divisor is no zero divisor" },
    };
    for (const auto& c : cases)
    {
        PrimStatus status = primErrBadLength;
        const auto out = divide (c.divisor, c.dividend, status);
        EXPECT_EQ (status, c.status) << c.why;
        for (std::size_t k = 0; k < c.expected.size(); ++k)
        {
            if (c.divisor[k] == 0.0f || std::isnan (c.divisor[k]))
                EXPECT_EQ (bits (out[k]), bits (c.expected[k])) << c.why << ", lane " << k;
            else
                EXPECT_FLOAT_EQ (out[k], c.expected[k]) << c.why << ", lane " << k;
        }
    }
}

// The host division gives the exact quotient for each case. In the group of eight the case sits at
// lane 3 among 2.9 / 1.7 lanes.
TEST_P (Division, DivisorsAndDividendsTheEstimateCannotServeGetTheExactQuotient)
{
    // Each case alone, then as lane 3 of an aligned group of eight ordinary
    // lanes: its own result is the exact quotient either way; the others keep
    // the estimate (Avx) or become exact with it (Sse).
    struct Case
    {
        float divisor, dividend;
        const char* why;
    };
    const Case cases[] = {
        { twoTo127, twoTo127, "the estimate of 2^127 is 0" },
        { twoTo127, 1.0f, "a subnormal quotient" },
        { fromBits (0x7F7FFFFF), 3e38f, "the largest divisor" },
        { subnormal, 1e-30f, "the estimate of a subnormal is infinite" },
        { -subnormal, 2e-39f, "a negative subnormal" },
        { INFINITY, 5.0f, "an infinite divisor gives 0" },
        { -INFINITY, 5.0f, "... with the signs' product" },
        { INFINITY, INFINITY, "infinity over infinity is the invalid NaN" },
        { 3.0f, INFINITY, "an infinite dividend" },
        { 1.1f, -INFINITY, "an infinite dividend" },
        { 0.75f, 3e38f, "a quotient that overflows" },
        { -0.5f, 3e38f, "a quotient that overflows" },
    };
    for (const auto& c : cases)
    {
        const float exact = c.dividend / c.divisor;
        PrimStatus status = primErrBadLength;
        EXPECT_EQ (bits (divide ({ c.divisor }, { c.dividend }, status)[0]), bits (exact)) << c.why << " (alone)";
        EXPECT_EQ (status, primOk);

        std::vector<float> divisor (8, 1.7f), dividend (8, 2.9f);
        divisor[3] = c.divisor;
        dividend[3] = c.dividend;
        const auto out = divide (divisor, dividend, status);
        EXPECT_EQ (bits (out[3]), bits (exact)) << c.why << " (in a group)";
        // Under the emulator the estimates are exact reciprocals: 2^127 and the
        // largest float then have a subnormal estimate, which serves.
        const bool exactGroup = entry().groups == reference::DivisionGroups::Sse && reference::quotientUntrusted (c.divisor, c.dividend);
        // Only Sse variants with a lane the reference calls untrusted make the whole group exact;
        // otherwise lane 0 must match the reference estimate of 2.9 / 1.7.
        const float neighbour = exactGroup ? 2.9f / 1.7f : reference::estimatedQuotient (1.7f, 2.9f);
        EXPECT_EQ (bits (out[0]), bits (neighbour)) << c.why << " (its neighbour)";
    }

    // The cases the estimate used to get wrong on a whole range of divisors.
    for (float divisor = 1.0f; divisor < 2.0f; divisor += 0.0078125f)
    {
        // 128 divisors from 1 to just below 2, in steps of 1/128: infinity over each one, and
        // FLT_MAX over half of each one, must both give exactly infinity.
        PrimStatus status = primOk;
        EXPECT_EQ (divide ({ divisor }, { INFINITY }, status)[0], INFINITY) << "divisor " << divisor;
        EXPECT_EQ (divide ({ divisor / 2.0f }, { FLT_MAX }, status)[0], INFINITY) << "divisor " << divisor / 2.0f;
    }
}

// The reference model receives the three addresses, so every length and offset checks that group
// membership and the exact or estimated choice match the variant.
TEST_P (Division, FollowsTheGroupRulesAtEveryLengthAndOffset)
{
    // Out of place (three arrays), then in place (the dividend is the destination).
    for (const bool inPlace : { false, true })
    {
        const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
            const int n = static_cast<int> (count);
            const auto size = static_cast<std::size_t> (n);
            float* divisor = arrays.floats (0, size);
            float* dividend = arrays.floats (1, size);
            // In place, the dividend array is the destination.
            float* dst = inPlace ? dividend : arrays.floats (2, size);
            std::vector<float> d (size), x (size);
            for (std::size_t i = 0; i < size; ++i)
            {
                d[i] = divisorAt (static_cast<int> (i), n);
                x[i] = dividendAt (static_cast<int> (i), n);
                kit::set (divisor, static_cast<std::ptrdiff_t> (i), d[i]);
                kit::set (dividend, static_cast<std::ptrdiff_t> (i), x[i]);
            }

            const PrimStatus status = inPlace ? entry().inPlace (divisor, dividend, n) : entry().outOfPlace (divisor, dividend, dst, n);
            // expected.zeroDivisor, from the reference model, decides whether the call must warn.
            const auto expected = reference::division (entry().groups, d, x, addressOf (divisor), addressOf (dividend), addressOf (dst));
            ASSERT_EQ (status, expected.zeroDivisor ? primWarnZeroDivisor : primOk) << arrays.describe();
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ (bits (kit::get (dst, static_cast<std::ptrdiff_t> (i))), bits (expected.values[i]))
                    << "element " << i << " of " << x[i] << " / " << d[i] << (inPlace ? " in place, " : ", ") << arrays.describe();
        };
        // In place, two arrays are used and offsets go up to 32; out of place, three arrays and
        // offsets up to 16.
        kit::Sweep sweep;
        sweep.arrays = inPlace ? 2 : 3;
        sweep.offsets = inPlace ? 32 : 16;
        kit::sweepLengthsAndOffsets (sweep, body);
        kit::sweepPageEnds (kit::lengths (1, 40), body);
    }
}

TEST_P (Division, LeavesMxcsrControlAndEarlierFlags)
{
    // The five lanes cover a plain quotient, a zero divisor, the 2^127 divisor, infinity over
    // infinity and a large dividend, so the call may raise several MXCSR flags.
    const float divisor[5] = { 2.0f, 0.0f, twoTo127, INFINITY, 3.0f };
    const float dividend[5] = { 1.0f, 1.0f, 1e-30f, INFINITY, 3e38f };
    float out[5];
    kit::expectMxcsrKept ([&] { entry().outOfPlace (divisor, dividend, out, 5); }, kit::MxcsrFlags::MayRaise);
}

// Sse42 and Sse3 share the Sse group rules; Avx has its own.
KIT_INSTANTIATE_VARIANTS (Division,
                          { { "primDivAvx", { &primDivAvx, &primDivOutOfPlaceAvx, reference::DivisionGroups::Avx } },
                            { "primDivSse42", { &primDivSse42, &primDivOutOfPlaceSse42, reference::DivisionGroups::Sse } },
                            { "primDivSse3", { &primDivSse3, &primDivOutOfPlaceSse3, reference::DivisionGroups::Sse } } });

//==============================================================================
// The SSE division's four-lane routine, which other division kernels call

struct DivisionGroup
{
    // Divides four lanes and sets *zeroDivisor when any lane has a zero divisor; it never writes 0
    // there.
    __m128 (*routine) (__m128 divisor, __m128 dividend, int* zeroDivisor);
};

class DivisionGroupRoutine : public kit::VariantTest<DivisionGroup>
{
};

TEST_P (DivisionGroupRoutine, OneRuleForAllFourLanesAndAFlagItNeverClears)
{
    struct Case
    {
        float divisor[4], dividend[4];
        int flag;
        const char* why;
    };
    const Case cases[] = {
        { { 1.5f, 2.5f, -3.0f, 7.0f }, { 1.0f, 2.0f, 3.0f, 4.0f }, 0, "all lanes take the estimate" },
        { { 1.5f, 2.5f, 0.0f, 7.0f }, { 1.0f, 2.0f, 3.0f, 4.0f }, 1, "a zero divisor: every lane exact" },
        { { 1.5f, quietNanWithPayload, twoTo127, 7.0f }, { 1.0f, 2.0f, 3.0f, 4.0f }, 0, "an estimate of 0: exact, NaN divisor 0x7FC00000" },
    };
    for (const auto& c : cases)
    {
        int flag = 0;
        alignas (16) float out[4];
        _mm_store_ps (out, entry().routine (_mm_loadu_ps (c.divisor), _mm_loadu_ps (c.dividend), &flag));
        EXPECT_EQ (flag, c.flag) << c.why;
        // The rule is all or nothing: one untrusted lane makes all four lanes exact, otherwise all
        // four take the estimate.
        bool exact = false;
        for (int k = 0; k < 4; ++k)
            exact = exact || reference::quotientUntrusted (c.divisor[k], c.dividend[k]);
        for (int k = 0; k < 4; ++k)
        {
            const float expected = exact ? reference::exactQuotient (c.divisor[k], c.dividend[k])
                                         : reference::estimatedQuotient (c.divisor[k], c.dividend[k]);
            EXPECT_EQ (bits (out[k]), bits (expected)) << c.why << ", lane " << k;
        }

        // The flag starts at 1 and the lanes are ordinary, so the routine must leave it at 1.
        flag = 1;
        entry().routine (_mm_set1_ps (2.0f), _mm_set1_ps (1.0f), &flag);
        EXPECT_EQ (flag, 1) << "the flag is only ever set";
    }
}

KIT_INSTANTIATE_VARIANTS (DivisionGroupRoutine, { { "primDivGroupSse42", { &primDivGroupSse42 } }, { "primDivGroupSse3", { &primDivGroupSse3 } } });

//==============================================================================
// Square root

struct SquareRootVariant
{
    PrimStatus (*entry) (float* srcDst, int n);
    int (*kernel) (const float* src, float* dst, int n);
    // Alignment in bytes and lanes per group, passed to the reference model to place the groups.
    int alignBytes;
    int groupSize;
};

class SquareRoot : public kit::VariantTest<SquareRootVariant>
{
};

// Null is reported before the count; a count of 0 or -1 is primErrBadLength, and the value is not
// written.
TEST_P (SquareRoot, ChecksPointerThenCount)
{
    float value = 4.0f;
    EXPECT_EQ (entry().entry (nullptr, 0), primErrNullPointer);
    EXPECT_EQ (entry().entry (&value, 0), primErrBadLength);
    EXPECT_EQ (entry().entry (&value, -1), primErrBadLength);
    EXPECT_EQ (value, 4.0f);
}

TEST_P (SquareRoot, SpecialValuesWarnOnlyForNegativesAndLeaveNoInvalidFlag)
{
    // With the default MXCSR, and with the denormal, overflow and underflow flags
    // set and overflow unmasked: the caller's register comes back as it was.
    for (const int before : { cpuMxcsrDefault, (cpuMxcsrDefault & ~0x400) | 0x1A })
    {
        // The second MXCSR value clears bit 0x400 and sets 0x1A, which encodes the flags and
        // unmasking the comment above lists.
        float values[5] = { 4.0f, -1.0f, -0.0f, INFINITY, quietNanWithPayload };
        // The caller's MXCSR is saved and restored around the call, so a failing test cannot leak
        // the test's MXCSR values.
        const int saved = cpuGetMxcsr();
        cpuSetMxcsr (before);
        const PrimStatus status = entry().entry (values, 5);
        const int after = cpuGetMxcsr();
        cpuSetMxcsr (saved);

        EXPECT_EQ (status, primWarnNegativeSqrt);
        // √4 = 2 (0x40000000); -1 gives the sign-set quiet NaN 0xFFC00000; -0 stays -0; infinity
        // stays infinity; the NaN keeps its payload.
        const std::uint32_t expected[5] = { 0x40000000, 0xFFC00000, 0x80000000, 0x7F800000, 0x7FC12345 };
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (bits (values[k]), expected[k]) << "element " << k;
        EXPECT_EQ (after, before) << std::hex << "MXCSR 0x" << before << " came back as 0x" << after;
    }

    // Only a value below zero warns; three zeros of either sign give primOk.
    float zeros[3] = { -0.0f, 0.0f, -0.0f };
    EXPECT_EQ (entry().entry (zeros, 3), primOk) << "-0 is not negative";
}

TEST_P (SquareRoot, SixteenAlignedValuesTakeTheEstimateOnlyInTheSseGroups)
{
    alignas (32) float values[16];
    std::vector<float> inputs (16);
    for (int k = 0; k < 16; ++k)
        inputs[static_cast<std::size_t> (k)] = 2.0f + 0.71f * static_cast<float> (k);

    // The second pass puts a zero at element 9; a zero in a group makes that whole group exact.
    for (const bool withZero : { false, true })
    {
        std::memcpy (values, inputs.data(), sizeof values);
        values[9] = withZero ? 0.0f : values[9];
        const float nine = values[9];
        ASSERT_EQ (entry().entry (values, 16), primOk);
        // Only the 16-lane Sse groups fill a group with sixteen values; Avx's 32-lane group is not
        // filled, so its results are exact.
        const bool estimate = entry().groupSize == 16 && ! withZero;
        for (int k = 0; k < 16; ++k)
        {
            const float x = k == 9 ? nine : inputs[static_cast<std::size_t> (k)];
            EXPECT_EQ (bits (values[k]), bits (estimate ? reference::estimatedRoot (x) : reference::exactRoot (x)))
                << "element " << k << (withZero ? " beside a zero" : "");
        }
    }
}

TEST_P (SquareRoot, FollowsTheGroupRulesAtEveryLengthAndOffset)
{
    kit::Sweep sweep;
    sweep.counts = kit::lengths (1, 100);
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* srcDst = arrays.floats (0, static_cast<std::size_t> (n));
        std::vector<float> x (static_cast<std::size_t> (n));
        // -0.0f < 0.0f is false, so only the -4.0 radicand makes the call warn.
        bool negative = false;
        for (int i = 0; i < n; ++i)
        {
            x[static_cast<std::size_t> (i)] = radicandAt (i, n);
            negative = negative || x[static_cast<std::size_t> (i)] < 0.0f;
            kit::set (srcDst, i, x[static_cast<std::size_t> (i)]);
        }
        ASSERT_EQ (entry().entry (srcDst, n), negative ? primWarnNegativeSqrt : primOk) << arrays.describe();
        // Groups are placed by the srcDst address with the variant's alignment and group size.
        const auto expected = reference::squareRoot (x, addressOf (srcDst), entry().alignBytes, entry().groupSize);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bits (kit::get (srcDst, i)), bits (expected[static_cast<std::size_t> (i)]))
                << "element " << i << " of " << x[static_cast<std::size_t> (i)] << ", " << arrays.describe();
    };
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

// The kernel is called on separate source and destination arrays; the reference places its groups
// by the destination's address, and the source must come back unchanged.
TEST_P (SquareRoot, KernelGroupsFollowTheDestination)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        float* dst = arrays.floats (1, static_cast<std::size_t> (n));
        std::vector<float> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            // Shifting the index by 3 moves the special radicands to i % 29 == 4, so they meet
            // other positions than in the in-place sweep.
            x[static_cast<std::size_t> (i)] = radicandAt (i + 3, n);
            kit::set (src, i, x[static_cast<std::size_t> (i)]);
        }
        entry().kernel (src, dst, n);
        const auto expected = reference::squareRoot (x, addressOf (dst), entry().alignBytes, entry().groupSize);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bits (kit::get (dst, i)), bits (expected[static_cast<std::size_t> (i)]))
                << "element " << i << ", " << arrays.describe();
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bits (kit::get (src, i)), bits (x[static_cast<std::size_t> (i)])) << "the source changed";
    };
    kit::Sweep sweep;
    sweep.arrays = 2;
    kit::sweepLengthsAndOffsets (sweep, body);
}

TEST_P (SquareRoot, LeavesMxcsrControlAndEarlierFlags)
{
    // Elements 3, 14, 25 and 36 are -2.0, so the call has negatives to reject while MXCSR is
    // checked.
    float values[40];
    for (int k = 0; k < 40; ++k)
        values[k] = k % 11 == 3 ? -2.0f : 1.0f + static_cast<float> (k);
    kit::expectMxcsrKept ([&] { entry().entry (values, 40); }, kit::MxcsrFlags::MayRaise);
}

// The Avx variant uses 32-byte alignment and 32-lane groups; both Sse variants use 16 and 16.
KIT_INSTANTIATE_VARIANTS (SquareRoot, { { "primSqrtAvx", { &primSqrtAvx, &primSqrtKernelAvx, 32, 32 } },
                                        { "primSqrtSse42", { &primSqrtSse42, &primSqrtKernelSse42, 16, 16 } },
                                        { "primSqrtSse3", { &primSqrtSse3, &primSqrtKernelSse3, 16, 16 } } });

/*
 * Tests the sum and scaled-conversion kernels, most of them as parameterised tests in which each
 * Avx and Sse42 copy, registered by KIT_INSTANTIATE_VARIANTS, is reached through entry(). Floating
 * sums are compared bit for bit with a reference model, so a kernel must round exactly as the
 * model's order of additions does. Integer sums are compared with exact 64-bit totals. Every sum
 * family is also run with counts below 1 from many start offsets, where the result must be +0 (by
 * its bits) and the array's guard bytes must stay untouched. The conversion tests check scaling by
 * 2^-sf, rounding, saturation and obedience to the caller's MXCSR rounding mode, each against both
 * the kernel and the model.
 */
#include "primitives/SumConversionKernels.h"
#include "primitives/FloatingPointControl.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/TypedArrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/SumConversionModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
/** Runs sum (src, n, where) for each count below 1 with src at every offset 0
    .. 15 of an array of no elements between guard bytes, which the sweep
    checks afterwards: a kernel must read and write nothing but its result, the
    empty sum. A guard byte read into a sum shows in the result. */
template <class Sum>
void sweepCountsBelowOne (const std::vector<std::int64_t>& counts, Sum&& sum)
{
    kit::sweepLengthsAndOffsets ({ 1, counts, 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // Array 0 is asked for zero bytes, so src points straight at guard bytes. The count is
        // passed as int64 so that each caller narrows it to its own kernel's count type.
        sum (arrays.bytes (0, 0), n, arrays.describe());
    });
}

// 0, -1 and the most negative value the kernel's count parameter can hold. Int-count kernels get
// INT_MIN; the kernels taking int64 counts use the next line.
const std::vector<std::int64_t> intCountsBelowOne = { 0, -1, INT_MIN };
const std::vector<std::int64_t> int64CountsBelowOne = { 0, -1, INT64_MIN };

//==============================================================================
using SumFloat64Kernel = void (*) (const double*, int, double*);
// Adds nothing: each instantiated variant supplies its kernel through entry().
class SumFloat64 : public kit::VariantTest<SumFloat64Kernel>
{
};

/** Values of very different sizes, so that another order of additions gives
    other bits. */
double float64Value (std::int64_t i)
{
    // sin (0.9 i) is a signed factor of at most 1. It is scaled by 2^(4 (i % 13) - 20), an
    // exponent from -20 to 28, so neighbouring values differ in size by up to 2^48. For example, i
    // = 5 gives 2^0 times sin (4.5), about -0.9775. i is never negative here, so i % 13 stays
    // within 0 .. 12.
    return std::sin (0.9 * static_cast<double> (i)) * std::ldexp (1.0, static_cast<int> (i % 13) * 4 - 20);
}

TEST_P (SumFloat64, FollowsTheAccumulationOrderAtEveryLengthAndOffset)
{
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 40), 17 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        double* src = kit::placed<double> (arrays, 0, n);
        for (std::int64_t i = 0; i < n; ++i)
            kit::put (src, i, float64Value (i));
        // A kernel that skips the store leaves -1.0, which never matches the model's sum of these
        // values.
        double out = -1.0;
        entry() (src, static_cast<int> (n), &out);
        // Comparing bits rather than values also separates -0 from +0.
        ASSERT_EQ (kit::bitsOf (out), kit::bitsOf (reference::sumFloat64 (src, static_cast<int> (n)))) << arrays.describe();
    });
}

TEST_P (SumFloat64, LongArraysAndTheLoneValueBehindABoundary)
{
    // Odd, and 3 more than a multiple of 4 and of 8, so the tail runs after many full blocks.
    constexpr int n = 1000003;
    // Two spare elements, so that starting at element 1 still leaves n values.
    std::vector<double> storage (n + 2);
    for (std::size_t i = 0; i < storage.size(); ++i)
        storage[i] = float64Value (static_cast<std::int64_t> (i));
    // std::vector's storage is 16-byte aligned on this platform; one element on is 8 past.
    for (const int first : { 0, 1 })
    {
        double out = 0.0;
        entry() (storage.data() + first, n, &out);
        EXPECT_EQ (kit::bitsOf (out), kit::bitsOf (reference::sumFloat64 (storage.data() + first, n))) << "start " << first;
    }
    double out = 0.0;
    // Whichever of the first two elements lies 8 bytes past a 16-byte boundary: a single value
    // there must come back unchanged.
    const double* eightPast = reinterpret_cast<std::uintptr_t> (storage.data()) % 16 == 8 ? storage.data() : storage.data() + 1;
    entry() (eightPast, 1, &out);
    EXPECT_EQ (out, *eightPast);
}

TEST_P (SumFloat64, CountsBelowOneGiveTheEmptySum)
{
    // A src 8 bytes past a boundary once took src[0] before it looked at n.
    sweepCountsBelowOne (intCountsBelowOne, [&] (void* src, std::int64_t n, const std::string& where) {
        // +0 by its bits is required, so a result of -0 also fails.
        double out = -1.0;
        entry() (static_cast<const double*> (src), static_cast<int> (n), &out);
        ASSERT_EQ (kit::bitsOf (out), kit::bitsOf (0.0)) << where;
    });
}

// Each test runs once per entry, named by its string.
KIT_INSTANTIATE_VARIANTS (SumFloat64, { { "primSumFloat64KernelAvx", &primSumFloat64KernelAvx },
                                        { "primSumFloat64KernelSse42", &primSumFloat64KernelSse42 } });

//==============================================================================
using SumInt16Kernel = void (*) (const std::int16_t*, double*, int);
class SumInt16 : public kit::VariantTest<SumInt16Kernel>
{
};

TEST_P (SumInt16, GivesTheExactSumAtEveryLengthAndOffset)
{
    // A fixed seed makes every run draw the same values; the range covers all int16 values.
    std::mt19937 random (5);
    std::uniform_int_distribution<int> word (-32768, 32767);
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 80), 18 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        auto* src = kit::placed<std::int16_t> (arrays, 0, n);
        // At most 80 values of magnitude 32768 or less, so the int64 total is exact, and so is its
        // double; the kernel must match it exactly.
        std::int64_t exact = 0;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const auto value = static_cast<std::int16_t> (word (random));
            kit::put (src, i, value);
            exact += value;
        }
        // No integer sum equals 0.5, so an unwritten result shows.
        double out = 0.5;
        entry() (src, &out, static_cast<int> (n));
        ASSERT_EQ (out, static_cast<double> (exact)) << arrays.describe();
    });
}

TEST_P (SumInt16, BlocksOfExtremeValuesStayExact)
{
    // 32767 * 65536 = 2147418112 still fits in int32. 200000 * -32768 goes far below INT_MIN. 3 *
    // 65536 + 37 = 196645 values leave 37 after three blocks of 65536, for a total of -6443663360.
    const struct
    {
        std::int16_t value;
        int n;
        double expected;
    } cases[] = {
        { 32767, 65536, 2147418112.0 },
        { -32768, 200000, -6553600000.0 },
        { -32768, 3 * 65536 + 37, -32768.0 * (3 * 65536 + 37) },
    };
    for (const auto& c : cases)
        for (const int first : { 0, 1, 3 })
        {
            // Starts of 0, 1 and 3 elements shift the source by 0, 2 and 6 bytes.
            std::vector<std::int16_t> values (static_cast<std::size_t> (c.n + first), c.value);
            double out = 0.0;
            entry() (values.data() + first, &out, c.n);
            EXPECT_EQ (out, c.expected) << c.n << " values of " << c.value << ", start " << first;
        }
}

TEST_P (SumInt16, CountsBelowOneGiveTheEmptySum)
{
    sweepCountsBelowOne (intCountsBelowOne, [&] (void* src, std::int64_t n, const std::string& where) {
        double out = -1.0;
        entry() (static_cast<const std::int16_t*> (src), &out, static_cast<int> (n));
        ASSERT_EQ (kit::bitsOf (out), kit::bitsOf (0.0)) << where;
    });
}

KIT_INSTANTIATE_VARIANTS (SumInt16, { { "primSumInt16KernelAvx", &primSumInt16KernelAvx },
                                      { "primSumInt16KernelSse42", &primSumInt16KernelSse42 } });

//==============================================================================
using SumInt16ComplexKernel = void (*) (const std::int16_t*, double*, std::int64_t);
class SumInt16Complex : public kit::VariantTest<SumInt16ComplexKernel>
{
};

TEST_P (SumInt16Complex, GivesTheExactSumsAtEveryLengthAndOffset)
{
    std::mt19937 random (9);
    std::uniform_int_distribution<int> word (-32768, 32767);
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 45), 18 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // n counts complex values, so 2n int16 values, real and imaginary interleaved.
        auto* src = kit::placed<std::int16_t> (arrays, 0, 2 * n);
        std::int64_t exact[2] = { 0, 0 };
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            const auto value = static_cast<std::int16_t> (word (random));
            kit::put (src, i, value);
            // Even indices feed the real sum, odd ones the imaginary sum.
            exact[i % 2] += value;
        }
        // The kernel writes two doubles; out[2] must keep 0.5.
        double out[3] = { 0.5, 0.5, 0.5 };
        entry() (src, out, n);
        ASSERT_EQ (out[0], static_cast<double> (exact[0])) << "real part, " << arrays.describe();
        ASSERT_EQ (out[1], static_cast<double> (exact[1])) << "imaginary part, " << arrays.describe();
        ASSERT_EQ (out[2], 0.5);
    });
}

TEST_P (SumInt16Complex, ShiftedStreamsAndFullBlocksStayExact)
{
    // 65,536 values of (-32768, -32768): a block's folded sum reaches -2^31.
    for (const int first : { 0, 1, 2 })
    {
        // n = 131091 pairs: two full blocks of 65536 plus 19.
        constexpr std::int64_t n = 2 * 65536 + 19;
        std::vector<std::int16_t> values (static_cast<std::size_t> (2 * n + first), -32768);
        // The index is relative to values.data(), so with the start shifted by first this is
        // src[0], the first real part. The back element is src[2n - 1], the last imaginary part.
        // Each part therefore sums to (n - 1) times -32768 plus its replaced value.
        values[static_cast<std::size_t> (first)] = 1000; // the first real part
        values.back() = 77;                             // the last imaginary part
        double out[2] = {};
        entry() (values.data() + first, out, n);
        EXPECT_EQ (out[0], -32768.0 * (n - 1) + 1000.0) << "start " << first;
        EXPECT_EQ (out[1], -32768.0 * (n - 1) + 77.0) << "start " << first;

        double block[2] = {};
        // Starting two values in skips the pair holding 1000 and ends before the 77, so both parts
        // are 65536 times -32768 = -2^31, the least int32, reached exactly.
        entry() (values.data() + first + 2, block, 65536);
        EXPECT_EQ (block[0], -2147483648.0) << "start " << first;
        EXPECT_EQ (block[1], -2147483648.0) << "start " << first;
    }
}

TEST_P (SumInt16Complex, CountsBelowOneGiveTheEmptySums)
{
    // A src 2 bytes past a 4-byte boundary once read src[-1] and src[0].
    sweepCountsBelowOne (int64CountsBelowOne, [&] (void* src, std::int64_t n, const std::string& where) {
        // out[2] is a guard the kernel must not write.
        double out[3] = { -1.0, -1.0, -1.0 };
        entry() (static_cast<const std::int16_t*> (src), out, n);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (0.0)) << where;
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (0.0)) << where;
        ASSERT_EQ (out[2], -1.0) << where;
    });
}

KIT_INSTANTIATE_VARIANTS (SumInt16Complex, { { "primSumInt16ComplexKernelAvx", &primSumInt16ComplexKernelAvx },
                                             { "primSumInt16ComplexKernelSse42", &primSumInt16ComplexKernelSse42 } });

//==============================================================================
TEST (SumComplexKernel, FollowsTheAccumulationOrderSse42)
{
    // Only an Sse42 copy exists, so this is a plain test calling it directly; the float inputs are
    // interleaved real and imaginary parts.
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 30), 9 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* src = arrays.floats (0, static_cast<std::size_t> (2 * n));
        for (std::int64_t i = 0; i < 2 * n; ++i)
            kit::set (src, i, static_cast<float> (float64Value (i)));
        double out[3] = { 0.5, 0.5, 0.5 };
        primSumComplexKernelSse42 (src, n, out);
        const auto want = reference::sumComplex (src, n);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (want.re)) << arrays.describe();
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (want.im)) << arrays.describe();
        ASSERT_EQ (out[2], 0.5);
    });
    // This kernel's count is int64, so the most negative count tried is INT64_MIN.
    sweepCountsBelowOne (int64CountsBelowOne, [&] (void* src, std::int64_t n, const std::string& where) {
        double out[2] = { -1.0, -1.0 };
        primSumComplexKernelSse42 (static_cast<const float*> (src), n, out);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (0.0)) << where;
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (0.0)) << where;
    });
}

//==============================================================================
struct ConversionKernels
{
    // one converts a single double; pair converts two doubles with the same sf into two int32
    // values.
    std::int32_t (*one) (const double*, int);
    void (*pair) (const double*, std::int32_t*, int);
};
class ConvertScaled : public kit::VariantTest<ConversionKernels>
{
};

TEST_P (ConvertScaled, ScalesClampsAndRoundsToEven)
{
    // Each expected value is x times 2^-sf, rounded to nearest even and clamped to the int32
    // range. For example, -2^-1074 at sf -1104 is -2^30. Every row is also checked against the
    // model, so the rows pin the model too.
    const struct
    {
        double x;
        int sf;
        std::int32_t expected;
        const char* why;
    } cases[] = {
        { 3.5, 0, 4, "halfway to even" },
        { 2.5, 0, 2, "halfway to even" },
        { 5.0, 1, 2, "2.5 to even" },
        { -5.0, 1, -2, "-2.5 to even" },
        { 3.0, -4, 48, "negative sf scales up" },
        { 1e10, 0, INT_MAX, "saturates above" },
        { -1e10, 0, INT_MIN, "saturates below" },
        { 2147483647.4, 0, INT_MAX, "the top itself" },
        { NAN, 0, INT_MIN, "NaN ends at the lower bound" },
        { 1.0, 1022, 0, "2^-1022 rounds to 0" },
        // Beyond -1023 .. 1022, where 2^-sf is no normal double, the value is
        // still x 2^-sf rounded once: not x times +0 or +infinity.
        { 1.0, 1023, 0, "2^-1023 rounds to 0" },
        { 0x1.8p1023, 1023, 2, "1.5 rounds to 2, not 0" },
        { 0x1.8p1023, 1024, 1, "0.75 rounds to 1" },
        { DBL_MAX, 1025, 0, "below one half" },
        { 1.0, -1024, INT_MAX, "2^1024 saturates" },
        { 0.0, -1024, 0, "0 stays 0, not the NaN of 0 times infinity" },
        { 0x1p-1074, -1074, 1, "the smallest subnormal scaled to 1, not saturated" },
        { 0x1p-1074, -1073, 0, "one half to even" },
        { -0x1p-1074, -1104, -1073741824, "-2^30 exactly" },
        { 1.0, INT_MIN, INT_MAX, "the most negative sf" },
        { 0.0, INT_MIN, 0, "0 at the most negative sf" },
        { -0x1p-1074, INT_MIN, INT_MIN, "saturates below at the most negative sf" },
        { -1.0, INT_MAX, 0, "the largest sf (a -0 product)" },
        { DBL_MAX, INT_MAX, 0, "the largest value at the largest sf" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (GetParam().entry.one (&c.x, c.sf), c.expected) << c.x << " sf " << c.sf << ": " << c.why;
        EXPECT_EQ (reference::convertScaled (c.x, c.sf), c.expected) << "model, " << c.why;
        // The second value is compared with the model of -x, not with -expected. For 1e10,
        // expected is INT_MAX, but -1e10 gives INT_MIN, which is not -INT_MAX.
        const double pair[2] = { c.x, -c.x };
        // pair writes exactly two values; out[2] must keep 7.
        std::int32_t out[3] = { 7, 7, 7 };
        GetParam().entry.pair (pair, out, c.sf);
        EXPECT_EQ (out[0], c.expected) << "pair, " << c.why;
        EXPECT_EQ (out[1], reference::convertScaled (-c.x, c.sf)) << "pair's second, " << c.why;
        EXPECT_EQ (out[2], 7);
    }
}

TEST_P (ConvertScaled, FollowsTheCallersRoundingMode)
{
    // MXCSR bits 13 and 14 form the SSE rounding-control field; setting both selects rounding
    // toward zero.
    const int saved = cpuGetMxcsr();
    cpuSetMxcsr (saved | 0x6000); // toward zero
    const double x = 3.5, pair[2] = { 3.5, -3.5 };
    const std::int32_t one = GetParam().entry.one (&x, 0);
    std::int32_t out[2];
    GetParam().entry.pair (pair, out, 0);
    // Restored before any check runs, so the test framework's own code runs under the saved mode.
    cpuSetMxcsr (saved);
    // Toward zero gives 3 and -3, where the default nearest-even rounding would give 4 and -4.
    EXPECT_EQ (one, 3);
    EXPECT_EQ (out[0], 3);
    EXPECT_EQ (out[1], -3);
    kit::expectMxcsrKept ([&] { GetParam().entry.one (&x, 0); }, kit::MxcsrFlags::MayRaise);
}

// Each variant bundles its one-value and pair kernels of the same instruction set.
KIT_INSTANTIATE_VARIANTS (ConvertScaled,
                          { { "primConvertFloat64ScaledAvx", { &primConvertFloat64ScaledAvx, &primConvertFloat64ComplexScaledAvx } },
                            { "primConvertFloat64ScaledSse42",
                              { &primConvertFloat64ScaledSse42, &primConvertFloat64ComplexScaledSse42 } } });
} // namespace

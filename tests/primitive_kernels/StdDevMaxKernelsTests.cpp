/*
 * Tests the SSE4.2 and SSE3 variants of four kernels: the standard deviation of doubles, the
 * scaled standard deviation of 16-bit integers into a 32-bit result, and the maxima of doubles and
 * of 16-bit integers. KIT_INSTANTIATE_VARIANTS registers each variant, and every TEST_P then runs
 * once per variant, calling it through entry(). kit::CaseArrays places each source at swept
 * offsets among guard bytes or against an inaccessible page. Results are compared with a reference
 * model or with worked values, and a shared helper checks that counts below 1 leave the output
 * alone.
 */
#include "primitives/StdDevMaxKernels.h"
#include "primitives/src/FloatBits.h"

#include "primitive_kernels/SqrtStdDevTestArrays.h"
#include "primitives/kit/Arrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/StdDevMaxKernelsModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using kernelArrays::countsBelowOne;
using kernelArrays::emptyArray;
using kernelArrays::place;
using kernelArrays::sweepWithPageEnds;
using prim::bitsOf;

/** Calls run (src, n, &out) with n below 1 and src an empty array at a page
    end and among guard bytes at every offset: nothing read, out unwritten. */
template <class Element, class Out, class Run>
void expectCountsBelowOneTouchNothing (Run&& run)
{
    // Every count below 1 meets every placement in the sweep, page ends included, and the source
    // has zero length. Any read would therefore land on a guard byte or in the inaccessible page.
    sweepWithPageEnds ({ 1, countsBelowOne, 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // 77 is a sentinel: any store by the kernel, other than of 77 itself, shows up as a
        // changed value.
        Out out = 77;
        run (emptyArray<Element> (arrays, 0), n, &out);
        EXPECT_EQ (out, Out (77)) << arrays.describe();
    });
}
} // namespace

//==============================================================================
// Standard deviation of doubles

namespace
{
using StdDevFloat64Kernel = void (*) (const double*, int, double*);
// The fixture is parameterised by the kernel's function pointer; entry() in the tests below
// returns the variant being run.
class StdDevFloat64 : public kit::VariantTest<StdDevFloat64Kernel> {};
} // namespace

TEST_P (StdDevFloat64, MatchesTheModelOverLengthsAndAlignments)
{
    sweepWithPageEnds ({ 1, kit::lengths (2, 40), 32 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        std::vector<double> x (static_cast<std::size_t> (n));
        // Values lie within 64 of 1000 (sin times 2^(i mod 7), at most 2^6). So the mean is large
        // next to the spread, and adding n to the phase gives each length different data.
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] = 1000.0 + std::sin (0.7 * i + static_cast<double> (n)) * std::ldexp (1.0, i % 7);
        const double* src = place (arrays, 0, x);
        double deviation = -1.0;
        entry() (src, static_cast<int> (n), &deviation);
        // Bits are compared, so the kernel must round exactly as the model does. The model is also
        // given the source address as an integer, so the expected bits may follow from where the
        // array starts.
        EXPECT_EQ (bitsOf (deviation), bitsOf (reference::stdDevFloat64 (x, reinterpret_cast<std::uintptr_t> (src))))
            << deviation << ", " << arrays.describe();
    });
}

TEST_P (StdDevFloat64, GivesTheSampleDeviationWhateverTheMean)
{
    struct Case
    {
        std::vector<double> x;
        double expected;
    };
    // There are 1001 values, 500 at the odd indices raised to 1e12 + 1 and 501 left at 1e12. The
    // sample variance is 500 * 501 / (1001 * 1000), and the squares near 1e24 are far past 2^53.
    std::vector<double> twoValuesNearAMillionSquared (1001, 1e12);
    for (std::size_t i = 1; i < twoValuesNearAMillionSquared.size(); i += 2)
        twoValuesNearAMillionSquared[i] += 1.0;
    // For { 1, 2, 3, 4 }: the mean is 2.5 and the squared distances sum to 5. Divided by n - 1 =
    // 3, that gives the sample variance 5/3.
    const Case cases[] = {
        { { 1, 2, 3, 4 }, std::sqrt (5.0 / 3.0) },
        // Sums of squares past 2^53: Q n - S^2 cancelled to 0 before the sums
        // took the distances from the first element.
        { { 1e8, 1e8 + 1 }, std::sqrt (0.5) },
        { { 123456789, 123456790 }, std::sqrt (0.5) },
        { twoValuesNearAMillionSquared, std::sqrt (501.0 * 500.0 / (1001.0 * 1000.0)) },
    };
    for (const Case& c : cases)
        for (const int offset : { 0, 8 })
        {
            kit::CaseArrays arrays;
            arrays.setCase (static_cast<std::int64_t> (c.x.size()), { offset });
            double deviation = -1.0;
            entry() (place (arrays, 0, c.x), static_cast<int> (c.x.size()), &deviation);
            // The tolerance is relative, 1e-15 of the expected deviation, so only near-exact
            // results pass for both offsets.
            EXPECT_NEAR (deviation, c.expected, 1e-15 * c.expected) << c.x.size() << " values from " << c.x[0] << ", offset " << offset;
        }

    // Equal values are all 0 from the first: exactly 0, never NaN.
    for (const double value : { 0.1, 0.3, 1.1, 7.7, 3.0, 1e300 })
        for (const int n : { 2, 3, 7, 8, 9, 31, 100 })
        {
            // The constant arrays come straight from the vector, without kit placement, since only
            // the value of the result is checked here.
            const std::vector<double> constant (static_cast<std::size_t> (n), value);
            double deviation = -1.0;
            entry() (constant.data(), n, &deviation);
            // EXPECT_EQ against 0.0 also fails for NaN and for the -1.0 sentinel, so an unwritten
            // result is caught.
            EXPECT_EQ (deviation, 0.0) << n << " times " << value;
        }
}

TEST_P (StdDevFloat64, ACountBelowOneTouchesNothing)
{
    // The standard deviation kernel takes an int count; every entry of countsBelowOne, INT_MIN
    // included, fits without change.
    expectCountsBelowOneTouchNothing<double, double> ([&] (const double* src, std::int64_t n, double* out) { entry() (src, static_cast<int> (n), out); });
}

// Each name and function pointer pair becomes one instantiation of every StdDevFloat64 test.
KIT_INSTANTIATE_VARIANTS (StdDevFloat64, { { "primStdDevFloat64KernelSse42", &primStdDevFloat64KernelSse42 },
                                           { "primStdDevFloat64KernelSse3", &primStdDevFloat64KernelSse3 } });

//==============================================================================
// Standard deviation of 16-bit integers

namespace
{
using StdDevInt16Kernel = void (*) (const std::int16_t*, int, std::int32_t*, int);
// The kernel takes the source, the count, the 32-bit output and a scale factor.
class StdDevInt16ToInt32Scaled : public kit::VariantTest<StdDevInt16Kernel> {};

// Even indices hold -32768 and odd ones 32767, so n elements give the widest spread 16-bit values
// allow.
std::vector<std::int16_t> alternatingExtremes (std::size_t n)
{
    std::vector<std::int16_t> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<std::int16_t> (i % 2 == 0 ? -32768 : 32767);
    return x;
}
} // namespace

TEST_P (StdDevInt16ToInt32Scaled, MatchesTheModelOverLengthsAndAlignments)
{
    // The cases below show a positive factor dividing by its power of two and a negative one
    // multiplying: { -32768, 32767 } gives 46340 at 0 and 11585 at 2.
    for (const int scaleFactor : { 0, 3, -5 })
        sweepWithPageEnds ({ 1, kit::lengths (2, 70), 32 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            std::vector<std::int16_t> x (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
                x[static_cast<std::size_t> (i)] = static_cast<std::int16_t> ((i * 21563 + n * 3001) % 65536 - 32768);
            std::int32_t deviation = -1;
            entry() (place (arrays, 0, x), static_cast<int> (n), &deviation, scaleFactor);
            EXPECT_EQ (deviation, reference::stdDevInt16ToInt32Scaled (x, scaleFactor)) << "scale factor " << scaleFactor << ", " << arrays.describe();
        });
}

TEST_P (StdDevInt16ToInt32Scaled, KeepsItsSumsExactAndSaturates)
{
    struct Case
    {
        std::vector<std::int16_t> x;
        int scaleFactor;
        std::int32_t expected;
    };
    // 100000 values of -32768 then 100000 of 32767. A block of 65536 lows sums to exactly -2^31.
    std::vector<std::int16_t> lowThenHigh (200000, -32768);
    std::fill (lowThenHigh.begin() + 100000, lowThenHigh.end(), 32767);
    // The sample deviation of { -32768, 32767 } is 65535 / sqrt (2) = 46340.24. Times 2^16 at
    // factor -16 it passes 2^31 - 1 and saturates there, and results round to nearest, as 32767.73
    // gives 32768.
    const Case cases[] = {
        { { -32768, 32767 }, 0, 46340 },         // 46340.24
        { { -32768, 32767 }, 2, 11585 },
        { alternatingExtremes (70000), 0, 32768 }, // 32767.73: the sums stay exact over blocks of 65536
        { { -32768, 32767 }, -16, 2147483647 },
        { { 5, 5, 5 }, 0, 0 },
        { { 5, 5, 5 }, -1024, 2147483647 },        // 0 times an infinite factor: NaN, capped
    };
    for (const Case& c : cases)
    {
        std::int32_t deviation = -1;
        entry() (c.x.data(), static_cast<int> (c.x.size()), &deviation, c.scaleFactor);
        EXPECT_EQ (deviation, c.expected) << c.x.size() << " elements, scale factor " << c.scaleFactor;
    }

    // Block sums near -2^31 and +2^31: folded in time, the total stays exact.
    for (const std::size_t start : { 0, 1, 3 })
    {
        // Dropping 0, 1 or 3 leading elements moves the boundary between lows and highs relative
        // to any fixed blocking of the sum.
        const std::vector<std::int16_t> x (lowThenHigh.begin() + static_cast<std::ptrdiff_t> (start), lowThenHigh.end());
        std::int32_t deviation = -1;
        entry() (x.data(), static_cast<int> (x.size()), &deviation, 0);
        EXPECT_EQ (deviation, reference::stdDevInt16ToInt32Scaled (x, 0)) << start;
    }
}

/** The first n of many values of 32767 with one of 32766 among them:
    n Q - S^2 is n - 1 against products near n^2 2^30, and the deviation
    exactly 1 / sqrt (n). In double precision the products cancelled to the
    wrong value or to 0. The long arrays (32 MB and 128 MB) run natively only. */
TEST_P (StdDevInt16ToInt32Scaled, CancelsNothingBetweenLargeSums)
{
    struct Case
    {
        int n;
        int scaleFactor;
        std::int32_t expected;
    };
    const Case cases[] = {
        { 10007, -24, 167713 }, // 167713.47; the double products gave 167663
        { 1 << 24, -16, 16 },   // they gave 23
        { 1 << 26, -16, 8 },    // they gave 0
    };
#ifdef __SANITIZE_ADDRESS__
    // Under AddressSanitizer, or when kit::underEmulator() reports true, only 65536 elements are
    // made, so only the 10007 case runs.
    const bool shortOnly = true;
#else
    const bool shortOnly = kit::underEmulator();
#endif
    // With one 32766 among n values of 32767, the squared distances sum to (n - 1) / n. The sample
    // variance is then 1/n: for n = 10007, 2^24 / sqrt (10007) = 167713.47.
    std::vector<std::int16_t> x (shortOnly ? 65536 : std::size_t { 1 } << 26, 32767);
    x[3333] = 32766;
    for (const Case& c : cases)
    {
        // Cases longer than the array built are skipped, not truncated.
        if (static_cast<std::size_t> (c.n) > x.size())
            continue;
        std::int32_t deviation = -1;
        entry() (x.data(), c.n, &deviation, c.scaleFactor);
        EXPECT_EQ (deviation, c.expected) << c.n << " values, scale factor " << c.scaleFactor;
    }
}

TEST_P (StdDevInt16ToInt32Scaled, ACountBelowOneTouchesNothing)
{
    expectCountsBelowOneTouchNothing<std::int16_t, std::int32_t> (
        [&] (const std::int16_t* src, std::int64_t n, std::int32_t* out) { entry() (src, static_cast<int> (n), out, 0); });
}

KIT_INSTANTIATE_VARIANTS (StdDevInt16ToInt32Scaled, { { "primStdDevInt16ToInt32ScaledKernelSse42", &primStdDevInt16ToInt32ScaledKernelSse42 },
                                                      { "primStdDevInt16ToInt32ScaledKernelSse3", &primStdDevInt16ToInt32ScaledKernelSse3 } });

//==============================================================================
// Maxima

namespace
{
using MaxFloat64Kernel = void (*) (const double*, std::int64_t, double*);
class MaxFloat64 : public kit::VariantTest<MaxFloat64Kernel> {};
using MaxInt16Kernel = void (*) (const std::int16_t*, std::int64_t, std::int16_t*);
class MaxInt16 : public kit::VariantTest<MaxInt16Kernel> {};

/** Runs check (values) with the largest value at every position of an array
    of n distinct values below it, placed by arrays. */
template <class Element, class Call>
void expectLargestAnywhere (std::int64_t n, kit::CaseArrays& arrays, Element largest, Call&& call)
{
    // The other elements are -1000 + (37 i mod 997). They lie in [-1000, -4] and are distinct for
    // lengths under 997, since 997 is prime.
    std::vector<Element> x (static_cast<std::size_t> (n));
    for (std::size_t position = 0; position < x.size(); ++position)
    {
        // The array is rebuilt and placed again for each position of the largest, so a length of n
        // costs n kernel calls.
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = i == position ? largest : static_cast<Element> (-1000 + static_cast<int> ((i * 37) % 997));
        EXPECT_EQ (call (place (arrays, 0, x)), largest) << "largest at " << position << ", " << arrays.describe();
    }
}
} // namespace

TEST_P (MaxFloat64, FindsTheLargestWhereverItStands)
{
    // -1.0 marks an unwritten result; it differs from every largest value passed below.
    const auto largestOf = [&] (const double* src, std::int64_t n) {
        double largest = -1.0;
        entry() (src, n, &largest);
        return largest;
    };
    // Lengths from 1 to 40 are swept over offsets among guard bytes with 1e300 as the largest.
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 40), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        expectLargestAnywhere (n, arrays, 1e300, [&] (const double* src) { return largestOf (src, n); });
    });
    // Nothing read past the end (n = 1 with the source's bit 3 set reads x0 alone).
    kit::sweepPageEnds (kit::lengths (1, 40), [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // At a page end the largest is 0.5, still above every other element, which are at most -4.
        expectLargestAnywhere (n, arrays, 0.5, [&] (const double* src) { return largestOf (src, n); });
    });
}

TEST_P (MaxFloat64, ACountBelowOneTouchesNothing)
{
    expectCountsBelowOneTouchNothing<double, double> ([&] (const double* src, std::int64_t n, double* out) { entry() (src, n, out); });
}

KIT_INSTANTIATE_VARIANTS (MaxFloat64, { { "primMaxFloat64KernelSse42", &primMaxFloat64KernelSse42 },
                                        { "primMaxFloat64KernelSse3", &primMaxFloat64KernelSse3 } });

TEST_P (MaxInt16, FindsTheLargestWhereverItStands)
{
    const auto largestOf = [&] (const std::int16_t* src, std::int64_t n) {
        std::int16_t largest = -1;
        // The -1 sentinel cannot match 32767 or -5, so a missing store fails the check.
        entry() (src, n, &largest);
        return largest;
    };
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 70), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        expectLargestAnywhere<std::int16_t> (n, arrays, 32767, [&] (const std::int16_t* src) { return largestOf (src, n); });
    });
    // Here the largest is negative, -5. It still exceeds the other elements: at these lengths they
    // are at most -38.
    kit::sweepPageEnds (kit::lengths (1, 40), [&] (std::int64_t n, kit::CaseArrays& arrays) {
        expectLargestAnywhere<std::int16_t> (n, arrays, -5, [&] (const std::int16_t* src) { return largestOf (src, n); });
    });
}

TEST_P (MaxInt16, ACountBelowOneTouchesNothing)
{
    // The maximum kernels take a 64-bit count, so the counts pass through unchanged.
    expectCountsBelowOneTouchNothing<std::int16_t, std::int16_t> ([&] (const std::int16_t* src, std::int64_t n, std::int16_t* out) { entry() (src, n, out); });
}

// Each name and pointer pair instantiates both MaxInt16 tests once.
KIT_INSTANTIATE_VARIANTS (MaxInt16, { { "primMaxInt16KernelSse42", &primMaxInt16KernelSse42 },
                                      { "primMaxInt16KernelSse3", &primMaxInt16KernelSse3 } });

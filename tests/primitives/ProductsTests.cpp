/*
 * Tests the single-precision dot product, L2 norm and packed multiply across SSE3, SSE4.2 and AVX
 * variants, each given through a ProductEntries table. The Products fixture calls the table's
 * functions for the variant being run, and the results are compared bit for bit with the reference
 * model in primitives/reference/Products.h. Dot products are checked under each variant's
 * DotScheme, because the variants add their terms in different orders. Lengths and start offsets
 * are swept with the kit helpers. Further tests check argument errors, overflow and NaN, a
 * rounding-error bound against a double sum, and that MXCSR control bits are left unchanged. The
 * unused double-precision wide kernels are tested at the end against exact sums.
 */
#include "primitives/Products.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/Products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using reference::DotScheme;

struct ProductEntries
{
    PrimStatus (*dot) (const float*, const float*, int, float*);
    PrimStatus (*norm) (const float*, int, float*);
    PrimStatus (*mulPacked) (const float*, float*, int);
    float (*sumOfSquares) (const float*, int);
    // Chooses which reference summation order the variant's dot product must match bit for bit.
    DotScheme scheme;
};

class Products : public kit::VariantTest<ProductEntries>
{
protected:
    float dotOf (const float* a, const float* b, int n)
    {
        // The -1 start value means a call that fails without writing stays visible in the compared
        // result, besides the status check.
        float out = -1.0f;
        EXPECT_EQ (entry().dot (a, b, n, &out), primOk);
        return out;
    }
    float normOf (const float* src, int n)
    {
        float out = -1.0f;
        EXPECT_EQ (entry().norm (src, n, &out), primOk);
        return out;
    }
};

// Gives each index and array a different value: the factor 1..11 sets the magnitude and the sine
// sets the sign, e.g. i = 1, array 0 gives 6 sin 0.61, about 3.44. Different array numbers keep a
// and b from matching.
float mixedValue (int i, int array)
{
    return (1.0f + static_cast<float> ((i * 5 + array) % 11)) * std::sin (0.61f * static_cast<float> (i) + static_cast<float> (array));
}
} // namespace

TEST_P (Products, EntryChecksComeBeforeAnyWork)
{
    float values[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float out = -7.0f;
    struct Case
    {
        PrimStatus status;
        PrimStatus expected;
        const char* why;
    };
    // All calls run while the array is built. Rows with a null pointer and a count of 0 expect
    // primErrNullPointer, which shows that pointers are checked before the length.
    const Case cases[] = {
        { entry().dot (nullptr, values, 0, &out), primErrNullPointer, "dot: pointers before the count" },
        { entry().dot (values, nullptr, 4, &out), primErrNullPointer, "dot: null second array" },
        { entry().dot (values, values, 4, nullptr), primErrNullPointer, "dot: null result" },
        { entry().dot (values, values, 0, &out), primErrBadLength, "dot: empty" },
        { entry().norm (nullptr, 0, &out), primErrNullPointer, "norm: pointers before the count" },
        { entry().norm (values, 4, nullptr), primErrNullPointer, "norm: null result" },
        { entry().norm (values, -1, &out), primErrBadLength, "norm: negative count" },
        { entry().mulPacked (nullptr, values, 4), primErrNullPointer, "packed: null source" },
        { entry().mulPacked (values, nullptr, 0), primErrNullPointer, "packed: pointers before the count" },
        { entry().mulPacked (values, values, 0), primErrBadLength, "packed: empty" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.status, c.expected) << c.why;
    // The sentinels show that no error path wrote the result or, for mulPacked, the destination
    // array.
    EXPECT_EQ (out, -7.0f) << "an error writes nothing";
    EXPECT_EQ (values[0], 1.0f) << "an error writes nothing";
}

TEST_P (Products, DotProductMatchesItsPathsModelInEveryPairingOfOffsets)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* a = arrays.floats (0, static_cast<std::size_t> (n));
        float* b = arrays.floats (1, static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            kit::set (a, i, mixedValue (i, 0));
            kit::set (b, i, mixedValue (i, 1));
        }
        // Compares bit patterns, so the variant must match the model's rounding exactly, including
        // the order of additions that the scheme sets.
        EXPECT_EQ (kit::bitsOf (dotOf (a, b, n)), kit::bitsOf (reference::dotProduct (entry().scheme, a, b, n))) << arrays.describe();
    };
    kit::Sweep sweep { 2, kit::lengths (1, 40), 32 };
    // Adds counts past 40 so that the longer paths, and the 63/64 boundary, are covered as well as
    // the short ones.
    for (const int n : { 47, 63, 64, 100, 257 })
        sweep.counts.push_back (n);
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (kit::lengths (1, 40), body);
}

TEST_P (Products, NormMatchesTheModelAtEveryLengthAndOffset)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            kit::set (src, i, mixedValue (i, 2));
        const float sum = reference::sumOfSquares (src, n);
        // Both checks are bit exact: the kernel sum must equal the model's, and the norm must be
        // the float square root of that same sum.
        EXPECT_EQ (kit::bitsOf (entry().sumOfSquares (src, n)), kit::bitsOf (sum)) << arrays.describe();
        EXPECT_EQ (kit::bitsOf (normOf (src, n)), kit::bitsOf (std::sqrt (sum))) << arrays.describe();
    };
    kit::Sweep sweep;
    sweep.counts.push_back (257);
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (kit::lengths (1, 40), body);
}

TEST_P (Products, SingleValuesAndOverflow)
{
    for (const float x : { 3.0f, -2.5f, 1e-10f, -4e15f })
    {
        // Squaring stays within float range for each x here (1e-10 squared is 1e-20), so sqrt(x*x)
        // gives back |x| exactly.
        EXPECT_EQ (normOf (&x, 1), std::fabs (x)) << "the norm of one element is its magnitude";
        const float y = 0.75f;
        EXPECT_EQ (dotOf (&x, &y, 1), x * y) << "one product";
    }
    const float large[3] = { 3e38f, -3e38f, 1.0f };
    // 3e38 squared is above FLT_MAX, so the sum of squares becomes infinite and the norm is
    // infinity.
    EXPECT_EQ (normOf (large, 3), std::numeric_limits<float>::infinity()) << "squares that overflow";
    // One NaN at index 1, and zeros after it, spread into both the norm and the dot product.
    const float withNan[20] = { 1.0f, std::numeric_limits<float>::quiet_NaN() };
    EXPECT_TRUE (std::isnan (normOf (withNan, 20)));
    EXPECT_TRUE (std::isnan (dotOf (withNan, large, 3)));
}

TEST_P (Products, ErrorStaysWithinTheBoundOfTheMagnitudes)
{
    // |error| <= n 2^-24 (sum of |terms|) against a double reference, for the
    // short and long paths at their meeting (15, 16) and far beyond.
    std::vector<float> a (4096 + 3), b (4096 + 3);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = mixedValue (static_cast<int> (i), 0);
        b[i] = mixedValue (static_cast<int> (i), 1);
    }
    for (const int n : { 15, 16, 17, 96, 1000, 4096 })
        for (const int shift : { 0, 1, 3 })
        {
            const float* x = a.data() + shift;
            const float* y = b.data();
            double dot = 0.0, dotMagnitudes = 0.0, squares = 0.0;
            for (int i = 0; i < n; ++i)
            {
                dot += static_cast<double> (x[i]) * y[i];
                dotMagnitudes += std::fabs (static_cast<double> (x[i]) * y[i]);
                squares += static_cast<double> (x[i]) * x[i];
            }
            EXPECT_LE (std::fabs (dotOf (x, y, n) - dot), n * std::ldexp (dotMagnitudes, -24)) << "n " << n << ", shift " << shift;
            // For squares, every term is already non-negative, so the sum itself is the sum of
            // magnitudes in the bound.
            EXPECT_LE (std::fabs (entry().sumOfSquares (x, n) - squares), n * std::ldexp (squares, -24)) << "n " << n;
        }
}

TEST_P (Products, PackedProductMultipliesRealsAndPairs)
{
    struct Case
    {
        std::vector<float> src;
        std::vector<float> srcDst;
        std::vector<float> expected;
        const char* why;
    };
    // The layout these rows show: an odd n starts with one real, an even n with two, and the rest
    // are (real, imaginary) pairs multiplied as complex numbers.
    const Case cases[] = {
        { { 2.0f }, { 3.0f }, { 6.0f }, "n 1: one real product" },
        { { 2.0f, -1.5f }, { 3.0f, 4.0f }, { 6.0f, -6.0f }, "n 2: the two reals" },
        { { 2.0f, 1.0f, 2.0f }, { 3.0f, 3.0f, 4.0f }, { 6.0f, -5.0f, 10.0f }, "n 3: a real, then (1 + 2i)(3 + 4i) = -5 + 10i" },
        { { 1.0f, 1.0f, 1.0f, 2.0f }, { 5.0f, 7.0f, 3.0f, 4.0f }, { 5.0f, 7.0f, -5.0f, 10.0f }, "n 4: two reals and one pair" },
    };
    for (const auto& c : cases)
    {
        std::vector<float> srcDst = c.srcDst;
        ASSERT_EQ (entry().mulPacked (c.src.data(), srcDst.data(), static_cast<int> (srcDst.size())), primOk);
        EXPECT_EQ (srcDst, c.expected) << c.why;
    }
    std::vector<float> same = { -2.0f, 1.0f, 2.0f, 3.0f, 4.0f };
    ASSERT_EQ (entry().mulPacked (same.data(), same.data(), 5), primOk);
    // n = 5 in place: -2 squared is 4, (1 + 2i)^2 = -3 + 4i and (3 + 4i)^2 = -7 + 24i.
    EXPECT_EQ (same, (std::vector<float> { 4.0f, -3.0f, 4.0f, -7.0f, 24.0f })) << "in place: reals and pairs squared";
}

TEST_P (Products, PackedProductMatchesTheModelAtEveryLengthAndOffset)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        float* srcDst = arrays.floats (1, static_cast<std::size_t> (n));
        std::vector<float> expected (static_cast<std::size_t> (n)), inPlace (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            kit::set (src, i, mixedValue (i, 3));
            kit::set (srcDst, i, mixedValue (i, 4));
            expected[static_cast<std::size_t> (i)] = mixedValue (i, 4);
            inPlace[static_cast<std::size_t> (i)] = mixedValue (i, 3);
        }
        // The model writes into a plain vector copy, so its result can be compared with the
        // variant's output at each offset.
        reference::mulPacked (src, expected.data(), n);
        ASSERT_EQ (entry().mulPacked (src, srcDst, n), primOk);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (kit::bitsOf (kit::get (srcDst, i)), kit::bitsOf (expected[static_cast<std::size_t> (i)])) << i << ", " << arrays.describe();

        std::vector<float> inPlaceExpected = inPlace;
        reference::mulPacked (inPlace.data(), inPlaceExpected.data(), n);
        // src still holds its first values, because the first call wrote only srcDst, so inPlace
        // is the right source for the model of the aliased call.
        ASSERT_EQ (entry().mulPacked (src, src, n), primOk);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (kit::bitsOf (kit::get (src, i)), kit::bitsOf (inPlaceExpected[static_cast<std::size_t> (i)])) << "in place " << i << ", " << arrays.describe();
    };
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 40), 32 }, body);
    kit::sweepPageEnds (kit::lengths (1, 40), body);
}

TEST_P (Products, LeavesMxcsrControl)
{
    // 1e30 squared overflows float, so the calls raise exception flags; MayRaise allows those
    // flags while the control bits must stay as they were. The a.data() + 1 start gives a
    // misaligned array.
    std::vector<float> a (100, 1e30f), b (100, 1e30f);
    float out;
    kit::expectMxcsrKept (
        [&] {
            entry().dot (a.data() + 1, b.data(), 99, &out);
            entry().norm (a.data(), 100, &out);
            entry().mulPacked (a.data(), b.data(), 100);
        },
        kit::MxcsrFlags::MayRaise);
}

// The SSE3 variant is checked against the UnalignedLoads order, while AVX and SSE4.2 use
// ShiftedBlocks.
KIT_INSTANTIATE_VARIANTS (Products, { { "primDotProductAvx", { &primDotProductAvx, &primNormL2Avx, &primMulPackedAvx, &primNormL2KernelAvx, DotScheme::ShiftedBlocks } },
                                      { "primDotProductSse42", { &primDotProductSse42, &primNormL2Sse42, &primMulPackedSse42, &primNormL2KernelSse42, DotScheme::ShiftedBlocks } },
                                      { "primDotProductSse3", { &primDotProductSse3, &primNormL2Sse3, &primMulPackedSse3, &primNormL2KernelSse3, DotScheme::UnalignedLoads } } });

//==============================================================================
// The double-precision dot products that no code of the system calls.

TEST (WideDotProducts, SumInDoubleWithoutConjugation)
{
    if (! kit::missingFeatures ("primDotProductWideKernelSse3").empty())
        GTEST_SKIP() << "needs SSE3";
    double result[2];
    const float a[4] = { 1.0f, 2.0f, 1.0f, -1.0f };
    const float b[4] = { 3.0f, 4.0f, 1.0f, 1.0f };
    // The complex kernel multiplies without conjugation: with n = 1 it gives (1 + 2i)(3 + 4i) = -5
    // + 10i.
    primDotProductComplexWideKernelSse3 (a, b, 1, result);
    EXPECT_EQ (result[0], -5.0);
    EXPECT_EQ (result[1], 10.0) << "(1 + 2i)(3 + 4i)";
    primDotProductComplexWideKernelSse3 (a, b, 2, result);
    EXPECT_EQ (result[0], -3.0);
    EXPECT_EQ (result[1], 10.0) << "plus (1 - i)(1 + i) = 2";

    // Every product of two floats is exact in double and these sums stay exact,
    // so each kernel's result is the exact sum whatever its order.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        // Each array gets 2n floats: the real kernel reads the first n, and the complex kernels
        // read n (real, imaginary) pairs.
        float* x = arrays.floats (0, 2 * static_cast<std::size_t> (n));
        float* y = arrays.floats (1, 2 * static_cast<std::size_t> (n));
        for (int i = 0; i < 2 * n; ++i)
        {
            // The values are multiples of 0.5 and 0.25 with small magnitudes, so every product and
            // partial sum is exact in double.
            kit::set (x, i, static_cast<float> (i % 7 - 3) * 0.5f);
            kit::set (y, i, static_cast<float> (i % 5 + 1) * 0.25f);
        }
        double real = 0.0, complex[2] = {}, realComplex[2] = {};
        for (int k = 0; k < n; ++k)
        {
            const double xr = kit::get (x, 2 * k), xi = kit::get (x, 2 * k + 1);
            const double yr = kit::get (y, 2 * k), yi = kit::get (y, 2 * k + 1);
            real += static_cast<double> (kit::get (x, k)) * kit::get (y, k);
            complex[0] += xr * yr - xi * yi;
            complex[1] += xr * yi + xi * yr;
            // The real-with-complex sum scales pair k of y by the real x[k], taking x's first n
            // values as reals.
            realComplex[0] += kit::get (x, k) * yr;
            realComplex[1] += kit::get (x, k) * yi;
        }
        double out[2];
        primDotProductWideKernelSse3 (x, y, n, out);
        EXPECT_EQ (out[0], real) << arrays.describe();
        primDotProductComplexWideKernelSse3 (x, y, n, out);
        EXPECT_EQ (out[0], complex[0]) << arrays.describe();
        EXPECT_EQ (out[1], complex[1]) << arrays.describe();
        primDotProductRealComplexWideKernelSse3 (x, y, n, out);
        EXPECT_EQ (out[0], realComplex[0]) << arrays.describe();
        EXPECT_EQ (out[1], realComplex[1]) << arrays.describe();
    };
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 20), 16 }, body);
}

TEST (WideDotProducts, ACountBelowOneGivesTheEmptySum)
{
    if (! kit::missingFeatures ("primDotProductWideKernelSse3").empty())
        GTEST_SKIP() << "needs SSE3";
    // The real-with-complex kernel took its lone first value, from a real array
    // 4 bytes past a multiple of 8, before it looked at n.
    kit::sweepCountsBelowOne (2, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        const auto* x = reinterpret_cast<const float*> (arrays.bytes (0, 0));
        const auto* y = reinterpret_cast<const float*> (arrays.bytes (1, 0));
        // The -1 start values show whether a kernel skipped writing; a count below one must give
        // zeros in every output.
        double out[2] = { -1.0, -1.0 };
        primDotProductWideKernelSse3 (x, y, n, out);
        EXPECT_EQ (out[0], 0.0) << arrays.describe();
        for (const auto kernel : { &primDotProductRealComplexWideKernelSse3, &primDotProductComplexWideKernelSse3 })
        {
            out[0] = out[1] = -1.0;
            kernel (x, y, n, out);
            EXPECT_EQ (out[0], 0.0) << arrays.describe();
            EXPECT_EQ (out[1], 0.0) << arrays.describe();
        }
    });
}

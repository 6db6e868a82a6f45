/*
 * Checks every SSE3 dot-product kernel against the reference model, over lengths and byte offsets
 * that reach each code path. The float and double kernels must match the model's sums bit for bit.
 * The scaled int32 kernels must match the model's rounding and saturation, and must leave MXCSR as
 * the caller set it. The int16 kernels must give exact 64-bit sums. Each kernel has its own
 * results checked, and sentinel values in the slot after those results show that nothing more was
 * written.
 */
#include "primitives/DotProductKernels.h"
#include "primitives/FloatingPointControl.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/TypedArrays.h"
#include "primitives/reference/DotProductModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

// The dot-product kernels exist in the Sse3 block only: every test name ends
// in Sse3, so the emulator runs them under its SSE3 model.

namespace
{
/** Values of very different sizes, so that another order of additions gives
    other bits. */
double mixedValue (int array, std::int64_t i)
{
    // The first factor is a sine of the index, shifted by the array number, so the two arrays
    // differ. The second is a power of two from 2^-15 to 2^15 in steps of 8. For example, array 0
    // at i = 1 gives (1*3) % 11 = 3, so the exponent is 3*3 - 15 = -6.
    return std::sin (0.7 * static_cast<double> (i) + array) * std::ldexp (1.0, static_cast<int> ((i * (array + 3)) % 11) * 3 - 15);
}

/** Both arrays at every offset 0 .. 15 bytes, so every path of every kernel. */
const kit::Sweep twoArrays { 2, kit::lengths (1, 40), 16 };

//==============================================================================
// Floating point.

TEST (DotProductFloatKernels, FollowTheirAccumulationOrderOnEveryPathSse3)
{
    // Each case places 2n values in each array, enough for the complex kernels, which read n
    // pairs. The real-with-complex kernel reads n values of a and n pairs of b.
    kit::sweepLengthsAndOffsets (twoArrays, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // Real and complex float vectors.
        float* a = kit::placed<float> (arrays, 0, 2 * n);
        float* b = kit::placed<float> (arrays, 1, 2 * n);
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            kit::put (a, i, static_cast<float> (mixedValue (0, i)));
            kit::put (b, i, static_cast<float> (mixedValue (1, i)));
        }
        // out[2] is a sentinel. The complex float kernels may write only out[0] and out[1].
        float out[3] = { 0.5f, 0.5f, 0.5f };
        primDotProductRealComplexKernelSse3 (a, b, n, out);
        const auto realComplex = reference::dotRealComplex (a, b, n);
        // Comparing bits rather than values makes a sum that differs only in sign of zero, or in
        // the last bit from another order of additions, fail.
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (realComplex.re)) << "real with complex, " << arrays.describe();
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (realComplex.im)) << "real with complex, " << arrays.describe();
        // Checks that the kernel wrote no third float.
        ASSERT_EQ (out[2], 0.5f);

        primDotProductComplexKernelSse3 (a, b, n, out);
        const auto complex = reference::dotComplex (a, b, n);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (complex.re)) << "complex, " << arrays.describe();
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (complex.im)) << "complex, " << arrays.describe();
        ASSERT_EQ (out[2], 0.5f);
    });
}

// This is the double-precision counterpart. The real kernel writes one value and the complex
// kernels write two, which the sentinels at out[1] and out[2] check.
TEST (DotProductFloat64Kernels, FollowTheirAccumulationOrderOnEveryPathSse3)
{
    kit::sweepLengthsAndOffsets (twoArrays, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        double* a = kit::placed<double> (arrays, 0, 2 * n);
        double* b = kit::placed<double> (arrays, 1, 2 * n);
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            kit::put (a, i, mixedValue (0, i));
            kit::put (b, i, mixedValue (1, i));
        }
        double out[3] = { 0.5, 0.5, 0.5 };
        primDotProductFloat64KernelSse3 (a, b, n, out);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (reference::dotFloat64 (a, b, n))) << "real, " << arrays.describe();
        // The real double kernel must leave out[1] alone.
        ASSERT_EQ (out[1], 0.5);

        primDotProductFloat64RealComplexKernelSse3 (a, b, n, out);
        const auto realComplex = reference::dotFloat64RealComplex (a, b, n);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (realComplex.re)) << "real with complex, " << arrays.describe();
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (realComplex.im)) << "real with complex, " << arrays.describe();
        ASSERT_EQ (out[2], 0.5);

        primDotProductFloat64ComplexKernelSse3 (a, b, n, out);
        const auto complex = reference::dotFloat64Complex (a, b, n);
        ASSERT_EQ (kit::bitsOf (out[0]), kit::bitsOf (complex.re)) << "complex, " << arrays.describe();
        ASSERT_EQ (kit::bitsOf (out[1]), kit::bitsOf (complex.im)) << "complex, " << arrays.describe();
        ASSERT_EQ (out[2], 0.5);
    });
}

// (1+2i)(3+4i) = 3-8 + (4+6)i = -5+10i, so no conjugate is taken. With n = 2, (1-i)(1+i) = 2+0i
// adds to give -3+10i.
TEST (DotProductFloatKernels, NamedProductsWithoutConjugationSse3)
{
    const float a[4] = { 1.0f, 2.0f, 1.0f, -1.0f }, b[4] = { 3.0f, 4.0f, 1.0f, 1.0f };
    float out[2];
    primDotProductComplexKernelSse3 (a, b, 1, out);
    EXPECT_EQ (out[0], -5.0f);
    EXPECT_EQ (out[1], 10.0f);
    primDotProductComplexKernelSse3 (a, b, 2, out);
    EXPECT_EQ (out[0], -3.0f);
    EXPECT_EQ (out[1], 10.0f);
    // a+1 starts at the value 2, and 2*(3+4i) gives 6 and 8.
    primDotProductRealComplexKernelSse3 (a + 1, b, 1, out);
    EXPECT_EQ (out[0], 6.0f);
    EXPECT_EQ (out[1], 8.0f);

    const double ad[4] = { 1.0, 2.0, 1.0, -1.0 }, bd[4] = { 3.0, 4.0, 1.0, 1.0 };
    double outd[2];
    primDotProductFloat64ComplexKernelSse3 (ad, bd, 2, outd);
    EXPECT_EQ (outd[0], -3.0);
    EXPECT_EQ (outd[1], 10.0);
    primDotProductFloat64RealComplexKernelSse3 (ad + 1, bd, 1, outd);
    EXPECT_EQ (outd[0], 6.0);
    EXPECT_EQ (outd[1], 8.0);
    // The three real products are 1*3, 2*4 and 1*1, giving 12.
    primDotProductFloat64KernelSse3 (ad, bd, 3, outd);
    EXPECT_EQ (outd[0], 3.0 + 8.0 + 1.0);
}

/** Both arrays 4 bytes off the 8-byte grid: one value at a time into a single
    accumulator, a plain sequential double sum. */
TEST (DotProductFloat64Kernel, MisalignedArraysSumSequentiallySse3)
{
    constexpr int n = 37;
    std::vector<unsigned char> storageA (8 * n + 32), storageB (8 * n + 32);
    // The pointer is rounded up to the next 16-byte boundary and then moved 4 bytes. That leaves
    // every double 4 mod 8 off. The extra 32 bytes of storage cover up to 15 bytes of rounding,
    // the 4-byte shift and the 8n bytes of data.
    auto* a = reinterpret_cast<double*> (storageA.data() + (16 - reinterpret_cast<std::uintptr_t> (storageA.data()) % 16) % 16 + 4);
    auto* b = reinterpret_cast<double*> (storageB.data() + (16 - reinterpret_cast<std::uintptr_t> (storageB.data()) % 16) % 16 + 4);
    double sequential = 0.0;
    for (int i = 0; i < n; ++i)
    {
        kit::put (a, i, mixedValue (0, i));
        kit::put (b, i, mixedValue (1, i));
        // The same products are summed in index order, and the kernel must give exactly this sum.
        sequential += mixedValue (0, i) * mixedValue (1, i);
    }
    double out = 0.0;
    primDotProductFloat64KernelSse3 (a, b, n, &out);
    EXPECT_EQ (kit::bitsOf (out), kit::bitsOf (sequential));
}

//==============================================================================
// 32-bit integers with a scale.

TEST (DotProductInt32ScaledKernels, FollowTheirAccumulationOrderAndRoundingSse3)
{
    std::mt19937 random (3);
    // Narrow values keep each product within 2^40, so up to 80 products scaled by 2^-17 stay near
    // 2^30.
    std::uniform_int_distribution<std::int32_t> wide (INT_MIN, INT_MAX), narrow (-(1 << 20), 1 << 20);
    kit::sweepLengthsAndOffsets (twoArrays, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        auto* a = kit::placed<std::int32_t> (arrays, 0, 2 * n);
        auto* b = kit::placed<std::int32_t> (arrays, 1, 2 * n);
        // Wide values make sums beyond 2^53 (the order shows); narrow ones a
        // scaled sum inside the int32 range with fractions to round.
        const bool wideValues = n % 2 == 0;
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            kit::put (a, i, wideValues ? wide (random) : narrow (random));
            kit::put (b, i, wideValues ? wide (random) : narrow (random));
        }
        // Each multiplier is a power of two, so scaling itself adds no rounding. Any rounding
        // comes from the sum or from the final conversion.
        const double multiplier = wideValues ? std::ldexp (1.0, -36) : std::ldexp (1.0, -17);
        // 7 is a sentinel. The real kernel writes one int32 and the others write two.
        std::int32_t out[3] = { 7, 7, 7 };
        primDotProductInt32ScaledKernelSse3 (a, b, n, out, &multiplier);
        ASSERT_EQ (out[0], reference::dotInt32Scaled (a, b, n, multiplier)) << "real, " << arrays.describe();
        ASSERT_EQ (out[1], 7);

        primDotProductInt32RealComplexScaledKernelSse3 (a, b, n, out, &multiplier);
        const auto realComplex = reference::dotInt32RealComplexScaled (a, b, n, multiplier);
        ASSERT_EQ (out[0], realComplex.re) << "real with complex, " << arrays.describe();
        ASSERT_EQ (out[1], realComplex.im) << "real with complex, " << arrays.describe();
        ASSERT_EQ (out[2], 7);

        primDotProductInt32ComplexScaledKernelSse3 (a, b, n, out, &multiplier);
        const auto complex = reference::dotInt32ComplexScaled (a, b, n, multiplier);
        ASSERT_EQ (out[0], complex.re) << "complex, " << arrays.describe();
        ASSERT_EQ (out[1], complex.im) << "complex, " << arrays.describe();
        ASSERT_EQ (out[2], 7);

        // a as 16-bit values over the same bytes.
        const auto* a16 = reinterpret_cast<const std::int16_t*> (a);
        // The complex call above wrote out[1], so it is reset to catch a stray write by the 16-bit
        // kernel.
        out[1] = 7;
        primDotProductInt16Int32ScaledKernelSse3 (a16, b, n, out, &multiplier);
        ASSERT_EQ (out[0], reference::dotInt16Int32Scaled (a16, b, n, multiplier)) << "16 with 32 bits, " << arrays.describe();
        ASSERT_EQ (out[1], 7);
    });
}

TEST (DotProductInt32ScaledKernels, SaturateAndRoundHalfwayToEvenSse3)
{
    const struct
    {
        std::int32_t a, b;
        double multiplier;
        std::int32_t expected;
        const char* why;
    } cases[] = {
        { INT_MAX, 2, 1.0, INT_MAX, "saturates" },
        { INT_MAX, 2, 0.25, 1073741824, "1073741823.5 to even" },
        { 3, 1, 0.5, 2, "1.5 to even" },
        { 3, 1, -0.5, -2, "-1.5 to even" },
        { 5, 1, 0.5, 2, "2.5 to even" },
        { INT_MIN, 2, 1.0, INT_MIN, "saturates below" },
        { 3, 1, NAN, INT_MIN, "a NaN multiplier" },
    };
    for (const auto& c : cases)
    {
        std::int32_t out = 7;
        primDotProductInt32ScaledKernelSse3 (&c.a, &c.b, 1, &out, &c.multiplier);
        EXPECT_EQ (out, c.expected) << c.why;
        const std::int16_t a16 = static_cast<std::int16_t> (c.a);
        // Only cases whose a fits in int16 (3 and 5 here) also run through the 16-bit kernel. The
        // cast check skips INT_MAX and INT_MIN.
        if (a16 == c.a)
        {
            primDotProductInt16Int32ScaledKernelSse3 (&a16, &c.b, 1, &out, &c.multiplier);
            EXPECT_EQ (out, c.expected) << "16 with 32 bits, " << c.why;
        }
    }
    const std::int32_t real[1] = { 2 }, complexB[2] = { 3, -4 }, complexA[2] = { 1, 2 }, complexC[2] = { 3, 4 };
    const double one = 1.0, nan = NAN;
    std::int32_t out[2];
    // 2*(3-4i) gives 6 and -8. Below, (1+2i)(3+4i) gives -5+10i, again without a conjugate.
    primDotProductInt32RealComplexScaledKernelSse3 (real, complexB, 1, out, &one);
    EXPECT_EQ (out[0], 6);
    EXPECT_EQ (out[1], -8);
    primDotProductInt32ComplexScaledKernelSse3 (complexA, complexC, 1, out, &one);
    EXPECT_EQ (out[0], -5);
    EXPECT_EQ (out[1], 10);
    // A NaN multiplier makes both parts of a complex result INT_MIN.
    primDotProductInt32ComplexScaledKernelSse3 (complexA, complexC, 1, out, &nan);
    EXPECT_EQ (out[0], INT_MIN);
    EXPECT_EQ (out[1], INT_MIN);

    // (2^31 - 1)^2 twice: the exact sum needs 63 bits; double rounds it first.
    const std::int32_t big[2] = { INT_MAX, INT_MAX };
    const double tiny = std::ldexp (1.0, -40);
    std::int32_t sum = 0;
    primDotProductInt32ScaledKernelSse3 (big, big, 2, &sum, &tiny);
    // In double, INT_MAX^2 = 2^62 - 2^32 + 1 loses its +1 and becomes 2^62 - 2^32. The expected
    // value is built from that rounded product, so the kernel must sum in double too.
    const double product = static_cast<double> (INT_MAX) * INT_MAX;
    EXPECT_EQ (sum, reference::saturatedNearest ((product + product) * tiny));
}

TEST (DotProductInt32ScaledKernels, RoundToNearestWhateverTheCallersModeSse3)
{
    const std::int32_t a = 3, b = 1;
    const double half = 0.5;
    // MXCSR bits 13-14 select rounding. The values 0x2000, 0x4000 and 0x6000 are round down, round
    // up and toward zero. 1.5 gives 1, 2 and 1 under them, but the kernel must give 2 every time.
    const int saved = cpuGetMxcsr();
    for (const int mode : { 0x2000, 0x4000, 0x6000 })
    {
        const int callers = (saved & ~0x6000) | mode;
        cpuSetMxcsr (callers);
        std::int32_t out = 0;
        primDotProductInt32ScaledKernelSse3 (&a, &b, 1, &out, &half);
        const int after = cpuGetMxcsr();
        // MXCSR is restored before the expectations run, so a failing check cannot leave the test
        // process in a non-default rounding mode.
        cpuSetMxcsr (saved);
        EXPECT_EQ (out, 2) << std::hex << "mode 0x" << mode;
        // The kernel must leave MXCSR exactly as the caller set it, rounding bits and all.
        EXPECT_EQ (after, callers) << std::hex << "the caller's MXCSR 0x" << callers << " became 0x" << after;
    }
    // Runs the same call through the kit helper, which checks MXCSR with its own rules for the
    // flags named by MayRaise.
    kit::expectMxcsrKept ([&] {
        std::int32_t out;
        primDotProductInt32ScaledKernelSse3 (&a, &b, 1, &out, &half);
    }, kit::MxcsrFlags::MayRaise);
}

//==============================================================================
// 16-bit integers with exact 64-bit sums.

struct ExactSums
{
    // These are int64 sums for each kernel shape, computed one product at a time. 80 products of
    // at most 2^30 each cannot overflow.
    std::int64_t real = 0;
    std::int64_t realComplex[2] = { 0, 0 };
    std::int64_t complex[2] = { 0, 0 };
};

ExactSums exactSums (const std::int16_t* a, const std::int16_t* b, std::int64_t n)
{
    ExactSums sums;
    // Each value is widened before it is multiplied, so (-32768)^2 = 2^30 and the running sums
    // never overflow int32 in the model.
    const auto at = [] (const std::int16_t* p, std::int64_t i) { return static_cast<std::int64_t> (kit::read (p, i)); };
    for (std::int64_t i = 0; i < n; ++i)
    {
        sums.real += at (a, i) * at (b, i);
        sums.realComplex[0] += at (a, i) * at (b, 2 * i);
        sums.realComplex[1] += at (a, i) * at (b, 2 * i + 1);
        // The model is a plain complex product with no conjugate. Real part is ac - bd and
        // imaginary part is ad + bc, matching the float kernels.
        sums.complex[0] += at (a, 2 * i) * at (b, 2 * i) - at (a, 2 * i + 1) * at (b, 2 * i + 1);
        sums.complex[1] += at (a, 2 * i) * at (b, 2 * i + 1) + at (a, 2 * i + 1) * at (b, 2 * i);
    }
    return sums;
}

void expectExact (const std::int16_t* a, const std::int16_t* b, std::int64_t n, const std::string& where)
{
    const ExactSums want = exactSums (a, b, n);
    // out[2] stays 7 through every call. out[1] must also stay 7 through both real kernels, until
    // the real-with-complex kernel writes it.
    std::int64_t out[3] = { 7, 7, 7 };
    primDotProductInt16ToInt64KernelSse3 (a, b, n, out);
    EXPECT_EQ (out[0], want.real) << "peeling, " << where;
    // The peeling and no-peel real kernels must both reach the same exact sum.
    primDotProductInt16ToInt64NoPeelKernelSse3 (a, b, n, out);
    EXPECT_EQ (out[0], want.real) << "no peel, " << where;
    EXPECT_EQ (out[1], 7);
    primDotProductInt16RealComplexToInt64KernelSse3 (a, b, n, out);
    EXPECT_EQ (out[0], want.realComplex[0]) << "real with complex, " << where;
    EXPECT_EQ (out[1], want.realComplex[1]) << "real with complex, " << where;
    primDotProductInt16ComplexToInt64KernelSse3 (a, b, n, out);
    EXPECT_EQ (out[0], want.complex[0]) << "complex, " << where;
    EXPECT_EQ (out[1], want.complex[1]) << "complex, " << where;
    EXPECT_EQ (out[2], 7);
}

TEST (DotProductInt16Kernels, AreExactOnEveryPathSse3)
{
    std::mt19937 random (11);
    std::uniform_int_distribution<int> word (-32768, 32767);
    // This copies the shared sweep and narrows its lengths to 1 .. 36.
    kit::Sweep sweep = twoArrays;
    sweep.counts = kit::lengths (1, 36);
    kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        auto* a = kit::placed<std::int16_t> (arrays, 0, 2 * n);
        auto* b = kit::placed<std::int16_t> (arrays, 1, 2 * n);
        // Every third case all -32768, the value whose pair sums reach 2^31.
        const bool extreme = n % 3 == 0;
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            kit::put (a, i, static_cast<std::int16_t> (extreme ? -32768 : word (random)));
            kit::put (b, i, static_cast<std::int16_t> (extreme ? -32768 : word (random)));
        }
        // expectExact runs all four int16 kernels on the same arrays.
        expectExact (a, b, n, arrays.describe());
    });
}

TEST (DotProductInt16Kernels, NamedSumsSse3)
{
    alignas (16) std::int16_t minimum[32];
    std::fill (std::begin (minimum), std::end (minimum), std::int16_t { -32768 });
    std::int64_t out[2];
    // 16 products of 2^30 each give 2^34. The products taken in pairs give 2^31, one past
    // INT32_MAX, and must not wrap.
    primDotProductInt16ToInt64KernelSse3 (minimum, minimum, 16, out);
    EXPECT_EQ (out[0], std::int64_t { 1 } << 34) << "eight pair sums of 2^31";
    primDotProductInt16ToInt64NoPeelKernelSse3 (minimum, minimum, 16, out);
    EXPECT_EQ (out[0], std::int64_t { 1 } << 34);
    // n = 2 gives one pair, 2^30 + 2^30 = 2^31, from just two products.
    primDotProductInt16ToInt64NoPeelKernelSse3 (minimum, minimum, 2, out);
    EXPECT_EQ (out[0], std::int64_t { 1 } << 31) << "two single products";
    // Each pair (-32768 - 32768i)^2 gives 2^30 - 2^30 = 0 real and 2^31 imaginary, so eight pairs
    // give 0 and 2^34.
    primDotProductInt16ComplexToInt64KernelSse3 (minimum, minimum, 8, out);
    EXPECT_EQ (out[0], 0);
    EXPECT_EQ (out[1], std::int64_t { 1 } << 34);

    alignas (16) std::int16_t a[8] = { 0, 1, 2, 3 }, b[8] = { 0, 4, 5, 6 };
    // a+1 and b+1 sit 2 bytes past a 16-byte boundary. 1*4 + 2*5 + 3*6 = 32.
    primDotProductInt16ToInt64KernelSse3 (a + 1, b + 1, 3, out);
    EXPECT_EQ (out[0], 32) << "odd addresses";
    const std::int16_t two[1] = { 2 }, value[2] = { 3, -4 }, first[2] = { 1, 2 }, second[2] = { 3, 4 };
    primDotProductInt16RealComplexToInt64KernelSse3 (two, value, 1, out);
    EXPECT_EQ (out[0], 6);
    EXPECT_EQ (out[1], -8);
    primDotProductInt16ComplexToInt64KernelSse3 (first, second, 1, out);
    EXPECT_EQ (out[0], -5);
    EXPECT_EQ (out[1], 10);
}

/** Every kernel with a count below 1, both arrays empty at every offset 0 ..
    15 between guard bytes: the empty sum 0, nothing read (a guard byte read
    into a sum shows in it) and nothing but the result written. A lone first
    value once went into the sum before the count was looked at. */
TEST (DotProductKernels, CountsBelowOneGiveTheEmptySumSse3)
{
    const double multiplier = 1.0;
    // The counts are 0, -1 and INT64_MIN, with each array placed at every offset 0 .. 15.
    kit::sweepLengthsAndOffsets ({ 2, { 0, -1, INT64_MIN }, 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        const std::string where = arrays.describe();
        const auto* a = arrays.bytes (0, 0);
        const auto* b = arrays.bytes (1, 0);
        const auto f32 = [] (const unsigned char* p) { return reinterpret_cast<const float*> (p); };
        const auto f64 = [] (const unsigned char* p) { return reinterpret_cast<const double*> (p); };
        const auto i16 = [] (const unsigned char* p) { return reinterpret_cast<const std::int16_t*> (p); };
        const auto i32 = [] (const unsigned char* p) { return reinterpret_cast<const std::int32_t*> (p); };

        float floats[3] = { -1.0f, -1.0f, -1.0f };
        primDotProductRealComplexKernelSse3 (f32 (a), f32 (b), n, floats);
        // Both float parts must be +0.0 with all bits clear. -0.0 or a read guard byte would fail.
        EXPECT_TRUE (kit::bitsOf (floats[0]) == 0 && kit::bitsOf (floats[1]) == 0) << "real with complex, " << where;
        primDotProductComplexKernelSse3 (f32 (a), f32 (b), n, floats);
        EXPECT_TRUE (kit::bitsOf (floats[0]) == 0 && kit::bitsOf (floats[1]) == 0) << "complex, " << where;
        EXPECT_EQ (floats[2], -1.0f);

        double doubles[3] = { -1.0, -1.0, -1.0 };
        primDotProductFloat64KernelSse3 (f64 (a), f64 (b), n, doubles);
        // The real double kernel writes +0.0 to doubles[0] only.
        EXPECT_TRUE (kit::bitsOf (doubles[0]) == 0 && doubles[1] == -1.0) << "doubles, " << where;
        primDotProductFloat64RealComplexKernelSse3 (f64 (a), f64 (b), n, doubles);
        EXPECT_TRUE (kit::bitsOf (doubles[0]) == 0 && kit::bitsOf (doubles[1]) == 0) << "doubles, real with complex, " << where;
        primDotProductFloat64ComplexKernelSse3 (f64 (a), f64 (b), n, doubles);
        EXPECT_TRUE (kit::bitsOf (doubles[0]) == 0 && kit::bitsOf (doubles[1]) == 0) << "doubles, complex, " << where;
        EXPECT_EQ (doubles[2], -1.0);

        std::int32_t scaled[3] = { 7, 7, 7 };
        primDotProductInt32ScaledKernelSse3 (i32 (a), i32 (b), n, scaled, &multiplier);
        EXPECT_TRUE (scaled[0] == 0 && scaled[1] == 7) << "32-bit, " << where;
        primDotProductInt16Int32ScaledKernelSse3 (i16 (a), i32 (b), n, scaled, &multiplier);
        EXPECT_TRUE (scaled[0] == 0 && scaled[1] == 7) << "16 with 32 bits, " << where;
        primDotProductInt32RealComplexScaledKernelSse3 (i32 (a), i32 (b), n, scaled, &multiplier);
        // The real-with-complex kernel writes 0 to both parts. Both are then set back to 7 so that
        // the complex kernel's own writes are checked.
        EXPECT_TRUE (scaled[0] == 0 && scaled[1] == 0) << "32-bit real with complex, " << where;
        scaled[0] = scaled[1] = 7;
        primDotProductInt32ComplexScaledKernelSse3 (i32 (a), i32 (b), n, scaled, &multiplier);
        EXPECT_TRUE (scaled[0] == 0 && scaled[1] == 0) << "32-bit complex, " << where;
        EXPECT_EQ (scaled[2], 7);

        std::int64_t exact[3] = { 7, 7, 7 };
        primDotProductInt16ToInt64KernelSse3 (i16 (a), i16 (b), n, exact);
        // The real int16 kernels write one int64, and out[1] keeps its 7.
        EXPECT_TRUE (exact[0] == 0 && exact[1] == 7) << "16-bit, " << where;
        primDotProductInt16ToInt64NoPeelKernelSse3 (i16 (a), i16 (b), n, exact);
        EXPECT_TRUE (exact[0] == 0 && exact[1] == 7) << "16-bit without a peel, " << where;
        primDotProductInt16RealComplexToInt64KernelSse3 (i16 (a), i16 (b), n, exact);
        EXPECT_TRUE (exact[0] == 0 && exact[1] == 0) << "16-bit real with complex, " << where;
        // This reset separates the complex kernel's writes from those of the real-with-complex
        // kernel.
        exact[0] = exact[1] = 7;
        primDotProductInt16ComplexToInt64KernelSse3 (i16 (a), i16 (b), n, exact);
        EXPECT_TRUE (exact[0] == 0 && exact[1] == 0) << "16-bit complex, " << where;
        EXPECT_EQ (exact[2], 7);
    });
}

TEST (DotProductInt16Kernels, LongVectorsStayExactSse3)
{
    // The arrays hold 2n+2 values, so the shift-1 case can still read 2n values. Every 5th value
    // of a and every 7th of b is -32768, mixing the extreme value into a long random run.
    constexpr std::int64_t n = 4099;
    std::vector<std::int16_t> a (2 * n + 2), b (2 * n + 2);
    std::mt19937 random (13);
    std::uniform_int_distribution<int> word (-32768, 32767);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = static_cast<std::int16_t> (i % 5 == 0 ? -32768 : word (random));
        b[i] = static_cast<std::int16_t> (i % 7 == 0 ? -32768 : word (random));
    }
    // Shift 1 moves a by one int16, so a and b start 2 bytes apart on their alignment.
    for (const int shift : { 0, 1 })
        expectExact (a.data() + shift, b.data(), n, "shift " + std::to_string (shift));
}
} // namespace

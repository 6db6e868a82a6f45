/*
 * Checks every complex-multiply kernel variant bit-for-bit against reference::complexProduct.
 * Arrays are interleaved re, im pairs, and the count is in complex values. The cases cover swept
 * lengths and offsets, a long vector whose output overwrites either input, hand-worked values with
 * IEEE infinities and NaNs, a zero count with null sources, and MXCSR state around a call. The
 * fixture's productOf runs the kernel on a single value.
 */
#include "primitives/ComplexMultiply.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/ComplexMultiplyModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using MultiplyKernel = void (*) (const float*, const float*, float*, std::uint32_t);

class ComplexMultiply : public kit::VariantTest<MultiplyKernel>
{
protected:
    /** The kernel's product of one value alone, as {re, im}. */
    std::vector<float> productOf (std::vector<float> a, std::vector<float> b)
    {
        // Prefilled with -7, so parts the kernel leaves untouched show up.
        std::vector<float> out (2, -7.0f);
        entry() (a.data(), b.data(), out.data(), 1);
        return out;
    }
};

float sweepValue (int array, std::int64_t i)
{
    // A cosine scaled by 2^(i % 7 - 3), from 1/8 to 8. For example, i = 3 gives a scale of 1. The
    // array number shifts the phase so a and b differ.
    return std::cos (0.61f * static_cast<float> (i) + static_cast<float> (array)) * std::ldexp (1.0f, static_cast<int> (i % 7) - 3);
}

void expectModel (const float* a, const float* b, const float* dst, std::int64_t n, const std::string& where)
{
    for (std::int64_t k = 0; k < n; ++k)
    {
        const auto want = reference::complexProduct (kit::get (a, 2 * k), kit::get (a, 2 * k + 1), kit::get (b, 2 * k),
                                                     kit::get (b, 2 * k + 1));
        // Comparing bits means a wrong zero sign or a changed NaN payload also fails.
        ASSERT_EQ (kit::bitsOf (kit::get (dst, 2 * k)), kit::bitsOf (want.re)) << "re of value " << k << " (" << where << ")";
        ASSERT_EQ (kit::bitsOf (kit::get (dst, 2 * k + 1)), kit::bitsOf (want.im)) << "im of value " << k << " (" << where << ")";
    }
}

TEST_P (ComplexMultiply, MatchesTheModelAtEveryLengthAndAlignment)
{
    kit::sweepLengthsAndOffsets ({ 3, kit::lengths (1, 13), 20 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* a = arrays.floats (0, static_cast<std::size_t> (2 * n));
        float* b = arrays.floats (1, static_cast<std::size_t> (2 * n));
        float* dst = arrays.floats (2, static_cast<std::size_t> (2 * n));
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            kit::set (a, i, sweepValue (0, i));
            kit::set (b, i, sweepValue (1, i));
        }
        // n counts complex values, so each array holds 2n floats.
        entry() (a, b, dst, static_cast<std::uint32_t> (n));
        expectModel (a, b, dst, n, arrays.describe());
    });
}

TEST_P (ComplexMultiply, LongVectorAndWritingOverEitherSource)
{
    constexpr std::int64_t n = 1027;
    // -1 writes to a separate buffer, 0 overwrites a, and 1 overwrites b. The copies made before
    // the call keep the inputs for the model check.
    for (const int overwritten : { -1, 0, 1 })
    {
        std::vector<float> a (2 * n), b (2 * n), out (2 * n);
        for (std::int64_t i = 0; i < 2 * n; ++i)
        {
            a[static_cast<std::size_t> (i)] = sweepValue (0, i);
            b[static_cast<std::size_t> (i)] = sweepValue (1, i);
        }
        const std::vector<float> aCopy = a, bCopy = b;
        float* dst = overwritten == 0 ? a.data() : overwritten == 1 ? b.data() : out.data();
        entry() (a.data(), b.data(), dst, static_cast<std::uint32_t> (n));
        expectModel (aCopy.data(), bCopy.data(), dst, n, "dst " + std::to_string (overwritten));
    }
}

TEST_P (ComplexMultiply, NamedValuesAndIeeeSpecials)
{
    // The first case is worked out: (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i.
    const struct
    {
        std::vector<float> a, b, expected;
        const char* why;
    } cases[] = {
        { { 1.0f, 2.0f }, { 3.0f, 4.0f }, { -5.0f, 10.0f }, "no conjugation" },
        { { 0.0f, 1.0f }, { 0.0f, 1.0f }, { -1.0f, 0.0f }, "i times i" },
        { { INFINITY, 0.0f }, { 0.0f, 1.0f }, { NAN, INFINITY }, "inf x 0 - 0 x 1 is NaN" },
        { { INFINITY, 0.0f }, { 0.0f, 0.0f }, { NAN, NAN }, "inf x 0 in both parts" },
    };
    for (const auto& c : cases)
    {
        const auto got = productOf (c.a, c.b);
        // Where NaN is expected, any NaN is accepted, whatever its payload and sign.
        for (int part = 0; part < 2; ++part)
            if (std::isnan (c.expected[static_cast<std::size_t> (part)]))
                EXPECT_TRUE (std::isnan (got[static_cast<std::size_t> (part)])) << c.why << ", part " << part;
            else
                EXPECT_EQ (got[static_cast<std::size_t> (part)], c.expected[static_cast<std::size_t> (part)]) << c.why << ", part " << part;
    }
}

TEST_P (ComplexMultiply, ZeroValuesTouchNothing)
{
    float out[2] = { -7.0f, -7.0f };
    // A zero count with null sources must not write out[0].
    entry() (nullptr, nullptr, out, 0);
    EXPECT_EQ (out[0], -7.0f);
    const float a[2] = { 1.0f, 2.0f }, b[2] = { 3.0f, 4.0f };
    // A one-value call is wrapped in kit::expectMxcsrKept with MxcsrFlags::MayRaise.
    kit::expectMxcsrKept ([&] { entry() (a, b, out, 1); }, kit::MxcsrFlags::MayRaise);
}

KIT_INSTANTIATE_VARIANTS (ComplexMultiply, { { "primComplexMulAvx", &primComplexMulAvx },
                                             { "primMulComplexKernelSse42", &primMulComplexKernelSse42 },
                                             { "primMulComplexKernelSse3", &primMulComplexKernelSse3 } });
} // namespace

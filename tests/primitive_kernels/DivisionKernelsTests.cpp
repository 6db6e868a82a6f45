// The division kernels for further element types, each variant against a scalar
// model of its stated arithmetic, over lengths and start offsets with guard
// bytes, and the special values each kernel defines.

#include "primitives/DivisionKernels.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/DivisionKernelsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using kit::CaseArrays;

/** Element i of an array of T at any address. */
template <class T>
T getAt (const T* array, std::ptrdiff_t i)
{
    T value;
    std::memcpy (&value, reinterpret_cast<const unsigned char*> (array) + i * std::ptrdiff_t (sizeof (T)), sizeof value);
    return value;
}

template <class T>
void setAt (T* array, std::ptrdiff_t i, T value)
{
    std::memcpy (reinterpret_cast<unsigned char*> (array) + i * std::ptrdiff_t (sizeof (T)), &value, sizeof value);
}

template <class T>
T* placeArray (CaseArrays& arrays, int k, const std::vector<T>& values)
{
    auto* p = reinterpret_cast<T*> (arrays.bytes (k, values.size() * sizeof (T)));
    for (std::size_t i = 0; i < values.size(); ++i)
        setAt (p, std::ptrdiff_t (i), values[i]);
    return p;
}

template <class T>
T* placeOutput (CaseArrays& arrays, int k, std::int64_t n)
{
    return reinterpret_cast<T*> (arrays.bytes (k, std::size_t (n) * sizeof (T)));
}

std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

template <class T>
auto bitsOf (T value) -> std::enable_if_t<std::is_integral_v<T>, T>
{
    return value;
}

/** Every element of dst against the model, bit for bit; stops after the first
    difference of a case (the later ones tell nothing new). */
template <class T>
void expectElements (const T* dst, const std::vector<T>& expected, const std::string& where)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const T got = getAt (dst, std::ptrdiff_t (i));
        if (bitsOf (got) != bitsOf (expected[i]))
        {
            ADD_FAILURE() << "element " << i << ": got " << +got << " (bits " << std::hex << +bitsOf (got) << "), expected "
                          << std::dec << +expected[i] << " (bits " << std::hex << +bitsOf (expected[i]) << ") " << std::dec << where;
            return;
        }
    }
}

/** A small deterministic generator, so that a failure repeats. */
class Numbers
{
public:
    explicit Numbers (std::uint32_t seed) : state (seed) {}

    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

    /** Uniform in [low, high]. */
    std::int64_t between (std::int64_t low, std::int64_t high)
    {
        const auto span = std::uint64_t (high - low) + 1;
        const std::uint64_t wide = (std::uint64_t (next()) << 24) ^ next();
        return low + std::int64_t (wide % span);
    }

    float floatBetween (float low, float high) { return low + (high - low) * float (next() % 1000001) / 1000000.0f; }

private:
    std::uint32_t state;
};

constexpr float inf = std::numeric_limits<float>::infinity();
const float nanF = std::numeric_limits<float>::quiet_NaN();
const float denormalF = std::numeric_limits<float>::denorm_min() * 5.0f;

//==============================================================================
// A float constant divided by every element

using ConstDivKernel = int (*) (const float* src, const float* constant, float* dst, int n);

class ConstDivFloat : public kit::VariantTest<ConstDivKernel>
{
};

TEST_P (ConstDivFloat, MatchesTheGroupsOfTheQuadStepAtEveryLengthAndOffset)
{
    // Plain divisors, and arrays with a zero, a NaN, an infinity and a denormal
    // scattered, so that groups of four change path with the alignment.
    struct Case
    {
        float constant;
        std::vector<std::pair<int, float>> specials;
    };
    const Case cases[] = {
        { 3.0f, {} },
        { -2.5f, { { 5, 0.0f }, { 17, -0.0f } } },
        { 0.0f, { { 2, 0.0f }, { 9, nanF } } },
        { 7.0f, { { 3, inf }, { 11, denormalF }, { 12, 0.0f }, { 30, nanF } } },
    };
    for (const auto& c : cases)
    {
        Numbers numbers (7);
        std::vector<float> divisors (40);
        for (auto& d : divisors)
            d = numbers.floatBetween (0.01f, 100.0f) * (numbers.next() % 2 != 0 ? -1.0f : 1.0f);
        for (const auto& [at, value] : c.specials)
            divisors[std::size_t (at)] = value;

        kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 40), 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<float> src (divisors.begin(), divisors.begin() + n);
            const float* in = placeArray (arrays, 0, src);
            float* dst = placeOutput<float> (arrays, 1, n);
            const int flag = entry() (in, &c.constant, dst, int (n));
            const auto expected = reference::constantOverFloats (src, c.constant, addressOf (in), addressOf (dst));
            EXPECT_EQ (flag, expected.flag) << arrays.describe();
            expectElements (dst, expected.values, arrays.describe());
        });
    }
}

TEST_P (ConstDivFloat, ZeroDivisorsGiveTheConstantsInfinityOrNaNAndRaiseTheFlag)
{
    struct Case
    {
        float constant, divisor;
        std::uint32_t bits;
    };
    const Case cases[] = {
        { 2.0f, 0.0f, 0x7F800000 },  { 2.0f, -0.0f, 0x7F800000 }, { -2.0f, 0.0f, 0xFF800000 },
        { -2.0f, -0.0f, 0xFF800000 }, { 0.0f, 0.0f, 0x7FC00000 },  { 0.0f, -0.0f, 0x7FC00000 },
    };
    for (const auto& c : cases)
        for (const int n : { 1, 2, 3, 4, 8, 9 })
        {
            std::vector<float> src (std::size_t (n), 4.0f), dst (std::size_t (n) + 1, -1.0f);
            src[std::size_t (n) - 1] = c.divisor;
            EXPECT_EQ (entry() (src.data(), &c.constant, dst.data(), n), 1) << "n " << n;
            EXPECT_EQ (bitsOf (dst[std::size_t (n) - 1]), c.bits) << c.constant << " / " << c.divisor << ", n " << n;
            EXPECT_EQ (dst[std::size_t (n)], -1.0f) << "wrote past the end, n " << n;
            if (n > 1)
            {
                EXPECT_EQ (dst[0], c.constant / 4.0f) << "the exact quotient beside a zero divisor, n " << n;
            }
        }
}

TEST_P (ConstDivFloat, FillerLanesNeverRaiseTheFlagAndInfiniteDivisorsGiveZero)
{
    const float constant = 1.0f;
    for (const int n : { 1, 2, 3 })
    {
        const std::vector<float> src (std::size_t (n), 3.0f);
        std::vector<float> dst (static_cast<std::size_t> (n));
        EXPECT_EQ (entry() (src.data(), &constant, dst.data(), n), 0) << "n " << n;
    }
    // c / inf is 0, where the refined estimate would give NaN (inf * 0).
    std::vector<float> src (16, 2.0f), dst (16);
    src[5] = inf;
    src[10] = -inf;
    EXPECT_EQ (entry() (src.data(), &constant, dst.data(), 16), 0);
    EXPECT_EQ (bitsOf (dst[5]), 0u);
    EXPECT_EQ (bitsOf (dst[10]), 0x80000000u);
}

KIT_INSTANTIATE_VARIANTS (ConstDivFloat, { { "primConstDivKernelSse42", &primConstDivKernelSse42 },
                                           { "primConstDivKernelSse3", &primConstDivKernelSse3 } });

//==============================================================================
// Complex floats

using ComplexDivKernel = int (*) (const float* src1, const float* src2, float* dst, int n);

class DivComplexFloat : public kit::VariantTest<ComplexDivKernel>
{
};

TEST_P (DivComplexFloat, MatchesTheModelAtEveryLengthAndOffset)
{
    // Plain values first; from the eighth on, zero divisors (one underflowing to
    // a zero squared magnitude) and a denormal, infinite and NaN squared magnitude.
    const std::vector<std::pair<int, std::pair<float, float>>> specials = {
        { 8, { 0.0f, 0.0f } }, { 11, { -0.0f, 1e-23f } }, { 14, { 1e-20f, 3e-20f } }, { 17, { inf, 1.0f } }, { 19, { nanF, 0.0f } },
    };
    {
        Numbers numbers (11);
        std::vector<float> divisors (2 * 22), dividends (2 * 22);
        for (std::size_t k = 0; k < divisors.size(); ++k)
        {
            divisors[k] = numbers.floatBetween (-50.0f, 50.0f);
            dividends[k] = numbers.floatBetween (-1000.0f, 1000.0f);
        }
        for (const auto& [at, value] : specials)
        {
            divisors[2 * std::size_t (at)] = value.first;
            divisors[2 * std::size_t (at) + 1] = value.second;
        }
        kit::sweepLengthsAndOffsets ({ 3, kit::lengths (1, 22), 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<float> a (divisors.begin(), divisors.begin() + 2 * n), b (dividends.begin(), dividends.begin() + 2 * n);
            const float* src1 = placeArray (arrays, 0, a);
            const float* src2 = placeArray (arrays, 1, b);
            float* dst = placeOutput<float> (arrays, 2, 2 * n);
            const int flag = entry() (src1, src2, dst, int (n));
            const auto expected = reference::complexFloatDivision (a, b);
            EXPECT_EQ (flag != 0, expected.flag != 0) << arrays.describe();
            expectElements (dst, expected.values, arrays.describe());
        });
    }
}

TEST_P (DivComplexFloat, ZeroDivisorIsNaNBesideNormalQuotientsAndNearlyExact)
{
    // (3 + 4j) / (1 + 2j) = 2.2 - 0.4j; (0 + 0j) gives NaN + j NaN.
    const std::vector<float> a = { 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 2.0f };
    const std::vector<float> b = { 3.0f, 4.0f, 3.0f, 4.0f, 3.0f, 4.0f };
    for (const int n : { 1, 2, 3 })
    {
        std::vector<float> dst (2 * std::size_t (n));
        const int flag = entry() (a.data(), b.data(), dst.data(), n);
        EXPECT_EQ (flag != 0, n >= 2) << "n " << n;
        EXPECT_NEAR (dst[0], 2.2f, 2.2f * 1e-6f);
        EXPECT_NEAR (dst[1], -0.4f, 0.4f * 1e-6f);
        if (n >= 2)
        {
            EXPECT_EQ (bitsOf (dst[2]), 0x7FC00000u);
            EXPECT_EQ (bitsOf (dst[3]), 0x7FC00000u);
        }
    }
}

KIT_INSTANTIATE_VARIANTS (DivComplexFloat, { { "primDivComplexKernelSse42", &primDivComplexKernelSse42 },
                                             { "primDivComplexKernelSse3", &primDivComplexKernelSse3 } });
} // namespace

#include "primitives/SqrtKernels.h"

#include "primitive_kernels/SqrtStdDevTestArrays.h"
#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/SqrtKernelsModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using kernelArrays::emptyArray;
using kernelArrays::place;
using kernelArrays::read;
using kernelArrays::sweepWithPageEnds;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quietNan = std::numeric_limits<double>::quiet_NaN();

std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

template <class Real>
bool sameValue (Real a, Real b)
{
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof a) == 0;
}

template <class Real>
bool sameValue (std::complex<Real> a, std::complex<Real> b)
{
    return sameValue (a.real(), b.real()) && sameValue (a.imag(), b.imag());
}

/** The first index where two arrays differ, as text; empty when they agree. */
template <class Element>
std::string firstDifference (const std::vector<Element>& actual, const std::vector<Element>& expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (! sameValue (actual[i], expected[i]))
        {
            std::ostringstream text;
            text.precision (17);
            text << "element " << i << ": " << actual[i] << ", expected " << expected[i];
            return text.str();
        }
    return {};
}

bool endsWith (const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** Calls call (src, dst, n) for counts below 1 with both arrays empty, at page
    ends (reading or writing an element faults) and among guard bytes at every
    offset (writing one shows). */
template <class Source, class Destination, class Call>
void expectCountsBelowOneTouchNothing (Call&& call)
{
    sweepWithPageEnds ({ 2, kernelArrays::countsBelowOne, 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        call (emptyArray<Source> (arrays, 0), emptyArray<Destination> (arrays, 1), static_cast<int> (n));
    });
}
} // namespace

//==============================================================================
// 64-bit floats

namespace
{
using SqrtFloat64Kernel = int (*) (const double*, double*, int);
class SqrtFloat64 : public kit::VariantTest<SqrtFloat64Kernel> {};

/** Mostly positive normals over the whole exponent range; every seventh value
    one of the kinds that make a group exact, which kind changing with n so that
    each meets the head, the groups and the tail. */
double radicandAt (int i, int n)
{
    if (i % 7 == 3)
    {
        const double unusual[] = { 0.0, -0.0, -4.0, 1e-310, DBL_MIN, infinity, quietNan, -infinity, DBL_MAX };
        return unusual[(i / 7 + n) % 9];
    }
    return (1.0 + 0.37 * ((i * 13) % 29)) * std::ldexp (1.0, (i * 37 + n) % 2000 - 1000);
}

/** Units in the last place between two positive finite doubles. */
std::int64_t ulpsApart (double a, double b)
{
    std::int64_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x > y ? x - y : y - x;
}
} // namespace

TEST_P (SqrtFloat64, MatchesTheModelOverLengthsAndAlignments)
{
    sweepWithPageEnds ({ 2, kit::lengths (1, 21), 24 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        std::vector<double> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] = radicandAt (i, static_cast<int> (n));
        const double* src = place (arrays, 0, x);
        double* dst = place (arrays, 1, std::vector<double> (x.size(), -1.0));

        const int negative = entry() (src, dst, static_cast<int> (n));
        const reference::Float64Roots expected = reference::sqrtFloat64 (x, addressOf (dst));
        const std::vector<double> roots = read (dst, x.size());
        EXPECT_EQ (firstDifference (roots, expected.values), "") << arrays.describe();
        EXPECT_EQ (negative != 0, expected.negative) << arrays.describe();

        // What the model cannot get wrong with the kernel: the special values
        // wherever they fall, and the fast path within two units in the last place.
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            if (x[i] < 0.0)
                EXPECT_TRUE (std::isnan (roots[i])) << "element " << i << ", " << arrays.describe();
            else if (x[i] == infinity || x[i] == 0.0 || std::isnan (x[i]))
                EXPECT_TRUE (sameValue (roots[i], x[i])) << "element " << i << ", " << arrays.describe();
            else
                EXPECT_LE (ulpsApart (roots[i], std::sqrt (x[i])), 2) << "element " << i << " of " << x[i] << ", " << arrays.describe();
        }
    });
}

TEST_P (SqrtFloat64, WorksInPlace)
{
    std::vector<double> x (19);
    for (int i = 0; i < 19; ++i)
        x[static_cast<std::size_t> (i)] = radicandAt (i, 2); // -4 among them
    for (const int offset : { 0, 8 })
    {
        kit::CaseArrays arrays;
        arrays.setCase (19, { offset });
        double* srcDst = place (arrays, 0, x);
        const int negative = entry() (srcDst, srcDst, 19);
        EXPECT_EQ (firstDifference (read (srcDst, x.size()), reference::sqrtFloat64 (x, addressOf (srcDst)).values), "") << offset;
        EXPECT_NE (negative, 0);
        EXPECT_EQ (arrays.damagedGuards(), "");
    }
}

TEST_P (SqrtFloat64, ReportsNegativesAloneAndClearsOnlyTheInvalidFlagItRaised)
{
    std::vector<double> withNegative (9, 2.0), nansOnly (9, quietNan);
    withNegative[5] = -1.0;
    std::vector<double> out (9);

    EXPECT_NE (entry() (withNegative.data(), out.data(), 9), 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (std::isnan (out[i]), i == 5) << i;
    EXPECT_EQ (entry() (nansOnly.data(), out.data(), 9), 0);

    constexpr int invalidFlag = 0x1;
    kit::expectMxcsrKept ([&] { entry() (withNegative.data(), out.data(), 9); }, kit::MxcsrFlags::MayRaise);
    const int saved = cpuGetMxcsr();
    cpuSetMxcsr (cpuMxcsrDefault);
    entry() (withNegative.data(), out.data(), 9);
    const int after = cpuGetMxcsr();
    cpuSetMxcsr (saved);
    EXPECT_EQ (after & invalidFlag, 0);
}

TEST_P (SqrtFloat64, ACountBelowOneTouchesNothing)
{
    expectCountsBelowOneTouchNothing<double, double> ([&] (const double* src, double* dst, int n) { EXPECT_EQ (entry() (src, dst, n), 0); });
}

KIT_INSTANTIATE_VARIANTS (SqrtFloat64, { { "primSqrtFloat64KernelSse42", &primSqrtFloat64KernelSse42 },
                                         { "primSqrtFloat64KernelSse3", &primSqrtFloat64KernelSse3 } });

//==============================================================================
// Complex floats and complex doubles

namespace
{
using SqrtComplexKernel = void (*) (const float*, float*, int);
class SqrtComplex : public kit::VariantTest<SqrtComplexKernel>
{
protected:
    std::vector<std::complex<float>> model (const std::vector<std::complex<float>>& z, const float* dst) const
    {
        if (isSse3())
            return reference::sqrtComplexSse3 (z, addressOf (dst));
        return reference::sqrtComplexSse42 (z, addressOf (dst));
    }

    bool isSse3() const { return endsWith (name(), "Sse3"); }
};

using SqrtFloat64ComplexKernel = void (*) (const double*, double*, int);
class SqrtFloat64Complex : public kit::VariantTest<SqrtFloat64ComplexKernel> {};

/** Values on every side of both axes over several magnitudes; every ninth one
    a zero of either sign, a value on the negative real axis, one so small that
    its |z|^2 / 4 is subnormal (which makes a group of the Sse3 kernel exact) or
    underflows to 0 (a group of either float kernel), among them subnormal parts
    whose halves round, or one so large that |z|^2 / 4 overflows (which makes a
    group exact in every kernel), among them one whose other part is tiny. */
template <class Real>
std::complex<Real> complexAt (int i, int n)
{
    if (i % 9 == 4)
    {
        const Real largest = std::numeric_limits<Real>::max(), least = std::numeric_limits<Real>::denorm_min();
        const Real underflowing = std::ldexp (Real (1), std::numeric_limits<Real>::min_exponent / 2 - 40);
        const std::complex<Real> unusual[] = { { 0, 0 }, { -0.0, -0.0 }, { 0, -0.0 }, { -4, 0 },
                                               { Real (1e-20), Real (-3e-20) }, { -9, -0.0 }, { 0, 8 },
                                               { largest / 4, -largest / 12 }, { -largest / 2, Real (1e-30) },
                                               { -underflowing, 3 * underflowing }, { -least, 3 * least },
                                               { 4, -least } };
        return unusual[(i / 9 + n) % 12];
    }
    const Real scale = std::ldexp (Real (1), (i * 5 + n) % 40 - 20);
    const Real re = scale * Real ((i * 7) % 23 - 11) * Real (0.73);
    const Real im = scale * Real ((i * 11) % 19 - 9) * Real (1.37);
    return { re, im };
}

template <class Real>
std::vector<std::complex<Real>> complexValues (std::int64_t n)
{
    std::vector<std::complex<Real>> z (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        z[static_cast<std::size_t> (i)] = complexAt<Real> (i, static_cast<int> (n));
    return z;
}

/** The principal roots every kernel must give (within rounding, relative to
    |root|), each case filling a whole array so that it passes through the
    head, the body and the tails. */
struct PrincipalRoot
{
    std::complex<double> z, root;
};
const PrincipalRoot principalRoots[] = {
    { { -4, 0 }, { 0, 2 } }, { { 4, 0 }, { 2, 0 } },   { { 0, 8 }, { 2, 2 } },
    { { 3, -4 }, { 2, -1 } }, { { -3, 4 }, { 1, 2 } }, { { -3, -4 }, { 1, -2 } },
    { { 0, 0 }, { 0, 0 } },
    // |z|^2 / 4 subnormal as floats: the Sse42 kernel's estimates gave NaN,
    // the correctly rounded operations on its 14 bits 1.0000028e-10.
    { { 1e-20, 0 }, { 1e-10, 0 } },
};

/** The cases above, and values whose |z|^2 / 4 overflows Real while both parts
    are finite: the estimates gave NaN and the correctly rounded operations
    infinity ((1e20, 0) as floats, (1e160, 0) as doubles); at the top of the
    range |a| + |z| / 2 overflows too. Values whose |z|^2 / 4 underflows to 0 or
    to a few bits: (1e-25, 0) gave 0 in the Sse42 kernel and the Sse3 head and
    2.236e-13 (sqrt (|a|)) in the Sse3 groups, (1e-170, 0) 7.07e-86; subnormal
    parts, whose halves round (the half of -2^-149 is -0, which took
    (-4, -2^-149) to 0 + 2i). */
template <class Real>
std::vector<PrincipalRoot> principalRootsOf()
{
    std::vector<PrincipalRoot> cases (std::begin (principalRoots), std::end (principalRoots));
    if constexpr (sizeof (Real) == 4)
        cases.insert (cases.end(), { { { 1e20, 0 }, { 1e10, 0 } },
                                     { { 3e19, -4e19 }, { 6324555320.336759, -3162277660.1683793 } },
                                     { { -1e38, 0 }, { 0, 1e19 } },
                                     { { FLT_MAX, FLT_MAX }, { 2.026714405498317e19, 8.394925938143273e18 } },
                                     { { -FLT_MAX, -1e-30 }, { 0, -1.844674352395373e19 } },
                                     { { 1e-25, 0 }, { 3.162277660168379e-13, 0 } },
                                     { { -1e-25, 0 }, { 0, 3.162277660168379e-13 } },
                                     { { -1e-30, -1e-38 }, { 5e-24, -1e-15 } },
                                     { { -FLT_TRUE_MIN, 0 }, { 0, 3.743392130574644e-23 } },
                                     { { 0, -FLT_TRUE_MIN }, { 2.6469779601696886e-23, -2.6469779601696886e-23 } },
                                     { { 3 * FLT_TRUE_MIN, -FLT_TRUE_MIN }, { 6.57084097431108e-23, -1.066300698649716e-23 } },
                                     { { -4, -FLT_TRUE_MIN }, { 0, -2 } } });
    else
        cases.insert (cases.end(), { { { 1e160, 0 }, { 1e80, 0 } },
                                     { { 3e300, -4e300 }, { 2e150, -1e150 } },
                                     { { -DBL_MAX, DBL_MAX }, { 6.101757441282702e153, 1.4730945569055655e154 } },
                                     { { 1e-170, 0 }, { 1e-85, 0 } },
                                     { { -1e-170, 0 }, { 0, 1e-85 } },
                                     { { 1e-160, -3e-160 }, { 1.442615274452683e-80, -1.0397782600555705e-80 } },
                                     { { -3e-200, 4e-200 }, { 1e-100, 2e-100 } },
                                     { { -DBL_TRUE_MIN, 0 }, { 0, 2.2227587494850775e-162 } },
                                     { { 0, -DBL_TRUE_MIN }, { 1.5717277847026288e-162, -1.5717277847026288e-162 } },
                                     { { 3 * DBL_TRUE_MIN, -DBL_TRUE_MIN }, { 3.9016468907527857e-162, -6.331501282345944e-163 } },
                                     { { -4, -DBL_TRUE_MIN }, { 0, -2 } } });
    return cases;
}

/** Values whose w is infinite or NaN. The double kernel shares one reciprocal
    between the values two places apart in a group of four, and such a value
    spoiled the other's q: (-4, 0) beside (inf, 0) gave (NaN, 2), (3, -4)
    beside (NaN, 0) gave (2, NaN). */
const std::complex<double> nonFiniteValues[] = { { infinity, 0 }, { -infinity, 0 }, { 0, -infinity }, { quietNan, 0 }, { 0, quietNan } };

/** Arrays of n copies of a finite value with one infinite or NaN value at each
    position in turn, in place at offsets 0 and 8, so that a neighbour stands at
    every position of the head, the groups and the tails: every root is the
    model's, and the finite value's is its principal root wherever it stands. */
template <class Real, class Kernel, class Model>
void expectFiniteRootsBesideNonFiniteValues (int n, Kernel&& kernel, Model&& model)
{
    const PrincipalRoot finiteValues[] = { { { -4, 0 }, { 0, 2 } }, { { 3, -4 }, { 2, -1 } } };
    const double tolerance = sizeof (Real) == sizeof (float) ? 2e-6 : 1e-15;
    for (const auto& [finite, root] : finiteValues)
        for (const auto neighbour : nonFiniteValues)
            for (const int offset : { 0, 8 })
                for (int position = 0; position < n; ++position)
                {
                    std::vector<std::complex<Real>> z (static_cast<std::size_t> (n), std::complex<Real> (finite));
                    z[static_cast<std::size_t> (position)] = std::complex<Real> (neighbour);
                    kit::CaseArrays arrays;
                    arrays.setCase (n, { offset });
                    auto* srcDst = reinterpret_cast<Real*> (place (arrays, 0, z));
                    kernel (srcDst, n);
                    const auto roots = read (reinterpret_cast<std::complex<Real>*> (srcDst), z.size());
                    std::ostringstream where;
                    where << finite << " beside " << neighbour << " at " << position << ", offset " << offset;
                    EXPECT_EQ (firstDifference (roots, model (z, srcDst)), "") << where.str();
                    for (std::size_t k = 0; k < roots.size(); ++k)
                        if (k != static_cast<std::size_t> (position))
                        {
                            EXPECT_NEAR (roots[k].real(), root.real(), tolerance * std::abs (root)) << where.str() << ", value " << k;
                            EXPECT_NEAR (roots[k].imag(), root.imag(), tolerance * std::abs (root)) << where.str() << ", value " << k;
                        }
                    EXPECT_EQ (arrays.damagedGuards(), "");
                }
}
} // namespace

TEST_P (SqrtComplex, MatchesTheModelOverLengthsAndAlignments)
{
    sweepWithPageEnds ({ 2, kit::lengths (1, 21), 24 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        const auto z = complexValues<float> (n);
        const float* src = reinterpret_cast<const float*> (place (arrays, 0, z));
        auto* dst = reinterpret_cast<float*> (place (arrays, 1, std::vector<std::complex<float>> (z.size(), { -1, -1 })));
        entry() (src, dst, static_cast<int> (n));
        EXPECT_EQ (firstDifference (read (reinterpret_cast<std::complex<float>*> (dst), z.size()), model (z, dst)), "")
            << arrays.describe();
    });
}

TEST_P (SqrtComplex, GivesThePrincipalRootAndPlusZeroForAZero)
{
    for (const auto& [z, root] : principalRootsOf<float>())
    {
        const std::vector<std::complex<float>> values (13, std::complex<float> (z));
        for (const int offset : { 0, 8 })
        {
            kit::CaseArrays arrays;
            arrays.setCase (13, { offset });
            auto* srcDst = reinterpret_cast<float*> (place (arrays, 0, values));
            entry() (srcDst, srcDst, 13);
            for (const auto result : read (reinterpret_cast<std::complex<float>*> (srcDst), values.size()))
            {
                EXPECT_NEAR (result.real(), root.real(), 2e-6 * std::abs (root)) << z;
                EXPECT_NEAR (result.imag(), root.imag(), 2e-6 * std::abs (root)) << z;
                if (root == 0.0)
                {
                    EXPECT_TRUE (sameValue (result, std::complex<float> (0, 0))) << "zero gave " << result;
                }
            }
            EXPECT_EQ (arrays.damagedGuards(), "");
        }
    }
}

/** Zero parts take each block's sign rule, the same for a value wherever it
    stands: the Sse42 block counts a -0 imaginary part as non-negative, the
    Sse3 block follows the sign bit (its head took -4 - 0i to -0 + 2i, its
    groups to 0 - 2i); a zero imaginary result is +0 in both. An imaginary
    part of -2^-149, whose half is -0, counts as negative in both (the Sse42
    block took -4 - 2^-149 i to 0 + 2i). */
TEST_P (SqrtComplex, TakesOneSignRuleForZeroPartsWhereverTheValueStands)
{
    struct Case
    {
        std::complex<float> z, sse42, sse3;
    };
    const Case cases[] = {
        { { -4, -0.0f }, { 0, 2 }, { 0, -2 } },
        { { -4, 0 }, { 0, 2 }, { 0, 2 } },
        { { 4, -0.0f }, { 2, 0 }, { 2, 0 } },
        { { -0.0f, -8 }, { 2, -2 }, { 2, -2 } },
        { { -0.0f, -0.0f }, { 0, 0 }, { 0, 0 } },
        { { -4, -FLT_TRUE_MIN }, { 0, -2 }, { 0, -2 } },
        { { 4, -FLT_TRUE_MIN }, { 2, -0.0f }, { 2, 0 } },
    };
    for (const Case& c : cases)
    {
        const std::complex<float> expected = isSse3() ? c.sse3 : c.sse42;
        const std::vector<std::complex<float>> values (13, c.z);
        for (const int offset : { 0, 8 })
        {
            kit::CaseArrays arrays;
            arrays.setCase (13, { offset });
            auto* srcDst = reinterpret_cast<float*> (place (arrays, 0, values));
            entry() (srcDst, srcDst, 13);
            const auto roots = read (reinterpret_cast<std::complex<float>*> (srcDst), values.size());
            for (std::size_t i = 0; i < roots.size(); ++i)
                EXPECT_TRUE (sameValue (roots[i], expected)) << "sqrt " << c.z << " gave " << roots[i] << " at " << i << ", offset " << offset;
        }
    }
}

/** Every float path is lane by lane, and an infinite or NaN value never makes
    a group take the correctly rounded form: 15 values meet the head, the
    groups, the pair and the last value of both blocks at the two offsets. */
TEST_P (SqrtComplex, AFiniteValuesRootIsNotSpoiledByInfiniteOrNanNeighbours)
{
    expectFiniteRootsBesideNonFiniteValues<float> (
        15, [&] (float* srcDst, int n) { entry() (srcDst, srcDst, n); },
        [&] (const std::vector<std::complex<float>>& z, const float* dst) { return model (z, dst); });
}

TEST_P (SqrtComplex, ACountBelowOneTouchesNothing)
{
    expectCountsBelowOneTouchNothing<float, float> ([&] (const float* src, float* dst, int n) { entry() (src, dst, n); });
}

KIT_INSTANTIATE_VARIANTS (SqrtComplex, { { "primSqrtComplexKernelSse42", &primSqrtComplexKernelSse42 },
                                         { "primSqrtComplexKernelSse3", &primSqrtComplexKernelSse3 } });

TEST_P (SqrtFloat64Complex, MatchesTheModelOverLengthsAndAlignments)
{
    sweepWithPageEnds ({ 2, kit::lengths (1, 13), 24 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        const auto z = complexValues<double> (n);
        const double* src = reinterpret_cast<const double*> (place (arrays, 0, z));
        auto* dst = reinterpret_cast<double*> (place (arrays, 1, std::vector<std::complex<double>> (z.size(), { -1, -1 })));
        entry() (src, dst, static_cast<int> (n));
        EXPECT_EQ (firstDifference (read (reinterpret_cast<std::complex<double>*> (dst), z.size()), reference::sqrtFloat64Complex (z)), "")
            << arrays.describe();
    });
}

TEST_P (SqrtFloat64Complex, GivesThePrincipalRoot)
{
    for (const auto& [z, root] : principalRootsOf<double>())
    {
        std::vector<std::complex<double>> values (7, z);
        entry() (reinterpret_cast<double*> (values.data()), reinterpret_cast<double*> (values.data()), 7);
        for (const auto result : values)
        {
            EXPECT_NEAR (result.real(), root.real(), 1e-15 * std::abs (root)) << z;
            EXPECT_NEAR (result.imag(), root.imag(), 1e-15 * std::abs (root)) << z;
        }
    }
}

/** Seven values: a group of four, a pair, a last value. An infinite or NaN
    value gives in a group what it gives alone, also beside another one
    ((inf, 0) beside (inf, 0) gave (inf, NaN) in a group, (inf, 0) alone). */
TEST_P (SqrtFloat64Complex, AFiniteValuesRootIsNotSpoiledByInfiniteOrNanNeighbours)
{
    expectFiniteRootsBesideNonFiniteValues<double> (
        7, [&] (double* srcDst, int n) { entry() (srcDst, srcDst, n); },
        [] (const std::vector<std::complex<double>>& z, const double*) { return reference::sqrtFloat64Complex (z); });

    for (const auto value : nonFiniteValues)
    {
        std::complex<double> alone = value;
        entry() (reinterpret_cast<double*> (&alone), reinterpret_cast<double*> (&alone), 1);
        std::vector<std::complex<double>> values (7, value);
        entry() (reinterpret_cast<double*> (values.data()), reinterpret_cast<double*> (values.data()), 7);
        EXPECT_EQ (firstDifference (values, std::vector<std::complex<double>> (7, alone)), "") << value;
    }
}

TEST_P (SqrtFloat64Complex, ACountBelowOneTouchesNothing)
{
    expectCountsBelowOneTouchNothing<double, double> ([&] (const double* src, double* dst, int n) { entry() (src, dst, n); });
}

KIT_INSTANTIATE_VARIANTS (SqrtFloat64Complex, { { "primSqrtFloat64ComplexKernelSse42", &primSqrtFloat64ComplexKernelSse42 },
                                                { "primSqrtFloat64ComplexKernelSse3", &primSqrtFloat64ComplexKernelSse3 } });

//==============================================================================
// 16-bit integers

namespace
{
using SqrtInt16ScaledKernel = int (*) (const std::int16_t*, std::int16_t*, int, int);
class SqrtInt16Scaled : public kit::VariantTest<SqrtInt16ScaledKernel> {};

/** Inputs over the whole positive range; zeros (which make a group exact) every
    eleventh value, and negatives every thirteenth when n is a multiple of 3, so
    that many cases have none. */
std::int16_t int16At (int i, int n)
{
    if (i % 11 == 6)
        return 0;
    if (n % 3 == 0 && i % 13 == 9)
        return static_cast<std::int16_t> (-1 - 977 * (i + n) % 32768);
    return static_cast<std::int16_t> ((i * 2731 + n * 97) % 32768);
}
} // namespace

TEST_P (SqrtInt16Scaled, MatchesTheModelOverLengthsAndAlignments)
{
    // The two loop forms (scale factors from -3 up, and below); every step's
    // arithmetic meets every input in RoundsEveryInputAtEveryScaleFactor.
    for (const int scaleFactor : { 1, -12 })
        sweepWithPageEnds ({ 2, kit::lengths (1, 33), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            std::vector<std::int16_t> x (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
                x[static_cast<std::size_t> (i)] = int16At (i, static_cast<int> (n));
            const std::int16_t* src = place (arrays, 0, x);
            std::int16_t* dst = place (arrays, 1, std::vector<std::int16_t> (x.size(), -7));

            const int negative = entry() (src, dst, static_cast<int> (n), scaleFactor);
            const reference::Int16Roots expected = reference::sqrtInt16Scaled (x, addressOf (dst), scaleFactor);
            EXPECT_EQ (read (dst, x.size()), expected.values) << "scale factor " << scaleFactor << ", " << arrays.describe();
            EXPECT_EQ (negative != 0, expected.negative) << "scale factor " << scaleFactor << ", " << arrays.describe();
        });
}

/** Every non-negative input at every scale factor, through the estimate and,
    with a zero in every group, through the exact roots: the rounded scaled root
    (at -3, where the estimate is not refined, within one of it). */
TEST_P (SqrtInt16Scaled, RoundsEveryInputAtEveryScaleFactor)
{
    for (const bool zeroInEveryGroup : { false, true })
    {
        std::vector<std::int16_t> x (32768);
        for (int i = 0; i < 32768; ++i)
            x[static_cast<std::size_t> (i)] = static_cast<std::int16_t> (zeroInEveryGroup && i % 8 == 3 ? 0 : i);
        std::vector<std::int16_t> roots (x.size());
        for (int scaleFactor = -15; scaleFactor <= 8; ++scaleFactor)
        {
            EXPECT_EQ (entry() (x.data(), roots.data(), 32768, scaleFactor), 0);
            int wrong = 0;
            for (std::size_t i = 0; i < x.size() && wrong < 3; ++i)
            {
                const auto exact = static_cast<std::int64_t> (std::min<std::uint64_t> (reference::roundedScaledRoot (static_cast<std::uint64_t> (x[i]), scaleFactor), 32767));
                const std::int64_t allowed = scaleFactor == -3 ? 1 : 0;
                if (std::abs (roots[i] - exact) > allowed)
                {
                    ++wrong;
                    ADD_FAILURE() << "sqrt (" << x[i] << ") * 2^" << -scaleFactor << " gave " << roots[i] << ", rounded " << exact
                                  << (zeroInEveryGroup ? " (exact roots)" : "");
                }
            }
        }
    }
}

TEST_P (SqrtInt16Scaled, GivesZeroForNegativesAndReportsThem)
{
    const std::vector<std::int16_t> x = { 25, -1, 9, -32768, 32767, 4, 1, 100, 49, -5, 16 };
    for (const int scaleFactor : { 0, 1, 4, -1, -5, -12 })
    {
        std::vector<std::int16_t> roots (x.size());
        EXPECT_NE (entry() (x.data(), roots.data(), static_cast<int> (x.size()), scaleFactor), 0);
        for (const std::size_t negative : { 1, 3, 9 })
            EXPECT_EQ (roots[negative], 0) << "scale factor " << scaleFactor;
    }
}

TEST_P (SqrtInt16Scaled, ACountBelowOneTouchesNothing)
{
    for (const int scaleFactor : { 0, 8, -3, -12 })
        expectCountsBelowOneTouchNothing<std::int16_t, std::int16_t> (
            [&] (const std::int16_t* src, std::int16_t* dst, int n) { EXPECT_EQ (entry() (src, dst, n, scaleFactor), 0); });
}

KIT_INSTANTIATE_VARIANTS (SqrtInt16Scaled, { { "primSqrtInt16ScaledKernelSse42", &primSqrtInt16ScaledKernelSse42 },
                                             { "primSqrtInt16ScaledKernelSse3", &primSqrtInt16ScaledKernelSse3 } });

//==============================================================================
// 16-bit integer complex values

namespace reference
{
std::ostream& operator<< (std::ostream& out, const Int16Complex& z)
{
    return out << "(" << z.re << ", " << z.im << ")";
}
} // namespace reference

namespace
{
using reference::Int16Complex;

/** A kernel of 16-bit complex values with its scale factor (the unscaled
    kernel ignores it) and the model it follows. */
struct Int16ComplexKernel
{
    void (*scaled) (const std::int16_t*, std::int16_t*, int, int);
    void (*unscaled) (const std::int16_t*, std::int16_t*, int);
    Int16Complex (*model) (Int16Complex, int);

    void operator() (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor) const
    {
        if (unscaled != nullptr)
            unscaled (src, dst, n);
        else
            scaled (src, dst, n, scaleFactor);
    }
};

Int16Complex unscaledModel (Int16Complex z, int)
{
    return reference::sqrtInt16Complex (z);
}

class SqrtInt16Complex : public kit::VariantTest<Int16ComplexKernel>
{
protected:
    bool isUnscaled() const { return entry().unscaled != nullptr; }
};

/** Parts over the whole range, every seventh value one of the extremes. */
Int16Complex int16ComplexAt (int i, int n)
{
    if (i % 7 == 2)
    {
        const Int16Complex unusual[] = { { 0, 0 }, { -32768, -32768 }, { 32767, 32767 }, { -32768, 0 }, { 0, -1 }, { 3, -4 } };
        return unusual[(i / 7 + n) % 6];
    }
    return { static_cast<std::int16_t> ((i * 4099 + n * 31) % 65536 - 32768), static_cast<std::int16_t> ((i * 1237 + n * 7) % 65536 - 32768) };
}
} // namespace

TEST_P (SqrtInt16Complex, MatchesTheModelOverLengthsAndAlignments)
{
    for (const int scaleFactor : isUnscaled() ? std::vector<int> { 0 } : std::vector<int> { 1, -10, -26 })
        sweepWithPageEnds ({ 2, kit::lengths (1, 13), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            std::vector<Int16Complex> z (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
                z[static_cast<std::size_t> (i)] = int16ComplexAt (i, static_cast<int> (n));
            const auto* src = reinterpret_cast<const std::int16_t*> (place (arrays, 0, z));
            auto* dst = reinterpret_cast<std::int16_t*> (place (arrays, 1, std::vector<Int16Complex> (z.size(), { -7, -7 })));
            entry() (src, dst, static_cast<int> (n), scaleFactor);
            const std::vector<Int16Complex> roots = read (reinterpret_cast<const Int16Complex*> (dst), z.size());
            for (std::size_t i = 0; i < z.size(); ++i)
                EXPECT_EQ (roots[i], entry().model (z[i], scaleFactor))
                    << "sqrt " << z[i] << ", scale factor " << scaleFactor << ", " << arrays.describe();
        });
}

TEST_P (SqrtInt16Complex, GivesThePrincipalRootRoundedAndSaturated)
{
    struct Case
    {
        Int16Complex z;
        int scaleFactor;
        Int16Complex unscaled, scaled, clamped;
    };
    const Case cases[] = {
        { { 0, 8 }, 0, { 2, 2 }, { 2, 2 }, { 2, 2 } },
        { { 3, -4 }, 0, { 2, -1 }, { 2, -1 }, { 2, -1 } },
        { { -4, 0 }, 0, { 0, 2 }, { 0, 2 }, { 0, 2 } },
        { { -3, 4 }, 0, { 1, 2 }, { 1, 2 }, { 1, 2 } },
        { { 0, 0 }, 0, { 0, 0 }, { 0, 0 }, { 0, 0 } },
        { { -32768, -32768 }, 0, { 82, -199 }, { 82, -199 }, { 82, -199 } },
        { { 3, -4 }, 1, {}, { 1, 0 }, { 1, 0 } },        // the imaginary 0.5 to the even 0
        { { 3, -4 }, -20, {}, { 32767, -32768 }, { 32767, -32768 } },
        // Roots of 2^31 and more saturate to their own side (the scaled kernel
        // converted them unclamped, to -32768 whatever the sign).
        { { 3, -4 }, -30, {}, { 32767, -32768 }, { 32767, -32768 } },
        { { -3, 4 }, -30, {}, { 32767, 32767 }, { 32767, 32767 } },
        { { -32768, 0 }, -24, {}, { 0, 32767 }, { 0, 32767 } },
    };
    for (const Case& c : cases)
    {
        if (isUnscaled() && c.scaleFactor != 0)
            continue;
        const Int16Complex expected = isUnscaled() ? c.unscaled : entry().model == &reference::sqrtInt16ComplexScaled ? c.scaled : c.clamped;
        for (const int n : { 1, 2, 5, 11 })
        {
            std::vector<Int16Complex> values (static_cast<std::size_t> (n) + 1, c.z);
            values.back() = { -7, -7 };
            entry() (&values[0].re, &values[0].re, n, c.scaleFactor);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (values[static_cast<std::size_t> (i)], expected) << "sqrt " << c.z << ", scale factor " << c.scaleFactor << ", n " << n;
            EXPECT_EQ (values.back(), (Int16Complex { -7, -7 })) << "wrote past n " << n;
        }
    }
}

TEST_P (SqrtInt16Complex, ConvertsInTheCurrentRoundingMode)
{
    // Rounding down: sqrt (0 + 6i) = 1.73 + 1.73i becomes (1, 1) unscaled;
    // sqrt (5 + 12i) / 2 = 1.5 + 1i becomes (1, 1) at scale factor 1.
    const std::vector<Int16Complex> z (5, isUnscaled() ? Int16Complex { 0, 6 } : Int16Complex { 5, 12 });
    std::vector<Int16Complex> roots (z.size());
    const int saved = cpuGetMxcsr();
    cpuSetMxcsr (cpuMxcsrDefault | 0x2000);
    entry() (&z[0].re, &roots[0].re, 5, 1);
    cpuSetMxcsr (saved);
    for (const auto root : roots)
        EXPECT_EQ (root, (Int16Complex { 1, 1 }));
}

TEST_P (SqrtInt16Complex, ACountBelowOneTouchesNothing)
{
    for (const int scaleFactor : { 0, -30 })
        expectCountsBelowOneTouchNothing<std::int16_t, std::int16_t> (
            [&] (const std::int16_t* src, std::int16_t* dst, int n) { entry() (src, dst, n, scaleFactor); });
}

KIT_INSTANTIATE_VARIANTS (SqrtInt16Complex,
    { { "primSqrtInt16ComplexKernelSse42", { nullptr, &primSqrtInt16ComplexKernelSse42, &unscaledModel } },
      { "primSqrtInt16ComplexKernelSse3", { nullptr, &primSqrtInt16ComplexKernelSse3, &unscaledModel } },
      { "primSqrtInt16ComplexScaledKernelSse42", { &primSqrtInt16ComplexScaledKernelSse42, nullptr, &reference::sqrtInt16ComplexScaled } },
      { "primSqrtInt16ComplexScaledKernelSse3", { &primSqrtInt16ComplexScaledKernelSse3, nullptr, &reference::sqrtInt16ComplexScaled } },
      { "primSqrtInt16ComplexScaledClampedKernelSse42", { &primSqrtInt16ComplexScaledClampedKernelSse42, nullptr, &reference::sqrtInt16ComplexScaledClamped } },
      { "primSqrtInt16ComplexScaledClampedKernelSse3", { &primSqrtInt16ComplexScaledClampedKernelSse3, nullptr, &reference::sqrtInt16ComplexScaledClamped } } });

//==============================================================================
// Unsigned 16-bit integers, and bytes

namespace
{
using SqrtUInt16ScaledKernel = void (*) (const std::uint16_t*, std::uint16_t*, int, int);
class SqrtUInt16Scaled : public kit::VariantTest<SqrtUInt16ScaledKernel> {};

std::uint16_t roundedUInt16Root (std::uint16_t x, int scaleFactor)
{
    return static_cast<std::uint16_t> (std::min<std::uint64_t> (reference::roundedScaledRoot (x, scaleFactor), 65535));
}
} // namespace

/** Every input at every scale factor from one that saturates every non-zero
    root to one that rounds every root to 0, in place. */
TEST_P (SqrtUInt16Scaled, RoundsEveryInputAtEveryScaleFactor)
{
    std::vector<std::uint16_t> roots (65536);
    for (int scaleFactor = -17; scaleFactor <= 10; ++scaleFactor)
    {
        for (std::size_t i = 0; i < roots.size(); ++i)
            roots[i] = static_cast<std::uint16_t> (i);
        entry() (roots.data(), roots.data(), 65536, scaleFactor);
        int wrong = 0;
        for (std::size_t i = 0; i < roots.size() && wrong < 3; ++i)
        {
            const std::uint16_t expected = roundedUInt16Root (static_cast<std::uint16_t> (i), scaleFactor);
            if (roots[i] != expected)
            {
                ++wrong;
                ADD_FAILURE() << "sqrt (" << i << ") * 2^" << -scaleFactor << " gave " << roots[i] << ", rounded " << expected;
            }
        }
    }
}

TEST_P (SqrtUInt16Scaled, RoundsOverLengthsAndAlignments)
{
    for (const int scaleFactor : { 3, -9 })
        sweepWithPageEnds ({ 2, kit::lengths (1, 33), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            std::vector<std::uint16_t> x (static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
                x[static_cast<std::size_t> (i)] = static_cast<std::uint16_t> (i % 5 == 2 ? 0 : (i * 40503 + n * 77) % 65536);
            const std::uint16_t* src = place (arrays, 0, x);
            std::uint16_t* dst = place (arrays, 1, std::vector<std::uint16_t> (x.size(), 7));
            entry() (src, dst, static_cast<int> (n), scaleFactor);
            const std::vector<std::uint16_t> roots = read (dst, x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                EXPECT_EQ (roots[i], roundedUInt16Root (x[i], scaleFactor))
                    << "sqrt (" << x[i] << "), scale factor " << scaleFactor << ", element " << i << ", " << arrays.describe();
        });
}

/** Scale factors above 8 write zeros without reading: a negative count gave
    them a size near 2^64. */
TEST_P (SqrtUInt16Scaled, ACountBelowOneTouchesNothing)
{
    for (const int scaleFactor : { 9, 0, -12, -16 })
        expectCountsBelowOneTouchNothing<std::uint16_t, std::uint16_t> (
            [&] (const std::uint16_t* src, std::uint16_t* dst, int n) { entry() (src, dst, n, scaleFactor); });
}

KIT_INSTANTIATE_VARIANTS (SqrtUInt16Scaled, { { "primSqrtUInt16ScaledKernelSse42", &primSqrtUInt16ScaledKernelSse42 },
                                              { "primSqrtUInt16ScaledKernelSse3", &primSqrtUInt16ScaledKernelSse3 } });

namespace
{
using LookupUInt8Kernel = void (*) (const std::uint8_t*, std::uint8_t*, int, const std::uint8_t*);
class LookupUInt8 : public kit::VariantTest<LookupUInt8Kernel> {};
} // namespace

TEST_P (LookupUInt8, MapsEveryByteThroughTheTableAndWritesNothingElse)
{
    std::vector<std::uint8_t> table (256);
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (i * 7 + 3);
    sweepWithPageEnds ({ 2, kit::lengths (1, 40), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        std::vector<std::uint8_t> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (i * 37 + n * 11 + 200);
        const std::uint8_t* src = place (arrays, 0, x);
        std::uint8_t* dst = place (arrays, 1, std::vector<std::uint8_t> (x.size(), 0));
        entry() (src, dst, static_cast<int> (n), table.data());
        const std::vector<std::uint8_t> looked = read (dst, x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_EQ (looked[i], table[x[i]]) << "element " << i << ", " << arrays.describe();
    });
}

TEST_P (LookupUInt8, ACountBelowOneTouchesNothing)
{
    const std::vector<std::uint8_t> table (256, 1);
    expectCountsBelowOneTouchNothing<std::uint8_t, std::uint8_t> (
        [&] (const std::uint8_t* src, std::uint8_t* dst, int n) { entry() (src, dst, n, table.data()); });
}

KIT_INSTANTIATE_VARIANTS (LookupUInt8, { { "primLookupUInt8KernelSse42", &primLookupUInt8KernelSse42 },
                                         { "primLookupUInt8KernelSse3", &primLookupUInt8KernelSse3 } });

//==============================================================================
// 32-bit and 64-bit integers to 16-bit integers

namespace
{
template <class Source>
using SqrtToInt16Kernel = int (*) (const Source*, std::int16_t*, int, int);

template <class Source>
std::int16_t roundedInt16Root (Source x, int scaleFactor)
{
    if (x <= 0)
        return 0;
    return static_cast<std::int16_t> (std::min<std::uint64_t> (reference::roundedScaledRoot (static_cast<std::uint64_t> (x), scaleFactor), 32767));
}

/** Inputs that try the rounding at scale factor s: both sides of every
    halfway point (2k + 1)^2 4^(s - 1) for s >= 1, of k^2 + k for s <= 0, over
    the whole range of roots; the extremes; negatives. */
template <class Source>
std::vector<Source> roundingInputs (int scaleFactor)
{
    constexpr auto largest = std::numeric_limits<Source>::max();
    std::vector<Source> x = { 0, 1, 2, 3, 24, 25, largest, largest - 1, -1, -5, std::numeric_limits<Source>::min(),
                              static_cast<Source> (std::numeric_limits<Source>::min() + 1), 1073676289, 1073741824, 1073741825,
                              0x3FFF0000 };
    if constexpr (sizeof (Source) == 8)
        for (const std::int64_t power : { std::int64_t { 1 } << 62, (std::int64_t { 1 } << 62) + 1, (std::int64_t { 1 } << 62) - 1 })
            x.push_back (power);
    for (std::uint64_t k = 0; k < (std::uint64_t { 1 } << 32); k = k * 3 + 1)
    {
        const unsigned __int128 halfway = scaleFactor >= 1 ? static_cast<unsigned __int128> ((2 * k + 1) * (2 * k + 1)) << (2 * scaleFactor - 2)
                                                           : static_cast<unsigned __int128> (k * k + k);
        for (const int step : { -1, 0, 1 })
            if (halfway + step <= static_cast<unsigned __int128> (largest) && halfway + step > 0)
                x.push_back (static_cast<Source> (halfway + step));
    }
    return x;
}

template <class Source>
Source wideAt (int i, int n)
{
    if (n % 3 == 0 && i % 11 == 4)
        return static_cast<Source> (-1 - 7919 * i);
    const auto magnitude = static_cast<Source> (std::numeric_limits<Source>::max() >> ((i * 7 + n) % (8 * sizeof (Source) - 1)));
    return static_cast<Source> (magnitude ^ (i * 13));
}

template <class Source>
class SqrtToInt16 : public kit::VariantTest<SqrtToInt16Kernel<Source>>
{
protected:
    void expectRounded (int scaleFactor)
    {
        const std::vector<Source> x = roundingInputs<Source> (scaleFactor);
        std::vector<std::int16_t> roots (x.size(), -7);
        bool anyNegative = false;
        for (const Source value : x)
            anyNegative = anyNegative || value < 0;
        const int negative = this->entry() (x.data(), roots.data(), static_cast<int> (x.size()), scaleFactor);
        EXPECT_EQ (negative != 0, anyNegative) << "scale factor " << scaleFactor;
        int wrong = 0;
        for (std::size_t i = 0; i < x.size() && wrong < 3; ++i)
            if (roots[i] != roundedInt16Root (x[i], scaleFactor))
            {
                ++wrong;
                ADD_FAILURE() << "sqrt (" << x[i] << ") * 2^" << -scaleFactor << " gave " << roots[i] << ", rounded "
                              << roundedInt16Root (x[i], scaleFactor);
            }
    }

    void expectOverLengthsAndAlignments (std::initializer_list<int> scaleFactors)
    {
        for (const int scaleFactor : scaleFactors)
            sweepWithPageEnds ({ 2, kit::lengths (1, 33), 16 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
                std::vector<Source> x (static_cast<std::size_t> (n));
                for (int i = 0; i < n; ++i)
                    x[static_cast<std::size_t> (i)] = wideAt<Source> (i, static_cast<int> (n));
                const Source* src = place (arrays, 0, x);
                std::int16_t* dst = place (arrays, 1, std::vector<std::int16_t> (x.size(), -7));
                const int negative = this->entry() (src, dst, static_cast<int> (n), scaleFactor);
                const std::vector<std::int16_t> roots = read (dst, x.size());
                for (std::size_t i = 0; i < x.size(); ++i)
                    EXPECT_EQ (roots[i], roundedInt16Root (x[i], scaleFactor))
                        << "sqrt (" << x[i] << "), scale factor " << scaleFactor << ", element " << i << ", " << arrays.describe();
                EXPECT_EQ (negative != 0, n % 3 == 0 && n > 4) << "scale factor " << scaleFactor << ", " << arrays.describe();
            });
    }
};

class SqrtInt32ToInt16 : public SqrtToInt16<std::int32_t> {};
class SqrtInt64ToInt16 : public SqrtToInt16<std::int64_t> {};
} // namespace

/** Every scale factor the kernel serves, down to where every positive root
    saturates. Negative inputs give 0 also where x - 4^(s - 1) would wrap. */
TEST_P (SqrtInt32ToInt16, RoundsAtEveryScaleFactor)
{
    for (int scaleFactor = -20; scaleFactor <= 16; ++scaleFactor)
        expectRounded (scaleFactor);
}

TEST_P (SqrtInt32ToInt16, RoundsOverLengthsAndAlignments)
{
    expectOverLengthsAndAlignments ({ 3, -4 });
}

TEST_P (SqrtInt32ToInt16, ACountBelowOneTouchesNothing)
{
    for (const int scaleFactor : { 0, 3, -12 })
        expectCountsBelowOneTouchNothing<std::int32_t, std::int16_t> (
            [&] (const std::int32_t* src, std::int16_t* dst, int n) { EXPECT_EQ (entry() (src, dst, n, scaleFactor), 0); });
}

KIT_INSTANTIATE_VARIANTS (SqrtInt32ToInt16, { { "primSqrtInt32ToInt16ScaledKernelSse42", &primSqrtInt32ToInt16ScaledKernelSse42 },
                                              { "primSqrtInt32ToInt16ScaledKernelSse3", &primSqrtInt32ToInt16ScaledKernelSse3 } });

TEST_P (SqrtInt64ToInt16, RoundsAtEveryScaleFactor)
{
    for (int scaleFactor = -40; scaleFactor <= 32; ++scaleFactor)
        expectRounded (scaleFactor);
}

TEST_P (SqrtInt64ToInt16, RoundsOverLengthsAndAlignments)
{
    expectOverLengthsAndAlignments ({ 5, -12 });
}

TEST_P (SqrtInt64ToInt16, ACountBelowOneTouchesNothing)
{
    for (const int scaleFactor : { 0, 5, -12 })
        expectCountsBelowOneTouchNothing<std::int64_t, std::int16_t> (
            [&] (const std::int64_t* src, std::int16_t* dst, int n) { EXPECT_EQ (entry() (src, dst, n, scaleFactor), 0); });
}

KIT_INSTANTIATE_VARIANTS (SqrtInt64ToInt16, { { "primSqrtInt64ToInt16ScaledKernelSse42", &primSqrtInt64ToInt16ScaledKernelSse42 },
                                              { "primSqrtInt64ToInt16ScaledKernelSse3", &primSqrtInt64ToInt16ScaledKernelSse3 } });

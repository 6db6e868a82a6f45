#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// Scalar models of the square-root kernels (primitives/SqrtKernels.h), written
// from their stated arithmetic. Estimates are the processor's own
// reciprocal-square-root estimate, asked at run time.
namespace reference
{
/** The processor's reciprocal-square-root estimate of x. */
float reciprocalRootEstimate (float x);

//==============================================================================
// 64-bit floats

/** The fast path of one value: m = x brought to [0.5, 2) by an even exponent
    difference 2k, a single-precision estimate refined once in single and twice
    in double precision, k put back into the exponent. */
double estimatedRootFloat64 (double x);

struct Float64Roots
{
    std::vector<double> values;
    bool negative = false;
};

/** What the kernel writes to a destination at dstAddress: an exact head element
    when bit 3 of the address is set, groups of four that take the fast path
    unless one value is not above 2^-1022, is +Inf or NaN, an exact tail. */
Float64Roots sqrtFloat64 (const std::vector<double>& x, std::uintptr_t dstAddress);

//==============================================================================
// Complex values

/** The Sse42 block's float roots, grouped by the destination's address: a head
    value alone when bit 3 is set, fours, a pair, a last value. A group takes the
    correctly rounded operations when a |z|^2 / 4 in it is below 2^-126 for parts
    not both zero (tiny) or overflows for finite parts, else the estimates; a
    zero gives a zero root in either. Such a |z|^2 / 4 gives the root that the
    correctly rounded operations give when the exponent has no bounds, a tiny
    one from the exact halves of the parts. The imaginary part's sign follows
    the imaginary part given, the real one's a = x / 2 (x itself for a tiny
    value). */
std::vector<std::complex<float>> sqrtComplexSse42 (const std::vector<std::complex<float>>& z, std::uintptr_t dstAddress);

/** The Sse3 block's float roots, grouped by the destination's address: an exact
    scalar head element when bit 3 is set, then groups of eight (the last one
    partial) that are exact when any |z|^2 / 4 is below 2^-126 or overflows for
    finite parts (taken as for the Sse42 block, tiny values too). A sign bit set
    counts as negative in the head as in the groups. */
std::vector<std::complex<float>> sqrtComplexSse3 (const std::vector<std::complex<float>>& z, std::uintptr_t dstAddress);

/** The double roots: groups of four sharing one reciprocal, then a pair, then
    one. A |z|^2 / 4 that overflows for finite parts gives the root of the
    correctly rounded operations without bounds on the exponent, and its group
    of four takes one reciprocal per value, as does a group whose product of
    divisors w1 w2 is not finite and nonzero (it holds an infinite or NaN
    value), so that a finite value's root never depends on the others. One
    below 2^-1022 for parts not both zero (tiny) gives the root of the same
    operations on the exact halves of the parts, its divisions as well (in the
    group's shared reciprocal).
    The imaginary part's sign follows the imaginary part given, the real one's
    a = x / 2 (x itself for a tiny value). */
std::vector<std::complex<double>> sqrtFloat64Complex (const std::vector<std::complex<double>>& z);

//==============================================================================
// Integers

/** round (sqrt (x) * 2^-s), halfway values to the even one, in exact integer
    arithmetic, unsaturated (UINT64_MAX when it exceeds 64 bits). */
std::uint64_t roundedScaledRoot (std::uint64_t x, int s);

struct Int16Roots
{
    std::vector<std::int16_t> values;
    bool negative = false;
};

/** The 16-bit scaled root (scale factors -15 to 8) as the kernel at dstAddress
    forms it: a head to the 16-byte boundary, groups of eight, a tail; a group
    holding a zero or negative input takes exact single-precision roots, the
    others the processor's estimate; then the step's integer correction. */
Int16Roots sqrtInt16Scaled (const std::vector<std::int16_t>& x, std::uintptr_t dstAddress, int s);

/** A 16-bit complex value, real part first. */
struct Int16Complex
{
    std::int16_t re, im;
    bool operator== (const Int16Complex& other) const { return re == other.re && im == other.im; }
};

/** The unscaled root: |z| rounded through a refined estimate and an integer
    correction, then the refined estimates of ceil ((|z| +- x) / 2), converted
    in the current rounding mode. */
Int16Complex sqrtInt16Complex (Int16Complex z);

/** The two-root double form times 2^-s, capped at 2^31 - 1, converted. */
Int16Complex sqrtInt16ComplexScaled (Int16Complex z, int s);

/** The division form times 2^-s, clamped to the 32-bit range, then converted. */
Int16Complex sqrtInt16ComplexScaledClamped (Int16Complex z, int s);
} // namespace reference

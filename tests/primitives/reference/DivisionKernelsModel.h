#pragma once

#include <cstdint>
#include <vector>

// Scalar models of the division kernels of primitives/DivisionKernels.h, from
// their stated arithmetic. Models of the estimate instructions ask the processor
// at run time.
namespace reference
{
template <class T>
struct KernelResult
{
    std::vector<T> values;
    int flag = 0;
};

/** What primConstDivKernel writes for divisors src at srcAddress and dst at
    dstAddress: the groups of four of the four-value quotient step (estimate
    unless a lane of the group cannot take it, then exact lane by lane). */
KernelResult<float> constantOverFloats (const std::vector<float>& src, float constant, std::uintptr_t srcAddress,
                                        std::uintptr_t dstAddress);
/** src2 / src1 over interleaved (re, im) float pairs: D = ar ar + ai ai, the
    reciprocal estimate r of D, r1 = (2 - D r) r, re = (ar br + bi ai) r1, im =
    (ar bi - ai br) r1; a zero D takes 2.0 and r1 + NaN. flag: 1 when a D was 0.
    Finite operands with a nonzero D whose r is 0 or infinite, or whose re or
    im is not finite, take the same formulas with D, re and im in double
    precision, rounded to float. */
KernelResult<float> complexFloatDivision (const std::vector<float>& src1, const std::vector<float>& src2);
/** src2 / src1 over doubles, dst at dstAddress: one element when dst is 8
    modulo 16, groups of eight, single elements. A group's lane l holds elements
    l, 2 + l, 4 + l, 6 + l; A = d0 d2, B = d1 d3, P = A B by lane. When P, A, B
    and every divisor are normal: (d2 (B / P)) x0, (d3 (A / P)) x1,
    (d0 (B / P)) x2, (d1 (A / P)) x3 with one division 1 / P, rounded to a
    multiple of four units in the last place; else exact quotients, zero
    divisors found (an infinity with the dividend's sign, NaN for a zero or NaN
    dividend, and the flag). */
KernelResult<double> float64Division (const std::vector<double>& src1, const std::vector<double>& src2, std::uintptr_t dstAddress);

/** src2 / src1 over interleaved (re, im) double pairs: pairs of values share
    one division 1 / (D0 D1) when D0, D1 and the product are normal, else each
    divides alone with NaN for a zero D; a last odd value alone. */
KernelResult<double> float64ComplexDivision (const std::vector<double>& src1, const std::vector<double>& src2);
/** The Sse42 16-bit scaled division, element by element: sf >= -5: D = float
    (d 2^16) (2^-sf for d = 0), X = float (x 2^16), r the estimate, q = X (2 -
    D r) r, then (unless q is zero) -sf 2^23 + 1 added to its pattern and the two
    lowest bits cleared, converted and saturated; sf <= -6: x 2^-sf / d in
    doubles, clamped; a zero divisor the limit by the dividend's sign. */
KernelResult<std::int16_t> int16ScaledSse42 (const std::vector<std::int16_t>& d, const std::vector<std::int16_t>& x, int sf);

/** The Sse3 16-bit scaled division, dst at dstAddress: sf >= -5: exact
    single-precision quotients of the shifted operands before dst's 16-byte
    boundary and for the last 0 to 7, the cubic correction and the snap between
    (a zero divisor: 2^(max (-sf, 0) - 15)); sf <= -6 as the Sse42 kernel. */
KernelResult<std::int16_t> int16ScaledSse3 (const std::vector<std::int16_t>& d, const std::vector<std::int16_t>& x, int sf,
                                            std::uintptr_t dstAddress);
/** x 2^-sf / d in doubles, clamped to the 32-bit range, converted; a zero
    divisor the limit by the dividend's sign. */
KernelResult<std::int32_t> int32Scaled (const std::vector<std::int32_t>& d, const std::vector<std::int32_t>& x, int sf);

/** 32-bit dividends over 16-bit divisors, dst at dstAddress: (x / d) 2^-sf
    (clamped when sf <= 0) before dst's 8-byte boundary and for the last 0 to 3;
    between, groups of four: zero divisors count as 1, r = 2^-sf / (d0 d2, d1 d3),
    q = (d2 r0) x0, (d3 r1) x1, (d0 r0) x2, (d1 r1) x3, clamped when sf <= 0;
    zero divisors take the 16-bit limit by the dividend's sign. */
KernelResult<std::int16_t> int32ByInt16Scaled (const std::vector<std::int16_t>& d, const std::vector<std::int32_t>& x, int sf,
                                               std::uintptr_t dstAddress);
/** One 16-bit complex quotient word of x 2^-sf / a: D, N_re, N_im exact, f =
    2^-sf / D, re = N_re f, im = N_im f, clamped when sf <= -16, converted and
    saturated; 0 + j0 for a zero divisor. */
std::int32_t int16ComplexQuotient (std::int32_t a, std::int32_t x, int sf);
/** x 2^-sf / c by one single-precision factor k = 2^-sf / float (c) (2^-sf
    from its exponent field: 0 for sf = 127): float (x) k clamped to the 32-bit
    range, converted, saturated to 16 bits. */
std::int16_t int16ByConstant (std::int16_t x, std::int16_t c, int sf);

/** The same for unsigned bytes: 255 from a product of 255.5 up. */
std::uint8_t uint8ByConstant (std::uint8_t x, std::uint8_t c, int sf);
/** x 2^-sf / d over bytes, dst at dstAddress: before dst's 8-byte boundary and
    for the last 0 to 7, exact float quotients of x over d shifted left by sf in
    32 bits (the low byte of the converted quotient), or of x shifted left by -sf
    over d (saturated); in between, the cubic correction of x (shifted by -sf)
    over d shifted by sf within 16 bits, with 2^(max (-sf, 0) - 15) for a zero
    divisor, converted and saturated. Zero divisors: 255, 0 for x = 0. */
KernelResult<std::uint8_t> uint8Scaled (const std::vector<std::uint8_t>& d, const std::vector<std::uint8_t>& x, int sf,
                                        std::uintptr_t dstAddress);

/** c / d over unsigned 16-bit divisors, dst at dstAddress: exact float
    quotients (the low 16 bits of the conversion) before dst's 16-byte boundary
    and for the last 0 to 7, the cubic correction of float (c) over float (d)
    in between; 65535 for a zero divisor. */
KernelResult<std::uint16_t> uint16ConstantOver (const std::vector<std::uint16_t>& d, std::uint16_t c, std::uintptr_t dstAddress);
} // namespace reference

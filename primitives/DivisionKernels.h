#pragma once

#include <cstdint>

//==============================================================================
// The division kernels for further element types, division by a constant and a
// constant divided by every element, each in the Sse42 and the Sse3 block.
// Kernels: they check no pointer and report a zero divisor only through their
// flag (nonzero when some divisor was zero, and only then), which an entry
// would turn into primWarnZeroDivisor. A count below 1 touches nothing and
// returns 0.
// Arrays come divisors first, dividends second, destination third, as in
// primDiv; every array may start on any byte.
//
// Integer results with a scale factor sf are the quotient times 2^-sf, converted
// in MXCSR's rounding mode (to nearest, ties to even, unless the caller changed
// it) and saturated to the destination type, for every sf: beyond the range a
// kernel's arithmetic serves, it computes at a scale factor inside it where
// every quotient already saturates (below the range) or lies within one half
// of 0 with its sign (above). A kernel that forms its quotient from a
// reciprocal estimate may round a quotient that lies within a few units of
// single precision of a halfway point either way, and such results differ
// between processors in the last bit.

/** dst[i] = *constant / src[i] in single precision, four lanes at a time through
    primDivGroupSse42 (Sse3: primDivGroupSse3): the refined reciprocal estimate,
    or exact quotients lane by lane in a group of four that holds a zero (or
    another divisor the estimate cannot serve). A zero divisor stores an infinity
    with the constant's sign, NaN for a zero constant. Groups: one element while
    dst is 4 modulo 8, two while 8 modulo 16, then eight as two groups of four;
    when src or dst is not 4-byte aligned, groups of four from the start; then 4,
    2, 1 (filler lanes divide by 1.0). Returns 1 when a zero divisor was met. */
int primConstDivKernelSse42 (const float* src, const float* constant, float* dst, int n);
int primConstDivKernelSse3 (const float* src, const float* constant, float* dst, int n);

/** dst[i] = src2[i] / src1[i] over n interleaved (re, im) float pairs: the
    squared magnitude D of the divisor, its reciprocal estimate refined by one
    Newton step (2 - D r) r, times ar br + bi ai and ar bi - ai br. Not correctly
    rounded (about 2^-22 relative). Finite operands whose D the estimate cannot
    serve (subnormal, from about 2^126 up, or overflowing) or whose numerator
    overflows take the exact quotient, computed in double precision. A divisor
    whose squared magnitude is zero in single precision gives NaN + j NaN; the
    result is then the OR of the lane masks of the groups of four (nonzero). */
int primDivComplexKernelSse42 (const float* src1, const float* src2, float* dst, int n);
int primDivComplexKernelSse3 (const float* src1, const float* src2, float* dst, int n);

/** dst[i] = src2[i] / src1[i] over n doubles. One element while dst is 8 modulo
    16, then groups of eight, then single elements. A group takes one division
    1 / (d0 d2 d1 d3) for its eight reciprocals (lane l holds elements l, 2 + l,
    4 + l, 6 + l) and rounds each quotient to a multiple of four units in the
    last place (two units round up in magnitude), when that product, its two
    halves and every divisor are normal numbers; any other group takes exact
    quotients and finds its zero divisors. A zero divisor gives an infinity with
    the dividend's sign, NaN for a zero or NaN dividend, and a nonzero result.
    The single elements are exact. */
int primDivFloat64KernelSse42 (const double* src1, const double* src2, double* dst, int n);
int primDivFloat64KernelSse3 (const double* src1, const double* src2, double* dst, int n);

/** dst[i] = src2[i] / src1[i] over n interleaved (re, im) double pairs: with
    D = ar ar + ai ai, re = (ar xr + xi ai) / D, im = (ar xi - ai xr) / D, the
    reciprocals of two values from one division 1 / (D0 D1) when D0, D1 and the
    product are normal numbers, else one each. A D of zero gives NaN + j NaN and
    a nonzero result (1 when it is the last, odd, value). */
int primDivFloat64ComplexKernelSse42 (const double* src1, const double* src2, double* dst, int n);
int primDivFloat64ComplexKernelSse3 (const double* src1, const double* src2, double* dst, int n);

/** dst[i] = src2[i] / src1[i] 2^-sf over signed 16-bit integers, saturated; a
    zero divisor gives 32767, -32768 or 0 by the dividend's sign and a nonzero
    result. The two variants compute differently:
    - Sse42, sf -5 to 111: d 2^16 and x 2^16 as floats, the reciprocal estimate
      refined by one Newton step, the scale added to the quotient's exponent and
      a snap (+1 to the pattern, two lowest bits cleared); every element alike.
    - Sse3, sf -5 to 16: the divisor shifted left by sf, or the dividend by -sf,
      the reciprocal estimate with the cubic correction and the snap in the
      vector body; exact single-precision quotients (no snap) for the elements
      before dst's 16-byte boundary and the last 0 to 7.
    - Both, sf -6 down to -1022 (Sse3: -127), and Sse3 above 16 (at 17):
      x 2^-sf / d in double precision, rounded once. */
int primDivInt16ScaledKernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::int16_t* dst, int n, int sf);
int primDivInt16ScaledKernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::int16_t* dst, int n, int sf);

/** dst[i] = src2[i] 2^-sf / src1[i] over signed 32-bit integers in double
    precision, rounded once and saturated, for sf -1023 to 1022; a zero divisor
    gives 2147483647, -2147483648 or 0 by the dividend's sign and a nonzero result. */
int primDivInt32ScaledKernelSse42 (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf);
int primDivInt32ScaledKernelSse3 (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf);

/** dst[i] = src2[i] 2^-sf / src1[i], 32-bit dividends over 16-bit divisors into
    saturated 16-bit results, sf -1023 to 1022: (x / d) 2^-sf in the elements
    before dst's 8-byte boundary and the last 0 to 3; between, four at a time
    from one division 2^-sf / (d0 d2, d1 d3), whose three roundings may move a
    halfway quotient either way. A zero divisor gives 32767, -32768 or 0 by the
    dividend's sign (and counts as 1 in its pair's product) and a nonzero result. */
int primDivInt32ByInt16ScaledKernelSse42 (const std::int16_t* src1, const std::int32_t* src2, std::int16_t* dst, int n, int sf);
int primDivInt32ByInt16ScaledKernelSse3 (const std::int16_t* src1, const std::int32_t* src2, std::int16_t* dst, int n, int sf);

/** dst[i] = src2[i] 2^-sf / src1[i] over complex values of two signed 16-bit
    integers (one 32-bit word each, real part in the low half), sf -1023 to 1022:
    with D = ar^2 + ai^2, re = (xr ar + xi ai) (2^-sf / D), im = (xi ar - xr ai)
    (2^-sf / D), the sums exact, each part rounded and saturated. A zero divisor
    gives 0 + j0 and the result 1; otherwise 0. */
int primDivInt16ComplexScaledKernelSse42 (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf);
int primDivInt16ComplexScaledKernelSse3 (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf);

/** dst[i] = src[i] 2^-sf / c, the same arithmetic with one constant word c
    (nonzero: a zero constant is outside the contract). */
void primDivConstInt16ComplexScaledKernelSse42 (const std::int32_t* src, std::int32_t c, std::int32_t* dst, int n, int sf);
void primDivConstInt16ComplexScaledKernelSse3 (const std::int32_t* src, std::int32_t c, std::int32_t* dst, int n, int sf);

/** dst[i] = src[i] 2^-sf / c over signed 16-bit integers, sf -127 to 126: one
    factor k = 2^-sf / float (c) in single precision (so a halfway quotient of a
    constant that is not a power of two may round either way), float (x) k
    converted and saturated. c = 0 is outside the contract. */
void primDivConstInt16ScaledKernelSse42 (const std::int16_t* src, std::int16_t c, std::int16_t* dst, int n, int sf);
void primDivConstInt16ScaledKernelSse3 (const std::int16_t* src, std::int16_t c, std::int16_t* dst, int n, int sf);

/** The same over unsigned 8-bit integers, saturated to 0 to 255. The Sse42
    variant widens bytes with the SSSE3 byte shuffle. */
void primDivConstUInt8ScaledKernelSse42 (const std::uint8_t* src, std::uint8_t c, std::uint8_t* dst, int n, int sf);
void primDivConstUInt8ScaledKernelSse3 (const std::uint8_t* src, std::uint8_t c, std::uint8_t* dst, int n, int sf);

/** dst[i] = src2[i] 2^-sf / src1[i] over unsigned bytes, sf -23 and up,
    saturated to 0 to 255: exact single-precision quotients of the shifted
    operands (the divisor by sf, or the dividend by -sf) before dst's 8-byte
    boundary and for the last 0 to 7; in between the reciprocal estimate with
    the cubic correction, which may round a halfway quotient either way. A zero
    divisor gives 255 (0 for a zero dividend) and the result 1. */
int primDivUInt8ScaledKernelSse42 (const std::uint8_t* src1, const std::uint8_t* src2, std::uint8_t* dst, int n, int sf);
int primDivUInt8ScaledKernelSse3 (const std::uint8_t* src1, const std::uint8_t* src2, std::uint8_t* dst, int n, int sf);

/** dst[i] = c / src[i] over unsigned 16-bit integers, rounded: exact
    single-precision quotients before dst's 16-byte boundary and for the last 0
    to 7, the reciprocal estimate with the cubic correction in between. A zero
    divisor gives 65535 and a nonzero result. */
int primConstDivUInt16KernelSse42 (const std::uint16_t* src, std::uint16_t c, std::uint16_t* dst, int n);
int primConstDivUInt16KernelSse3 (const std::uint16_t* src, std::uint16_t c, std::uint16_t* dst, int n);

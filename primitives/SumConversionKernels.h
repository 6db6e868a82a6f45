#pragma once

#include <cstdint>

//==============================================================================
// Sums of further element types and scaled conversions of doubles to 32-bit
// integers, in the Avx and Sse42 blocks: the same SSE2 code in both. Kernels:
// no checks (valid pointers for n values), no status. A count below 1 reads
// nothing and writes the empty sum, 0.

/** *out = the sum of src[0 .. n-1]. Four two-lane accumulators over steps of 8
    (a src 8 bytes past a 16-byte boundary puts src[0] in lane 0 of the first
    one first); they are added as (A0 + A1) + (A2 + A3), the last 0 to 7 values
    go into A0 (pairs, then one into lane 0), and the result is lane 1 + lane 0.
    That order fixes the result's rounding. */
void primSumFloat64KernelAvx (const double* src, int n, double* out);
void primSumFloat64KernelSse42 (const double* src, int n, double* out);

/** *out = the exact integer sum of src[0 .. n-1]: 32-bit lanes over blocks of
    65,536 values, each block's sum added in double precision. */
void primSumInt16KernelAvx (const std::int16_t* src, double* out, int n);
void primSumInt16KernelSse42 (const std::int16_t* src, double* out, int n);

/** out[0], out[1] = the exact sums of the real and of the imaginary parts of n
    interleaved (re, im) 16-bit values. */
void primSumInt16ComplexKernelAvx (const std::int16_t* src, double* out, std::int64_t n);
void primSumInt16ComplexKernelSse42 (const std::int16_t* src, double* out, std::int64_t n);

/** out[0], out[1] = the sums of the real and of the imaginary parts of n
    interleaved float values, widened to double: four complex accumulators
    C0..C3 over steps of four values, then C0 += C2 and C1 += C3 (when the loop
    ran), two more values into C0 and C1, a last one into C0; out = C0 + C1. */
void primSumComplexKernelSse42 (const float* src, std::int64_t n, double* out);

/** *x times 2^-sf, for every sf rounded once (the scale is two powers of two
    when 2^-sf itself is not a normal double), clamped to [-2^31, 2^31 - 1]
    with a NaN ending at -2^31, converted in the MXCSR rounding mode (nearest,
    ties to even, by default). */
std::int32_t primConvertFloat64ScaledAvx (const double* x, int sf);
std::int32_t primConvertFloat64ScaledSse42 (const double* x, int sf);

/** dst[0], dst[1] = the conversions of x[0], x[1], as primConvertFloat64Scaled. */
void primConvertFloat64ComplexScaledAvx (const double* x, std::int32_t* dst, int sf);
void primConvertFloat64ComplexScaledSse42 (const double* x, std::int32_t* dst, int sf);

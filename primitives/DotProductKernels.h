#pragma once

#include <cstdint>

//==============================================================================
// Dot products of further element types, in the Sse3 block only. Kernels: no
// checks (valid pointers for n elements; complex elements for complex
// vectors), no status. A count below 1 reads nothing and writes the empty sum,
// 0 (scaled: 0 for any finite multiplier). Complex vectors are interleaved
// (re, im) pairs and complex results are written real part first; complex
// products are taken as they are, neither side conjugated.

//------------------------------------------------------------------------------
// Floating point. Sums are accumulated in the element type in several vector
// accumulators, combined at the end in a fixed order; the alignment of the
// arrays chooses the loop and so which accumulator takes which element, so the
// last bits of a float sum may differ between alignments (each path is
// deterministic).

/** Real float a with complex float b. Two accumulators of two complex lanes:
    a 16-byte-aligned b takes blocks of 12 (pairs of values alternately into A
    and B); a b 8 bytes past a boundary puts value 0 alone first; any other b
    takes blocks of 6 (pairs 0 and 2 into A, 1 into B); the rest goes one at a
    time into the first lane of A. out = (S0 + S2, S1 + S3) with S = A + B. */
void primDotProductRealComplexKernelSse3 (const float* a, const float* bComplex, std::int64_t n, float* outComplex);

/** Complex float a with complex float b: (sum ar br - sum ai bi) + i (sum ar bi
    + sum ai br), each sum kept in two lanes (values at even and odd distance
    from the first value after a possible lone first value). */
void primDotProductComplexKernelSse3 (const float* aComplex, const float* bComplex, std::int64_t n, float* outComplex);

/** Doubles: four two-lane accumulators over steps of 8 when both arrays are
    16-byte aligned (after a lone first value that aligns b), of 6 when only b
    is; one value at a time when neither can be aligned. */
void primDotProductFloat64KernelSse3 (const double* a, const double* b, std::int64_t n, double* out);

/** Real double a with complex double b: four complex accumulators over steps of
    4 (b 16-byte aligned) or 3 (values 0 and 2 into the third, 1 into the
    fourth); the rest into the first; (A1 + A2) + (A3 + A4). */
void primDotProductFloat64RealComplexKernelSse3 (const double* a, const double* bComplex, std::int64_t n, double* outComplex);

/** Complex doubles: P = sum (ar br, ar bi) and Q = sum (ai br, ai bi) in value
    order; out = (P0 - Q1, P1 + Q0). */
void primDotProductFloat64ComplexKernelSse3 (const double* aComplex, const double* bComplex, std::int64_t n, double* outComplex);

//------------------------------------------------------------------------------
// 32-bit integers with a scale: elements converted exactly to double, products
// and sums rounded in double, the sum (each part of a complex sum) multiplied
// by *multiplier (2^-scaleFactor under the library's convention), then
// saturated to int32 (a NaN to -2^31) and rounded to nearest, ties to even,
// whatever the caller's rounding mode: a kernel that finds another mode in
// MXCSR sets nearest for the call and puts the caller's register back.

/** Two two-lane accumulators over steps of 6 while 12 remain (pairs 0 and 2
    into A, 1 into B), the rest one at a time into lane 0 of A. */
void primDotProductInt32ScaledKernelSse3 (const std::int32_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                          const double* multiplier);
/** Two complex accumulators over steps of 4 while 8 remain (values 0 and 2
    into A, 1 and 3 into B), the rest into A. */
void primDotProductInt32RealComplexScaledKernelSse3 (const std::int32_t* a, const std::int32_t* bComplex, std::int64_t n,
                                                     std::int32_t* outComplex, const double* multiplier);
/** P = sum (ar br, ar bi), Q = sum (ai br, ai bi) in value order; (P0 - Q1,
    P1 + Q0) scaled. */
void primDotProductInt32ComplexScaledKernelSse3 (const std::int32_t* aComplex, const std::int32_t* bComplex, std::int64_t n,
                                                 std::int32_t* outComplex, const double* multiplier);
/** 16-bit a with 32-bit b: one value at a time into lane 0 of A until a is
    16-byte aligned (every value when a is odd), then steps of 8 (pairs 0 and 2
    into A, 1 and 3 into B), the rest into lane 0 of A. */
void primDotProductInt16Int32ScaledKernelSse3 (const std::int16_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                               const double* multiplier);

//------------------------------------------------------------------------------
// 16-bit integers with exact 64-bit sums, over multiply-adds of adjacent pairs
// into 32-bit lanes. A pair sum reaches 2^31 (two products of -32768 by
// -32768), which a signed lane cannot hold, so every pair sum is decreased by
// 1 before it is widened and the count of them added back at the end.

/** Real with real: single products until a is 16-byte aligned (every value when
    a is odd), then steps of 16, then single products. */
void primDotProductInt16ToInt64KernelSse3 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out);
/** Real with real, no peel: steps of 16, then one block of 8, one of 4 and up
    to three single products. */
void primDotProductInt16ToInt64NoPeelKernelSse3 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out);
/** Real a with complex b: steps of 8 values, then blocks of 4 and 2 and a last
    single value. */
void primDotProductInt16RealComplexToInt64KernelSse3 (const std::int16_t* a, const std::int16_t* bComplex, std::int64_t n,
                                                      std::int64_t* outComplex);
/** Complex with complex: single values until a is 16-byte aligned, steps of 4
    values, a block of 2 and a last single value. */
void primDotProductInt16ComplexToInt64KernelSse3 (const std::int16_t* aComplex, const std::int16_t* bComplex, std::int64_t n,
                                                  std::int64_t* outComplex);

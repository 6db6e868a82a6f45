#pragma once

#include <cstdint>

//==============================================================================
// Norm kernels: the infinity norm (largest magnitude), the L1 norm (sum of
// magnitudes) and the sum of squares (the squared L2 norm, no square root) of
// one array, or of the difference src1[i] - src2[i] of two, for floats, 64-bit
// floats and 16-bit integers. No entry of the library calls them: they check
// nothing and write one value to out. All use 128-bit SSE, SSE2 and SSE3
// operations only; the Avx ones are the same code VEX-encoded and clear the
// upper register halves on return. n is an unsigned element count.
//
// Float results are accumulated in the element precision in two vectors of
// lanes, A and B, and the lane each element goes to fixes the result's bits:
// floats: when src (or src1) is a multiple of 4 bytes but not of 16 and n
// exceeds the p = (16 - address mod 16) / 4 elements before its boundary, a
// pair (p >= 2) into A0, A1 and then one (p odd) into A0; then eight per step,
// four into A0..A3 and four into B0..B3; then four into A, a pair into A0, A1,
// one into A0. A step of fewer than four folds +0 into the other A lanes.
// With T_j = A_j . B_j the result is (T1 . T3) . (T0 . T2), where p . q is
// p + q for sums and, for maxima, p > q ? p : q (so a NaN survives only while
// no later value meets it in its lane).
// 64-bit floats: one element into A0 first when the address is 8 modulo 16;
// then four per step (two into A, two into B); a pair into A; one into A0;
// the result (A0 . B0) . (A1 . B1).
//
// Every norm of an empty array (n = 0) is 0, and nothing is read.

void primNormInfFloatAvx (const float* src, std::uint32_t n, float* out);
void primNormInfKernelSse42 (const float* src, std::uint32_t n, float* out);
void primNormInfKernelSse3 (const float* src, std::uint32_t n, float* out);

void primNormL1FloatAvx (const float* src, std::uint32_t n, float* out);
void primNormL1KernelSse42 (const float* src, std::uint32_t n, float* out);
void primNormL1KernelSse3 (const float* src, std::uint32_t n, float* out);

void primNormDiffInfFloatAvx (const float* src1, const float* src2, std::uint32_t n, float* out);
void primNormDiffInfKernelSse42 (const float* src1, const float* src2, std::uint32_t n, float* out);
void primNormDiffInfKernelSse3 (const float* src1, const float* src2, std::uint32_t n, float* out);

void primNormDiffL1FloatAvx (const float* src1, const float* src2, std::uint32_t n, float* out);
void primNormDiffL1KernelSse42 (const float* src1, const float* src2, std::uint32_t n, float* out);
void primNormDiffL1KernelSse3 (const float* src1, const float* src2, std::uint32_t n, float* out);

void primNormDiffL2SqrFloatAvx (const float* src1, const float* src2, std::uint32_t n, float* out);
void primNormDiffL2KernelSse42 (const float* src1, const float* src2, std::uint32_t n, float* out);
void primNormDiffL2KernelSse3 (const float* src1, const float* src2, std::uint32_t n, float* out);

void primNormInfDoubleAvx (const double* src, std::uint32_t n, double* out);
void primNormInfFloat64KernelSse42 (const double* src, std::uint32_t n, double* out);
void primNormInfFloat64KernelSse3 (const double* src, std::uint32_t n, double* out);

void primNormL1DoubleAvx (const double* src, std::uint32_t n, double* out);
void primNormL1Float64KernelSse42 (const double* src, std::uint32_t n, double* out);
void primNormL1Float64KernelSse3 (const double* src, std::uint32_t n, double* out);

void primNormL2SqrDoubleAvx (const double* src, std::uint32_t n, double* out);
void primNormL2Float64KernelSse42 (const double* src, std::uint32_t n, double* out);
void primNormL2Float64KernelSse3 (const double* src, std::uint32_t n, double* out);

void primNormDiffInfDoubleAvx (const double* src1, const double* src2, std::uint32_t n, double* out);
void primNormDiffInfFloat64KernelSse42 (const double* src1, const double* src2, std::uint32_t n, double* out);
void primNormDiffInfFloat64KernelSse3 (const double* src1, const double* src2, std::uint32_t n, double* out);

void primNormDiffL1DoubleAvx (const double* src1, const double* src2, std::uint32_t n, double* out);
void primNormDiffL1Float64KernelSse42 (const double* src1, const double* src2, std::uint32_t n, double* out);
void primNormDiffL1Float64KernelSse3 (const double* src1, const double* src2, std::uint32_t n, double* out);

void primNormDiffL2SqrDoubleAvx (const double* src1, const double* src2, std::uint32_t n, double* out);
void primNormDiffL2Float64KernelSse42 (const double* src1, const double* src2, std::uint32_t n, double* out);
void primNormDiffL2Float64KernelSse3 (const double* src1, const double* src2, std::uint32_t n, double* out);

//==============================================================================
// 16-bit integers, exactly. The Avx members of the infinity norm and of the
// three difference norms also return the value they write.

/** max |x|, 0 .. 32768; 0 for n = 0. */
std::int32_t primNormInfInt16Avx (const std::int16_t* src, std::uint32_t n, std::int32_t* out);
void primNormInfInt16KernelSse42 (const std::int16_t* src, std::uint32_t n, std::int32_t* out);
void primNormInfInt16KernelSse3 (const std::int16_t* src, std::uint32_t n, std::int32_t* out);

/** The sum of |x| (|-32768| = 32768) modulo 2^32. */
void primNormL1Int16Avx (const std::int16_t* src, std::uint32_t n, std::int32_t* out);
void primNormL1Int16KernelSse42 (const std::int16_t* src, std::uint32_t n, std::int32_t* out);
void primNormL1Int16KernelSse3 (const std::int16_t* src, std::uint32_t n, std::int32_t* out);

/** The sum of x^2. */
void primNormL2SqrInt16Avx (const std::int16_t* src, std::uint32_t n, std::int64_t* out);
void primNormL2Int16KernelSse42 (const std::int16_t* src, std::uint32_t n, std::int64_t* out);
void primNormL2Int16KernelSse3 (const std::int16_t* src, std::uint32_t n, std::int64_t* out);

/** max |src1[i] - src2[i]|, 0 .. 65535. */
std::uint64_t primNormDiffInfInt16Avx (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::uint64_t* out);
void primNormDiffInfInt16KernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);
void primNormDiffInfInt16KernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);

/** The sum of |src1[i] - src2[i]|. The elements before src1's 16-byte boundary
    (when src1 is even and n exceeds them) and the last n mod 8 after the
    blocks of eight go straight into a 64-bit sum; the blocks feed four 32-bit
    partial sums, sum j taking differences j and j + 4 of each block, each
    wrapping modulo 2^32: exact up to 262,144 elements, after that a partial
    sum can fall short by a multiple of 2^32. */
std::int64_t primNormDiffL1Int16Avx (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);
void primNormDiffL1Int16KernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);
void primNormDiffL1Int16KernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);

/** The sum of (src1[i] - src2[i])^2. */
std::int64_t primNormDiffL2SqrInt16Avx (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);
void primNormDiffL2Int16KernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);
void primNormDiffL2Int16KernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out);

#pragma once

#include <cstdint>

//==============================================================================
// Element-wise products of two vectors of n complex values stored as
// interleaved (re, im) float pairs, into a third:
//
//     re = a.re b.re - a.im b.im,    im = a.im b.re + a.re b.im
//
// each product rounded to float, then one subtraction or addition (no fused
// multiply-add): the arithmetic of the in-place product of primMulPacked.
// Values go four at a time from index 0 while four remain, then one at a time
// with the same formula, so a value's result does not depend on where it
// falls; aligned and unaligned arrays give the same bits. Kernels: no checks,
// no result; dst is separate from both sources or exactly one of them.

/** a = src1, b = src2. The Avx kernel runs VEX-encoded 128-bit instructions and
    clears the upper register halves before it returns. */
void primComplexMulAvx (const float* src1, const float* src2, float* dst, std::uint32_t n);

void primMulComplexKernelSse42 (const float* a, const float* b, float* dst, std::uint32_t n);
void primMulComplexKernelSse3 (const float* a, const float* b, float* dst, std::uint32_t n);

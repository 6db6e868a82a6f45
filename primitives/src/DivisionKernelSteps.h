#pragma once

#include <xmmintrin.h>

/** The four-value step of primDivComplexKernelSse42: four complex divisors and
    four dividends, each as two vectors of two interleaved (re, im) values in,
    the four real parts and the four imaginary parts of the quotients out. A
    divisor with a zero squared magnitude gives NaN + j NaN and its lane's bit
    (value k: bit k) is ORed into *flag. */
void primDivComplexQuadSse42 (__m128 divisorLow, __m128 divisorHigh, __m128 dividendLow, __m128 dividendHigh, __m128* re,
                              __m128* im, int* flag);
/** The Sse3 block's copy of primDivComplexQuadSse42. */
void primDivComplexQuadSse3 (__m128 divisorLow, __m128 divisorHigh, __m128 dividendLow, __m128 dividendHigh, __m128* re,
                             __m128* im, int* flag);

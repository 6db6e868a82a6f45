#pragma once

#include <immintrin.h>

#include <cstdint>

//==============================================================================
/** The magnitude family beside primComplexMagnitude: sqrt (re^2 + im^2) of every
    value of an integer, split or double complex vector.

    These are bare kernels: they check nothing and report nothing. The caller
    passes valid arrays of n values; a count below 1 touches nothing. Arrays may
    start on any byte; the results do not depend on the alignment of any array,
    nor on whether a value falls in a loop's head, body or tail.

    Integer results with a scale factor k are round-half-even (|z| 2^-k),
    saturated at the output type's largest value (a magnitude is never
    negative), for every k: beyond the range a kernel computes in, the result
    no longer changes (0, or the largest value for a non-zero z).
*/

//==============================================================================
// The SSE4.2 block (SSE, SSE2 and SSE3 code) and the AVX block's copies.

/** Interleaved (re, im) 16-bit pairs to int16 magnitudes, k = scaleFactor.
    Exactly rounded for every input, (-32768, -32768) included: a
    single-precision estimate and one exact integer check, no square root. The
    Avx copy is the same 128-bit code, VEX-encoded, and clears the upper register
    halves before it returns. */
void primMagnitudeComplexInt16ScaledSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);
void primMagnitudeComplexInt16ScaledAvx (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);

/** As primMagnitudeComplexInt16ScaledSse42 for the pairs (srcRe[i], srcIm[i]). */
void primMagnitudeSplitInt16ScaledSse42 (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst, int n,
                                         int scaleFactor);
void primMagnitudeSplitInt16ScaledAvx (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst, int n,
                                       int scaleFactor);

/** Interleaved 16-bit pairs to float magnitudes: the reciprocal-square-root
    estimate y of s = re^2 + im^2 refined by one Newton step, x (3 - y x) 0.5
    with x = s y; +0 for (0, 0). The low bits follow the processor's estimate. */
void primMagnitudeComplexInt16ToFloatSse42 (const std::int16_t* src, float* dst, int n);

/** Interleaved 32-bit pairs to int32 magnitudes, k = scaleFactor:
    sqrt (re re + im im) in double precision, times 2^-k, rounded to nearest even
    and saturated at 2147483647. Runs under round-to-nearest whatever the
    caller's rounding mode, which it restores; flags raised during the call stay. */
void primMagnitudeComplexInt32ScaledSse42 (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor);

/** Split float arrays to float magnitudes: the Newton-refined estimate of
    s = re re + im im as above. A sum below FLT_MIN (zero included) or infinite
    takes the correctly rounded sqrt (s) instead, so (0, 0) gives +0 and an
    overflowing sum +infinity; NaN gives NaN. */
void primMagnitudeSplitFloatSse42 (const float* srcRe, const float* srcIm, float* dst, int n);

/** Interleaved double pairs to double magnitudes, sqrt (re re + im im), each
    operation correctly rounded; squares that overflow give +infinity, squares
    that underflow are lost. */
void primMagnitudeComplexDoubleSse42 (const double* src, double* dst, int n);

/** As primMagnitudeComplexDoubleSse42 for the pairs (srcRe[i], srcIm[i]). */
void primMagnitudeSplitDoubleSse42 (const double* srcRe, const double* srcIm, double* dst, int n);

//==============================================================================
// The SSE3 block and the block of the library's own dispatch levels 2 and 3
// (Level23). Both compute exactly what the SSE4.2 members above compute; the
// Level23 members use SSE and SSE2 only, since they serve processors below SSE3.

/** As primMagnitudeComplexInt16ScaledSse42. */
void primMagnitudeInt16ComplexScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);
void primMagnitudeInt16ComplexScaledKernelLevel23 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);

/** As primMagnitudeSplitInt16ScaledSse42. */
void primMagnitudeInt16SplitScaledKernelSse3 (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst, int n,
                                              int scaleFactor);
void primMagnitudeInt16SplitScaledKernelLevel23 (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst,
                                                 int n, int scaleFactor);

/** As primMagnitudeComplexInt32ScaledSse42. */
void primMagnitudeInt32ComplexScaledKernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor);
void primMagnitudeInt32ComplexScaledKernelLevel23 (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor);

/** The four-lane steps of the 16-bit scaled kernels, one per sign of the scale
    factor k: four (re, im) pairs in, their four results in the low half of the
    vector out. factor is 0.5 2^-k in every lane, bias 4^(k - 1) in every lane,
    shift 2 |k|. */
__m128i primMagnitudeInt16StepZeroScaleSse3 (__m128i pairs, __m128 factor);
__m128i primMagnitudeInt16StepZeroScaleLevel23 (__m128i pairs, __m128 factor);
__m128i primMagnitudeInt16StepPositiveScaleSse3 (__m128i pairs, __m128 factor, __m128i bias, int shift);
__m128i primMagnitudeInt16StepPositiveScaleLevel23 (__m128i pairs, __m128 factor, __m128i bias, int shift);
__m128i primMagnitudeInt16StepNegativeScaleSse3 (__m128i pairs, __m128 factor, int shift);
__m128i primMagnitudeInt16StepNegativeScaleLevel23 (__m128i pairs, __m128 factor, int shift);

/** As primMagnitudeSplitFloatSse42. */
void primMagnitudeSplitKernelSse3 (const float* srcRe, const float* srcIm, float* dst, int n);
void primMagnitudeSplitKernelLevel23 (const float* srcRe, const float* srcIm, float* dst, int n);

/** The eight-lane step of the split float kernels: eight real parts (re0, re1)
    and eight imaginary parts (im0, im1) to eight magnitudes in out[0], out[1]. */
void primMagnitudeSplitStepSse3 (__m128 re0, __m128 re1, __m128 im0, __m128 im1, __m128 out[2]);
void primMagnitudeSplitStepLevel23 (__m128 re0, __m128 re1, __m128 im0, __m128 im1, __m128 out[2]);

/** As primMagnitudeComplexInt16ToFloatSse42. */
void primMagnitudeInt16ComplexKernelSse3 (const std::int16_t* src, float* dst, int n);
void primMagnitudeInt16ComplexKernelLevel23 (const std::int16_t* src, float* dst, int n);

/** As primMagnitudeComplexDoubleSse42. */
void primMagnitudeFloat64ComplexKernelSse3 (const double* src, double* dst, int n);
void primMagnitudeFloat64ComplexKernelLevel23 (const double* src, double* dst, int n);

/** As primMagnitudeSplitDoubleSse42. */
void primMagnitudeFloat64SplitKernelSse3 (const double* srcRe, const double* srcIm, double* dst, int n);
void primMagnitudeFloat64SplitKernelLevel23 (const double* srcRe, const double* srcIm, double* dst, int n);

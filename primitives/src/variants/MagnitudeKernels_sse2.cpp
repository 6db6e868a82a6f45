// The magnitude kernels of the library's own dispatch levels 2 and 3 (Level23):
// the SSE3 block's kernels, built for the x86-64 baseline since those levels
// serve processors without SSE3, so that a source that stays unaligned is read
// with movdqu instead of lddqu. No target region is needed.

#include "primitives/MagnitudeKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace prim::sse2
{
#include "primitives/src/simd/Sse2Ops.h"
#include "primitives/src/kernels/MagnitudeKernels.h"
} // namespace prim::sse2

namespace
{
using Ops = prim::sse2::Sse2Ops;
namespace magnitude = prim::sse2::magnitudeKernels;
// Given to the two float-producing kernels as their unaligned-load choice. The scaled and double
// kernels take no such argument.
constexpr auto unalignedLoad = magnitude::UnalignedLoad::Ordinary;

// The shift is zero-extended into the low 32-bit lane, so shift 3 gives lanes {3, 0, 0, 0}. It
// sits beside factor and bias in the Int16Scale.
magnitude::Int16Scale stepScale (__m128 factor, __m128i bias, int shift)
{
    return { factor, bias, _mm_cvtsi32_si128 (shift) };
}
} // namespace

// Runs the int16 complex scaled kernel with Sse2Ops.
void primMagnitudeInt16ComplexScaledKernelLevel23 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    magnitude::int16ComplexScaled<Ops> (src, dst, n, scaleFactor);
}

// The split form reads real and imaginary parts from separate arrays.
void primMagnitudeInt16SplitScaledKernelLevel23 (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst,
                                              int n, int scaleFactor)
{
    magnitude::int16SplitScaled<Ops> (srcRe, srcIm, dst, n, scaleFactor);
}

// The int32 kernel takes no ops type.
void primMagnitudeInt32ComplexScaledKernelLevel23 (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor)
{
    magnitude::int32ComplexScaled (src, dst, n, scaleFactor);
}

// The zero-scale step passes a zero bias and shift 0, neither of which the caller supplies.
__m128i primMagnitudeInt16StepZeroScaleLevel23 (__m128i pairs, __m128 factor)
{
    return magnitude::int16ScaledStep<Ops, magnitude::ScaleSign::Zero> (pairs, stepScale (factor, _mm_setzero_si128(), 0));
}

// The positive-scale step is the only step that takes a bias from its caller.
__m128i primMagnitudeInt16StepPositiveScaleLevel23 (__m128i pairs, __m128 factor, __m128i bias, int shift)
{
    return magnitude::int16ScaledStep<Ops, magnitude::ScaleSign::Positive> (pairs, stepScale (factor, bias, shift));
}

// The negative-scale step takes a shift but gets a zero bias.
__m128i primMagnitudeInt16StepNegativeScaleLevel23 (__m128i pairs, __m128 factor, int shift)
{
    return magnitude::int16ScaledStep<Ops, magnitude::ScaleSign::Negative> (pairs, stepScale (factor, _mm_setzero_si128(), shift));
}

// Uses Sse2Ops with the Ordinary unaligned load.
void primMagnitudeSplitKernelLevel23 (const float* srcRe, const float* srcIm, float* dst, int n)
{
    magnitude::splitFloat<Ops, unalignedLoad> (srcRe, srcIm, dst, n);
}

// out is a pointer to two registers; the step writes out[0] and out[1], so the caller must provide
// both.
void primMagnitudeSplitStepLevel23 (__m128 re0, __m128 re1, __m128 im0, __m128 im1, __m128 out[2])
{
    magnitude::splitFloatStep<Ops> (re0, re1, im0, im1, out[0], out[1]);
}

// Converts int16 complex input to float output, using the Ordinary unaligned load.
void primMagnitudeInt16ComplexKernelLevel23 (const std::int16_t* src, float* dst, int n)
{
    magnitude::int16ComplexToFloat<Ops, unalignedLoad> (src, dst, n);
}

// The 64-bit complex kernel takes no ops or load-choice arguments.
void primMagnitudeFloat64ComplexKernelLevel23 (const double* src, double* dst, int n)
{
    magnitude::complexDouble (src, dst, n);
}

// The 64-bit split kernel, also without ops or load-choice arguments.
void primMagnitudeFloat64SplitKernelLevel23 (const double* srcRe, const double* srcIm, double* dst, int n)
{
    magnitude::splitDouble (srcRe, srcIm, dst, n);
}

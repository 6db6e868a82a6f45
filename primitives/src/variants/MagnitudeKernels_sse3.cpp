// The SSE3 block's magnitude kernels (SSE, SSE2 and SSE3: lddqu for sources
// that stay unaligned).

#include "primitives/MagnitudeKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/MagnitudeKernels.h"
} // namespace prim::sse3

namespace
{
using Ops = prim::sse3::Sse3Ops;
namespace magnitude = prim::sse3::magnitudeKernels;
// Passed only to splitFloat and int16ComplexToFloat below; the other kernels are called without a
// load policy.
constexpr auto unalignedLoad = magnitude::UnalignedLoad::LineSplitTolerant;

// Packs the per-call scale parameters into the kernel's Int16Scale. _mm_cvtsi32_si128 puts shift
// in the low 32 bits of a vector and zeroes the other lanes.
magnitude::Int16Scale stepScale (__m128 factor, __m128i bias, int shift)
{
    return { factor, bias, _mm_cvtsi32_si128 (shift) };
}
} // namespace

// Each exported kernel passes its arguments unchanged to the template instantiated inside
// prim::sse3, so that code is compiled under this file's SSE3 target region.
void primMagnitudeInt16ComplexScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    magnitude::int16ComplexScaled<Ops> (src, dst, n, scaleFactor);
}

void primMagnitudeInt16SplitScaledKernelSse3 (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst,
                                              int n, int scaleFactor)
{
    magnitude::int16SplitScaled<Ops> (srcRe, srcIm, dst, n, scaleFactor);
}

void primMagnitudeInt32ComplexScaledKernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor)
{
    // Called with no template arguments, unlike the int16 kernels, which take Ops.
    magnitude::int32ComplexScaled (src, dst, n, scaleFactor);
}

__m128i primMagnitudeInt16StepZeroScaleSse3 (__m128i pairs, __m128 factor)
{
    // The zero-scale step gets a zero bias and shift 0, so factor is the only value that comes
    // from the caller.
    return magnitude::int16ScaledStep<Ops, magnitude::ScaleSign::Zero> (pairs, stepScale (factor, _mm_setzero_si128(), 0));
}

__m128i primMagnitudeInt16StepPositiveScaleSse3 (__m128i pairs, __m128 factor, __m128i bias, int shift)
{
    return magnitude::int16ScaledStep<Ops, magnitude::ScaleSign::Positive> (pairs, stepScale (factor, bias, shift));
}

__m128i primMagnitudeInt16StepNegativeScaleSse3 (__m128i pairs, __m128 factor, int shift)
{
    // Negative scales carry no bias: the bias vector is zeroed, and only factor and shift come
    // from the caller.
    return magnitude::int16ScaledStep<Ops, magnitude::ScaleSign::Negative> (pairs, stepScale (factor, _mm_setzero_si128(), shift));
}

void primMagnitudeSplitKernelSse3 (const float* srcRe, const float* srcIm, float* dst, int n)
{
    magnitude::splitFloat<Ops, unalignedLoad> (srcRe, srcIm, dst, n);
}

// out must point at two writable vectors. The two results go to out[0] and out[1], in that order.
void primMagnitudeSplitStepSse3 (__m128 re0, __m128 re1, __m128 im0, __m128 im1, __m128 out[2])
{
    magnitude::splitFloatStep<Ops> (re0, re1, im0, im1, out[0], out[1]);
}

void primMagnitudeInt16ComplexKernelSse3 (const std::int16_t* src, float* dst, int n)
{
    magnitude::int16ComplexToFloat<Ops, unalignedLoad> (src, dst, n);
}

void primMagnitudeFloat64ComplexKernelSse3 (const double* src, double* dst, int n)
{
    magnitude::complexDouble (src, dst, n);
}

void primMagnitudeFloat64SplitKernelSse3 (const double* srcRe, const double* srcIm, double* dst, int n)
{
    magnitude::splitDouble (srcRe, srcIm, dst, n);
}

#pragma GCC pop_options

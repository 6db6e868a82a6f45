// The SSE4.2 block's magnitude kernels. They need nothing above SSE3 (lddqu for
// sources that stay unaligned), so the region asks for SSE3 only.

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

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/MagnitudeKernels.h"
} // namespace prim::sse42

namespace
{
using Ops = prim::sse42::Sse3Ops;
// Same load policy as the Sse3 block. Here only int16ComplexToFloat and splitFloat receive it.
constexpr auto unalignedLoad = prim::sse42::magnitudeKernels::UnalignedLoad::LineSplitTolerant;
} // namespace

// Including the kernel headers inside prim::sse42 gives these wrappers their own template
// instances, separate from those in prim::sse3. Both sets are built for SSE3 over Sse3Ops.
void primMagnitudeComplexInt16ScaledSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    prim::sse42::magnitudeKernels::int16ComplexScaled<Ops> (src, dst, n, scaleFactor);
}

// The split form reads real and imaginary parts from two arrays; the complex forms read them from
// one.
void primMagnitudeSplitInt16ScaledSse42 (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst, int n,
                                         int scaleFactor)
{
    prim::sse42::magnitudeKernels::int16SplitScaled<Ops> (srcRe, srcIm, dst, n, scaleFactor);
}

void primMagnitudeComplexInt16ToFloatSse42 (const std::int16_t* src, float* dst, int n)
{
    prim::sse42::magnitudeKernels::int16ComplexToFloat<Ops, unalignedLoad> (src, dst, n);
}

// int32ComplexScaled, complexDouble and splitDouble are called with no template arguments, so no
// Ops or load policy is passed to them.
void primMagnitudeComplexInt32ScaledSse42 (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor)
{
    prim::sse42::magnitudeKernels::int32ComplexScaled (src, dst, n, scaleFactor);
}

void primMagnitudeSplitFloatSse42 (const float* srcRe, const float* srcIm, float* dst, int n)
{
    prim::sse42::magnitudeKernels::splitFloat<Ops, unalignedLoad> (srcRe, srcIm, dst, n);
}

void primMagnitudeComplexDoubleSse42 (const double* src, double* dst, int n)
{
    prim::sse42::magnitudeKernels::complexDouble (src, dst, n);
}

void primMagnitudeSplitDoubleSse42 (const double* srcRe, const double* srcIm, double* dst, int n)
{
    prim::sse42::magnitudeKernels::splitDouble (srcRe, srcIm, dst, n);
}

#pragma GCC pop_options

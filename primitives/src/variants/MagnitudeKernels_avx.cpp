// The AVX block's copies of the 16-bit scaled magnitude kernels: the SSE4.2
// block's 128-bit code, VEX-encoded, clearing the upper register halves before
// returning.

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
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/MagnitudeKernels.h"
} // namespace prim::avx

void primMagnitudeComplexInt16ScaledAvx (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    prim::avx::magnitudeKernels::int16ComplexScaled<prim::avx::AvxOps::Half> (src, dst, n, scaleFactor);
    _mm256_zeroupper();
}

void primMagnitudeSplitInt16ScaledAvx (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst, int n,
                                       int scaleFactor)
{
    prim::avx::magnitudeKernels::int16SplitScaled<prim::avx::AvxOps::Half> (srcRe, srcIm, dst, n, scaleFactor);
    _mm256_zeroupper();
}

#pragma GCC pop_options

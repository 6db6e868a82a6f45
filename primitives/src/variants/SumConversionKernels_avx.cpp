// The Avx block's sums and scaled conversions: the Sse42 block's SSE2 code,
// VEX-encoded, clearing the upper register halves before it returns.

#include "primitives/SumConversionKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/SumConversionKernels.h"
} // namespace prim::avx

// Every entry runs the kernel and then _mm256_zeroupper, which clears the upper halves of the YMM
// registers so that later legacy SSE code avoids the AVX-to-SSE transition cost.
void primSumFloat64KernelAvx (const double* src, int n, double* out)
{
    prim::avx::sums::sumFloat64 (src, n, out);
    _mm256_zeroupper();
}

// The argument order differs from the float64 sum: out comes before n.
void primSumInt16KernelAvx (const std::int16_t* src, double* out, int n)
{
    prim::avx::sums::sumInt16 (src, out, n);
    _mm256_zeroupper();
}

void primSumInt16ComplexKernelAvx (const std::int16_t* src, double* out, std::int64_t n)
{
    prim::avx::sums::sumInt16Complex (src, out, n);
    _mm256_zeroupper();
}

std::int32_t primConvertFloat64ScaledAvx (const double* x, int sf)
{
    // The result is held in a local so that zeroupper runs after the conversion and just before
    // the return.
    const std::int32_t converted = prim::avx::sums::convertScaled (x, sf);
    _mm256_zeroupper();
    return converted;
}

void primConvertFloat64ComplexScaledAvx (const double* x, std::int32_t* dst, int sf)
{
    prim::avx::sums::convertComplexScaled (x, dst, sf);
    _mm256_zeroupper();
}

#pragma GCC pop_options

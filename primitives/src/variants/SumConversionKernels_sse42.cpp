// The Sse42 block's sums and scaled conversions. They use SSE2 only, so they
// are built for the x86-64 baseline: their region needs no target pragma.

#include "primitives/SumConversionKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace prim::sse2
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/SumConversionKernels.h"
} // namespace prim::sse2

void primSumFloat64KernelSse42 (const double* src, int n, double* out)
{
    prim::sse2::sums::sumFloat64 (src, n, out);
}

void primSumInt16KernelSse42 (const std::int16_t* src, double* out, int n)
{
    prim::sse2::sums::sumInt16 (src, out, n);
}

void primSumInt16ComplexKernelSse42 (const std::int16_t* src, double* out, std::int64_t n)
{
    prim::sse2::sums::sumInt16Complex (src, out, n);
}

void primSumComplexKernelSse42 (const float* src, std::int64_t n, double* out)
{
    prim::sse2::sums::sumComplex (src, n, out);
}

std::int32_t primConvertFloat64ScaledSse42 (const double* x, int sf)
{
    return prim::sse2::sums::convertScaled (x, sf);
}

void primConvertFloat64ComplexScaledSse42 (const double* x, std::int32_t* dst, int sf)
{
    prim::sse2::sums::convertComplexScaled (x, dst, sf);
}

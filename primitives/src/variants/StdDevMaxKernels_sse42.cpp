// The Sse42 block's standard deviation and maximum kernels for 64-bit floats and
// 16-bit integers. Built for SSE3: they use nothing above it in either block.

#include "primitives/StdDevMaxKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42::stdDevMaxKernels
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/StdDevMaxKernels.h"
} // namespace prim::sse42::stdDevMaxKernels

void primStdDevFloat64KernelSse42 (const double* src, int n, double* out)
{
    prim::sse42::stdDevMaxKernels::stdDevFloat64Kernel (src, n, out);
}

void primStdDevInt16ToInt32ScaledKernelSse42 (const std::int16_t* src, int n, std::int32_t* out, int scaleFactor)
{
    prim::sse42::stdDevMaxKernels::stdDevInt16ToInt32ScaledKernel (src, n, out, scaleFactor);
}

void primMaxFloat64KernelSse42 (const double* src, std::int64_t n, double* out)
{
    prim::sse42::stdDevMaxKernels::maxFloat64Kernel (src, n, out);
}

void primMaxInt16KernelSse42 (const std::int16_t* src, std::int64_t n, std::int16_t* out)
{
    prim::sse42::stdDevMaxKernels::maxInt16Kernel (src, n, out);
}

#pragma GCC pop_options

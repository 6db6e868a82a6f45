// The Sse3 block's standard deviation and maximum kernels for 64-bit floats and
// 16-bit integers. Built for SSE3: they use nothing above it in either block.

#include "primitives/StdDevMaxKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3::stdDevMaxKernels
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/StdDevMaxKernels.h"
} // namespace prim::sse3::stdDevMaxKernels

void primStdDevFloat64KernelSse3 (const double* src, int n, double* out)
{
    prim::sse3::stdDevMaxKernels::stdDevFloat64Kernel (src, n, out);
}

void primStdDevInt16ToInt32ScaledKernelSse3 (const std::int16_t* src, int n, std::int32_t* out, int scaleFactor)
{
    prim::sse3::stdDevMaxKernels::stdDevInt16ToInt32ScaledKernel (src, n, out, scaleFactor);
}

void primMaxFloat64KernelSse3 (const double* src, std::int64_t n, double* out)
{
    prim::sse3::stdDevMaxKernels::maxFloat64Kernel (src, n, out);
}

void primMaxInt16KernelSse3 (const std::int16_t* src, std::int64_t n, std::int16_t* out)
{
    prim::sse3::stdDevMaxKernels::maxInt16Kernel (src, n, out);
}

#pragma GCC pop_options

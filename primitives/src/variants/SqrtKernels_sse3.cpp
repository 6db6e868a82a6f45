// The Sse3 block's square-root kernels for 64-bit floats, complex values and
// integers, and its byte table lookup. Built for SSE3: the kernels of this
// family use nothing above it in either block.

#include "primitives/SqrtKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3::sqrtKernels
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/SqrtKernels.h"
} // namespace prim::sse3::sqrtKernels

// Each entry forwards to the kernel of the same name compiled into prim::sse3::sqrtKernels.
// Including the headers inside that namespace keeps this block's copies apart from the Sse42
// block's. The int result is returned unchanged.
int primSqrtFloat64KernelSse3 (const double* src, double* dst, int n)
{
    return prim::sse3::sqrtKernels::sqrtFloat64Kernel (src, dst, n);
}

void primSqrtComplexKernelSse3 (const float* src, float* dst, int n)
{
    // The only kernel here whose name carries the block suffix; the Sse42 file calls its own
    // sqrtComplexKernelSse42.
    prim::sse3::sqrtKernels::sqrtComplexKernelSse3 (src, dst, n);
}

void primSqrtFloat64ComplexKernelSse3 (const double* src, double* dst, int n)
{
    prim::sse3::sqrtKernels::sqrtFloat64ComplexKernel (src, dst, n);
}

int primSqrtInt16ScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    return prim::sse3::sqrtKernels::sqrtInt16ScaledKernel (src, dst, n, scaleFactor);
}

void primSqrtInt16ComplexKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n)
{
    prim::sse3::sqrtKernels::sqrtInt16ComplexKernel (src, dst, n);
}

void primSqrtInt16ComplexScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    // The scaled complex entries share one loop and differ only in the step function passed by
    // address: this one passes sqrtInt16ComplexScaledStep, and the next passes the clamped step.
    prim::sse3::sqrtKernels::sqrtInt16ComplexScaledLoop (src, dst, n, scaleFactor, &prim::sse3::sqrtKernels::sqrtInt16ComplexScaledStep);
}

void primSqrtInt16ComplexScaledClampedKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    prim::sse3::sqrtKernels::sqrtInt16ComplexScaledLoop (src, dst, n, scaleFactor, &prim::sse3::sqrtKernels::sqrtInt16ComplexScaledClampedStep);
}

void primSqrtUInt16ScaledKernelSse3 (const std::uint16_t* src, std::uint16_t* dst, int n, int scaleFactor)
{
    prim::sse3::sqrtKernels::sqrtUInt16ScaledKernel (src, dst, n, scaleFactor);
}

void primLookupUInt8KernelSse3 (const std::uint8_t* src, std::uint8_t* dst, int n, const std::uint8_t* table)
{
    // The byte lookup lives in this kernel family although its name names no square root; table is
    // forwarded as given.
    prim::sse3::sqrtKernels::lookupUInt8Kernel (src, dst, n, table);
}

int primSqrtInt32ToInt16ScaledKernelSse3 (const std::int32_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    // The int32 and int64 sources both produce int16 output and, like the float64 and plain int16
    // kernels, return an int.
    return prim::sse3::sqrtKernels::sqrtInt32ToInt16ScaledKernel (src, dst, n, scaleFactor);
}

int primSqrtInt64ToInt16ScaledKernelSse3 (const std::int64_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    return prim::sse3::sqrtKernels::sqrtInt64ToInt16ScaledKernel (src, dst, n, scaleFactor);
}

#pragma GCC pop_options

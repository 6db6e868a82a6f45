// The Sse42 block's square-root kernels for 64-bit floats, complex values and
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

namespace prim::sse42::sqrtKernels
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/SqrtKernels.h"
} // namespace prim::sse42::sqrtKernels

// Each entry forwards to the kernel of the same name in prim::sse42::sqrtKernels, a separate copy
// of the same headers built for SSE3, so these symbols never clash with the Sse3 block's. The int
// result is passed back as is.
int primSqrtFloat64KernelSse42 (const double* src, double* dst, int n)
{
    return prim::sse42::sqrtKernels::sqrtFloat64Kernel (src, dst, n);
}

void primSqrtComplexKernelSse42 (const float* src, float* dst, int n)
{
    // Calls the Sse42-suffixed complex kernel, the one called name that differs from the Sse3
    // file's calls.
    prim::sse42::sqrtKernels::sqrtComplexKernelSse42 (src, dst, n);
}

void primSqrtFloat64ComplexKernelSse42 (const double* src, double* dst, int n)
{
    prim::sse42::sqrtKernels::sqrtFloat64ComplexKernel (src, dst, n);
}

int primSqrtInt16ScaledKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    return prim::sse42::sqrtKernels::sqrtInt16ScaledKernel (src, dst, n, scaleFactor);
}

void primSqrtInt16ComplexKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n)
{
    prim::sse42::sqrtKernels::sqrtInt16ComplexKernel (src, dst, n);
}

void primSqrtInt16ComplexScaledKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    // Both scaled complex entries run sqrtInt16ComplexScaledLoop; only the step function pointer
    // differs, with the plain step here and the clamped step in the next entry.
    prim::sse42::sqrtKernels::sqrtInt16ComplexScaledLoop (src, dst, n, scaleFactor, &prim::sse42::sqrtKernels::sqrtInt16ComplexScaledStep);
}

void primSqrtInt16ComplexScaledClampedKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    prim::sse42::sqrtKernels::sqrtInt16ComplexScaledLoop (src, dst, n, scaleFactor, &prim::sse42::sqrtKernels::sqrtInt16ComplexScaledClampedStep);
}

void primSqrtUInt16ScaledKernelSse42 (const std::uint16_t* src, std::uint16_t* dst, int n, int scaleFactor)
{
    // The unsigned 16-bit kernel returns nothing, unlike the signed scaled kernel above, which
    // returns an int.
    prim::sse42::sqrtKernels::sqrtUInt16ScaledKernel (src, dst, n, scaleFactor);
}

void primLookupUInt8KernelSse42 (const std::uint8_t* src, std::uint8_t* dst, int n, const std::uint8_t* table)
{
    prim::sse42::sqrtKernels::lookupUInt8Kernel (src, dst, n, table);
}

int primSqrtInt32ToInt16ScaledKernelSse42 (const std::int32_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    // Wider integer sources produce int16 output; scaleFactor is forwarded and the kernel's int
    // result is returned.
    return prim::sse42::sqrtKernels::sqrtInt32ToInt16ScaledKernel (src, dst, n, scaleFactor);
}

int primSqrtInt64ToInt16ScaledKernelSse42 (const std::int64_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    return prim::sse42::sqrtKernels::sqrtInt64ToInt16ScaledKernel (src, dst, n, scaleFactor);
}

#pragma GCC pop_options

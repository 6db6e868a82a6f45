// The Sse42 kernels of the exponential and the natural logarithm.

#include "primitives/ExpLog.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/kernels/ExpLog.h"
} // namespace prim::sse42

using prim::sse42::Sse42Ops;

// The exponential passes both arrays straight to exponentialArray with Sse42Ops.
void primExpKernelSse42 (const float* src, float* dst, int n)
{
    prim::sse42::exponentialArray<Sse42Ops> (src, dst, n);
}

// Computes in place: srcDst serves as both source and destination. The workspace pointer and the
// int result pass through unchanged.
int primLnKernelSse42 (float* srcDst, int count, void* workspace)
{
    return prim::sse42::logarithmArray<Sse42Ops, Sse42Ops> (srcDst, srcDst, count, workspace);
}

// Runs the same template instantiation as the in-place form, with separate source and destination.
int primLnOutOfPlaceKernelSse42 (const float* src, float* dst, int count, void* workspace)
{
    return prim::sse42::logarithmArray<Sse42Ops, Sse42Ops> (src, dst, count, workspace);
}

#pragma GCC pop_options

// The Avx members of the thresholds: below through the SSE kernel (VEX-encoded
// here), above through its own loop with masked stores.

#include "primitives/Thresholds.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/Thresholds.h"

void thresholdAboveLoop (float* srcDst, int n, float level, float value) { thresholdAboveMasked<AvxOps> (srcDst, n, level, value); }
} // namespace prim::avx

void primThresholdBelowKernelAvx (const float* src, float* dst, int n, const float* level, const float* value)
{
    using namespace prim::avx;
    // The below rule runs the shared kernel with AvxOps::Half rather than AvxOps itself. The level
    // and value are dereferenced here and must be valid.
    thresholdKernel<AvxOps::Half, ThresholdRule::Below> (src, dst, n, *level, *value);
}

#pragma GCC pop_options

PrimStatus primThresholdBelowAvx (float* srcDst, int n, float level, float value)
{
    // Any non-ok status from the entry check is returned before srcDst is touched.
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // The by-value level and value are passed by the address of the locals to fit the
    // pointer-taking kernel, which dereferences them before it returns.
    primThresholdBelowKernelAvx (srcDst, srcDst, n, &level, &value);
    return primOk;
}

PrimStatus primThresholdAboveAvx (float* srcDst, int n, float level, float value)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // Unlike below, above calls the masked loop directly with scalar values and skips the
    // pointer-based kernel.
    prim::avx::thresholdAboveLoop (srcDst, n, level, value);
    return primOk;
}

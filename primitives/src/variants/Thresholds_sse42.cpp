// The Sse42 members of the thresholds and the Sse42 copies of their kernels.

#include "primitives/Thresholds.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/Thresholds.h"
} // namespace prim::sse42

using prim::sse42::Sse42Ops;
using prim::sse42::ThresholdRule;

void primThresholdBelowKernelSse42 (const float* src, float* dst, int n, const float* level, const float* value)
{
    // Level and value are read through the pointers before the SSE4.2 kernel is entered.
    prim::sse42::thresholdKernel<Sse42Ops, ThresholdRule::Below> (src, dst, n, *level, *value);
}

void primThresholdAboveKernelSse42 (const float* src, float* dst, int n, const float* level, const float* value)
{
    prim::sse42::thresholdKernel<Sse42Ops, ThresholdRule::Above> (src, dst, n, *level, *value);
}

void primThresholdClampKernelSse42 (const float* level, float* srcDst, int n, int mode)
{
    // The copying clamp is reused with srcDst in both roles.
    primThresholdClampCopyKernelSse42 (level, srcDst, srcDst, n, mode);
}

void primThresholdClampCopyKernelSse42 (const float* level, const float* src, float* dst, int n, int mode)
{
    // The mode test has one special value: primClampModeMinimum gives ClampMinimum, and everything
    // else gives ClampMaximum. The single level also serves as the replacement value.
    if (mode == primClampModeMinimum)
        prim::sse42::thresholdKernel<Sse42Ops, ThresholdRule::ClampMinimum> (src, dst, n, *level, *level);
    else
        prim::sse42::thresholdKernel<Sse42Ops, ThresholdRule::ClampMaximum> (src, dst, n, *level, *level);
}

#pragma GCC pop_options

PrimStatus primThresholdBelowSse42 (float* srcDst, int n, float level, float value)
{
    // The entry check guards n and the pointer; its status is passed back on failure.
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    primThresholdBelowKernelSse42 (srcDst, srcDst, n, &level, &value);
    return primOk;
}

PrimStatus primThresholdAboveSse42 (float* srcDst, int n, float level, float value)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // Both Sse42 entry points share this pattern: check first, then run the kernel in place, then
    // report primOk.
    primThresholdAboveKernelSse42 (srcDst, srcDst, n, &level, &value);
    return primOk;
}

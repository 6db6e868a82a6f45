// The Sse3 members of the thresholds and the Sse3 copies of their kernels (the
// same code as the Sse42 ones, built for SSE3).

#include "primitives/Thresholds.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/Thresholds.h"
} // namespace prim::sse3

using prim::sse3::Sse3Ops;
using prim::sse3::ThresholdRule;

void primThresholdBelowKernelSse3 (const float* src, float* dst, int n, const float* level, const float* value)
{
    // Both pointers are dereferenced before the kernel runs, so null level or value pointers are
    // not tolerated here.
    prim::sse3::thresholdKernel<Sse3Ops, ThresholdRule::Below> (src, dst, n, *level, *value);
}

void primThresholdAboveKernelSse3 (const float* src, float* dst, int n, const float* level, const float* value)
{
    prim::sse3::thresholdKernel<Sse3Ops, ThresholdRule::Above> (src, dst, n, *level, *value);
}

void primThresholdClampKernelSse3 (const float* level, float* srcDst, int n, int mode)
{
    // The in-place clamp passes srcDst as both source and destination to the copying form, so the
    // two share one dispatch.
    primThresholdClampCopyKernelSse3 (level, srcDst, srcDst, n, mode);
}

void primThresholdClampCopyKernelSse3 (const float* level, const float* src, float* dst, int n, int mode)
{
    // Only primClampModeMinimum selects ClampMinimum; any other mode value falls to ClampMaximum.
    // The level is passed twice, filling both the level and the value slots of the kernel.
    if (mode == primClampModeMinimum)
        prim::sse3::thresholdKernel<Sse3Ops, ThresholdRule::ClampMinimum> (src, dst, n, *level, *level);
    else
        prim::sse3::thresholdKernel<Sse3Ops, ThresholdRule::ClampMaximum> (src, dst, n, *level, *level);
}

#pragma GCC pop_options

PrimStatus primThresholdBelowSse3 (float* srcDst, int n, float level, float value)
{
    // A non-ok status from the entry check is returned unchanged, and the buffer is left alone.
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // The scalars are passed by address, which matches the kernel's pointer parameters.
    primThresholdBelowKernelSse3 (srcDst, srcDst, n, &level, &value);
    return primOk;
}

PrimStatus primThresholdAboveSse3 (float* srcDst, int n, float level, float value)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // The above path goes through the same pointer kernel as below; only the rule differs.
    primThresholdAboveKernelSse3 (srcDst, srcDst, n, &level, &value);
    return primOk;
}

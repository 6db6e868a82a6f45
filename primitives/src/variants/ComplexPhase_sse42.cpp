// The Sse42 member of the complex phase: built for SSE3 like the Sse3 member, so
// the two run the same instructions.

#include "primitives/ComplexPhase.h"
#include "primitives/FloatingPointControl.h"
#include "primitives/src/ComplexPhaseLanes.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/ComplexPhase.h"
} // namespace prim::sse42

// This uses Sse3Ops, not Sse42Ops, under an SSE3 target. MXCSR is read before the kernel and
// passed to clearPhaseFlagsRaisedSince afterward, so the helper can tell the state at entry apart
// from what the kernel changed.
void primComplexPhaseKernelSse42 (const float* src, float* dst, int n)
{
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::sse42::phase::complexPhase<prim::sse42::Sse3Ops> (src, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
}

// The split form follows the same steps in the same order.
void primSplitPhaseKernelSse42 (const float* re, const float* im, float* dst, int n)
{
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::sse42::phase::splitPhase<prim::sse42::Sse3Ops> (re, im, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
}

#pragma GCC pop_options

PrimStatus primComplexPhaseSse42 (const float* src, float* dst, int n)
{
    // n, src and dst are checked. On failure the status comes back, and no MXCSR work happens.
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexPhaseKernelSse42 (src, dst, n);
    return primOk;
}

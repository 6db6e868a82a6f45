// The Sse3 member of the complex phase.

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

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/ComplexPhase.h"
} // namespace prim::sse3

// MXCSR is saved first and handed to clearPhaseFlagsRaisedSince after the kernel. The read has to
// happen before the kernel runs, or the entry state would already include the kernel's flags.
void primComplexPhaseKernelSse3 (const float* src, float* dst, int n)
{
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::sse3::phase::complexPhase<prim::sse3::Sse3Ops> (src, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
}

// The split form, with separate re and im arrays, keeps the same order.
void primSplitPhaseKernelSse3 (const float* re, const float* im, float* dst, int n)
{
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::sse3::phase::splitPhase<prim::sse3::Sse3Ops> (re, im, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
}

#pragma GCC pop_options

PrimStatus primComplexPhaseSse3 (const float* src, float* dst, int n)
{
    // A failing check status is returned before the kernel runs, so MXCSR is not read or changed.
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexPhaseKernelSse3 (src, dst, n);
    return primOk;
}

// The Avx member of the complex phase: the Sse members' 128-bit code, VEX-encoded,
// then the upper register halves cleared.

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
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/ComplexPhase.h"
} // namespace prim::avx

// MXCSR is read before the kernel runs so that clearPhaseFlagsRaisedSince gets the state at entry.
// The read must come before the kernel and the clear after it, or the helper's comparison loses
// its meaning.
void primComplexPhaseKernelAvx (const float* src, float* dst, int n)
{
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::avx::phase::complexPhase<prim::avx::Sse3Ops> (src, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
    // This runs last, after the flag handling, so the upper YMM halves are clean when the caller
    // resumes.
    _mm256_zeroupper();
}

// The form with separate re and im arrays follows the same steps in the same order.
void primSplitPhaseKernelAvx (const float* re, const float* im, float* dst, int n)
{
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::avx::phase::splitPhase<prim::avx::Sse3Ops> (re, im, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
    _mm256_zeroupper();
}

#pragma GCC pop_options

PrimStatus primComplexPhaseAvx (const float* src, float* dst, int n)
{
    // n, src and dst are checked. On failure the status is returned, and neither MXCSR nor the
    // data is touched.
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexPhaseKernelAvx (src, dst, n);
    return primOk;
}

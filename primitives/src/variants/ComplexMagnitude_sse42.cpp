// The Sse42 member of the complex magnitude: the Sse3 kernel, built for SSE4.2.

#include "primitives/ComplexMagnitude.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMagnitude.h"
} // namespace prim::sse42

// Runs the shared complexMagnitude template with Sse42Ops. It does no checks of its own;
// primComplexMagnitudeSse42 calls it only after primCheckEntry returns primOk.
void primComplexMagnitudeKernelSse42 (const float* src, float* dst, int n)
{
    prim::sse42::complexMagnitude<prim::sse42::Sse42Ops> (src, dst, n);
}

#pragma GCC pop_options

PrimStatus primComplexMagnitudeSse42 (const float* src, float* dst, int n)
{
    // Any status other than primOk is returned, and the kernel does not run.
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexMagnitudeKernelSse42 (src, dst, n);
    return primOk;
}

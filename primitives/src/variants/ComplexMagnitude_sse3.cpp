// The Sse3 member of the complex magnitude. The library's own dispatch entry
// runs it on every processor, so it is built for SSE2, the x86-64 baseline: its
// region needs no target pragma.

#include "primitives/ComplexMagnitude.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace prim::sse2
{
#include "primitives/src/simd/Sse2Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMagnitude.h"
} // namespace prim::sse2

void primComplexMagnitudeKernelSse3 (const float* src, float* dst, int n)
{
    prim::sse2::complexMagnitude<prim::sse2::Sse2Ops> (src, dst, n);
}

PrimStatus primComplexMagnitudeSse3 (const float* src, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexMagnitudeKernelSse3 (src, dst, n);
    return primOk;
}

// The Avx member of the complex magnitude: the Sse3 kernel, VEX-encoded at 128 bits.

#include "primitives/ComplexMagnitude.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMagnitude.h"
} // namespace prim::avx

// This uses AvxOps::Half, not the full AvxOps, so the kernel runs at 128 bits with VEX encoding.
// It does no checks of its own.
void primComplexMagnitudeKernelAvx (const float* src, float* dst, int n)
{
    prim::avx::complexMagnitude<prim::avx::AvxOps::Half> (src, dst, n);
}

#pragma GCC pop_options

PrimStatus primComplexMagnitudeAvx (const float* src, float* dst, int n)
{
    // n and both pointers are checked, and any failure is returned before the kernel runs.
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexMagnitudeKernelAvx (src, dst, n);
    return primOk;
}

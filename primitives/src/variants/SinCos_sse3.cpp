// The Sse3 member of sine and cosine: the Sse42 member's instructions, with its own tables.

#include "primitives/SinCos.h"
#include "primitives/FloatingPointControl.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/SinCosTables.h"
#include "primitives/src/kernels/SinCos.h"
} // namespace prim::sse3

void primRaiseFpFaultSse3 (int code, int, const float*, float*, float*, const char*)
{
    prim::sse3::sincos::raiseFault (code);
}

void primSinCosScalarPathSse3 (int index, const float* src, float* sinOut, float* cosOut, int* status)
{
    using prim::sse3::Sse3Ops;
    float sine, cosine;
    const int fault = prim::sse3::sincos::tablePath (Sse3Ops::loadOne (src + index), sine, cosine);
    Sse3Ops::storeOne (sinOut + index, sine);
    Sse3Ops::storeOne (cosOut + index, cosine);
    if (fault != 0)
    {
        *status = primWarnDomain;
        primRaiseFpFaultSse3 (fault, index, src, sinOut, cosOut, "sSinCos_HA");
    }
}

int primSinCosLargeReductionSse3 (double x, double* remainder)
{
    prim::sse3::sincos::Pair y;
    const int quadrant = prim::sse3::sincos::reduceLarge (x, y);
    remainder[0] = y.hi;
    remainder[1] = y.lo;
    return quadrant;
}

PrimStatus primSinCosSse3 (const float* src, float* sinOut, float* cosOut, int n)
{
    if (const PrimStatus status = primCheckEntry (n, cosOut, sinOut, src); status != primOk)
        return status;

    // Flush to zero, denormals are zero or a directed rounding: run in the
    // default modes, then give the caller its modes back with the flags of the
    // call added to its own.
    const int caller = cpuGetMxcsr();
    const bool ownModes = (caller & 0xE040) != 0;
    if (ownModes)
        cpuSetMxcsr (caller & 0xFFFF1FBF);
    const int status = prim::sse3::sincos::sseSinCos<prim::sse3::Sse3Ops, &primSinCosScalarPathSse3> (src, sinOut, cosOut, n);
    if (ownModes)
        cpuSetMxcsr (caller | (cpuGetMxcsr() & cpuMxcsrFlags));
    return status;
}

#pragma GCC pop_options

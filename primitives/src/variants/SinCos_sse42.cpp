// The Sse42 member of sine and cosine: built for SSE3 like the Sse3 member, so
// the two run the same instructions; each keeps its own copy of the tables.

#include "primitives/SinCos.h"
#include "primitives/FloatingPointControl.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/SinCosTables.h"
#include "primitives/src/kernels/SinCos.h"
} // namespace prim::sse42

void primRaiseFpFaultSse42 (int code, int, const float*, float*, float*, const char*)
{
    prim::sse42::sincos::raiseFault (code);
}

void primSinCosScalarPathSse42 (int index, const float* src, float* sinOut, float* cosOut, int* status)
{
    using prim::sse42::Sse3Ops;
    float sine, cosine;
    const int fault = prim::sse42::sincos::tablePath (Sse3Ops::loadOne (src + index), sine, cosine);
    Sse3Ops::storeOne (sinOut + index, sine);
    Sse3Ops::storeOne (cosOut + index, cosine);
    if (fault != 0)
    {
        *status = primWarnDomain;
        primRaiseFpFaultSse42 (fault, index, src, sinOut, cosOut, "sSinCos_HA");
    }
}

int primSinCosLargeReductionSse42 (double x, double* remainder)
{
    prim::sse42::sincos::Pair y;
    const int quadrant = prim::sse42::sincos::reduceLarge (x, y);
    remainder[0] = y.hi;
    remainder[1] = y.lo;
    return quadrant;
}

PrimStatus primSinCosSse42 (const float* src, float* sinOut, float* cosOut, int n)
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
    const int status = prim::sse42::sincos::sseSinCos<prim::sse42::Sse3Ops, &primSinCosScalarPathSse42> (src, sinOut, cosOut, n);
    if (ownModes)
        cpuSetMxcsr (caller | (cpuGetMxcsr() & cpuMxcsrFlags));
    return status;
}

#pragma GCC pop_options

// The Sse42 member of sine and cosine: built for SSE3 like the Sse3 member, so
// the two run the same instructions; each keeps its own copy of the tables.

#include "primitives/SinCos.h"
#include "primitives/FloatingPointControl.h"
#include "primitives/src/EntryChecks.h"
#include "primitives/src/FloatBits.h"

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
    prim::sse42::sincos::sseScalarPath<prim::sse42::Sse3Ops, &primRaiseFpFaultSse42> (index, src, sinOut, cosOut, status);
}

int primSinCosLargeReductionSse42 (double x, double* remainder)
{
    return prim::sse42::sincos::largeReduction (x, remainder);
}

PrimStatus primSinCosSse42 (const float* src, float* sinOut, float* cosOut, int n)
{
    return prim::sse42::sincos::sseEntry<prim::sse42::Sse3Ops, &primSinCosScalarPathSse42> (src, sinOut, cosOut, n);
}

#pragma GCC pop_options

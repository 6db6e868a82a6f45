// The Sse3 member of sine and cosine: the Sse42 member's instructions, with its own tables.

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

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/SinCosTables.h"
#include "primitives/src/kernels/SinCos.h"
} // namespace prim::sse3

void primRaiseFpFaultSse3 (int code, int, const float*, float*, float*, const char*)
{
    // Only code is used; the pointers and text are ignored.
    prim::sse3::sincos::raiseFault (code);
}

void primSinCosScalarPathSse3 (int index, const float* src, float* sinOut, float* cosOut, int* status)
{
    // Instantiates the shared SSE scalar path with the SSE3 ops and fault raiser, and reports
    // through status.
    prim::sse3::sincos::sseScalarPath<prim::sse3::Sse3Ops, &primRaiseFpFaultSse3> (index, src, sinOut, cosOut, status);
}

int primSinCosLargeReductionSse3 (double x, double* remainder)
{
    // Reduces a large double argument, writing the remainder and returning an int result.
    return prim::sse3::sincos::largeReduction (x, remainder);
}

PrimStatus primSinCosSse3 (const float* src, float* sinOut, float* cosOut, int n)
{
    // The scalar path is a template argument, and all argument checks happen inside sseEntry.
    return prim::sse3::sincos::sseEntry<prim::sse3::Sse3Ops, &primSinCosScalarPathSse3> (src, sinOut, cosOut, n);
}

#pragma GCC pop_options

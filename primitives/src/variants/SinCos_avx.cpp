// The Avx member of sine and cosine.

#include "primitives/SinCos.h"
#include "primitives/FloatingPointControl.h"
#include "primitives/src/EntryChecks.h"
#include "primitives/src/FloatBits.h"

#include <immintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/SinCosTables.h"
#include "primitives/src/kernels/SinCos.h"
#include "primitives/src/kernels/SinCosAvx.h"
} // namespace prim::avx

void primRaiseFpFaultAvx (int code, int, const float*, float*, float*, const char*)
{
    // Only code reaches raiseFault; the other arguments are ignored.
    prim::avx::sincos::raiseFault (code);
}

int primSinCosScalarPathAvx (const float* x, float* sinOut, float* cosOut)
{
    using prim::avx::AvxOps;
    float sine, cosine;
    // Runs the table path on one loaded float, and its fault code is returned after both results
    // are stored.
    const int fault = prim::avx::sincos::tablePath (AvxOps::loadOne (x), sine, cosine);
    AvxOps::storeOne (sinOut, sine);
    AvxOps::storeOne (cosOut, cosine);
    return fault;
}

PrimStatus primSinCosAvx (const float* src, float* sinOut, float* cosOut, int n)
{
    // This member looks at the count before the pointers.
    if (n <= 0)
        return primErrBadLength;
    if (src == nullptr || sinOut == nullptr || cosOut == nullptr)
        return primErrNullPointer;
    // The scalar path and fault raiser are bound as template arguments, so the vector kernel calls
    // them directly for lanes it hands off.
    return prim::avx::sincos::avxSinCos<&primSinCosScalarPathAvx, &primRaiseFpFaultAvx> (src, sinOut, cosOut, n);
}

#pragma GCC pop_options

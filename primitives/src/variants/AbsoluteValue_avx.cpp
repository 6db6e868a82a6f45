// The Avx member of the absolute value: its own loop of 8-lane ANDs.

#include "primitives/AbsoluteValue.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/AbsoluteValue.h"

void absLoop (float* srcDst, int n) { absAvx<AvxOps> (srcDst, n); }
} // namespace prim::avx

#pragma GCC pop_options

PrimStatus primAbsAvx (float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    prim::avx::absLoop (srcDst, n);
    return primOk;
}

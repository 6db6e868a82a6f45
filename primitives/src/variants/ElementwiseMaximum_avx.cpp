// The Avx members of the element-wise maximum and minimum: the SSE kernel,
// VEX-encoded.

#include "primitives/ElementwiseMaximum.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ElementwiseMaximum.h"
} // namespace prim::avx

using prim::avx::Extremum;

// Runs the extremum kernel with the 128-bit half of AvxOps. The source and destination must not be
// expected to hold the original srcDst values afterwards, since srcDst is overwritten in place.
void primMaxEveryKernelAvx (const float* src, float* srcDst, int n)
{
    prim::avx::extremumEvery<prim::avx::AvxOps::Half, Extremum::Maximum> (src, srcDst, n);
    // Clearing the upper YMM halves before returning spares later non-VEX SSE code the AVX-to-SSE
    // transition cost.
    _mm256_zeroupper();
}

void primMinEveryKernelAvx (const float* src, float* srcDst, int n)
{
    prim::avx::extremumEvery<prim::avx::AvxOps::Half, Extremum::Minimum> (src, srcDst, n);
    _mm256_zeroupper();
}

#pragma GCC pop_options

// This entry sits outside the target region, so it is built for the baseline and reaches AVX code
// only through the kernel call. A non-primOk status from the check is returned before any element
// is touched.
PrimStatus primMaxEveryAvx (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    primMaxEveryKernelAvx (src, srcDst, n);
    return primOk;
}

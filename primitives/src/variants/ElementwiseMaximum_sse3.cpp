// The Sse3 members of the element-wise maximum and minimum.

#include "primitives/ElementwiseMaximum.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ElementwiseMaximum.h"
} // namespace prim::sse3

using prim::sse3::Extremum;

// Instantiates the shared template with Sse3Ops and the Maximum direction, updating srcDst in
// place. No zeroupper is needed, since this block is built without AVX.
void primMaxEveryKernelSse3 (const float* src, float* srcDst, int n)
{
    prim::sse3::extremumEvery<prim::sse3::Sse3Ops, Extremum::Maximum> (src, srcDst, n);
}

// Uses the same template with the Minimum direction.
void primMinEveryKernelSse3 (const float* src, float* srcDst, int n)
{
    prim::sse3::extremumEvery<prim::sse3::Sse3Ops, Extremum::Minimum> (src, srcDst, n);
}

#pragma GCC pop_options

// Validates n and both pointers, and returns the check's status unchanged if it is not primOk. On
// success it runs the kernel and reports primOk.
PrimStatus primMaxEverySse3 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    primMaxEveryKernelSse3 (src, srcDst, n);
    return primOk;
}

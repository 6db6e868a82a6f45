// The Sse42 members of the element-wise maximum and minimum.

#include "primitives/ElementwiseMaximum.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ElementwiseMaximum.h"
} // namespace prim::sse42

using prim::sse42::Extremum;

// Instantiates the shared template with Sse42Ops for the element-wise maximum, writing into
// srcDst.
void primMaxEveryKernelSse42 (const float* src, float* srcDst, int n)
{
    prim::sse42::extremumEvery<prim::sse42::Sse42Ops, Extremum::Maximum> (src, srcDst, n);
}

// Uses the same template and ops with the Minimum direction.
void primMinEveryKernelSse42 (const float* src, float* srcDst, int n)
{
    prim::sse42::extremumEvery<prim::sse42::Sse42Ops, Extremum::Minimum> (src, srcDst, n);
}

#pragma GCC pop_options

// The entry is compiled for the baseline, outside the sse4.2 region. A failed primCheckEntry ends
// the call before the kernel runs.
PrimStatus primMaxEverySse42 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    primMaxEveryKernelSse42 (src, srcDst, n);
    return primOk;
}

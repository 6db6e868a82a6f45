// The Sse42 members of the dot product, the L2 norm and the packed-spectrum
// product.

#include "primitives/Products.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/kernels/Products.h"
} // namespace prim::sse42

// The 128-bit operations all three variants run on.
using Ops128 = prim::sse42::Sse42Ops;

// ShiftedBlocks selects the misaligned-first handling that works on shifted aligned blocks.
// Sse42Ops serves as both the 128-bit and the wide operation set.
float primDotProductKernelSse42 (const float* src1, const float* src2, int n)
{
    return prim::sse42::dotProduct<Ops128, Ops128, prim::sse42::MisalignedFirst::ShiftedBlocks> (src1, src2, n);
}

// Returns the sum of squares only. normL2 below takes its square root with Ops128::sqrtOne.
float primNormL2KernelSse42 (const float* src, int n)
{
    return prim::sse42::sumOfSquares<Ops128, Ops128> (src, n);
}

void primMulPackedKernelSse42 (const float* a, float* b, int pairs)
{
    prim::sse42::multiplyPairs<Ops128> (a, b, pairs);
}

namespace prim::sse42
{
void mulPacked (const float* src, float* srcDst, int n)
{
    // multiplyPacked receives the exported pair kernel primMulPackedKernelSse42 by pointer.
    multiplyPacked<Ops128> (src, srcDst, n, &primMulPackedKernelSse42);
}

float normL2 (const float* src, int n)
{
    return Ops128::sqrtOne (primNormL2KernelSse42 (src, n));
}
} // namespace prim::sse42

#pragma GCC pop_options

// If the entry check fails, its status is returned and pDot is not written.
PrimStatus primDotProductSse42 (const float* src1, const float* src2, int n, float* pDot)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, pDot); status != primOk)
        return status;
    *pDot = primDotProductKernelSse42 (src1, src2, n);
    return primOk;
}

PrimStatus primNormL2Sse42 (const float* src, int n, float* pNorm)
{
    if (const PrimStatus status = primCheckEntry (n, src, pNorm); status != primOk)
        return status;
    *pNorm = prim::sse42::normL2 (src, n);
    return primOk;
}

PrimStatus primMulPackedSse42 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    // srcDst is both an input and the output: it is multiplied in place by src.
    prim::sse42::mulPacked (src, srcDst, n);
    return primOk;
}

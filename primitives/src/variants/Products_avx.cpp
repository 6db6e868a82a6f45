// The Avx members of the dot product, the L2 norm and the packed-spectrum
// product: the code of the Sse42 members, VEX-encoded, whose steps over aligned
// arrays hold two accumulators in each 256-bit register (the same partial sums).

#include "primitives/Products.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/Products.h"
} // namespace prim::avx

// The 128-bit operations all three variants run on; the Avx one widens some steps.
using Ops128 = prim::avx::AvxOps::Half;

float primDotProductKernelAvx (const float* src1, const float* src2, int n)
{
    return prim::avx::dotProduct<Ops128, prim::avx::AvxOps, prim::avx::MisalignedFirst::ShiftedBlocks> (src1, src2, n);
}

float primNormL2KernelAvx (const float* src, int n)
{
    return prim::avx::sumOfSquares<Ops128, prim::avx::AvxOps> (src, n);
}

void primMulPackedKernelAvx (const float* a, float* b, int pairs)
{
    prim::avx::multiplyPairs<Ops128> (a, b, pairs);
}

namespace prim::avx
{
void mulPacked (const float* src, float* srcDst, int n)
{
    multiplyPacked<Ops128> (src, srcDst, n, &primMulPackedKernelAvx);
}

float normL2 (const float* src, int n)
{
    return Ops128::sqrtOne (primNormL2KernelAvx (src, n));
}
} // namespace prim::avx

#pragma GCC pop_options

PrimStatus primDotProductAvx (const float* src1, const float* src2, int n, float* pDot)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, pDot); status != primOk)
        return status;
    *pDot = primDotProductKernelAvx (src1, src2, n);
    return primOk;
}

PrimStatus primNormL2Avx (const float* src, int n, float* pNorm)
{
    if (const PrimStatus status = primCheckEntry (n, src, pNorm); status != primOk)
        return status;
    *pNorm = prim::avx::normL2 (src, n);
    return primOk;
}

PrimStatus primMulPackedAvx (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    prim::avx::mulPacked (src, srcDst, n);
    return primOk;
}

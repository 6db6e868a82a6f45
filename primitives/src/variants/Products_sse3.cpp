// The Sse3 members of the dot product (unaligned loads where the Sse42 member
// shifts aligned blocks), the L2 norm and the packed-spectrum product, and the
// double-precision dot products that no code of the system calls.

#include "primitives/Products.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/Products.h"
} // namespace prim::sse3

// The 128-bit operations all three variants run on.
using Ops128 = prim::sse3::Sse3Ops;

float primDotProductKernelSse3 (const float* src1, const float* src2, int n)
{
    return prim::sse3::dotProduct<Ops128, Ops128, prim::sse3::MisalignedFirst::UnalignedLoads> (src1, src2, n);
}

float primNormL2KernelSse3 (const float* src, int n)
{
    return prim::sse3::sumOfSquares<Ops128, Ops128> (src, n);
}

void primMulPackedKernelSse3 (const float* a, float* b, int pairs)
{
    prim::sse3::multiplyPairs<Ops128> (a, b, pairs);
}

namespace prim::sse3
{
void mulPacked (const float* src, float* srcDst, int n)
{
    multiplyPacked<Ops128> (src, srcDst, n, &primMulPackedKernelSse3);
}

float normL2 (const float* src, int n)
{
    return Ops128::sqrtOne (primNormL2KernelSse3 (src, n));
}
} // namespace prim::sse3

void primDotProductWideKernelSse3 (const float* a, const float* b, int n, double* result)
{
    *result = prim::sse3::wideDotProduct<Ops128> (a, b, n);
}

void primDotProductRealComplexWideKernelSse3 (const float* a, const float* b, int n, double* result)
{
    prim::sse3::wideRealComplexDotProduct<Ops128> (a, b, n, result);
}

void primDotProductComplexWideKernelSse3 (const float* a, const float* b, int n, double* result)
{
    prim::sse3::wideComplexDotProduct<Ops128> (a, b, n, result);
}

#pragma GCC pop_options

PrimStatus primDotProductSse3 (const float* src1, const float* src2, int n, float* pDot)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, pDot); status != primOk)
        return status;
    *pDot = primDotProductKernelSse3 (src1, src2, n);
    return primOk;
}

PrimStatus primNormL2Sse3 (const float* src, int n, float* pNorm)
{
    if (const PrimStatus status = primCheckEntry (n, src, pNorm); status != primOk)
        return status;
    *pNorm = prim::sse3::normL2 (src, n);
    return primOk;
}

PrimStatus primMulPackedSse3 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    prim::sse3::mulPacked (src, srcDst, n);
    return primOk;
}

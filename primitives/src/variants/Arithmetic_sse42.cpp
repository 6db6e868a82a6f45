// The Sse42 members of the element-wise arithmetic and the SSE kernels beneath
// them. They serve the SSE3 level as well, so they are built for SSE2, the
// x86-64 baseline: this source opens no target region.

#include "primitives/Arithmetic.h"
#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace prim::sse2
{
#include "primitives/src/simd/Sse2Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/Arithmetic.h"
} // namespace prim::sse2

using prim::sse2::Arithmetic;
using prim::sse2::Sse2Ops;

// These kernels return no status and check nothing. The entries below validate first, and
// primMulConstSse3 runs primMulConstKernel only after its own check.
void primAddConstKernel (float c, float* srcDst, int n)
{
    // Unlike the Avx loops, the constant goes in as a plain float, not a wrapped operand.
    prim::sse2::arithmeticConstantSse<Sse2Ops, Arithmetic::Add> (c, srcDst, n);
}

void primMulConstKernel (float c, float* srcDst, int n)
{
    prim::sse2::arithmeticConstantSse<Sse2Ops, Arithmetic::Multiply> (c, srcDst, n);
}

// In the array forms, each element of srcDst is combined with the element of src at the same
// index, and the result is written back to srcDst.
void primAddKernel (const float* src, float* srcDst, int n)
{
    prim::sse2::arithmeticArraySse<Sse2Ops, Arithmetic::Add> (src, srcDst, n);
}

void primSubKernel (const float* src, float* srcDst, int n)
{
    prim::sse2::arithmeticArraySse<Sse2Ops, Arithmetic::Subtract> (src, srcDst, n);
}

void primMulKernel (const float* src, float* srcDst, int n)
{
    prim::sse2::arithmeticArraySse<Sse2Ops, Arithmetic::Multiply> (src, srcDst, n);
}

PrimStatus primAddConstSse42 (float c, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // -0.0f compares equal to 0.0f, so both skip the kernel and leave the data as it is.
    if (c != 0.0f)
        primAddConstKernel (c, srcDst, n);
    return primOk;
}

PrimStatus primMulConstSse42 (float c, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // A zero factor goes to primZeroSse42, and its status is returned. A factor of one runs
    // nothing. Any other factor runs the kernel.
    if (c == 0.0f)
        return primZeroSse42 (srcDst, n);
    if (c != 1.0f)
        primMulConstKernel (c, srcDst, n);
    return primOk;
}

PrimStatus primAddSse42 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    primAddKernel (src, srcDst, n);
    return primOk;
}

PrimStatus primSubSse42 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    primSubKernel (src, srcDst, n);
    return primOk;
}

PrimStatus primMulSse42 (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    primMulKernel (src, srcDst, n);
    return primOk;
}

PrimStatus primAddProductSse42 (const float* a, const float* b, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, a, b, srcDst); status != primOk)
        return status;
    // Unlike the Avx member, this form takes no prefetch distances; addProductSse receives only
    // the arrays and the count.
    prim::sse2::addProductSse<Sse2Ops> (a, b, srcDst, n);
    return primOk;
}

// The Avx members of the element-wise arithmetic: own loops for the constant
// and two-array forms, the masked 8-lane kernel for the add product.

#include "primitives/Arithmetic.h"
#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/Arithmetic.h"

// The own loops, for the entries below.
void addConstLoop (float c, float* srcDst, int n) { arithmeticAvx<AvxOps, Arithmetic::Add> (ConstantOperand<AvxOps> { c }, srcDst, n); }
// A constant is wrapped in ConstantOperand and an array in ArrayOperand, so one arithmeticAvx
// template serves both forms. The Arithmetic value picks the operation.
void mulConstLoop (float c, float* srcDst, int n) { arithmeticAvx<AvxOps, Arithmetic::Multiply> (ConstantOperand<AvxOps> { c }, srcDst, n); }
void addLoop (const float* src, float* srcDst, int n) { arithmeticAvx<AvxOps, Arithmetic::Add> (ArrayOperand<AvxOps> { src }, srcDst, n); }
void subLoop (const float* src, float* srcDst, int n) { arithmeticAvx<AvxOps, Arithmetic::Subtract> (ArrayOperand<AvxOps> { src }, srcDst, n); }
void mulLoop (const float* src, float* srcDst, int n) { arithmeticAvx<AvxOps, Arithmetic::Multiply> (ArrayOperand<AvxOps> { src }, srcDst, n); }
} // namespace prim::avx

// The three distances go to addProductAvx unchanged. primAddProductPrefetchAvx passes the same
// value for a, b and srcDst.
void primAddProductKernelAvx (const float* a, const float* b, float* srcDst, int n, int distA, int distB, int distDst)
{
    prim::avx::addProductAvx<prim::avx::AvxOps> (a, b, srcDst, n, distA, distB, distDst);
}

#pragma GCC pop_options

namespace
{
// This is used only when the byte threshold below is exceeded; otherwise the distance is zero.
constexpr int addProductPrefetchDistance = 256;
// This is compared against the bytes a call touches, counted at 12 per element where it is used
// below.
constexpr std::int64_t addProductPrefetchAboveBytes = 32768;
} // namespace

PrimStatus primAddConstAvx (float c, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // Both 0.0f and -0.0f compare equal to zero, so either one returns without running the loop
    // and leaves the array as it is.
    if (c != 0.0f)
        prim::avx::addConstLoop (c, srcDst, n);
    return primOk;
}

PrimStatus primMulConstAvx (float c, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    // A zero factor goes to primZeroAvx, and its status is returned. Every element becomes zero,
    // including infinite or NaN inputs. A factor of one runs nothing.
    if (c == 0.0f)
        return primZeroAvx (srcDst, n);
    if (c != 1.0f)
        prim::avx::mulConstLoop (c, srcDst, n);
    return primOk;
}

PrimStatus primAddAvx (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    prim::avx::addLoop (src, srcDst, n);
    return primOk;
}

PrimStatus primSubAvx (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    prim::avx::subLoop (src, srcDst, n);
    return primOk;
}

PrimStatus primMulAvx (const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    prim::avx::mulLoop (src, srcDst, n);
    return primOk;
}

void primAddProductPrefetchAvx (const float* a, const float* b, float* srcDst, int n)
{
    // There are 12 bytes per element, one float each from a, b and srcDst. The product is taken in
    // 64 bits so that a large n cannot overflow int. For n = 2730 the total is 32760, which is not
    // above 32768, so the distance is 0. For n = 2731 the total is 32772, giving a distance of
    // 256.
    const int distance = 12 * static_cast<std::int64_t> (n) > addProductPrefetchAboveBytes ? addProductPrefetchDistance : 0;
    primAddProductKernelAvx (a, b, srcDst, n, distance, distance, distance);
}

PrimStatus primAddProductAvx (const float* a, const float* b, float* srcDst, int n)
{
    // All three pointers are checked before any prefetching or arithmetic starts.
    if (const PrimStatus status = primCheckEntry (n, a, b, srcDst); status != primOk)
        return status;
    primAddProductPrefetchAvx (a, b, srcDst, n);
    return primOk;
}

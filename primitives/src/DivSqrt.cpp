// The entries of division and square root: the checks, then the variant's kernel.

#include "primitives/DivSqrt.h"
#include "primitives/src/EntryChecks.h"

namespace
{
using DivisionKernel = int (*) (const float* divisor, const float* dividend, float* dst, int n);
using SquareRootKernel = int (*) (const float* src, float* dst, int n);

// Runs the entry checks on all three pointers and n before the kernel, so a bad argument returns
// its error without any value being written. A nonzero kernel result is reported only as
// primWarnZeroDivisor, after the kernel has run over all n values, so dst is written in either
// case.
PrimStatus divideOutOfPlace (DivisionKernel kernel, const float* divisor, const float* dividend, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, divisor, dividend, dst); status != primOk)
        return status;
    return kernel (divisor, dividend, dst, n) != 0 ? primWarnZeroDivisor : primOk;
}

// src is the divisor and srcDst is both the dividend and the destination, so srcDst[i] becomes
// srcDst[i] / src[i]. The checks here are repeated in divideOutOfPlace with srcDst passed twice,
// which gives the same outcome.
PrimStatus divideInPlace (DivisionKernel kernel, const float* src, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, srcDst); status != primOk)
        return status;
    return divideOutOfPlace (kernel, src, srcDst, srcDst, n);
}

// A nonzero kernel result becomes primWarnNegativeSqrt after the kernel has run, so every value of
// srcDst has been replaced.
PrimStatus squareRootInPlace (SquareRootKernel kernel, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    return kernel (srcDst, srcDst, n) != 0 ? primWarnNegativeSqrt : primOk;
}
} // namespace

// The three in-place entries differ only in the kernel they pass. For example, src = {2, 4} and
// srcDst = {6, 8} leave srcDst = {3, 2}.
PrimStatus primDivAvx (const float* src, float* srcDst, int n)
{
    return divideInPlace (&primDivKernelAvx, src, srcDst, n);
}

PrimStatus primDivSse42 (const float* src, float* srcDst, int n)
{
    return divideInPlace (&primDivKernelSse42, src, srcDst, n);
}

PrimStatus primDivSse3 (const float* src, float* srcDst, int n)
{
    return divideInPlace (&primDivKernelSse3, src, srcDst, n);
}

// The divisor comes first in the argument order, so dst[i] = dividend[i] / divisor[i].
PrimStatus primDivOutOfPlaceAvx (const float* divisor, const float* dividend, float* dst, int n)
{
    return divideOutOfPlace (&primDivKernelAvx, divisor, dividend, dst, n);
}

PrimStatus primDivOutOfPlaceSse42 (const float* divisor, const float* dividend, float* dst, int n)
{
    return divideOutOfPlace (&primDivKernelSse42, divisor, dividend, dst, n);
}

PrimStatus primDivOutOfPlaceSse3 (const float* divisor, const float* dividend, float* dst, int n)
{
    return divideOutOfPlace (&primDivKernelSse3, divisor, dividend, dst, n);
}

// The square root is always in place: the same buffer is passed to the kernel as source and
// destination.
PrimStatus primSqrtAvx (float* srcDst, int n)
{
    return squareRootInPlace (&primSqrtKernelAvx, srcDst, n);
}

PrimStatus primSqrtSse42 (float* srcDst, int n)
{
    return squareRootInPlace (&primSqrtKernelSse42, srcDst, n);
}

PrimStatus primSqrtSse3 (float* srcDst, int n)
{
    return squareRootInPlace (&primSqrtKernelSse3, srcDst, n);
}

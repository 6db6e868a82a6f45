// The Sse3 member of the element-wise arithmetic: the multiplication by a
// constant, over the SSE kernel that the Sse42 member runs too.

#include "primitives/Arithmetic.h"
#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

PrimStatus primMulConstSse3 (float c, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    if (c == 0.0f)
        return primZeroSse3 (srcDst, n);
    if (c != 1.0f)
        primMulConstKernel (c, srcDst, n);
    return primOk;
}

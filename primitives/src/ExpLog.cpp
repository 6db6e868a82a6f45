// The entries of the exponential and the natural logarithm: the checks, then the
// variant's kernel; the logarithm in chunks of 256 through one workspace.

#include "primitives/ExpLog.h"
#include "primitives/src/EntryChecks.h"

namespace
{
using ExpKernel = void (*) (const float* src, float* dst, int n);
using LnKernel = int (*) (float* srcDst, int count, void* workspace);

PrimStatus exponential (ExpKernel kernel, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    kernel (srcDst, srcDst, n);
    return primOk;
}

/** The first chunk whose kernel met a +0 or sign-set element decides the
    warning; every chunk is processed all the same. */
PrimStatus logarithm (LnKernel kernel, float* srcDst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    constexpr int chunk = primLnWorkspaceBytes / 8;
    alignas (16) unsigned char workspace[primLnWorkspaceBytes];
    int first = 0;
    for (int i = 0; i < n; i += chunk)
    {
        const int result = kernel (srcDst + i, n - i < chunk ? n - i : chunk, workspace);
        if (first == 0)
            first = result;
    }
    if (first == 2)
        return primWarnLogOfZero;
    return first == 4 ? primWarnLogOfNegative : primOk;
}
} // namespace

PrimStatus primExpAvx (float* srcDst, int n)
{
    return exponential (&primExpKernelAvx, srcDst, n);
}

PrimStatus primExpSse42 (float* srcDst, int n)
{
    return exponential (&primExpKernelSse42, srcDst, n);
}

PrimStatus primExpSse3 (float* srcDst, int n)
{
    return exponential (&primExpKernelSse3, srcDst, n);
}

PrimStatus primLnAvx (float* srcDst, int n)
{
    return logarithm (&primLnKernelAvx, srcDst, n);
}

PrimStatus primLnSse42 (float* srcDst, int n)
{
    return logarithm (&primLnKernelSse42, srcDst, n);
}

PrimStatus primLnSse3 (float* srcDst, int n)
{
    return logarithm (&primLnKernelSse3, srcDst, n);
}

/*
 * Checks the pointers and then the length, and runs the shared magnitude kernel only on valid
 * input.
 */
#include "primitives/ComplexMagnitude.h"
#include "primitives/detail/ComplexMagnitudeKernel.h"

PrimStatus primComplexMagnitudeSse3 (const float* src, float* dst, int n)
{
    // A null pointer outranks a bad length: null src with n = 0 returns primErrNullPointer.
    if (src == nullptr || dst == nullptr)
        return primErrNullPointer;
    if (n <= 0)
        return primErrBadLength;
    primComplexMagnitudeKernel (src, dst, n);
    return primOk;
}

#pragma once

#include "primitives/PrimStatus.h"
#include "primitives/src/EntryChecks.h"

// The entries of the mean and the standard deviation, the same checks in every
// variant. Baseline code: include outside the target regions.

using PrimStatisticKernel = float (*) (const float* src, int n, int hint);

/** primErrBadLength below minimumCount elements (1 for the mean, 2 for the deviation). */
inline PrimStatus primStatisticEntry (const float* src, int n, float* out, int hint, int minimumCount, PrimStatisticKernel kernel)
{
    if (const PrimStatus status = primCheckEntry (n, src, out); status != primOk)
        return status;
    if (n < minimumCount)
        return primErrBadLength;
    *out = kernel (src, n, hint);
    return primOk;
}

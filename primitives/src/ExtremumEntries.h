#pragma once

#include "primitives/PrimStatus.h"
#include "primitives/src/EntryChecks.h"

// The entries of the maximum and the minimum, the same checks in every variant.
// Baseline code: include outside the target regions.

using PrimExtremeSearch = float (*) (const float* src, int n);
using PrimExtremeIndexSearch = void (*) (const float* src, int n, float* value, int* index);
using PrimExtremeEntry = PrimStatus (*) (const float* src, int n, float* value);

inline PrimStatus primExtremeEntry (const float* src, int n, float* value, PrimExtremeSearch search)
{
    if (const PrimStatus status = primCheckEntry (n, src, value); status != primOk)
        return status;
    *value = search (src, n);
    return primOk;
}

/** Without an index pointer the value-only entry of the same variant does the
    work (repeating the checks); the index is left alone. */
inline PrimStatus primExtremeIndexEntry (const float* src, int n, float* value, int* index, PrimExtremeIndexSearch search,
                                         PrimExtremeEntry valueOnly)
{
    if (const PrimStatus status = primCheckEntry (n, src, value); status != primOk)
        return status;
    if (index == nullptr)
        return valueOnly (src, n, value);
    search (src, n, value, index);
    return primOk;
}

// The Sse3 members of the maximum and the minimum (the Sse42 code built for
// SSE3, whose blend is bit logic), and the 64-bit float and 16-bit integer
// kernels that no code of the system calls.

#include "primitives/Extremum.h"
#include "primitives/src/ExtremumEntries.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/Extremum.h"

/** Up to 33 elements inline, peeling to the 16-byte boundary; the block method beyond. */
template <template <class> class Direction>
void searchIndex (const float* src, int n, float* value, int* index)
{
    // Chooses by length: n = 33 stays in searchShort with 16-byte peeling, while n = 34 goes to
    // searchLongBlocks. Both output pointers are dereferenced.
    if (n <= 33)
        searchShort<Sse3Ops, Direction, 16> (src, n, *value, *index);
    else
        searchLongBlocks<Sse3Ops, Direction> (src, n, *value, *index);
}

// Hands maxIndex to primExtremeIndexEntry through primMaxIndexSse3.
void maxIndex (const float* src, int n, float* value, int* index)
{
    searchIndex<Greatest> (src, n, value, index);
}

// Hands minIndex to primExtremeIndexEntry through primMinIndexSse3.
void minIndex (const float* src, int n, float* value, int* index)
{
    searchIndex<Least> (src, n, value, index);
}
} // namespace prim::sse3

using prim::sse3::Greatest;
using prim::sse3::Least;
using prim::sse3::Sse3Ops;

// The block kernels take a block pointer and length and return the extreme found there.
float primBlockMaxKernelSse3 (const float* block, int n)
{
    return prim::sse3::blockExtreme<Sse3Ops, Greatest> (block, n);
}

// Runs blockExtreme with the Least direction.
float primBlockMinKernelSse3 (const float* block, int n)
{
    return prim::sse3::blockExtreme<Sse3Ops, Least> (block, n);
}

// Returns findFirstSameBits' int for value within block.
int primFindFirstEqualKernelSse3 (const float* block, int n, float value)
{
    return prim::sse3::findFirstSameBits<Sse3Ops> (block, n, value);
}

// The whole-array maximum comes from extremeValue with Sse3Ops.
float primMaxKernelSse3 (const float* src, int n)
{
    return prim::sse3::extremeValue<Sse3Ops, Greatest> (src, n);
}

// The whole-array minimum comes from the same template with Least.
float primMinKernelSse3 (const float* src, int n)
{
    return prim::sse3::extremeValue<Sse3Ops, Least> (src, n);
}

// In this block the 64-bit float and int16 searches have whole-array kernels only for the minimum.
// Their block forms cover both directions.
double primMinKernelF64Sse3 (const double* src, int n)
{
    return prim::sse3::extremeF64<Sse3Ops, Least> (src, n);
}

// Runs the int16 minimum over the whole array.
std::int16_t primMinKernelI16Sse3 (const std::int16_t* src, int n)
{
    return prim::sse3::extremeI16<Sse3Ops, Least> (src, n);
}

// Runs the int16 block maximum through blockExtremeI16.
std::int16_t primBlockMaxKernelI16Sse3 (const std::int16_t* block, int n)
{
    return prim::sse3::blockExtremeI16<Sse3Ops, Greatest> (block, n);
}

// Runs the int16 block minimum with the Least direction.
std::int16_t primBlockMinKernelI16Sse3 (const std::int16_t* block, int n)
{
    return prim::sse3::blockExtremeI16<Sse3Ops, Least> (block, n);
}

// Unlike findFirstSameBits, findFirstEqualI16 takes no ops template argument.
int primFindFirstEqualKernelI16Sse3 (const std::int16_t* block, int n, std::int16_t value)
{
    return prim::sse3::findFirstEqualI16 (block, n, value);
}

// The 64-bit index search writes the value and index through references formed from the two
// pointers.
void primMaxIndexKernelF64Sse3 (const double* src, int n, double* value, int* index)
{
    prim::sse3::extremeIndexF64<Sse3Ops, Greatest> (src, n, *value, *index);
}

// Uses the Least direction.
void primMinIndexKernelF64Sse3 (const double* src, int n, double* value, int* index)
{
    prim::sse3::extremeIndexF64<Sse3Ops, Least> (src, n, *value, *index);
}

#pragma GCC pop_options

// Compiled for the baseline, outside the region. The SSE3 search and the value-only entry
// primMaxSse3 are passed to primExtremeIndexEntry.
PrimStatus primMaxIndexSse3 (const float* src, int n, float* pMax, int* pIndex)
{
    return primExtremeIndexEntry (src, n, pMax, pIndex, &prim::sse3::maxIndex, &primMaxSse3);
}

// Passes minIndex and primMinSse3 in the same order.
PrimStatus primMinIndexSse3 (const float* src, int n, float* pMin, int* pIndex)
{
    return primExtremeIndexEntry (src, n, pMin, pIndex, &prim::sse3::minIndex, &primMinSse3);
}

// Gives primExtremeEntry the kernel pointer and returns its status.
PrimStatus primMaxSse3 (const float* src, int n, float* pMax)
{
    return primExtremeEntry (src, n, pMax, &primMaxKernelSse3);
}

// Does the same with the minimum kernel.
PrimStatus primMinSse3 (const float* src, int n, float* pMin)
{
    return primExtremeEntry (src, n, pMin, &primMinKernelSse3);
}

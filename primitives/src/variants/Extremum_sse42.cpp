// The Sse42 members of the maximum and the minimum, and the 64-bit float and
// 16-bit integer kernels that no code of the system calls.

#include "primitives/Extremum.h"
#include "primitives/src/ExtremumEntries.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/kernels/Extremum.h"

/** Up to 33 elements inline, peeling to the 16-byte boundary; the block method beyond. */
template <template <class> class Direction>
void searchIndex (const float* src, int n, float* value, int* index)
{
    // Chooses by length: n up to 33 goes to searchShort with 16-byte peeling; longer arrays use
    // searchLongBlocks with Sse42Ops. value and index are dereferenced here.
    if (n <= 33)
        searchShort<Sse42Ops, Direction, 16> (src, n, *value, *index);
    else
        searchLongBlocks<Sse42Ops, Direction> (src, n, *value, *index);
}

// Hands maxIndex to primExtremeIndexEntry through primMaxIndexSse42.
void maxIndex (const float* src, int n, float* value, int* index)
{
    searchIndex<Greatest> (src, n, value, index);
}

// Hands minIndex to primExtremeIndexEntry through primMinIndexSse42.
void minIndex (const float* src, int n, float* value, int* index)
{
    searchIndex<Least> (src, n, value, index);
}
} // namespace prim::sse42

using prim::sse42::Greatest;
using prim::sse42::Least;
using prim::sse42::Sse42Ops;

// Returns the maximum of one block via blockExtreme.
float primBlockMaxKernelSse42 (const float* block, int n)
{
    return prim::sse42::blockExtreme<Sse42Ops, Greatest> (block, n);
}

// Returns the minimum of one block with the Least direction.
float primBlockMinKernelSse42 (const float* block, int n)
{
    return prim::sse42::blockExtreme<Sse42Ops, Least> (block, n);
}

// Looks for value in block with findFirstSameBits and returns its int.
int primFindFirstEqualKernelSse42 (const float* block, int n, float value)
{
    return prim::sse42::findFirstSameBits<Sse42Ops> (block, n, value);
}

// The whole-array maximum comes from extremeValue.
float primMaxKernelSse42 (const float* src, int n)
{
    return prim::sse42::extremeValue<Sse42Ops, Greatest> (src, n);
}

// The whole-array minimum comes from the same template with Least.
float primMinKernelSse42 (const float* src, int n)
{
    return prim::sse42::extremeValue<Sse42Ops, Least> (src, n);
}

// Only the minimum gets a whole-array 64-bit float kernel in this block.
double primMinKernelF64Sse42 (const double* src, int n)
{
    return prim::sse42::extremeF64<Sse42Ops, Least> (src, n);
}

// Only the minimum gets a whole-array int16 kernel; both directions exist as block forms below.
std::int16_t primMinKernelI16Sse42 (const std::int16_t* src, int n)
{
    return prim::sse42::extremeI16<Sse42Ops, Least> (src, n);
}

// Runs the int16 block maximum through blockExtremeI16.
std::int16_t primBlockMaxKernelI16Sse42 (const std::int16_t* block, int n)
{
    return prim::sse42::blockExtremeI16<Sse42Ops, Greatest> (block, n);
}

// Runs the int16 block minimum.
std::int16_t primBlockMinKernelI16Sse42 (const std::int16_t* block, int n)
{
    return prim::sse42::blockExtremeI16<Sse42Ops, Least> (block, n);
}

// Calls the int16 equality search, which is not parameterised by the ops type.
int primFindFirstEqualKernelI16Sse42 (const std::int16_t* block, int n, std::int16_t value)
{
    return prim::sse42::findFirstEqualI16 (block, n, value);
}

// Writes the 64-bit maximum and its index through references built from value and index.
void primMaxIndexKernelF64Sse42 (const double* src, int n, double* value, int* index)
{
    prim::sse42::extremeIndexF64<Sse42Ops, Greatest> (src, n, *value, *index);
}

// Uses the Least direction.
void primMinIndexKernelF64Sse42 (const double* src, int n, double* value, int* index)
{
    prim::sse42::extremeIndexF64<Sse42Ops, Least> (src, n, *value, *index);
}

#pragma GCC pop_options

// This entry lives outside the sse4.2 region; primExtremeIndexEntry receives the search and the
// value-only primMaxSse42.
PrimStatus primMaxIndexSse42 (const float* src, int n, float* pMax, int* pIndex)
{
    return primExtremeIndexEntry (src, n, pMax, pIndex, &prim::sse42::maxIndex, &primMaxSse42);
}

// Passes minIndex and primMinSse42 in the same order.
PrimStatus primMinIndexSse42 (const float* src, int n, float* pMin, int* pIndex)
{
    return primExtremeIndexEntry (src, n, pMin, pIndex, &prim::sse42::minIndex, &primMinSse42);
}

// Returns whatever status primExtremeEntry gives for the kernel pointer.
PrimStatus primMaxSse42 (const float* src, int n, float* pMax)
{
    return primExtremeEntry (src, n, pMax, &primMaxKernelSse42);
}

// Does the same with the minimum kernel.
PrimStatus primMinSse42 (const float* src, int n, float* pMin)
{
    return primExtremeEntry (src, n, pMin, &primMinKernelSse42);
}

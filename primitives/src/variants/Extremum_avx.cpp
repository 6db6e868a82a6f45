// The Avx members of the maximum and the minimum, and the 64-bit float and
// 16-bit integer kernels that no code of the system calls.

#include "primitives/Extremum.h"
#include "primitives/src/ExtremumEntries.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/Extremum.h"

using Half = AvxOps::Half;

/** Up to 33 elements inline, peeling to the 32-byte boundary; the kernel beyond. */
template <template <class> class Direction>
void searchIndex (const float* src, int n, float* value, int* index)
{
    // Picks the path by length: n = 33 takes searchShort, while n = 34 goes to searchLongAvx.
    // value and index are dereferenced, so both must be valid.
    if (n <= 33)
        searchShort<Half, Direction, 32> (src, n, *value, *index);
    else
        searchLongAvx<AvxOps, Direction> (src, n, *value, *index);
}

// Its address is what primMaxIndexAvx gives to primExtremeIndexEntry.
void maxIndex (const float* src, int n, float* value, int* index)
{
    searchIndex<Greatest> (src, n, value, index);
}

// Its address is what primMinIndexAvx gives to primExtremeIndexEntry.
void minIndex (const float* src, int n, float* value, int* index)
{
    searchIndex<Least> (src, n, value, index);
}
} // namespace prim::avx

using prim::avx::AvxOps;
using prim::avx::Greatest;
using prim::avx::Half;
using prim::avx::Least;

// start is passed by value. The found value and index are written through the references formed
// from the two pointers.
void primMaxIndexKernelAvx (const float* src, int n, float start, float* value, int* index)
{
    prim::avx::indexKernelAvx<AvxOps, Greatest> (src, n, start, *value, *index);
}

// Behaves like the maximum form but with the Least direction.
void primMinIndexKernelAvx (const float* src, int n, float start, float* value, int* index)
{
    prim::avx::indexKernelAvx<AvxOps, Least> (src, n, start, *value, *index);
}

// Both the value-only search and the 64-bit and int16 forms below use the 128-bit Half ops.
float primMaxKernelAvx (const float* src, int n)
{
    return prim::avx::extremeValue<Half, Greatest> (src, n);
}

float primMinKernelAvx (const float* src, int n)
{
    return prim::avx::extremeValue<Half, Least> (src, n);
}

// Searches 64-bit floats, still with the Half ops rather than the full AvxOps.
double primMaxKernelF64Avx (const double* src, int n)
{
    return prim::avx::extremeF64<Half, Greatest> (src, n);
}

double primMinKernelF64Avx (const double* src, int n)
{
    return prim::avx::extremeF64<Half, Least> (src, n);
}

// Searches int16 elements the same way.
std::int16_t primMaxKernelI16Avx (const std::int16_t* src, int n)
{
    return prim::avx::extremeI16<Half, Greatest> (src, n);
}

std::int16_t primMinKernelI16Avx (const std::int16_t* src, int n)
{
    return prim::avx::extremeI16<Half, Least> (src, n);
}

#pragma GCC pop_options

// Passes primExtremeIndexEntry both the index search and the value-only entry primMaxAvx, and
// returns its status.
PrimStatus primMaxIndexAvx (const float* src, int n, float* pMax, int* pIndex)
{
    return primExtremeIndexEntry (src, n, pMax, pIndex, &prim::avx::maxIndex, &primMaxAvx);
}

// Passes the minimum counterparts in the same order.
PrimStatus primMinIndexAvx (const float* src, int n, float* pMin, int* pIndex)
{
    return primExtremeIndexEntry (src, n, pMin, pIndex, &prim::avx::minIndex, &primMinAvx);
}

// Value-only entry; the kernel goes in as a function pointer, and the status from primExtremeEntry
// is returned.
PrimStatus primMaxAvx (const float* src, int n, float* pMax)
{
    return primExtremeEntry (src, n, pMax, &primMaxKernelAvx);
}

PrimStatus primMinAvx (const float* src, int n, float* pMin)
{
    return primExtremeEntry (src, n, pMin, &primMinKernelAvx);
}

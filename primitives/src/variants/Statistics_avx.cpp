// The Avx members of the mean and the standard deviation.

#include "primitives/Statistics.h"
#include "primitives/src/StatisticsEntries.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/Statistics.h"
} // namespace prim::avx

using prim::avx::AvxOps;

double primSumAccurateKernelAvx (const float* src, int n)
{
    return prim::avx::avxAccurateSum<AvxOps> (src, n);
}

// AvxFastSums with both flags false starts from empty terms, and only the sum field of run's
// result is used.
double primSumFastKernelAvx (const float* src, int n)
{
    return prim::avx::AvxFastSums<AvxOps, false, false> ({}).run (src, n).sum;
}

// A hint of 1 selects the fast sum; every other value, 0 or 5 alike, selects the accurate one.
double primSumKernelAvx (const float* src, int n, int hint)
{
    return hint == 1 ? primSumFastKernelAvx (src, n) : primSumAccurateKernelAvx (src, n);
}

float primMeanKernelAvx (const float* src, int n, int hint)
{
    return primMeanFromSum (primSumKernelAvx (src, n, hint), n);
}

float primStdDevKernelAvx (const float* src, int n, int hint)
{
    if (hint != 1)
        return primDeviationFromSums (prim::avx::avxAccurateDeviationSums<AvxOps> (src, n), n);
    // The fast deviation path reads src[0] to build its terms before the pass, and it sets both
    // flags of AvxFastSums to true.
    const prim::avx::Terms<true> distances { AvxOps::loadOne (src) };
    return primDeviationFromSums (prim::avx::AvxFastSums<AvxOps, true, true> (distances).run (src, n), n);
}

#pragma GCC pop_options

// The entries are compiled after pop_options for the default target; only the kernel they pass by
// address uses AVX.
PrimStatus primMeanAvx (const float* src, int n, float* pMean, int hint)
{
    return primStatisticEntry (src, n, pMean, hint, 1, &primMeanKernelAvx);
}

PrimStatus primStdDevAvx (const float* src, int n, float* pStdDev, int hint)
{
    return primStatisticEntry (src, n, pStdDev, hint, 2, &primStdDevKernelAvx);
}

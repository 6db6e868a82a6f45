// The Sse3 members of the mean and the standard deviation (the Sse42 code
// built for SSE3), and the complex sums that no code of the system calls.

#include "primitives/Statistics.h"
#include "primitives/src/StatisticsEntries.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/Statistics.h"
} // namespace prim::sse3

using prim::sse3::Sse3Ops;

// Stores the two block sums of src into sums[0] and sums[1] through storePair.
void primBlockSumKernelSse3 (const float* src, int n, float sums[2])
{
    Sse3Ops::storePair (sums, prim::sse3::blockSums<Sse3Ops> (src, n));
}

double primSumAccurateKernelSse3 (const float* src, int n)
{
    return prim::sse3::sseAccurateSum<Sse3Ops> (src, n);
}

double primSumFastKernelSse3 (const float* src, int n)
{
    return prim::sse3::sseFastSum<Sse3Ops> (src, n);
}

// A hint of 1 picks the fast sum; any other value falls back to the accurate sum.
double primSumKernelSse3 (const float* src, int n, int hint)
{
    return hint == 1 ? primSumFastKernelSse3 (src, n) : primSumAccurateKernelSse3 (src, n);
}

float primMeanKernelSse3 (const float* src, int n, int hint)
{
    return primMeanFromSum (primSumKernelSse3 (src, n, hint), n);
}

PrimSums primStdDevFastKernelSse3 (const float* src, int n)
{
    return prim::sse3::sseFastDeviationSums<Sse3Ops> (src, n);
}

PrimSums primStdDevAccurateKernelSse3 (const float* src, int n)
{
    return prim::sse3::sseAccurateDeviationSums<Sse3Ops> (src, n);
}

// Chooses the deviation sums by the same hint rule as the mean, then turns them and n into the
// result through primDeviationFromSums.
float primStdDevKernelSse3 (const float* src, int n, int hint)
{
    return primDeviationFromSums (hint == 1 ? primStdDevFastKernelSse3 (src, n) : primStdDevAccurateKernelSse3 (src, n), n);
}

void primComplexSumFastKernelSse3 (const float* src, int n, double sum[2])
{
    prim::sse3::complexSumFast<Sse3Ops> (src, n, sum);
}

// Reads double input, unlike the two float complex sums beside it; each of the three writes its
// result into sum[0] and sum[1].
void primComplexF64SumKernelSse3 (const double* src, int n, double sum[2])
{
    prim::sse3::complexF64Sum<Sse3Ops> (src, n, sum);
}

// Only the Sse3 build has an accurate complex sum; the Sse42 file stops at the fast and float64
// versions.
void primComplexSumAccurateKernelSse3 (const float* src, int n, double sum[2])
{
    prim::sse3::complexSumAccurate<Sse3Ops> (src, n, sum);
}
#pragma GCC pop_options

// Built after pop_options, so only the kernel passed by address runs SSE3 code.
PrimStatus primMeanSse3 (const float* src, int n, float* pMean, int hint)
{
    return primStatisticEntry (src, n, pMean, hint, 1, &primMeanKernelSse3);
}

PrimStatus primStdDevSse3 (const float* src, int n, float* pStdDev, int hint)
{
    return primStatisticEntry (src, n, pStdDev, hint, 2, &primStdDevKernelSse3);
}

// The Sse42 members of the mean and the standard deviation, and the complex
// sums that no code of the system calls.

#include "primitives/Statistics.h"
#include "primitives/src/StatisticsEntries.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/kernels/Statistics.h"
} // namespace prim::sse42

using prim::sse42::Sse42Ops;

// Unlike the other members of this family, these kernels are built for SSE4.2 and use Sse42Ops in
// place of Sse3Ops, from the same Statistics kernel header.
void primBlockSumKernelSse42 (const float* src, int n, float sums[2])
{
    Sse42Ops::storePair (sums, prim::sse42::blockSums<Sse42Ops> (src, n));
}

double primSumAccurateKernelSse42 (const float* src, int n)
{
    return prim::sse42::sseAccurateSum<Sse42Ops> (src, n);
}

double primSumFastKernelSse42 (const float* src, int n)
{
    return prim::sse42::sseFastSum<Sse42Ops> (src, n);
}

// A hint of 1 takes the fast sum and every other value takes the accurate one, as in the Sse3 and
// Avx members.
double primSumKernelSse42 (const float* src, int n, int hint)
{
    return hint == 1 ? primSumFastKernelSse42 (src, n) : primSumAccurateKernelSse42 (src, n);
}

float primMeanKernelSse42 (const float* src, int n, int hint)
{
    return primMeanFromSum (primSumKernelSse42 (src, n, hint), n);
}

PrimSums primStdDevFastKernelSse42 (const float* src, int n)
{
    return prim::sse42::sseFastDeviationSums<Sse42Ops> (src, n);
}

PrimSums primStdDevAccurateKernelSse42 (const float* src, int n)
{
    return prim::sse42::sseAccurateDeviationSums<Sse42Ops> (src, n);
}

// Both deviation kernels return PrimSums, which primDeviationFromSums reduces with n to the single
// float result.
float primStdDevKernelSse42 (const float* src, int n, int hint)
{
    return primDeviationFromSums (hint == 1 ? primStdDevFastKernelSse42 (src, n) : primStdDevAccurateKernelSse42 (src, n), n);
}

void primComplexSumFastKernelSse42 (const float* src, int n, double sum[2])
{
    prim::sse42::complexSumFast<Sse42Ops> (src, n, sum);
}

// Reads double input and leaves the result in sum[0] and sum[1]; this block has no accurate
// complex sum.
void primComplexF64SumKernelSse42 (const double* src, int n, double sum[2])
{
    prim::sse42::complexF64Sum<Sse42Ops> (src, n, sum);
}

#pragma GCC pop_options

// The entries sit outside the SSE4.2 region. Each hands its kernel to primStatisticEntry together
// with the hint and a constant, which is 1 here and 2 for the deviation.
PrimStatus primMeanSse42 (const float* src, int n, float* pMean, int hint)
{
    return primStatisticEntry (src, n, pMean, hint, 1, &primMeanKernelSse42);
}

PrimStatus primStdDevSse42 (const float* src, int n, float* pStdDev, int hint)
{
    return primStatisticEntry (src, n, pStdDev, hint, 2, &primStdDevKernelSse42);
}

#include "primitives/RealFft.h"
#include "primitives/src/RealFftKernels.h"
#include "primitives/src/RealFftSetup.h"
#include "primitives/src/RealFftTables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/kernels/RealFftOps.h"
#include "primitives/src/kernels/RealFftDirect.h"
#include "primitives/src/kernels/RealFftSmallComplex.h"
#include "primitives/src/kernels/RealFftHalfSize.h"
#include "primitives/src/kernels/RealFftRecombine.h"
#include "primitives/src/kernels/RealFftMidOrder.h"
#include "primitives/src/kernels/RealFftEntry.h"

struct Choice
{
    using Ops = Sse42Ops;
    static constexpr PrimRealFftVariant tag = PrimRealFftVariant::sse42;
    static constexpr bool splitRecombination = false;
    static constexpr std::int32_t twoLevelPoints = std::int32_t { 1 } << (primRealFftTwoLevelOrderSse42 - 1);
    static constexpr bool direct16 = false;
    static PrimRealFftPassPlan plan (std::int32_t m) { return primRealFftPassPlanSse42 (m); }
    static const PrimRealFftKernelTable<6>& table() { return primRealFftKernelTableSse42; }
};

#include "primitives/src/kernels/RealFftSseVariant.h"
} // namespace prim::sse42

#pragma GCC pop_options

const PrimRealFftKernelTable<6> primRealFftKernelTableSse42 = prim::sse42::kernelTable();

//==============================================================================
namespace
{
const PrimRealFftVariantSetup setup {
    PrimRealFftVariant::sse42,
    18,
    6,
    primRealFftTwoLevelOrderSse42,
    &primRealFftBuildForwardRecombinationSse42,
    &primRealFftBuildInverseRecombinationSse42,
    &primRealFftBuildMidOrderTwiddlesSse42,
    &primZeroBytesSse42,
    &prim::sse42::entry::rsqrtEstimate,
};
} // namespace

PrimStatus primRealFftGetSizeSse42 (std::int32_t order, PrimFftFlag flag, std::int32_t hint, std::int32_t* specBytes,
                                    std::int32_t* initBytes, std::int32_t* workBytes)
{
    return primRealFftGetSizeOf (setup, order, flag, hint, specBytes, initBytes, workBytes);
}

PrimStatus primRealFftInitSse42 (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                 std::uint8_t* specMem, std::uint8_t* initMem)
{
    return primRealFftInitOf (setup, spec, order, flag, hint, specMem, initMem);
}

PrimStatus primRealFftForwardSse42 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return prim::sse42::forward (src, dst, spec, work);
}

PrimStatus primRealFftInverseSse42 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return prim::sse42::inverse (src, dst, spec, work);
}

void primRealFftRecombineSse42 (float* data, std::int32_t d, std::int32_t direction, const float* table)
{
    prim::sse42::recombineInPlace (data, d, direction, table);
}

void primRealFftInversePrepassSse42 (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                     const float* table)
{
    prim::sse42::prepass (src, dst, d, direction, table);
}

void primRealFftMidOrderKernelSse42 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                     const std::int32_t* bitReversal, float* work)
{
    prim::sse42::midOrderKernel<false> (src, dst, n, twiddles, bitReversal, work);
}

void primRealFftMidOrderKernelInverseSse42 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                            const std::int32_t* bitReversal, float* work)
{
    prim::sse42::midOrderKernel<true> (src, dst, n, twiddles, bitReversal, work);
}

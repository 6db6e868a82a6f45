#include "primitives/RealFft.h"
#include "primitives/src/RealFftKernels.h"
#include "primitives/src/RealFftSetup.h"
#include "primitives/src/RealFftTables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/RealFftOps.h"
#include "primitives/src/kernels/RealFftDirect.h"
#include "primitives/src/kernels/RealFftSmallComplex.h"
#include "primitives/src/kernels/RealFftHalfSize.h"
#include "primitives/src/kernels/RealFftRecombine.h"
#include "primitives/src/kernels/RealFftMidOrder.h"
#include "primitives/src/kernels/RealFftEntry.h"

struct Choice
{
    using Ops = Sse3Ops;
    static constexpr PrimRealFftVariant tag = PrimRealFftVariant::sse3;
    static constexpr bool splitRecombination = true;
    static constexpr std::int32_t twoLevelPoints = std::int32_t { 1 } << (primRealFftTwoLevelOrderSse3 - 1);
    static constexpr bool direct16 = true;
    static PrimRealFftPassPlan plan (std::int32_t m) { return primRealFftPassPlanSse3 (m); }
    static const PrimRealFftKernelTable<6>& table() { return primRealFftKernelTableSse3; }
};

#include "primitives/src/kernels/RealFftSseVariant.h"
} // namespace prim::sse3

#pragma GCC pop_options

const PrimRealFftKernelTable<6> primRealFftKernelTableSse3 = prim::sse3::kernelTable();

//==============================================================================
namespace
{
const PrimRealFftVariantSetup setup {
    PrimRealFftVariant::sse3,
    16,
    6,
    primRealFftTwoLevelOrderSse3,
    &primRealFftBuildForwardRecombinationSse3,
    &primRealFftBuildInverseRecombinationSse3,
    &primRealFftBuildMidOrderTwiddlesSse3,
    &primZeroBytesSse3,
    &prim::sse3::entry::rsqrtEstimate,
};
} // namespace

PrimStatus primRealFftGetSizeSse3 (std::int32_t order, PrimFftFlag flag, std::int32_t hint, std::int32_t* specBytes,
                                   std::int32_t* initBytes, std::int32_t* workBytes)
{
    return primRealFftGetSizeOf (setup, order, flag, hint, specBytes, initBytes, workBytes);
}

PrimStatus primRealFftInitSse3 (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                std::uint8_t* specMem, std::uint8_t* initMem)
{
    return primRealFftInitOf (setup, spec, order, flag, hint, specMem, initMem);
}

PrimStatus primRealFftForwardSse3 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return prim::sse3::forward (src, dst, spec, work);
}

PrimStatus primRealFftInverseSse3 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return prim::sse3::inverse (src, dst, spec, work);
}

void primRealFftRecombineSse3 (float* data, std::int32_t d, std::int32_t direction, const float* table)
{
    prim::sse3::recombineInPlace (data, d, direction, table);
}

void primRealFftInversePrepassSse3 (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                    const float* table)
{
    prim::sse3::prepass (src, dst, d, direction, table);
}

void primRealFftMidOrderKernelSse3 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                    const std::int32_t* bitReversal, float* work)
{
    prim::sse3::midOrderKernel<false> (src, dst, n, twiddles, bitReversal, work);
}

void primRealFftMidOrderKernelInverseSse3 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                           const std::int32_t* bitReversal, float* work)
{
    prim::sse3::midOrderKernel<true> (src, dst, n, twiddles, bitReversal, work);
}

#include "primitives/CpuFeatures.h"
#include "primitives/Arithmetic.h"
#include "primitives/RealFft.h"
#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"
#include "primitives/src/RealFftKernels.h"
#include "primitives/src/RealFftLargeOrder.h"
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
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/RealFftOps.h"
#include "primitives/src/kernels/RealFftDirect.h"
#include "primitives/src/kernels/RealFftSmallComplex.h"
#include "primitives/src/kernels/RealFftHalfSize.h"
#include "primitives/src/kernels/RealFftRecombine.h"
#include "primitives/src/kernels/RealFftMidOrder.h"
#include "primitives/src/kernels/RealFftPermute.h"
#include "primitives/src/kernels/RealFftLargeOrder.h"
#include "primitives/src/kernels/RealFftEntry.h"
#include "primitives/src/kernels/BlockCopy.h"

// Compile-time policy read by the kernels in RealFftSseVariant.h; editing a value here changes
// which paths those kernels take in this instantiation without touching any exported signature.
struct Choice
{
    using Ops = Sse3Ops;
    static constexpr PrimRealFftVariant tag = PrimRealFftVariant::sse3;
    static constexpr bool splitRecombination = true;
    // The point count is half of two raised to the two-level order; an order of 10, for example,
    // gives 1 << 9 = 512.
    static constexpr std::int32_t twoLevelPoints = std::int32_t { 1 } << (primRealFftTwoLevelOrderSse3 - 1);
    static constexpr bool direct16 = true;
    static PrimRealFftPassPlan plan (std::int32_t m) { return primRealFftPassPlanSse3 (m); }
    // Returns a reference to the global table defined below, which is filled by kernelTable() when
    // this file's globals are initialized.
    static const PrimRealFftKernelTable<6>& table() { return primRealFftKernelTableSse3; }
    static constexpr int lastMidOrder = 16;
    static constexpr int splitBandOrder = 17;
    static const PrimRealFftLargeOrderShape& largeShape() { return primRealFftLargeOrderShapeSse3; }
    static constexpr std::int32_t gatherRouteBelow = 0;
    static constexpr std::int32_t copyThenReverseFrom = 18;
    // 8388608 bytes is 8 MiB.
    static constexpr std::int64_t copyChunkBytes = 8388608;
    // Sends the kernels' internal copies through primCopyBytesSse3, so they pass the same entry
    // checks as outside callers.
    static PrimStatus copy (const void* src, void* dst, std::int32_t bytes) { return primCopyBytesSse3 (src, dst, bytes); }
    // Held as a function-pointer constant, so the kernels reach primMulConstSse3 through Choice
    // without naming the variant.
    static constexpr auto mulConst = &primMulConstSse3;
};

#include "primitives/src/kernels/RealFftSseVariant.h"

// Tuning record passed as a template argument to blockcopy::choosePath and blockcopy::copy; its
// flags switch those templates' strategies at compile time.
struct CopyShape
{
    // 524288 bytes is 512 KiB.
    static constexpr std::int64_t cacheQueryFrom = 524288;
    static constexpr std::int64_t touchStride = 128;
    static constexpr bool directionByPages = false;
    static constexpr bool shiftedMerge = false;
    static constexpr bool smallFromFront = false;
    // Goes through primBlockCopyCacheBytesSse3, so the copy sees one core's share of the cache
    // rather than the whole package's.
    static std::int64_t cacheBytes() { return primBlockCopyCacheBytesSse3(); }
};
} // namespace prim::sse3

#pragma GCC pop_options

// Dynamically initialized by the SSE3 kernelTable(); the template size 6 matches the 6 in setup
// below.
const PrimRealFftKernelTable<6> primRealFftKernelTableSse3 = prim::sse3::kernelTable();

//==============================================================================
namespace
{
// Record consumed by primRealFftGetSizeOf and primRealFftInitOf. The 6 matches the kernel table's
// size and the 17 matches Choice::splitBandOrder. The function pointers tie table building,
// large-order sizing, zeroing and the reciprocal-square-root estimate to their SSE3 versions.
const PrimRealFftVariantSetup setup {
    PrimRealFftVariant::sse3,
    6,
    17,
    primRealFftTwoLevelOrderSse3,
    &primRealFftBuildForwardRecombinationSse3,
    &primRealFftBuildInverseRecombinationSse3,
    &primRealFftBuildMidOrderTwiddlesSse3,
    &primRealFftLargeOrderSizeSse3,
    &primRealFftBuildLargeOrderTablesSse3,
    &primZeroBytesSse3,
    &prim::sse3::entry::rsqrtEstimate,
};
} // namespace

PrimStatus primRealFftGetSizeSse3 (std::int32_t order, PrimFftFlag flag, std::int32_t hint, std::int32_t* specBytes,
                                   std::int32_t* initBytes, std::int32_t* workBytes)
{
    // All the sizing is done in primRealFftGetSizeOf, driven by setup; this wrapper adds nothing
    // and returns its status unchanged.
    return primRealFftGetSizeOf (setup, order, flag, hint, specBytes, initBytes, workBytes);
}

PrimStatus primRealFftInitSse3 (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                std::uint8_t* specMem, std::uint8_t* initMem)
{
    // The spec is built from specMem and initMem by primRealFftInitOf, which receives this file's
    // setup and therefore the SSE3 table builders.
    return primRealFftInitOf (setup, spec, order, flag, hint, specMem, initMem);
}

PrimStatus primRealFftForwardSse3 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    // Forwards to the forward entry compiled from RealFftSseVariant.h for Choice and returns its
    // status unchanged.
    return prim::sse3::forward (src, dst, spec, work);
}

PrimStatus primRealFftInverseSse3 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    // Same as the forward wrapper, but calls the inverse entry.
    return prim::sse3::inverse (src, dst, spec, work);
}

void primRealFftRecombineSse3 (float* data, std::int32_t d, std::int32_t direction, const float* table)
{
    // Overwrites data with the recombined result; direction and table are passed through
    // untouched.
    prim::sse3::recombineInPlace (data, d, direction, table);
}

void primRealFftInversePrepassSse3 (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                    const float* table)
{
    // Unlike the recombine above, this reads from src and writes to dst rather than working in
    // place.
    prim::sse3::prepass (src, dst, d, direction, table);
}

void primRealFftMidOrderKernelSse3 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                    const std::int32_t* bitReversal, float* work)
{
    // The bool template argument picks forward (false) or inverse (true); the inverse wrapper
    // below differs only in that argument.
    prim::sse3::midOrderKernel<false> (src, dst, n, twiddles, bitReversal, work);
}

void primRealFftMidOrderKernelInverseSse3 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                           const std::int32_t* bitReversal, float* work)
{
    prim::sse3::midOrderKernel<true> (src, dst, n, twiddles, bitReversal, work);
}

//==============================================================================
// The large orders' members.

namespace
{
namespace large = prim::sse3::largeorder;
namespace permute = prim::sse3::permute;
using Large = prim::sse3::Large;
using Pairs = prim::sse3::Pairs;
} // namespace

void primRealFftLargeOrderDriverSse3 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work)
{
    // Each member in this section is a single template call with Large or Pairs as the element
    // policy; here m goes to the forward driver unchanged.
    large::driver<Large, false> (spec, src, dst, m, work);
}

void primRealFftLargeOrderDriverInverseSse3 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m,
                                           float* work)
{
    large::driver<Large, true> (spec, src, dst, m, work);
}

void primRealFftLargeOrderStepSse3 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work)
{
    // Runs one step at the given depth, in place on data.
    large::step<Large, false> (spec, data, m, depth, work);
}

void primRealFftLargeOrderStepInverseSse3 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth,
                                         float* work)
{
    large::step<Large, true> (spec, data, m, depth, work);
}

void primRealFftLeafKernelSse3 (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave)
{
    // interleave and work are passed straight to the leaf template; the inverse leaf below differs
    // only in its bool argument.
    large::leaf<Large, false> (data, d, twiddles, work, interleave);
}

void primRealFftLeafKernelInverseSse3 (float* data, std::int64_t d, const float* twiddles, float* work,
                                     std::int32_t interleave)
{
    large::leaf<Large, true> (data, d, twiddles, work, interleave);
}

void primRealFftBitReverseInPlaceSse3 (float* data, std::int64_t M, const std::int32_t* table)
{
    // The in-place form permutes data itself, while the next member writes the permuted order into
    // dst and leaves src as it was.
    large::bitReverseInPlace<Pairs> (data, M, table);
}

void primRealFftBitReverseSse3 (const float* src, float* dst, std::int64_t M, const std::int32_t* table)
{
    large::bitReverse<Pairs> (src, dst, M, table);
}

void primRealFftBlockReverseSse3 (float* block, std::int64_t count, const std::int32_t* swapList)
{
    // The swap list decides which blocks trade places; count and swapList go through unchanged.
    large::blockReverse<Pairs> (block, count, swapList);
}

void primRealFftBlockReverse128Sse3 (void* block, std::int64_t count, const std::int32_t* swapList)
{
    // The 16 here and the 4 in the next member match the 128 and 32 in their names when those are
    // read as bits, so the units are bytes, and block is cast to unsigned char for that reason.
    permute::reverseBySwapList<permute::ElementPairs<16>> (static_cast<unsigned char*> (block), count, swapList);
}

void primRealFftBlockReverse32Sse3 (void* block, std::int64_t count, const std::int32_t* swapList)
{
    permute::reverseBySwapList<permute::ElementPairs<4>> (static_cast<unsigned char*> (block), count, swapList);
}

void primRealFftBlockReversePairsSse3 (void* block, std::int64_t count, const std::int32_t* swapList)
{
    large::blockReverseByPairs<Pairs> (block, count, swapList);
}

void primRealFftGatherRowsSse3 (const float* src, float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols)
{
    // Gathers rows of cols elements from src at the given stride into work; the scatter below
    // writes the other way and also takes interleave.
    large::gather<Large> (src, work, stride, rows, cols);
}

void primRealFftScatterRowsSse3 (float* dst, const float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols,
                               std::int32_t interleave)
{
    large::scatter<Large> (dst, work, stride, rows, cols, interleave);
}

void primRealFftRadix8ForwardSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    // Radix-8 column pass with h and g passed through; the radix-4 pair below uses its own
    // template instead of columnPass with 4.
    large::columnPass<Pairs, 8, false> (buffer, h, g, twiddles);
}

void primRealFftRadix8InverseSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    large::columnPass<Pairs, 8, true> (buffer, h, g, twiddles);
}

void primRealFftRadix4ForwardSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    large::radix4Pass<Pairs, false> (buffer, h, g, twiddles);
}

void primRealFftRadix4InverseSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    large::radix4Pass<Pairs, true> (buffer, h, g, twiddles);
}

PrimBlockCopyPath primBlockCopyPathSse3 (const void* src, const void* dst, std::int32_t bytes)
{
    // Picks a copy path under the same CopyShape that the cache-aware copy uses, and copies
    // nothing itself.
    return prim::sse3::blockcopy::choosePath<prim::sse3::CopyShape> (static_cast<const unsigned char*> (src),
                                                                    static_cast<const unsigned char*> (dst), bytes);
}

void* primBlockCopyCacheAwareSse3 (const void* src, void* dst, std::int32_t bytes)
{
    // Gives no status and runs no entry checks; callers that need validation go through
    // primCopyBytesSse3.
    prim::sse3::blockcopy::copy<prim::sse3::Sse3Ops, prim::sse3::CopyShape> (src, dst, bytes);
    // Returns dst in the manner of memcpy.
    return dst;
}

PrimStatus primCopyBytesSse3 (const void* src, void* dst, std::int32_t bytes)
{
    // primCheckEntry looks at bytes and both pointers first, and any status other than primOk
    // returns before a byte is copied.
    if (const PrimStatus status = primCheckEntry (bytes, src, dst); status != primOk)
        return status;
    // The returned pointer is dropped, because success is reported as primOk.
    primBlockCopyCacheAwareSse3 (src, dst, bytes);
    return primOk;
}

void primRealFftGatherRowsPlanarSse3 (const float* re, const float* im, float* work, std::int64_t stride,
                                      std::int32_t rows, std::int32_t cols)
{
    // The planar forms take separate re and im arrays where the row gather above takes one src
    // array.
    large::gatherPlanarRows<Pairs> (re, im, work, stride, rows, cols);
}

void primRealFftScatterRowsPlanarSse3 (float* re, float* im, const float* work, std::int64_t stride, std::int32_t rows,
                                       std::int32_t cols)
{
    large::scatterPlanarRows<Pairs> (re, im, work, stride, rows, cols);
}

std::int64_t primBlockCopyCacheBytesSse3()
{
    // The share of one core: the cache is the package's.
    const std::int64_t cache = primZeroSseCacheBytes();
    // An unknown cache size of zero is returned as zero rather than divided; for example, 8 MiB
    // per package with 4 cores gives 2 MiB.
    return cache == 0 ? 0 : cache / cpuCoresPerPackage();
}

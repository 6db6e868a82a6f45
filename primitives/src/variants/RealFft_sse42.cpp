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
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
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

// Policy read by RealFftSseVariant.h. With splitRecombination and direct16 false and
// splitBandOrder zero, those kernel branches are configured off for this instantiation.
struct Choice
{
    using Ops = Sse42Ops;
    static constexpr PrimRealFftVariant tag = PrimRealFftVariant::sse42;
    static constexpr bool splitRecombination = false;
    // Half of two to the two-level order; an order of 12, for example, gives 1 << 11 = 2048
    // points.
    static constexpr std::int32_t twoLevelPoints = std::int32_t { 1 } << (primRealFftTwoLevelOrderSse42 - 1);
    static constexpr bool direct16 = false;
    static PrimRealFftPassPlan plan (std::int32_t m) { return primRealFftPassPlanSse42 (m); }
    // Refers to the global table defined below, filled by the SSE4.2 kernelTable().
    static const PrimRealFftKernelTable<6>& table() { return primRealFftKernelTableSse42; }
    // 18 also appears as the third field of setup.
    static constexpr int lastMidOrder = 18;
    static constexpr int splitBandOrder = 0;
    static const PrimRealFftLargeOrderShape& largeShape() { return primRealFftLargeOrderShapeSse42; }
    static constexpr std::int32_t gatherRouteBelow = 23;
    static constexpr std::int32_t copyThenReverseFrom = 64;
    // 67108864 bytes is 64 MiB.
    static constexpr std::int64_t copyChunkBytes = 67108864;
    // Internal copies made by the kernels run through primCopyBytesSse42 and its entry checks.
    static PrimStatus copy (const void* src, void* dst, std::int32_t bytes) { return primCopyBytesSse42 (src, dst, bytes); }
    static constexpr auto mulConst = &primMulConstSse42;
};

#include "primitives/src/kernels/RealFftSseVariant.h"

// Compile-time tuning record for blockcopy::choosePath and blockcopy::copy; here all three
// strategy flags are enabled.
struct CopyShape
{
    // 1048576 bytes is 1 MiB.
    static constexpr std::int64_t cacheQueryFrom = 1048576;
    static constexpr std::int64_t touchStride = 64;
    static constexpr bool directionByPages = true;
    static constexpr bool shiftedMerge = true;
    static constexpr bool smallFromFront = true;
    // Uses the whole cache size reported by primZeroSseCacheBytes, through
    // primBlockCopyCacheBytesSse42.
    static std::int64_t cacheBytes() { return primBlockCopyCacheBytesSse42(); }
};
} // namespace prim::sse42

#pragma GCC pop_options

// Built once when this file's globals are initialized; Choice::table() hands out this object.
const PrimRealFftKernelTable<6> primRealFftKernelTableSse42 = prim::sse42::kernelTable();

//==============================================================================
namespace
{
// Record read by primRealFftGetSizeOf and primRealFftInitOf. The 6 matches the kernel table size
// and the 18 matches Choice::lastMidOrder. The function pointers bind table building, large-order
// sizing, zeroing and the reciprocal-square-root estimate to SSE4.2.
const PrimRealFftVariantSetup setup {
    PrimRealFftVariant::sse42,
    6,
    18,
    primRealFftTwoLevelOrderSse42,
    &primRealFftBuildForwardRecombinationSse42,
    &primRealFftBuildInverseRecombinationSse42,
    &primRealFftBuildMidOrderTwiddlesSse42,
    &primRealFftLargeOrderSizeSse42,
    &primRealFftBuildLargeOrderTablesSse42,
    &primZeroBytesSse42,
    &prim::sse42::entry::rsqrtEstimate,
};
} // namespace

PrimStatus primRealFftGetSizeSse42 (std::int32_t order, PrimFftFlag flag, std::int32_t hint, std::int32_t* specBytes,
                                    std::int32_t* initBytes, std::int32_t* workBytes)
{
    // Sizing lives entirely in primRealFftGetSizeOf; this wrapper only chooses setup.
    return primRealFftGetSizeOf (setup, order, flag, hint, specBytes, initBytes, workBytes);
}

PrimStatus primRealFftInitSse42 (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                 std::uint8_t* specMem, std::uint8_t* initMem)
{
    // Init runs the SSE4.2 builders named in setup on specMem and initMem, then sets *spec.
    return primRealFftInitOf (setup, spec, order, flag, hint, specMem, initMem);
}

PrimStatus primRealFftForwardSse42 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    // Returns the status of the forward entry instantiated from RealFftSseVariant.h for Choice.
    return prim::sse42::forward (src, dst, spec, work);
}

PrimStatus primRealFftInverseSse42 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    // The inverse counterpart, with the same arguments and status handling.
    return prim::sse42::inverse (src, dst, spec, work);
}

void primRealFftRecombineSse42 (float* data, std::int32_t d, std::int32_t direction, const float* table)
{
    // Rewrites data in place; direction selects the recombination direction.
    prim::sse42::recombineInPlace (data, d, direction, table);
}

void primRealFftInversePrepassSse42 (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                     const float* table)
{
    // Out-of-place: reads src and fills dst.
    prim::sse42::prepass (src, dst, d, direction, table);
}

void primRealFftMidOrderKernelSse42 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                     const std::int32_t* bitReversal, float* work)
{
    // false selects the forward form of the shared mid-order template; the next member passes
    // true.
    prim::sse42::midOrderKernel<false> (src, dst, n, twiddles, bitReversal, work);
}

void primRealFftMidOrderKernelInverseSse42 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                            const std::int32_t* bitReversal, float* work)
{
    prim::sse42::midOrderKernel<true> (src, dst, n, twiddles, bitReversal, work);
}

//==============================================================================
// The large orders' members.

namespace
{
namespace large = prim::sse42::largeorder;
namespace permute = prim::sse42::permute;
using Large = prim::sse42::Large;
using Pairs = prim::sse42::Pairs;
} // namespace

void primRealFftLargeOrderDriverSse42 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work)
{
    // Forward driver over Large; m is passed through unchanged, like the arguments of the other
    // members in this section.
    large::driver<Large, false> (spec, src, dst, m, work);
}

void primRealFftLargeOrderDriverInverseSse42 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m,
                                           float* work)
{
    large::driver<Large, true> (spec, src, dst, m, work);
}

void primRealFftLargeOrderStepSse42 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work)
{
    // One in-place step at depth, with work as scratch.
    large::step<Large, false> (spec, data, m, depth, work);
}

void primRealFftLargeOrderStepInverseSse42 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth,
                                         float* work)
{
    large::step<Large, true> (spec, data, m, depth, work);
}

void primRealFftLeafKernelSse42 (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave)
{
    // Leaf pass on data using the given twiddles and interleave.
    large::leaf<Large, false> (data, d, twiddles, work, interleave);
}

void primRealFftLeafKernelInverseSse42 (float* data, std::int64_t d, const float* twiddles, float* work,
                                     std::int32_t interleave)
{
    large::leaf<Large, true> (data, d, twiddles, work, interleave);
}

void primRealFftBitReverseInPlaceSse42 (float* data, std::int64_t M, const std::int32_t* table)
{
    // Permutes data in place by table; the next member instead reads src and writes dst.
    large::bitReverseInPlace<Pairs> (data, M, table);
}

void primRealFftBitReverseSse42 (const float* src, float* dst, std::int64_t M, const std::int32_t* table)
{
    large::bitReverse<Pairs> (src, dst, M, table);
}

void primRealFftBlockReverseSse42 (float* block, std::int64_t count, const std::int32_t* swapList)
{
    large::blockReverse<Pairs> (block, count, swapList);
}

void primRealFftBlockReverse128Sse42 (void* block, std::int64_t count, const std::int32_t* swapList)
{
    // Counts 16-byte units against the 128 bits in the name, while the 32-bit member below uses
    // 4-byte units.
    permute::reverseBySwapList<permute::ElementPairs<16>> (static_cast<unsigned char*> (block), count, swapList);
}

void primRealFftBlockReverse32Sse42 (void* block, std::int64_t count, const std::int32_t* swapList)
{
    permute::reverseBySwapList<permute::ElementPairs<4>> (static_cast<unsigned char*> (block), count, swapList);
}

void primRealFftBlockReversePairsSse42 (void* block, std::int64_t count, const std::int32_t* swapList)
{
    large::blockReverseByPairs<Pairs> (block, count, swapList);
}

void primRealFftGatherRowsSse42 (const float* src, float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols)
{
    // Copies rows by cols elements from strided src into work.
    large::gather<Large> (src, work, stride, rows, cols);
}

void primRealFftScatterRowsSse42 (float* dst, const float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols,
                               std::int32_t interleave)
{
    // The reverse of the gather, writing work back to dst at the stride, with interleave added.
    large::scatter<Large> (dst, work, stride, rows, cols, interleave);
}

void primRealFftRadix8ForwardSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    // Radix-8 column pass; the radix-4 members below use radix4Pass.
    large::columnPass<Pairs, 8, false> (buffer, h, g, twiddles);
}

void primRealFftRadix8InverseSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    large::columnPass<Pairs, 8, true> (buffer, h, g, twiddles);
}

void primRealFftRadix4ForwardSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    large::radix4Pass<Pairs, false> (buffer, h, g, twiddles);
}

void primRealFftRadix4InverseSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    large::radix4Pass<Pairs, true> (buffer, h, g, twiddles);
}

PrimBlockCopyPath primBlockCopyPathSse42 (const void* src, const void* dst, std::int32_t bytes)
{
    // Decides a path under CopyShape and performs no copy.
    return prim::sse42::blockcopy::choosePath<prim::sse42::CopyShape> (static_cast<const unsigned char*> (src),
                                                                    static_cast<const unsigned char*> (dst), bytes);
}

void* primBlockCopyCacheAwareSse42 (const void* src, void* dst, std::int32_t bytes)
{
    // Skips entry checks; use primCopyBytesSse42 for validated copies.
    prim::sse42::blockcopy::copy<prim::sse42::Sse42Ops, prim::sse42::CopyShape> (src, dst, bytes);
    return dst;
}

PrimStatus primCopyBytesSse42 (const void* src, void* dst, std::int32_t bytes)
{
    // Returns primCheckEntry's status for a bad size or pointer before anything is copied.
    if (const PrimStatus status = primCheckEntry (bytes, src, dst); status != primOk)
        return status;
    primBlockCopyCacheAwareSse42 (src, dst, bytes);
    return primOk;
}

void primRealFftRadix2ForwardSse42 (float* data, std::int64_t total, std::int64_t block, const float* table, std::int32_t,
                                    std::int32_t chunk)
{
    // The unnamed int32 argument is accepted but not passed on; only chunk reaches radix2Stages.
    large::radix2Stages<false> (data, total, block, table, chunk);
}

void primRealFftRadix2InverseSse42 (float* data, std::int64_t total, std::int64_t block, const float* table, std::int32_t,
                                    std::int32_t chunk)
{
    // Inverse form, with the same argument handling.
    large::radix2Stages<true> (data, total, block, table, chunk);
}

std::int64_t primBlockCopyCacheBytesSse42()
{
    // Returns the package figure unchanged, with no division across cores.
    return primZeroSseCacheBytes();
}

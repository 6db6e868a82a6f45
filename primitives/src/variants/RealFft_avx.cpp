/*
 * Builds the Avx real FFT by instantiating the shared kernel headers inside prim::avx over a
 * 256-bit complex type (Wide) and a 128-bit one (Narrow). Variant bundles the kernel table, the
 * mid-order kernels, the recombine and prepass passes, the multiply and the large-order drivers,
 * and entry::forward and entry::inverse read them from it. Large supplies the settings and helpers
 * those large-order templates take. avxSetup hands the get-size and init entry points the Avx
 * tables and helpers. The remaining exported functions expose the single passes of the large-order
 * path (drivers, steps, leaf, gather, scatter, radix passes, reversals) as plain functions.
 */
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
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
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

using Wide = Complex256<AvxOps>;
using Narrow = Complex128<AvxOps::Half>;

// Half-size point count at the two-level order: an order k gives 2^(k-1), so k = 10 would give
// 512. recombineInPlace and prepass switch to the twoLevel form from this d on.
constexpr std::int32_t twoLevelPoints = std::int32_t { 1 } << (primRealFftTwoLevelOrderAvx - 1);

// One shape, shared by the forward and inverse mid-order kernels. It holds the pass-plan function
// that Large::leafPlan also uses.
const midorder::KernelShape midOrderShape { &primRealFftPassPlanAvx, 0.70710677f, false };

template <bool inverse>
void midOrderKernel (const float* src, float* dst, std::int64_t n, const float* twiddles,
                     const std::int32_t* bitReversal, float* work)
{
    // Both directions run the same midorder::run with the same shape; only the inverse flag
    // differs, and it is fixed at compile time.
    midorder::run<Wide, Narrow, inverse> (src, dst, n, twiddles, bitReversal, work, midOrderShape);
}

// The unnamed direction and fourth arguments are ignored. This pass reads and writes the same
// buffer. It differs from prepass only in that and in the second template argument: true here,
// false there.
void recombineInPlace (float* data, std::int32_t d, std::int32_t, const float* table)
{
    using recombine::Form;
    // The comparison is inclusive: d equal to twoLevelPoints already takes the twoLevel form, and
    // one point fewer takes the direct form.
    if (d >= twoLevelPoints)
        recombine::InterleavedPass<Wide, true, Form::twoLevel>::run (data, data, d, table);
    else
        recombine::InterleavedPass<Wide, true, Form::direct>::run (data, data, d, table);
}

void prepass (const float* src, float* dst, std::int32_t d, std::int32_t, const float* table)
{
    using recombine::Form;
    if (d >= twoLevelPoints)
        recombine::InterleavedPass<Wide, false, Form::twoLevel>::run (src, dst, d, table);
    else
        recombine::InterleavedPass<Wide, false, Form::direct>::run (src, dst, d, table);
}

//==============================================================================
// The members of the kernel table. Half-size kernels of d = rows x radix
// points: 16 = 4 x 4, 32 = 8 x 4, 64 = 8 x 8; the scaled members of 16 points
// scale their results, those of 32 and 64 points their inputs.
using halfsize::ScalePoint;

// Passes scale 1.0f with ScalePoint::none, so the unscaled table entries share the scaled kernels'
// code path without applying any scale.
template <int rows, int radix, bool inverse>
void complexKernel (const float* src, float* dst)
{
    halfsize::transformRowsByRadix<Wide, rows, radix, inverse, ScalePoint::none> (src, dst, 1.0f);
}

// The scale is applied at the chosen point. The table uses results for 4 x 4 and inputs for 8 x 4
// and 8 x 8.
template <int rows, int radix, bool inverse, ScalePoint point>
void scaledComplexKernel (const float* src, float* dst, float scale)
{
    halfsize::transformRowsByRadix<Wide, rows, radix, inverse, point> (src, dst, scale);
}

//==============================================================================
// The large orders.

struct Large
{
    using Wide = prim::avx::Wide;
    using Narrow = prim::avx::Narrow;
    // Shape and leaf plan come from the Avx large-order shape and from primRealFftPassPlanAvx, the
    // same plan function that midOrderShape holds.
    static const PrimRealFftLargeOrderShape& shape() { return primRealFftLargeOrderShapeAvx; }
    static PrimRealFftPassPlan leafPlan (std::int32_t m) { return primRealFftPassPlanAvx (m); }
    // Compile-time settings read by the largeorder templates; nothing in this file reads them
    // directly.
    static constexpr int gatherStep = 16;
    static constexpr bool rowsAtLeastOnce = false;
    static constexpr bool interleaveAnyNonZero = true;
    static constexpr std::int32_t gatherRouteBelow = 23;
    static constexpr std::int32_t copyThenReverseFrom = 64;
    // 67108864 is 2^26 bytes (64 MiB), far below the 2147483647-byte limit of copy's int32 count.
    static constexpr std::int64_t copyChunkBytes = 67108864;
    // Goes through primCopyBytesAvx, so each copy is entry-checked and picks the string move or
    // the vector copy by size.
    static PrimStatus copy (const void* src, void* dst, std::int32_t bytes) { return primCopyBytesAvx (src, dst, bytes); }
    // The same multiply that Variant exposes.
    static constexpr auto multiply = &entry::multiplyBy<&primMulConstAvx>;
};

//==============================================================================
struct Variant
{
    static constexpr PrimRealFftVariant tag = PrimRealFftVariant::avx;
    // lastHalfSizeOrder matches the table's size argument and the half-size kernels of real orders
    // 1 .. 7 listed in it. The values 7 and 19 also appear as the second and third values of
    // avxSetup, so keep them in step.
    static constexpr int lastHalfSizeOrder = 7;
    static constexpr int lastMidOrder = 19;
    static constexpr int splitBandOrder = 0;
    static const PrimRealFftKernelTable<7>& table() { return primRealFftKernelTableAvx; }
    // Forward and inverse point at the two instances of midOrderKernel, the same ones the exported
    // mid-order kernels call.
    static constexpr auto midOrder = &midOrderKernel<false>;
    static constexpr auto midOrderInverse = &midOrderKernel<true>;
    static constexpr auto recombine = &recombineInPlace;
    static constexpr auto inversePrepass = &prepass;
    static constexpr auto multiply = &entry::multiplyBy<&primMulConstAvx>;
    // The same driver instances that primRealFftLargeOrderDriverAvx and its inverse call.
    static constexpr auto largeOrder = &largeorder::driver<Large, false>;
    static constexpr auto largeOrderInverse = &largeorder::driver<Large, true>;
};

// Dispatch by order and scaling happens in entry::forward and entry::inverse, which are driven by
// the members of Variant.
PrimStatus forward (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return entry::forward<Variant> (src, dst, spec, work);
}

PrimStatus inverse (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return entry::inverse<Variant> (src, dst, spec, work);
}
} // namespace prim::avx

#pragma GCC pop_options

//==============================================================================
namespace
{
// Each entry fills exactly one slot: plain sets the unscaled pointer, scaled sets the scaled one,
// and the other slot is nullptr.
constexpr PrimRealFftKernelEntry plain (PrimRealFftKernel kernel) { return { kernel, nullptr }; }
constexpr PrimRealFftKernelEntry scaled (PrimRealFftScaledKernel kernel) { return { nullptr, kernel }; }

namespace avx = prim::avx;
using avx::halfsize::ScalePoint;
} // namespace

// Each direction has 26 entries, 52 in all. Counted in listing order, forward direct order k sits
// at k (plain) or 6 + k (scaled), and half-size real order r sits at 11 + r (plain) or 18 + r
// (scaled). Inverse entries add 26, so the inverse scaled 8 x 8 kernel (r = 7) is at 26 + 25 = 51,
// the last entry. points2 is the same instance in both halves; points4 and points8 differ only in
// their first flag.
const PrimRealFftKernelTable<7> primRealFftKernelTableAvx = { {
    // Forward: direct kernels of orders 0 .. 5, unscaled then scaled.
    plain (&prim::sse2::copyReal),
    plain (&avx::direct::both1),
    plain (&avx::direct::unscaled<&avx::direct::forward2<false>>),
    plain (&avx::direct::unscaled<&avx::direct::forward3<false>>),
    plain (&avx::direct::unscaled<&avx::direct::forward4<false>>),
    plain (&avx::direct::unscaled<&avx::direct::forward5<false>>),
    scaled (&avx::direct::scaled0),
    scaled (&avx::direct::scaledBoth1),
    scaled (&avx::direct::forward2<true>),
    scaled (&avx::direct::forward3<true>),
    scaled (&avx::direct::forward4<true>),
    scaled (&avx::direct::forward5<true>),
    // Forward: half-size kernels of the real orders 1 .. 7 (1 .. 64 points).
    plain (&prim::sse2::copyComplex),
    plain (&avx::direct::unscaled<&avx::halfsize::points2<false>>),
    plain (&avx::direct::unscaled<&avx::halfsize::points4<false, false>>),
    plain (&avx::direct::unscaled<&avx::halfsize::points8<false, false>>),
    plain (&avx::complexKernel<4, 4, false>),
    plain (&avx::complexKernel<8, 4, false>),
    plain (&avx::complexKernel<8, 8, false>),
    scaled (&avx::halfsize::scaled1),
    scaled (&avx::halfsize::points2<true>),
    scaled (&avx::halfsize::points4<false, true>),
    scaled (&avx::halfsize::points8<false, true>),
    scaled (&avx::scaledComplexKernel<4, 4, false, ScalePoint::results>),
    scaled (&avx::scaledComplexKernel<8, 4, false, ScalePoint::inputs>),
    scaled (&avx::scaledComplexKernel<8, 8, false, ScalePoint::inputs>),

    // Inverse: orders 0 and 1 of both families serve both directions.
    plain (&prim::sse2::copyReal),
    plain (&avx::direct::both1),
    plain (&avx::direct::unscaled<&avx::direct::inverse2<false>>),
    plain (&avx::direct::unscaled<&avx::direct::inverse3<false>>),
    plain (&avx::direct::unscaled<&avx::direct::inverse4<false>>),
    plain (&avx::direct::unscaled<&avx::direct::inverse5<false>>),
    scaled (&avx::direct::scaled0),
    scaled (&avx::direct::scaledBoth1),
    scaled (&avx::direct::inverse2<true>),
    scaled (&avx::direct::inverse3<true>),
    scaled (&avx::direct::inverse4<true>),
    scaled (&avx::direct::inverse5<true>),
    plain (&prim::sse2::copyComplex),
    plain (&avx::direct::unscaled<&avx::halfsize::points2<false>>),
    plain (&avx::direct::unscaled<&avx::halfsize::points4<true, false>>),
    plain (&avx::direct::unscaled<&avx::halfsize::points8<true, false>>),
    plain (&avx::complexKernel<4, 4, true>),
    plain (&avx::complexKernel<8, 4, true>),
    plain (&avx::complexKernel<8, 8, true>),
    scaled (&avx::halfsize::scaled1),
    scaled (&avx::halfsize::points2<true>),
    scaled (&avx::halfsize::points4<true, true>),
    scaled (&avx::halfsize::points8<true, true>),
    scaled (&avx::scaledComplexKernel<4, 4, true, ScalePoint::results>),
    scaled (&avx::scaledComplexKernel<8, 4, true, ScalePoint::inputs>),
    scaled (&avx::scaledComplexKernel<8, 8, true, ScalePoint::inputs>),
} };

//==============================================================================
namespace
{
// Aggregate initialisation is positional, so the order must follow PrimRealFftVariantSetup's
// fields. The values 7 and 19 repeat Variant::lastHalfSizeOrder and lastMidOrder.
const PrimRealFftVariantSetup avxSetup {
    PrimRealFftVariant::avx,
    7,
    19,
    primRealFftTwoLevelOrderAvx,
    &primRealFftRecombineTableForwardAvx,
    &primRealFftRecombineTableInverseAvx,
    &primRealFftComplexTwiddleTableAvx,
    &primRealFftLargeOrderSizesAvx,
    &primRealFftLargeOrderTablesAvx,
    &primZeroBytesAvx,
    &prim::avx::entry::rsqrtEstimate,
};
} // namespace

// Get-size and init both pass the same avxSetup, so they work from the same Avx tables and order
// limits.
PrimStatus primRealFftGetSizeAvx (std::int32_t order, PrimFftFlag flag, std::int32_t hint, std::int32_t* specBytes,
                                  std::int32_t* initBytes, std::int32_t* workBytes)
{
    return primRealFftGetSizeOf (avxSetup, order, flag, hint, specBytes, initBytes, workBytes);
}

PrimStatus primRealFftInitAvx (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                               std::uint8_t* specMem, std::uint8_t* initMem)
{
    return primRealFftInitOf (avxSetup, spec, order, flag, hint, specMem, initMem);
}

// Thin export of prim::avx::forward. All order and scaling dispatch happens in
// entry::forward<Variant>.
PrimStatus primRealFftForwardAvx (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return prim::avx::forward (src, dst, spec, work);
}

PrimStatus primRealFftInverseAvx (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return prim::avx::inverse (src, dst, spec, work);
}

// The direction argument reaches recombineInPlace but is ignored there, as it is in prepass.
void primRealFftRecombineAvx (float* data, std::int32_t d, std::int32_t direction, const float* table)
{
    prim::avx::recombineInPlace (data, d, direction, table);
}

void primRealFftInversePrepassAvx (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                   const float* table)
{
    prim::avx::prepass (src, dst, d, direction, table);
}

// The forward instance, with the inverse flag false. The next export is the inverse one.
void primRealFftMidOrderKernelAvx (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                   const std::int32_t* bitReversal, float* work)
{
    prim::avx::midOrderKernel<false> (src, dst, n, twiddles, bitReversal, work);
}

void primRealFftMidOrderKernelInverseAvx (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                          const std::int32_t* bitReversal, float* work)
{
    prim::avx::midOrderKernel<true> (src, dst, n, twiddles, bitReversal, work);
}

//==============================================================================
// The large orders' members.

namespace
{
using LargeAvx = prim::avx::Large;
} // namespace

// Each large-order export instantiates its largeorder template with LargeAvx and the inverse flag,
// false or true.
void primRealFftLargeOrderDriverAvx (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work)
{
    prim::avx::largeorder::driver<LargeAvx, false> (spec, src, dst, m, work);
}

void primRealFftLargeOrderDriverInverseAvx (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m,
                                            float* work)
{
    prim::avx::largeorder::driver<LargeAvx, true> (spec, src, dst, m, work);
}

void primRealFftLargeOrderStepAvx (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work)
{
    prim::avx::largeorder::step<LargeAvx, false> (spec, data, m, depth, work);
}

void primRealFftLargeOrderStepInverseAvx (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth,
                                          float* work)
{
    prim::avx::largeorder::step<LargeAvx, true> (spec, data, m, depth, work);
}

// The leaf kernel receives interleave unchanged. How it is used is governed by
// LargeAvx::interleaveAnyNonZero inside the template.
void primRealFftLeafKernelAvx (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave)
{
    prim::avx::largeorder::leaf<LargeAvx, false> (data, d, twiddles, work, interleave);
}

void primRealFftLeafKernelInverseAvx (float* data, std::int64_t d, const float* twiddles, float* work,
                                      std::int32_t interleave)
{
    prim::avx::largeorder::leaf<LargeAvx, true> (data, d, twiddles, work, interleave);
}

// Bit reversal works on the 128-bit Narrow type, not on Wide.
void primRealFftBitReverseInPlaceAvx (float* data, std::int64_t M, const std::int32_t* table)
{
    prim::avx::largeorder::bitReverseInPlace<prim::avx::Narrow> (data, M, table);
}

void primRealFftBitReverseAvx (const float* src, float* dst, std::int64_t M, const std::int32_t* table)
{
    prim::avx::largeorder::bitReverse<prim::avx::Narrow> (src, dst, M, table);
}

void primRealFftBlockReverseAvx (float* block, std::int64_t count, const std::int32_t* swapList)
{
    prim::avx::largeorder::blockReverse<prim::avx::Narrow> (block, count, swapList);
}

// The 128 and 32 members differ only in the ElementPairs argument, 16 versus 4. Both treat block
// as raw bytes.
void primRealFftBlockReverse128Avx (void* block, std::int64_t count, const std::int32_t* swapList)
{
    namespace permute = prim::avx::permute;
    permute::reverseBySwapList<permute::ElementPairs<16>> (static_cast<unsigned char*> (block), count, swapList);
}

void primRealFftBlockReverse32Avx (void* block, std::int64_t count, const std::int32_t* swapList)
{
    namespace permute = prim::avx::permute;
    permute::reverseBySwapList<permute::ElementPairs<4>> (static_cast<unsigned char*> (block), count, swapList);
}

void primRealFftBlockReversePairsAvx (void* block, std::int64_t count, const std::int32_t* swapList)
{
    prim::avx::largeorder::blockReverseByPairs<prim::avx::Narrow> (block, count, swapList);
}

// Gather and scatter read their settings from LargeAvx. Scatter also passes interleave through.
void primRealFftGatherRowsAvx (const float* src, float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols)
{
    prim::avx::largeorder::gather<LargeAvx> (src, work, stride, rows, cols);
}

void primRealFftScatterRowsAvx (float* dst, const float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols,
                                std::int32_t interleave)
{
    prim::avx::largeorder::scatter<LargeAvx> (dst, work, stride, rows, cols, interleave);
}

// The radix-8 passes go through columnPass, and the radix-4 passes through radix4Pass, both over
// Wide, with direction fixed at compile time.
void primRealFftRadix8ForwardAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    prim::avx::largeorder::columnPass<prim::avx::Wide, 8, false> (buffer, h, g, twiddles);
}

void primRealFftRadix8InverseAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    prim::avx::largeorder::columnPass<prim::avx::Wide, 8, true> (buffer, h, g, twiddles);
}

void primRealFftRadix4ForwardAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    prim::avx::largeorder::radix4Pass<prim::avx::Wide, false> (buffer, h, g, twiddles);
}

void primRealFftRadix4InverseAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    prim::avx::largeorder::radix4Pass<prim::avx::Wide, true> (buffer, h, g, twiddles);
}

// The unnamed fifth argument is ignored; only chunk is passed on to radix2Stages.
void primRealFftRadix2ForwardAvx (float* data, std::int64_t total, std::int64_t block, const float* table, std::int32_t,
                                  std::int32_t chunk)
{
    prim::avx::largeorder::radix2Stages<false> (data, total, block, table, chunk);
}

void primRealFftRadix2InverseAvx (float* data, std::int64_t total, std::int64_t block, const float* table, std::int32_t,
                                  std::int32_t chunk)
{
    prim::avx::largeorder::radix2Stages<true> (data, total, block, table, chunk);
}

PrimStatus primCopyBytesAvx (const void* src, void* dst, std::int32_t bytes)
{
    // On a bad count or pointer, the status is returned before any byte is copied.
    if (const PrimStatus status = primCheckEntry (bytes, src, dst); status != primOk)
        return status;
    // From 32 KB the string move, below it the vector copy.
    if (bytes >= 32768)
        primCopyKernelMovs (src, dst, bytes);
    else
        primCopyKernelAvx (src, dst, bytes);
    // Neither copy kernel reports a status, so a call that passes the entry check always returns
    // primOk. For example, 32767 bytes take the vector copy and 32768 bytes take the string move.
    return primOk;
}

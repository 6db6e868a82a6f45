// The real FFT of a 128-bit variant (Sse42 or Sse3), over its choices:
//
//     struct Choice
//     {
//         using Ops = ...;                                   // Sse42Ops or Sse3Ops
//         static constexpr PrimRealFftVariant tag;
//         static constexpr bool splitRecombination;          // Sse3: split parts and split-block tables
//         static constexpr std::int32_t twoLevelPoints;      // d from which the tables are two-level
//         static constexpr bool direct16;                    // Sse3: 16 points computed directly
//         static PrimRealFftPassPlan plan (std::int32_t m);
//         static const PrimRealFftKernelTable<6>& table();       // the variant's global table
//         static constexpr int lastMidOrder;                      // of the mid-order kernel
//         static constexpr int splitBandOrder;                    // Sse3: 17; Sse42: 0
//         static const PrimRealFftLargeOrderShape& largeShape();
//         static constexpr std::int32_t gatherRouteBelow;         // see kernels/RealFftLargeOrder.h
//         static constexpr std::int32_t copyThenReverseFrom;
//         static constexpr std::int64_t copyChunkBytes;
//         static PrimStatus copy (const void* src, void* dst, std::int32_t bytes);  // primCopyBytes
//         static constexpr auto mulConst;                         // primMulConst
//     };
//
// A target header (see simd/Sse2Ops.h), included after the kernel headers.

using Pairs = Complex128<Choice::Ops>;

constexpr float midOrderH = 0.70710683f; // bits 0x3F3504F4, one unit above sqrt (1/2)

template <bool inverse>
void midOrderKernel (const float* src, float* dst, std::int64_t n, const float* twiddles,
                     const std::int32_t* bitReversal, float* work)
{
    static constexpr midorder::KernelShape shape { &Choice::plan, midOrderH, Choice::direct16 };
    midorder::run<Pairs, Pairs, inverse> (src, dst, n, twiddles, bitReversal, work, shape);
}

template <bool forward, recombine::Form form>
void recombinePass (const float* src, float* dst, std::int64_t d, const float* table)
{
    if constexpr (Choice::splitRecombination)
        recombine::SplitPass<Choice::Ops, forward, form>::run (src, dst, d, table);
    else
        recombine::InterleavedPass<Pairs, forward, form>::run (src, dst, d, table);
}

void recombineInPlace (float* data, std::int32_t d, std::int32_t, const float* table)
{
    if (d >= Choice::twoLevelPoints)
        recombinePass<true, recombine::Form::twoLevel> (data, data, d, table);
    else
        recombinePass<true, recombine::Form::direct> (data, data, d, table);
}

void prepass (const float* src, float* dst, std::int32_t d, std::int32_t, const float* table)
{
    if (d >= Choice::twoLevelPoints)
        recombinePass<false, recombine::Form::twoLevel> (src, dst, d, table);
    else
        recombinePass<false, recombine::Form::direct> (src, dst, d, table);
}

//==============================================================================
// The own members of the kernel table. Half-size kernels of 16 = 4 x 4 and
// 32 = 8 x 4 points; the scaled 16-point members scale the operands of their
// final butterflies, the 32-point ones their results.
using halfsize::ScalePoint;

template <int rows, bool inverse>
void complexKernel (const float* src, float* dst)
{
    halfsize::transformRowsByRadix<Pairs, rows, 4, inverse, ScalePoint::none> (src, dst, 1.0f);
}

template <int rows, bool inverse>
void scaledComplexKernel (const float* src, float* dst, float scale)
{
    constexpr ScalePoint point = rows == 4 ? ScalePoint::finalButterflyOperands : ScalePoint::results;
    halfsize::transformRowsByRadix<Pairs, rows, 4, inverse, point> (src, dst, scale);
}

constexpr PrimRealFftKernelEntry plain (PrimRealFftKernel kernel) { return { kernel, nullptr }; }
constexpr PrimRealFftKernelEntry scaled (PrimRealFftScaledKernel kernel) { return { nullptr, kernel }; }

/** The 48 entries; the members of orders 0 to 2 (direct) and 1 and 2
    (half-size) are the ones both 128-bit tables share. */
constexpr PrimRealFftKernelTable<6> kernelTable()
{
    namespace shared = prim::sse2;
    return { {
        // Forward: direct kernels of orders 0 .. 5, unscaled then scaled.
        plain (&shared::copyReal),
        plain (&shared::real1),
        plain (&shared::forwardReal2),
        plain (&direct::unscaled<&direct::forward3<false>>),
        plain (&direct::unscaled<&direct::forward4<false>>),
        plain (&direct::unscaled<&direct::forward5<false>>),
        scaled (&shared::scaledReal0),
        scaled (&shared::scaledReal1),
        scaled (&shared::scaledForwardReal2),
        scaled (&direct::forward3<true>),
        scaled (&direct::forward4<true>),
        scaled (&direct::forward5<true>),
        // Forward: half-size kernels of the real orders 1 .. 6 (1 .. 32 points).
        plain (&shared::copyComplex),
        plain (&shared::complex2),
        plain (&direct::unscaled<&halfsize::points4<false, false>>),
        plain (&direct::unscaled<&halfsize::points8<false, false>>),
        plain (&complexKernel<4, false>),
        plain (&complexKernel<8, false>),
        scaled (&shared::scaledComplex1),
        scaled (&shared::scaledComplex2),
        scaled (&halfsize::points4<false, true>),
        scaled (&halfsize::points8<false, true>),
        scaled (&scaledComplexKernel<4, false>),
        scaled (&scaledComplexKernel<8, false>),

        // Inverse: orders 0 and 1 of both families serve both directions.
        plain (&shared::copyReal),
        plain (&shared::real1),
        plain (&shared::inverseReal2),
        plain (&direct::unscaled<&direct::inverse3<false>>),
        plain (&direct::unscaled<&direct::inverse4<false>>),
        plain (&direct::unscaled<&direct::inverse5<false>>),
        scaled (&shared::scaledReal0),
        scaled (&shared::scaledReal1),
        scaled (&shared::scaledInverseReal2),
        scaled (&direct::inverse3<true>),
        scaled (&direct::inverse4<true>),
        scaled (&direct::inverse5<true>),
        plain (&shared::copyComplex),
        plain (&shared::complex2),
        plain (&direct::unscaled<&halfsize::points4<true, false>>),
        plain (&direct::unscaled<&halfsize::points8<true, false>>),
        plain (&complexKernel<4, true>),
        plain (&complexKernel<8, true>),
        scaled (&shared::scaledComplex1),
        scaled (&shared::scaledComplex2),
        scaled (&halfsize::points4<true, true>),
        scaled (&halfsize::points8<true, true>),
        scaled (&scaledComplexKernel<4, true>),
        scaled (&scaledComplexKernel<8, true>),
    } };
}

//==============================================================================
// The large orders.

struct Large
{
    using Wide = Pairs;
    using Narrow = Pairs;
    static const PrimRealFftLargeOrderShape& shape() { return Choice::largeShape(); }
    static PrimRealFftPassPlan leafPlan (std::int32_t m) { return Choice::plan (m); }
    static constexpr int gatherStep = 8;
    static constexpr bool rowsAtLeastOnce = true;
    static constexpr bool interleaveAnyNonZero = false;
    static constexpr std::int32_t gatherRouteBelow = Choice::gatherRouteBelow;
    static constexpr std::int32_t copyThenReverseFrom = Choice::copyThenReverseFrom;
    static constexpr std::int64_t copyChunkBytes = Choice::copyChunkBytes;
    static PrimStatus copy (const void* src, void* dst, std::int32_t bytes) { return Choice::copy (src, dst, bytes); }
    static constexpr auto multiply = &entry::multiplyBy<Choice::mulConst>;
};

/** The band of the one order whose rows fit a leaf whole (Sse3 order 17): the
    bit reversal of the 65536 values, the leaf with interleaved output, the
    scaling of the direction. */
template <bool inverse>
void splitBandTransform (const float* src, float* dst, const PrimRealFftSpec* spec, float* work)
{
    constexpr std::int64_t points = 65536;
    if (src == dst)
        largeorder::bitReverseInPlace<Pairs> (dst, points, spec->bitReversal);
    else
        largeorder::bitReverse<Pairs> (src, dst, points, spec->bitReversal);
    largeorder::leaf<Large, inverse> (dst, points, spec->twiddles, work, 1);
    if ((inverse ? spec->inverseScaled : spec->forwardScaled) != 0)
        Large::multiply (dst, 2 * points, spec->scale);
}

//==============================================================================
struct Variant
{
    static constexpr PrimRealFftVariant tag = Choice::tag;
    static constexpr int lastHalfSizeOrder = 6;
    static constexpr int lastMidOrder = Choice::lastMidOrder;
    static constexpr int splitBandOrder = Choice::splitBandOrder;
    static const PrimRealFftKernelTable<6>& table() { return Choice::table(); }
    static constexpr auto midOrder = &midOrderKernel<false>;
    static constexpr auto midOrderInverse = &midOrderKernel<true>;
    static constexpr auto recombine = &recombineInPlace;
    static constexpr auto inversePrepass = &prepass;
    static constexpr auto multiply = &entry::multiplyBy<Choice::mulConst>;
    static constexpr auto largeOrder = &largeorder::driver<Large, false>;
    static constexpr auto largeOrderInverse = &largeorder::driver<Large, true>;
    template <bool inverse>
    static void splitBand (const float* src, float* dst, const PrimRealFftSpec* spec, float* work)
    {
        splitBandTransform<inverse> (src, dst, spec, work);
    }
};

PrimStatus forward (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return entry::forward<Variant> (src, dst, spec, work);
}

PrimStatus inverse (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    return entry::inverse<Variant> (src, dst, spec, work);
}

// The Sse42 copies of the threshold kernels. They use SSE2 and SSE3 alone, so
// the block is built for SSE3.

#include "primitives/ThresholdKernels.h"
#include "primitives/src/FloatBits.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ThresholdKernels.h"
} // namespace prim::sse42

using namespace prim::sse42;

//==============================================================================
// Clamping to the level.

void primThresholdLevelInt16Sse42 (int level, const std::int16_t* src, std::int16_t* dst, int n, int above)
{
    // The int level is narrowed to int16_t at this call, so a level outside the int16 range does
    // not arrive unchanged. The above flag is forwarded as an int and its meaning is left to
    // clampInt16.
    clampInt16 (static_cast<std::int16_t> (level), src, dst, n, above);
}

// Unlike the int16 form, the level comes by pointer and is forwarded without being read here, so
// any dereference and its null handling happen in clampDouble.
void primThresholdLevelDoubleSse42 (const double* level, const double* src, double* dst, int n, int above)
{
    clampDouble (level, src, dst, n, above);
}

// The single buffer serves as both source and destination, so the kernel reads and overwrites each
// element in place.
void primThresholdLevelDoubleInPlaceSse42 (const double* level, double* srcDst, int n, int above)
{
    clampDoubleInPlace (level, srcDst, n, above);
}

// The template bool picks the direction at compile time: false for below, true for above. The
// level comes last here, unlike the int16 and double clamp forms, which take it first.
void primThresholdLevelBelowInt32InPlaceSse42 (std::int32_t* srcDst, int n, std::int32_t level)
{
    clampInt32InPlace<false> (srcDst, n, level);
}

// Copying form of the below clamp. It reads src and writes dst with the same false flag as the
// in-place form.
void primThresholdLevelBelowInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    clampInt32<false> (src, dst, n, level);
}

// true selects the above clamp, mirroring the below forms just before.
void primThresholdLevelAboveInt32InPlaceSse42 (std::int32_t* srcDst, int n, std::int32_t level)
{
    clampInt32InPlace<true> (srcDst, n, level);
}

void primThresholdLevelAboveInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    // Copying above clamp. This is the same kernel family as the in-place form, with separate src
    // and dst.
    clampInt32<true> (src, dst, n, level);
}

//==============================================================================
// Thresholds with a replacement value.

void primThresholdBelowInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, int value)
{
    // In this family true means below, the opposite of the clampInt32 and clampAbs convention, so
    // swapping the flags here flips the behaviour. The level and replacement value are both
    // narrowed from int to int16_t.
    thresholdInt16<true> (src, dst, n, static_cast<std::int16_t> (level), static_cast<std::int16_t> (value));
}

void primThresholdAboveInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, int value)
{
    // false selects the above threshold; level and value are narrowed to int16_t as in the below
    // form.
    thresholdInt16<false> (src, dst, n, static_cast<std::int16_t> (level), static_cast<std::int16_t> (value));
}

void primThresholdBelowDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value)
{
    // The level and replacement value stay pointers and are passed through unread, so the kernel
    // reads them.
    thresholdDouble<true> (src, dst, n, level, value);
}

void primThresholdAboveDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value)
{
    thresholdDouble<false> (src, dst, n, level, value);
}

void primThresholdBelowDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value)
{
    // In-place below threshold. It keeps the same true-means-below convention as the copying
    // double forms.
    thresholdDoubleInPlace<true> (srcDst, n, level, value);
}

void primThresholdAboveDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value)
{
    // In-place above threshold with false, as in thresholdDouble.
    thresholdDoubleInPlace<false> (srcDst, n, level, value);
}

//==============================================================================
// Below and above in one pass.

void primThresholdBelowAboveFloatInPlaceSse42 (float* srcDst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove)
{
    // The four level and value pointers are bundled into one functor per call. runElementwise
    // applies it with the given loop shape; the in-place and copying float forms differ only in
    // the Copies policy.
    runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::InPlace> (srcDst, srcDst, n, belowAboveFloats (levelBelow, valueBelow, levelAbove, valueAbove));
}

void primThresholdBelowAboveFloatSse42 (const float* src, float* dst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove)
{
    // Copying float form: the same loop shape and functor as the in-place one, with Copies::Three
    // instead of Copies::InPlace.
    runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::Three> (src, dst, n, belowAboveFloats (levelBelow, valueBelow, levelAbove, valueAbove));
}

void primThresholdBelowAboveDoubleInPlaceSse42 (double* srcDst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove)
{
    // The double forms use a Loop with different parameters and the Peel::OnceWhenBit3 policy
    // instead of Peel::UntilAligned. The loop template decides what that means for the leading
    // elements.
    runElementwise<Loop<8, 2, Peel::OnceWhenBit3>, Copies::InPlace> (srcDst, srcDst, n, belowAboveDoubles (levelBelow, valueBelow, levelAbove, valueAbove));
}

void primThresholdBelowAboveDoubleSse42 (const double* src, double* dst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove)
{
    runElementwise<Loop<8, 2, Peel::OnceWhenBit3>, Copies::Three> (src, dst, n, belowAboveDoubles (levelBelow, valueBelow, levelAbove, valueAbove));
}

// The int levels and values go to belowAboveInt16s without a cast here, unlike the int16 threshold
// and clamp forms, which narrow at the call.
void primThresholdBelowAboveInt16InPlaceSse42 (std::int16_t* srcDst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove)
{
    runElementwise<Loop<2, 8, Peel::UntilAligned>, Copies::InPlace> (srcDst, srcDst, n, belowAboveInt16s (levelBelow, valueBelow, levelAbove, valueAbove));
}

void primThresholdBelowAboveInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove)
{
    runElementwise<Loop<2, 8, Peel::UntilAligned>, Copies::Three> (src, dst, n, belowAboveInt16s (levelBelow, valueBelow, levelAbove, valueAbove));
}

void primThresholdBelowAboveInt32InPlaceSse42 (std::int32_t* srcDst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove)
{
    // This is the only below-and-above form that adds WriteBack::WhenChanged. The policy sits next
    // to Copies::InPlace, where source and destination are the same buffer.
    runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::InPlace, WriteBack::WhenChanged> (srcDst, srcDst, n, belowAboveInt32s (levelBelow, valueBelow, levelAbove, valueAbove));
}

void primThresholdBelowAboveInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove)
{
    // The copying int32 form differs from the in-place one in two ways. It uses Loop<4, 8, ...>
    // instead of Loop<4, 4, ...>, and it instantiates belowAboveInt32s<true> rather than the
    // default template argument. Keep both choices when editing either call.
    runElementwise<Loop<4, 8, Peel::UntilAligned>, Copies::Three> (src, dst, n, belowAboveInt32s<true> (levelBelow, valueBelow, levelAbove, valueAbove));
}

//==============================================================================
// Clamping the absolute value of real data.

void primThresholdBelowAbsInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level)
{
    // Absolute-value clamps follow the clampInt32 convention: false selects below, true above. The
    // level is narrowed to int16_t.
    clampAbsInt16<false> (src, dst, n, static_cast<std::int16_t> (level));
}

void primThresholdAboveAbsInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level)
{
    clampAbsInt16<true> (src, dst, n, static_cast<std::int16_t> (level));
}

void primThresholdBelowAbsInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    // The int32 level is passed without conversion.
    clampAbsInt32<false> (src, dst, n, level);
}

void primThresholdAboveAbsInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    clampAbsInt32<true> (src, dst, n, level);
}

void primThresholdBelowAbsFloatSse42 (const float* src, float* dst, int n, const float* level)
{
    // Float and double absolute clamps take the level by pointer and forward it unread.
    clampAbsFloat<false> (src, dst, n, level);
}

void primThresholdAboveAbsFloatSse42 (const float* src, float* dst, int n, const float* level)
{
    clampAbsFloat<true> (src, dst, n, level);
}

void primThresholdBelowAbsDoubleSse42 (const double* src, double* dst, int n, const double* level)
{
    clampAbsDouble<false> (src, dst, n, level);
}

void primThresholdAboveAbsDoubleSse42 (const double* src, double* dst, int n, const double* level)
{
    clampAbsDouble<true> (src, dst, n, level);
}

//==============================================================================
// Clamping the magnitude of float and double complex values.

void primThresholdMagnitudeComplexFloatInPlaceSse42 (const float* level, float* srcDst, int n, int above)
{
    // Only above == 1 selects the upper clamp; 0, 2, -1 and every other value select the lower
    // one. The level is dereferenced here, so it must point to a valid float. The double and int16
    // magnitude forms instead test above != 0, so a flag of 2 means above there and below here.
    if (above == 1)
        clampMagnitudeComplexFloatInPlace<true> (*level, srcDst, n);
    else
        clampMagnitudeComplexFloatInPlace<false> (*level, srcDst, n);
}

void primThresholdMagnitudeComplexFloatSse42 (const float* level, const float* src, float* dst, int n, int above)
{
    // Same dispatch as the in-place float form: only exactly 1 selects above.
    if (above == 1)
        clampMagnitudeComplexFloat<true> (*level, src, dst, n);
    else
        clampMagnitudeComplexFloat<false> (*level, src, dst, n);
}

void primThresholdMagnitudeComplexDoubleSse42 (const double* level, const double* src, double* dst, int n, int above)
{
    // Any nonzero flag selects the upper clamp, and the level is dereferenced before the call.
    if (above != 0)
        clampMagnitudeComplexDouble<true> (*level, src, dst, n);
    else
        clampMagnitudeComplexDouble<false> (*level, src, dst, n);
}

//==============================================================================
// Clamping the magnitude of 16-bit integer complex values.

void primThresholdMagnitudeComplexInt16Sse42 (int level, const std::int16_t* src, std::int16_t* dst, int n, int above)
{
    // Any nonzero flag selects above. The level is narrowed to int16_t before the magnitude kernel
    // sees it.
    if (above != 0)
        clampMagnitudeInt16Complex<true> (static_cast<std::int16_t> (level), src, dst, n);
    else
        clampMagnitudeInt16Complex<false> (static_cast<std::int16_t> (level), src, dst, n);
}

//==============================================================================
// Complex thresholds with a replacement value.

void primThresholdBelowComplexInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value)
{
    // The level is narrowed to a scalar int16_t, while the replacement value stays a pointer into
    // caller memory. true selects below, as in thresholdInt16.
    thresholdInt16Complex<true> (src, dst, n, static_cast<std::int16_t> (level), value);
}

void primThresholdAboveComplexInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value)
{
    // false selects above; the value pointer is forwarded unread.
    thresholdInt16Complex<false> (src, dst, n, static_cast<std::int16_t> (level), value);
}

void primThresholdBelowComplexFloatSse42 (const float* src, float* dst, int n, const float* level, const float* value)
{
    // Complex float thresholds keep both level and value as pointers and use the true-means-below
    // convention.
    thresholdComplexFloat<true> (src, dst, n, level, value);
}

void primThresholdAboveComplexFloatSse42 (const float* src, float* dst, int n, const float* level, const float* value)
{
    thresholdComplexFloat<false> (src, dst, n, level, value);
}

void primThresholdBelowComplexDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value)
{
    // Complex double copying form, with the same flag convention as the float one.
    thresholdComplexDouble<true> (src, dst, n, level, value);
}

void primThresholdAboveComplexDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value)
{
    thresholdComplexDouble<false> (src, dst, n, level, value);
}

void primThresholdBelowComplexDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value)
{
    // In-place complex double threshold over one buffer.
    thresholdComplexDoubleInPlace<true> (srcDst, n, level, value);
}

void primThresholdAboveComplexDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value)
{
    thresholdComplexDoubleInPlace<false> (srcDst, n, level, value);
}

#pragma GCC pop_options

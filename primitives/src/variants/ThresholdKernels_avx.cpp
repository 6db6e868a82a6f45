// The Avx copies of the threshold kernels: the SSE code, VEX-encoded, clearing
// the upper register halves before each return.

#include "primitives/ThresholdKernels.h"
#include "primitives/src/FloatBits.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ThresholdKernels.h"
} // namespace prim::avx

using namespace prim::avx;

//==============================================================================
// Clamping to the level.

void primThresholdLevelInt16Avx (int level, const std::int16_t* src, std::int16_t* dst, int n, int above)
{
    // level arrives as int and is narrowed to int16 before clamping, so out-of-range levels wrap:
    // 40000 becomes -25536.
    clampInt16 (static_cast<std::int16_t> (level), src, dst, n, above);
    // Clearing the upper YMM halves after each kernel keeps this VEX-encoded code from slowing
    // later legacy SSE instructions in the caller; every entry in this file ends this way.
    _mm256_zeroupper();
}

void primThresholdLevelDoubleAvx (const double* level, const double* src, double* dst, int n, int above)
{
    // Double levels arrive by pointer and go to the kernel as given; above is forwarded, not
    // tested here.
    clampDouble (level, src, dst, n, above);
    _mm256_zeroupper();
}

void primThresholdLevelDoubleInPlaceAvx (const double* level, double* srcDst, int n, int above)
{
    clampDoubleInPlace (level, srcDst, n, above);
    _mm256_zeroupper();
}

void primThresholdLevelBelowInt32InPlaceAvx (std::int32_t* srcDst, int n, std::int32_t level)
{
    // In the clamp kernels the template flag is true for Above and false for Below.
    clampInt32InPlace<false> (srcDst, n, level);
    _mm256_zeroupper();
}

void primThresholdLevelBelowInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    clampInt32<false> (src, dst, n, level);
    _mm256_zeroupper();
}

void primThresholdLevelAboveInt32InPlaceAvx (std::int32_t* srcDst, int n, std::int32_t level)
{
    clampInt32InPlace<true> (srcDst, n, level);
    _mm256_zeroupper();
}

void primThresholdLevelAboveInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    clampInt32<true> (src, dst, n, level);
    _mm256_zeroupper();
}

//==============================================================================
// Thresholds with a replacement value.

void primThresholdBelowInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, int value)
{
    // In the replacement-value kernels the flag runs the other way from the clamp kernels: true
    // selects Below and false selects Above. Both level and value are narrowed to int16.
    thresholdInt16<true> (src, dst, n, static_cast<std::int16_t> (level), static_cast<std::int16_t> (value));
    _mm256_zeroupper();
}

void primThresholdAboveInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, int value)
{
    thresholdInt16<false> (src, dst, n, static_cast<std::int16_t> (level), static_cast<std::int16_t> (value));
    _mm256_zeroupper();
}

void primThresholdBelowDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value)
{
    // Level and value stay pointers here and are handed to the kernel undereferenced.
    thresholdDouble<true> (src, dst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdAboveDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value)
{
    thresholdDouble<false> (src, dst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdBelowDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value)
{
    // The in-place variants take one array and are otherwise called like the two-array forms.
    thresholdDoubleInPlace<true> (srcDst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdAboveDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value)
{
    thresholdDoubleInPlace<false> (srcDst, n, level, value);
    _mm256_zeroupper();
}

//==============================================================================
// Below and above in one pass.

void primThresholdBelowAboveFloatInPlaceAvx (float* srcDst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove)
{
    // One runElementwise call receives both bounds: srcDst is passed as both source and
    // destination with Copies::InPlace, and the operation is built from the four pointers.
    runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::InPlace> (srcDst, srcDst, n, belowAboveFloats (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveFloatAvx (const float* src, float* dst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove)
{
    // Copies::Three selects the separate-destination form, with the same loop shape and operation
    // as the in-place call.
    runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::Three> (src, dst, n, belowAboveFloats (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveDoubleInPlaceAvx (double* srcDst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove)
{
    // Doubles use Loop<8, 2> with Peel::OnceWhenBit3, while the float, int16 and int32 runs peel
    // with Peel::UntilAligned.
    runElementwise<Loop<8, 2, Peel::OnceWhenBit3>, Copies::InPlace> (srcDst, srcDst, n, belowAboveDoubles (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveDoubleAvx (const double* src, double* dst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove)
{
    runElementwise<Loop<8, 2, Peel::OnceWhenBit3>, Copies::Three> (src, dst, n, belowAboveDoubles (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveInt16InPlaceAvx (std::int16_t* srcDst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove)
{
    // The int16 runs use Loop<2, 8>; the int levels and values are handed to belowAboveInt16s with
    // no cast here.
    runElementwise<Loop<2, 8, Peel::UntilAligned>, Copies::InPlace> (srcDst, srcDst, n, belowAboveInt16s (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove)
{
    runElementwise<Loop<2, 8, Peel::UntilAligned>, Copies::Three> (src, dst, n, belowAboveInt16s (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveInt32InPlaceAvx (std::int32_t* srcDst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove)
{
    // Only the in-place int32 call adds WriteBack::WhenChanged; the other runElementwise calls
    // pass no WriteBack argument.
    runElementwise<Loop<4, 4, Peel::UntilAligned>, Copies::InPlace, WriteBack::WhenChanged> (srcDst, srcDst, n, belowAboveInt32s (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

void primThresholdBelowAboveInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove)
{
    // The copying int32 form differs from the in-place one in two ways: it uses Loop<4, 8> instead
    // of Loop<4, 4>, and it instantiates belowAboveInt32s with true.
    runElementwise<Loop<4, 8, Peel::UntilAligned>, Copies::Three> (src, dst, n, belowAboveInt32s<true> (levelBelow, valueBelow, levelAbove, valueAbove));
    _mm256_zeroupper();
}

//==============================================================================
// Clamping the absolute value of real data.

void primThresholdBelowAbsInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level)
{
    // The absolute-value clamps follow the clamp convention: false for Below, true for Above.
    clampAbsInt16<false> (src, dst, n, static_cast<std::int16_t> (level));
    _mm256_zeroupper();
}

void primThresholdAboveAbsInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level)
{
    clampAbsInt16<true> (src, dst, n, static_cast<std::int16_t> (level));
    _mm256_zeroupper();
}

void primThresholdBelowAbsInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    clampAbsInt32<false> (src, dst, n, level);
    _mm256_zeroupper();
}

void primThresholdAboveAbsInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level)
{
    clampAbsInt32<true> (src, dst, n, level);
    _mm256_zeroupper();
}

void primThresholdBelowAbsFloatAvx (const float* src, float* dst, int n, const float* level)
{
    // The float and double absolute-value clamps exist only in the Below form in this file.
    clampAbsFloat<false> (src, dst, n, level);
    _mm256_zeroupper();
}

void primThresholdBelowAbsDoubleAvx (const double* src, double* dst, int n, const double* level)
{
    clampAbsDouble<false> (src, dst, n, level);
    _mm256_zeroupper();
}

//==============================================================================
// Clamping the magnitude of float and double complex values.

void primThresholdMagnitudeComplexFloatInPlaceAvx (const float* level, float* srcDst, int n, int above)
{
    // Here and in the float copy below, only above == 1 selects the upper clamp, so above == 2
    // takes the lower one. The level pointer is dereferenced before the call, so it must be valid.
    if (above == 1)
        clampMagnitudeComplexFloatInPlace<true> (*level, srcDst, n);
    else
        clampMagnitudeComplexFloatInPlace<false> (*level, srcDst, n);
    _mm256_zeroupper();
}

void primThresholdMagnitudeComplexFloatAvx (const float* level, const float* src, float* dst, int n, int above)
{
    if (above == 1)
        clampMagnitudeComplexFloat<true> (*level, src, dst, n);
    else
        clampMagnitudeComplexFloat<false> (*level, src, dst, n);
    _mm256_zeroupper();
}

void primThresholdMagnitudeComplexDoubleAvx (const double* level, const double* src, double* dst, int n, int above)
{
    // The double and int16 magnitude entries test above != 0 instead, so above == 2 selects the
    // upper clamp there.
    if (above != 0)
        clampMagnitudeComplexDouble<true> (*level, src, dst, n);
    else
        clampMagnitudeComplexDouble<false> (*level, src, dst, n);
    _mm256_zeroupper();
}

//==============================================================================
// Clamping the magnitude of 16-bit integer complex values.

void primThresholdMagnitudeComplexInt16Avx (int level, const std::int16_t* src, std::int16_t* dst, int n, int above)
{
    // level is narrowed to int16, as in the real int16 clamp.
    if (above != 0)
        clampMagnitudeInt16Complex<true> (static_cast<std::int16_t> (level), src, dst, n);
    else
        clampMagnitudeInt16Complex<false> (static_cast<std::int16_t> (level), src, dst, n);
    _mm256_zeroupper();
}

//==============================================================================
// Complex thresholds with a replacement value.

void primThresholdBelowComplexInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value)
{
    // level is narrowed to int16 while the replacement value stays a pointer, passed to the kernel
    // as given.
    thresholdInt16Complex<true> (src, dst, n, static_cast<std::int16_t> (level), value);
    _mm256_zeroupper();
}

void primThresholdAboveComplexInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value)
{
    thresholdInt16Complex<false> (src, dst, n, static_cast<std::int16_t> (level), value);
    _mm256_zeroupper();
}

void primThresholdBelowComplexFloatAvx (const float* src, float* dst, int n, const float* level, const float* value)
{
    // The float complex thresholds take both level and value by pointer, with the same
    // Below-is-true flag as the real thresholds.
    thresholdComplexFloat<true> (src, dst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdAboveComplexFloatAvx (const float* src, float* dst, int n, const float* level, const float* value)
{
    thresholdComplexFloat<false> (src, dst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdBelowComplexDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value)
{
    thresholdComplexDouble<true> (src, dst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdAboveComplexDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value)
{
    thresholdComplexDouble<false> (src, dst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdBelowComplexDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value)
{
    // The in-place complex double pair mirrors the two-array pair above, with srcDst as the only
    // array.
    thresholdComplexDoubleInPlace<true> (srcDst, n, level, value);
    _mm256_zeroupper();
}

void primThresholdAboveComplexDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value)
{
    thresholdComplexDoubleInPlace<false> (srcDst, n, level, value);
    _mm256_zeroupper();
}

#pragma GCC pop_options

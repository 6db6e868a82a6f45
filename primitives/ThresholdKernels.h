#pragma once

#include <cstdint>

//==============================================================================
// Threshold kernels for further element types: 16- and 32-bit integers, doubles,
// and interleaved complex values (re, im pairs; a count counts values). Nothing
// in the program calls them. Each is an inner kernel: it checks nothing and
// reports nothing, so its caller guarantees valid pointers, a source and
// destination that are the same array or do not overlap, and the levels each
// kind states. An out-of-place kernel may be given src == dst. A count below 1
// touches nothing.
//
// The Avx and Sse42 copies (named operation, type word, InPlace, variant) and
// the Sse3 copies (named after the SSE3 block's kernels) run the same 128-bit
// SSE2/SSE3 code; the Avx copies clear the upper register halves on return.
// Comparisons are strict: a value equal to its level is never replaced.
// Integer comparisons are signed; a 16-bit level or value is the low half of
// its 32-bit argument. Floating-point levels and values come by pointer, read
// once on entry.

//==============================================================================
// Clamping to the level.
//
// primThresholdLevel (level, src, dst, n, above): above != 0 writes the smaller
// of x and level, above == 0 the larger. For doubles the minimum or maximum
// takes x first, so a NaN element becomes the level; the out-of-place kernel's
// last element, when the count after its peel is odd, takes the level first
// instead and so keeps a NaN (and, for an element equal to the level, the
// element's zero sign).
//
// primThresholdLevelBelow (src, dst, n, level): x < level becomes level.
// primThresholdLevelAbove (src, dst, n, level): x > level becomes level.
// The in-place below clamp writes back only body blocks that change (its peel
// and tail write every element); the in-place above clamp writes nothing that
// does not change.

void primThresholdLevelInt16Avx (int level, const std::int16_t* src, std::int16_t* dst, int n, int above);
void primThresholdLevelInt16Sse42 (int level, const std::int16_t* src, std::int16_t* dst, int n, int above);
void primClampInt16KernelSse3 (int level, const std::int16_t* src, std::int16_t* dst, int n, int above);

void primThresholdLevelDoubleAvx (const double* level, const double* src, double* dst, int n, int above);
void primThresholdLevelDoubleSse42 (const double* level, const double* src, double* dst, int n, int above);
void primClampFloat64KernelSse3 (const double* level, const double* src, double* dst, int n, int above);

void primThresholdLevelDoubleInPlaceAvx (const double* level, double* srcDst, int n, int above);
void primThresholdLevelDoubleInPlaceSse42 (const double* level, double* srcDst, int n, int above);
void primClampFloat64InPlaceKernelSse3 (const double* level, double* srcDst, int n, int above);

void primThresholdLevelBelowInt32InPlaceAvx (std::int32_t* srcDst, int n, std::int32_t level);
void primThresholdLevelBelowInt32InPlaceSse42 (std::int32_t* srcDst, int n, std::int32_t level);
void primClampBelowInt32InPlaceKernelSse3 (std::int32_t* srcDst, int n, std::int32_t level);

void primThresholdLevelBelowInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primThresholdLevelBelowInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primClampBelowInt32KernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);

void primThresholdLevelAboveInt32InPlaceAvx (std::int32_t* srcDst, int n, std::int32_t level);
void primThresholdLevelAboveInt32InPlaceSse42 (std::int32_t* srcDst, int n, std::int32_t level);
void primClampAboveInt32InPlaceKernelSse3 (std::int32_t* srcDst, int n, std::int32_t level);

void primThresholdLevelAboveInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primThresholdLevelAboveInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primClampAboveInt32KernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);

//==============================================================================
// Thresholds with a replacement value.
//
// primThresholdBelow (src, dst, n, level, value): doubles keep x where
// level <= x and write value otherwise, so a NaN element (and every element
// under a NaN level) becomes value; 16-bit integers x < level becomes value.
// primThresholdAbove (src, dst, n, level, value): x > level becomes value; a
// NaN element stays, and a NaN level replaces nothing. Every block is written.

void primThresholdBelowInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, int value);
void primThresholdBelowInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, int value);
void primThresholdBelowInt16KernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int level, int value);

void primThresholdAboveInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, int value);
void primThresholdAboveInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, int value);
void primThresholdAboveInt16KernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int level, int value);

void primThresholdBelowDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdBelowDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdBelowFloat64KernelSse3 (const double* src, double* dst, int n, const double* level, const double* value);

void primThresholdAboveDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdAboveDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdAboveFloat64KernelSse3 (const double* src, double* dst, int n, const double* level, const double* value);

void primThresholdBelowDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value);
void primThresholdBelowDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value);
void primThresholdBelowFloat64InPlaceKernelSse3 (double* srcDst, int n, const double* level, const double* value);

void primThresholdAboveDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value);
void primThresholdAboveDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value);
void primThresholdAboveFloat64InPlaceKernelSse3 (double* srcDst, int n, const double* level, const double* value);

//==============================================================================
// Below and above in one pass: primThresholdBelowAbove (src, dst, n, levelBelow,
// valueBelow, levelAbove, valueAbove), or (srcDst, n, ...) in place. x below
// levelBelow becomes valueBelow, x above levelAbove becomes valueAbove, any
// other x stays; floating-point kernels take the four by pointer and turn a NaN
// into valueBelow. The masked results are or-ed together: with levelAbove below
// levelBelow, a value between them becomes the bitwise or of the two values.
// The in-place 32-bit kernel writes nothing that does not change.

void primThresholdBelowAboveFloatInPlaceAvx (float* srcDst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove);
void primThresholdBelowAboveFloatInPlaceSse42 (float* srcDst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove);
void primThresholdBelowAboveInPlaceKernelSse3 (float* srcDst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove);

void primThresholdBelowAboveFloatAvx (const float* src, float* dst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove);
void primThresholdBelowAboveFloatSse42 (const float* src, float* dst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove);
void primThresholdBelowAboveKernelSse3 (const float* src, float* dst, int n, const float* levelBelow, const float* valueBelow, const float* levelAbove, const float* valueAbove);

void primThresholdBelowAboveDoubleInPlaceAvx (double* srcDst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove);
void primThresholdBelowAboveDoubleInPlaceSse42 (double* srcDst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove);
void primThresholdBelowAboveFloat64InPlaceKernelSse3 (double* srcDst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove);

void primThresholdBelowAboveDoubleAvx (const double* src, double* dst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove);
void primThresholdBelowAboveDoubleSse42 (const double* src, double* dst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove);
void primThresholdBelowAboveFloat64KernelSse3 (const double* src, double* dst, int n, const double* levelBelow, const double* valueBelow, const double* levelAbove, const double* valueAbove);

void primThresholdBelowAboveInt16InPlaceAvx (std::int16_t* srcDst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove);
void primThresholdBelowAboveInt16InPlaceSse42 (std::int16_t* srcDst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove);
void primThresholdBelowAboveInt16InPlaceKernelSse3 (std::int16_t* srcDst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove);

void primThresholdBelowAboveInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove);
void primThresholdBelowAboveInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove);
void primThresholdBelowAboveInt16KernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int levelBelow, int valueBelow, int levelAbove, int valueAbove);

void primThresholdBelowAboveInt32InPlaceAvx (std::int32_t* srcDst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);
void primThresholdBelowAboveInt32InPlaceSse42 (std::int32_t* srcDst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);
void primThresholdBelowAboveInt32InPlaceKernelSse3 (std::int32_t* srcDst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);

void primThresholdBelowAboveInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);
void primThresholdBelowAboveInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);
void primThresholdBelowAboveInt32KernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);

//==============================================================================
// Clamping the absolute value of real data, out of place: (src, dst, n, level),
// the level by pointer for floats and doubles. The level is meant to be at
// least 0 (at most 32767 for 16-bit data); another gives what the rules give.
//
// primThresholdAboveAbs: x clamped into [0 - level, level]; a NaN element
// becomes the larger of level and 0 - level. Its float and double members
// exist in the Sse42 and Sse3 copies only.
// primThresholdBelowAbs: |x| below the level becomes the level with x's sign.
// Floating point: the sign bit of x on the larger of |x| and level, so +0
// becomes +level, -0 becomes -level and a NaN the level with the NaN's sign.
// Integers: 0 becomes +level, and the most negative value stays. At level 0
// every element other than a NaN stays.

void primThresholdBelowAbsInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level);
void primThresholdBelowAbsInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level);
void primClampMagnitudeBelowInt16KernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int level);

void primThresholdAboveAbsInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level);
void primThresholdAboveAbsInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level);
void primClampMagnitudeAboveInt16KernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int level);

void primThresholdBelowAbsInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primThresholdBelowAbsInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primClampMagnitudeBelowInt32KernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);

void primThresholdAboveAbsInt32Avx (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primThresholdAboveAbsInt32Sse42 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);
void primClampMagnitudeAboveInt32KernelSse3 (const std::int32_t* src, std::int32_t* dst, int n, std::int32_t level);

void primThresholdBelowAbsFloatAvx (const float* src, float* dst, int n, const float* level);
void primThresholdBelowAbsFloatSse42 (const float* src, float* dst, int n, const float* level);
void primClampMagnitudeBelowKernelSse3 (const float* src, float* dst, int n, const float* level);

void primThresholdAboveAbsFloatSse42 (const float* src, float* dst, int n, const float* level);
void primClampMagnitudeAboveKernelSse3 (const float* src, float* dst, int n, const float* level);

void primThresholdBelowAbsDoubleAvx (const double* src, double* dst, int n, const double* level);
void primThresholdBelowAbsDoubleSse42 (const double* src, double* dst, int n, const double* level);
void primClampMagnitudeBelowFloat64KernelSse3 (const double* src, double* dst, int n, const double* level);

void primThresholdAboveAbsDoubleSse42 (const double* src, double* dst, int n, const double* level);
void primClampMagnitudeAboveFloat64KernelSse3 (const double* src, double* dst, int n, const double* level);

//==============================================================================
// Clamping the magnitude of float and double complex values: primThresholdMagnitude
// (level, src, dst, n, above) and (level, srcDst, n, above), level by pointer,
// meant to be at least 0. A value whose squared magnitude m = re * re + im * im
// exceeds level * level (above) or falls short of it (below) is scaled to
// magnitude level with its phase kept; every other value keeps its bits. Below,
// a value of m 0 gets the level added to its real part instead (0 becomes
// (level, +-0)). The float kernels select above only for above == 1, and scale
// by the reciprocal-square-root estimate refined once, so their results differ
// from exact arithmetic (and between processors) in the last bits; where m is
// subnormal or overflows, or the estimate's factor would leave the normal float
// range (a level far from the magnitude), they scale in double instead. The
// in-place float kernel writes only groups, pairs and values with a flagged
// value. A NaN value stays above and becomes (NaN, NaN) below.
//
// The double kernel selects above for any non-zero above and scales exactly by
// sqrt (level * level / m), or, where m, level * level or their quotient
// leaves the normal double range, by the components' and level's exponents and
// fractions. It treats a NaN value in its last single value (an odd count) the
// other way from the pairs before it: above, the pairs keep it and the last
// value becomes (NaN, NaN); below, the pairs turn it into (NaN, NaN) and the
// last value keeps it. In every kernel a flagged value with finite components
// reaches magnitude level; one with an infinite component takes the plain
// factor (an infinity times a zero factor gives NaN). Given src == dst on a
// 16-byte boundary the double kernel writes only pairs that change.

void primThresholdMagnitudeComplexFloatInPlaceAvx (const float* level, float* srcDst, int n, int above);
void primThresholdMagnitudeComplexFloatInPlaceSse42 (const float* level, float* srcDst, int n, int above);
void primClampMagnitudeComplexInPlaceKernelSse3 (const float* level, float* srcDst, int n, int above);

void primThresholdMagnitudeComplexFloatAvx (const float* level, const float* src, float* dst, int n, int above);
void primThresholdMagnitudeComplexFloatSse42 (const float* level, const float* src, float* dst, int n, int above);
void primClampMagnitudeComplexKernelSse3 (const float* level, const float* src, float* dst, int n, int above);

void primThresholdMagnitudeComplexDoubleAvx (const double* level, const double* src, double* dst, int n, int above);
void primThresholdMagnitudeComplexDoubleSse42 (const double* level, const double* src, double* dst, int n, int above);
void primClampMagnitudeFloat64ComplexKernelSse3 (const double* level, const double* src, double* dst, int n, int above);

//==============================================================================
// Clamping the magnitude of 16-bit integer complex values:
// primThresholdMagnitude (level, src, dst, n, above), the level by value. The
// exact squared magnitude m (up to 2^31) is compared with level * level: above
// (any non-zero above) a value with m > level * level, below one with
// m < level * level is scaled to magnitude level, each component c becoming
// trunc (|c| * sqrt (level * level / m) + bias) with c's sign, at most 32767;
// the bias rounds toward the inside of the circle above and the outside below.
// Below, a value 0 becomes (level, 0). Given src == dst on a 16-byte boundary
// the kernel writes only groups of four that change.

void primThresholdMagnitudeComplexInt16Avx (int level, const std::int16_t* src, std::int16_t* dst, int n, int above);
void primThresholdMagnitudeComplexInt16Sse42 (int level, const std::int16_t* src, std::int16_t* dst, int n, int above);
void primClampMagnitudeInt16ComplexKernelSse3 (int level, const std::int16_t* src, std::int16_t* dst, int n, int above);

//==============================================================================
// Complex thresholds with a replacement value: primThresholdBelow and
// primThresholdAbove (src, dst, n, level, value) and, for doubles, (srcDst, n,
// level, value). The level is a real number (by value for 16-bit data, by
// pointer otherwise), the value one complex value by pointer. A value whose
// squared magnitude m = re * re + im * im lies below level * level (below) or
// above it (above) becomes value; m equal to level * level stays. 16-bit m is
// exact up to 2^31; floats and doubles: a NaN m stays below and is replaced
// above. The in-place double kernels write only the replaced values.

void primThresholdBelowComplexInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value);
void primThresholdBelowComplexInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value);
void primThresholdBelowInt16ComplexKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value);

void primThresholdAboveComplexInt16Avx (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value);
void primThresholdAboveComplexInt16Sse42 (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value);
void primThresholdAboveInt16ComplexKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int level, const std::int16_t* value);

void primThresholdBelowComplexFloatAvx (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdBelowComplexFloatSse42 (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdBelowComplexKernelSse3 (const float* src, float* dst, int n, const float* level, const float* value);

void primThresholdAboveComplexFloatAvx (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdAboveComplexFloatSse42 (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdAboveComplexKernelSse3 (const float* src, float* dst, int n, const float* level, const float* value);

void primThresholdBelowComplexDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdBelowComplexDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdBelowFloat64ComplexKernelSse3 (const double* src, double* dst, int n, const double* level, const double* value);

void primThresholdAboveComplexDoubleAvx (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdAboveComplexDoubleSse42 (const double* src, double* dst, int n, const double* level, const double* value);
void primThresholdAboveFloat64ComplexKernelSse3 (const double* src, double* dst, int n, const double* level, const double* value);

void primThresholdBelowComplexDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value);
void primThresholdBelowComplexDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value);
void primThresholdBelowFloat64ComplexInPlaceKernelSse3 (double* srcDst, int n, const double* level, const double* value);

void primThresholdAboveComplexDoubleInPlaceAvx (double* srcDst, int n, const double* level, const double* value);
void primThresholdAboveComplexDoubleInPlaceSse42 (double* srcDst, int n, const double* level, const double* value);
void primThresholdAboveFloat64ComplexInPlaceKernelSse3 (double* srcDst, int n, const double* level, const double* value);

#pragma once

#include <cstdint>

// Scalar models of the magnitude kernels of primitives/MagnitudeKernels.h,
// written from the stated arithmetic.
namespace reference
{
/** The exactly rounded 16-bit scaled magnitude: round-half-even (sqrt (re^2 +
    im^2) 2^-scaleFactor) capped at 32767, in exact integer arithmetic, for
    every scale factor. */
std::int16_t int16ScaledMagnitude (int re, int im, int scaleFactor);

/** The 32-bit scaled magnitude as the kernels evaluate it: sqrt (re re + im im)
    in double precision, times 2^-scaleFactor, capped at 2147483647 for
    scaleFactor <= 0, rounded to nearest even. */
std::int32_t int32ScaledMagnitude (std::int32_t re, std::int32_t im, int scaleFactor);

/** The Newton estimate: y = the processor's reciprocal-square-root estimate
    of s (asked at run time), t = s y, u = y t, t ((3 - u) 0.5), each rounded. */
float newtonEstimate (float s);

/** 16-bit pair to float: +0 for (0, 0), else the Newton estimate of the float
    nearest re^2 + im^2. */
float int16ToFloatMagnitude (int re, int im);

/** Split floats: s = re re + im im; the Newton estimate of s, or sqrt (s) for
    s below FLT_MIN, infinite or NaN. */
float splitFloatMagnitude (float re, float im);

/** sqrt (re re + im im), every operation in double precision. */
double doubleMagnitude (double re, double im);
} // namespace reference

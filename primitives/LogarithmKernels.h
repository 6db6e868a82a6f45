#pragma once

#include <cstdint>

//==============================================================================
// Natural-logarithm kernels for 64-bit floats and for scaled 32-bit and 16-bit
// integers. No entry of the library calls them: they check nothing and return
// a flag instead of a PrimStatus (an entry would map primLnFlagZero to
// primWarnLogOfZero and primLnFlagNegative to primWarnLogOfNegative). All use
// 128-bit SSE2 arithmetic only; the Avx ones are the same code VEX-encoded and
// clear the upper register halves on return. On a given processor the three
// variants of a kernel give the same bits.

/** The flag of a logarithm kernel: 0, or the kind of the first special input in
    index order (later ones change only their own outputs). */
constexpr int primLnFlagZero = 2;
constexpr int primLnFlagNegative = 4;

//==============================================================================
// 64-bit float input. Elements go two at a time; an odd last one is paired
// with 1.0, never with memory. Per element: the upper word hi of x decides
// specials (hi < 0: every value with its sign bit set, -0 included, gives the
// NaN 0xFFF8000000000000 and primLnFlagNegative; hi = 0: +0 and subnormals
// below 2^-1042 give -inf and primLnFlagZero; +inf and positive NaNs give
// +inf, no flag); otherwise x = m 2^e with m in [1, 2) (a subnormal keeps
// e = -1023 and an implicit leading 1), reduced by the 65-row table of
// r_j ~ 1 / (1 + j / 64) and -ln r_j, and a degree-7 polynomial. n >= 0; src
// may be dst, but must not overlap it partially.

std::int64_t primLnDoubleAvx (const double* src, double* dst, std::int64_t n);
int primLnFloat64KernelSse42 (const double* src, double* dst, std::int64_t n);
int primLnFloat64KernelSse3 (const double* src, double* dst, std::int64_t n);

/** The same, each result rounded to float in the current rounding mode; the
    special results are 0xFFC00000, 0xFF800000 and 0x7F800000. */
std::int64_t primLnDoubleToFloatAvx (const double* src, float* dst, std::int64_t n);
int primLnFloat64ToFloat32KernelSse42 (const double* src, float* dst, std::int64_t n);
int primLnFloat64ToFloat32KernelSse3 (const double* src, float* dst, std::int64_t n);

//==============================================================================
// Integer input, result ln (x) 2^-scaleFactor rounded in the current rounding
// mode (the kernels never change it) and saturated: int32 results are first
// clamped to +-2147483520, 16-bit ones then to -32768 .. 32767. A zero input
// gives the smallest output value and primLnFlagZero, a negative one the same
// value and primLnFlagNegative. The arithmetic is single precision with the
// reduction and polynomial of the float logarithm. The three kernels that take
// a scale factor form M = 2^-scaleFactor by its bits, for any scale factor:
// outside -127 .. 126 the results are those at the nearer end (where ln 1
// stays 0 and every other result is 0 or saturated).
//
// scratch: 16-byte aligned. Its first 32 bytes receive the multiplier M four
// times and M ln 2 four times. Long arrays (n >= 32 with the kernel's
// alignment condition) run through two passes, staging per element
// 4 bytes after the head (8 in place), so scratch must hold 32 + 4 n bytes
// (32 + 8 n in place); the out-of-place kernels also stage in dst, so src and
// dst must not overlap. n <= 0 touches nothing (scratch included) and returns 0.
//
// The eight-wide passes share one division between two groups of four, where
// short arrays divide once per group: the two can differ in the last bit.

/** Writes the float with bits 0x3F800000 - (scaleFactor << 23): 2^-scaleFactor
    for scaleFactor in -127 .. 126, +0 from 127 up, +infinity from -128 down. */
void primLnScaleFromFactorAvx (std::int32_t scaleFactor, float* out);
void primScaleMultiplierSse42 (std::int32_t scaleFactor, float* out);
void primScaleMultiplierSse3 (std::int32_t scaleFactor, float* out);

/** int32 to int32 with the multiplier *multiplier. Eight-wide when dst is a
    multiple of 4 and src and dst share their address modulo 16. */
std::int64_t primLnInt32ScaledAvx (const std::int32_t* src, std::int32_t* dst, std::int64_t n, const float* multiplier, float* scratch);
int primLnInt32ScaledKernelSse42 (const std::int32_t* src, std::int32_t* dst, std::int64_t n, const float* multiplier, float* scratch);
int primLnInt32ScaledKernelSse3 (const std::int32_t* src, std::int32_t* dst, std::int64_t n, const float* multiplier, float* scratch);

/** int32 in place. Eight-wide when srcDst is a multiple of 4. */
std::int64_t primLnInt32ScaledInPlaceAvx (std::int32_t* srcDst, std::int64_t n, const float* multiplier, float* scratch);
int primLnInt32InPlaceScaledKernelSse42 (std::int32_t* srcDst, std::int64_t n, const float* multiplier, float* scratch);
int primLnInt32InPlaceScaledKernelSse3 (std::int32_t* srcDst, std::int64_t n, const float* multiplier, float* scratch);

/** int32 to int16, the multiplier formed from scaleFactor. Eight-wide when src
    is a multiple of 4. */
std::int64_t primLnInt32ToInt16ScaledAvx (const std::int32_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch);
int primLnInt32ToInt16ScaledKernelSse42 (const std::int32_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch);
int primLnInt32ToInt16ScaledKernelSse3 (const std::int32_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch);

/** int16 to int16. Eight-wide when src and dst are even and share their
    address modulo 16. */
std::int64_t primLnInt16ScaledAvx (const std::int16_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch);
int primLnInt16ScaledKernelSse42 (const std::int16_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch);
int primLnInt16ScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch);

/** int16 in place. Eight-wide when srcDst is even. */
std::int64_t primLnInt16ScaledInPlaceAvx (std::int16_t* srcDst, std::int64_t n, std::int32_t scaleFactor, float* scratch);
int primLnInt16InPlaceScaledKernelSse42 (std::int16_t* srcDst, std::int64_t n, std::int32_t scaleFactor, float* scratch);
int primLnInt16InPlaceScaledKernelSse3 (std::int16_t* srcDst, std::int64_t n, std::int32_t scaleFactor, float* scratch);

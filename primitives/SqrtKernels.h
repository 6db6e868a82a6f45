#pragma once

#include <cstdint>

//==============================================================================
// Square roots for the element types beside float, and a byte table lookup.
// Kernels: no pointer checks (valid arrays are the caller's to ensure); a count
// below 1 reads and writes nothing. A square-root kernel that returns an int
// returns non-zero exactly when some input was negative (an entry turns that
// into primWarnNegativeSqrt). Source and destination may be the same array;
// partly overlapping arrays are not supported.
//
// The Sse42 and Sse3 members are the same code, built for SSE3, except the
// float complex root. Scaled integer results are round (sqrt (x) * 2^-s), halfway
// values to the even one, saturated to the destination type.

//------------------------------------------------------------------------------
// 64-bit floats and complex values

/** dst[i] = sqrt (src[i]). Groups of four positive normal finite values take
    a single-precision estimate refined in double precision (within two units
    in the last place); a group holding any other value, the head and the tail
    take the correctly rounded root. A negative value gives the default NaN;
    the invalid-operation flag it raises is cleared again (one raised before the
    call stays). */
int primSqrtFloat64KernelSse42 (const double* src, double* dst, int n);
int primSqrtFloat64KernelSse3 (const double* src, double* dst, int n);

/** The principal square root of n interleaved (re, im) float values, on
    estimates refined by one Newton step each.
    Sse42: groups of four take the estimates unless a value needs the
    correctly rounded operations (below); a zero gives zero; -0 counts as a
    non-negative real part, a NaN imaginary part as a negative one.
    Sse3: groups of eight (counted from the 16-byte-aligned destination) take
    the correctly rounded operations when any |z|^2 / 4 is below 2^-126; a sign
    bit set counts as negative, in the head as in the groups; a zero gives
    (+0, +0).
    Both: a group in which |z|^2 / 4 overflows for finite parts (|z| above
    about 3.7e19), or is below 2^-126 for parts not both zero (|z| below about
    2.2e-19), takes the correctly rounded operations too, that value's on its
    parts scaled by 2^-64 or 2^88, so that its root is the one they give when
    the exponent has no bounds. An imaginary part of -2^-149 counts as
    negative, though its half rounds to -0. */
void primSqrtComplexKernelSse42 (const float* src, float* dst, int n);
void primSqrtComplexKernelSse3 (const float* src, float* dst, int n);

/** The principal square root of n interleaved (re, im) doubles, correctly
    rounded roots, one reciprocal per group of four. A value whose |z|^2 / 4
    overflows for finite parts (parts above about 2.7e154) takes its root from
    the parts scaled by 2^-512, and its group of four one reciprocal per value,
    as does a group holding an infinite or NaN value, so that such a value
    cannot spoil a finite value's root. One whose |z|^2 / 4 is below 2^-1022
    for parts not both zero (parts below about 3e-154) takes its root from the
    parts scaled by 2^564. An imaginary part of -2^-1074 counts as negative,
    though its half rounds to -0. */
void primSqrtFloat64ComplexKernelSse42 (const double* src, double* dst, int n);
void primSqrtFloat64ComplexKernelSse3 (const double* src, double* dst, int n);

//------------------------------------------------------------------------------
// 16-bit integers

/** dst[i] = round (sqrt (src[i]) * 2^-scaleFactor) for scale factors -15 to 8,
    saturated at 32767; a negative input gives 0 and a non-zero result. Groups
    of eight take the reciprocal-square-root estimate (refined by one Newton
    step for scale factors -4 and below) and one exact integer correction; a
    group holding a zero or negative input takes the exact single-precision
    root instead. At scale factor -3 the unrefined estimate can leave a root
    of an input above about 29000 one off, as the processor's estimate falls. */
int primSqrtInt16ScaledKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);
int primSqrtInt16ScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);

//------------------------------------------------------------------------------
// 16-bit integer complex values (n interleaved (re, im) pairs)

/** The principal root without scaling: |z| rounded to an integer, then the
    roots of ceil ((|z| +- x) / 2) in single precision, converted in the current
    rounding mode. */
void primSqrtInt16ComplexKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n);
void primSqrtInt16ComplexKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n);

/** The principal root times 2^-scaleFactor (scale factors -512 to 510) from
    two correctly rounded double roots, capped at 2^31 - 1, converted in the
    current rounding mode and saturated: large roots saturate at 32767 and
    -32768. */
void primSqrtInt16ComplexScaledKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);
void primSqrtInt16ComplexScaledKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);

/** As the scaled root, in the division form q = |y| / (2w), and clamped to the
    32-bit range before it is converted: large roots saturate at 32767 and -32768. */
void primSqrtInt16ComplexScaledClampedKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);
void primSqrtInt16ComplexScaledClampedKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor);

//------------------------------------------------------------------------------
// Unsigned 16-bit integers, and bytes

/** dst[i] = round (sqrt (src[i]) * 2^-scaleFactor) for every scale factor,
    saturated at 65535: estimates with one exact integer correction, refined by
    a Newton step first for scale factors -1 and below; 0 above 8 (the source is
    not read) and 65535 for every non-zero input from -16 down. */
void primSqrtUInt16ScaledKernelSse42 (const std::uint16_t* src, std::uint16_t* dst, int n, int scaleFactor);
void primSqrtUInt16ScaledKernelSse3 (const std::uint16_t* src, std::uint16_t* dst, int n, int scaleFactor);

/** dst[i] = table[src[i]], table holding 256 bytes. */
void primLookupUInt8KernelSse42 (const std::uint8_t* src, std::uint8_t* dst, int n, const std::uint8_t* table);
void primLookupUInt8KernelSse3 (const std::uint8_t* src, std::uint8_t* dst, int n, const std::uint8_t* table);

//------------------------------------------------------------------------------
// 32-bit and 64-bit integers to 16-bit integers

/** dst[i] = round (sqrt (src[i]) * 2^-scaleFactor), saturated at 32767, for
    scale factors up to 16 and every negative one; a negative input gives 0 and
    a non-zero result. One refined estimate and one exact integer correction. */
int primSqrtInt32ToInt16ScaledKernelSse42 (const std::int32_t* src, std::int16_t* dst, int n, int scaleFactor);
int primSqrtInt32ToInt16ScaledKernelSse3 (const std::int32_t* src, std::int16_t* dst, int n, int scaleFactor);

/** The same from 64-bit integers, for scale factors up to 32; the estimate
    works on a shifted, saturated 31-bit value, the rounding test stays exact. */
int primSqrtInt64ToInt16ScaledKernelSse42 (const std::int64_t* src, std::int16_t* dst, int n, int scaleFactor);
int primSqrtInt64ToInt16ScaledKernelSse3 (const std::int64_t* src, std::int16_t* dst, int n, int scaleFactor);

#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// The tables of the real FFT and the pass plans that tie each variant's
// mid-order kernel to its twiddle table. Built once by the set-up into the
// caller's memory; every builder writes at a 32-byte boundary and returns the
// end of what it wrote rounded up to the next multiple of 32 bytes.
//
// Notation: N = 2^order real points, M = N/2 = 2^m complex points (m = order - 1).
// Every twiddle and recombination value is read from one quarter-wave sine
// table t of order T, t[i] = sin (2 pi i / 2^T) for i = 0 .. 2^T/4; a negated
// value is formed as 0 - t[i], so no stored zero is negative.

/** sin (2 pi i / 1024) rounded to float, i = 0 .. 256: the sine table of every
    order up to 10. Equal, entry for entry, to the computed table of order 10. */
extern const float primRealFftStaticTwiddles[257];

/** A twiddle factor as the tables store it: (cos, -sin) of its angle. */
struct PrimRealFftTwiddle
{
    float cosine;
    float negSine;
};

/** (cos, -sin) of 2 pi q / L for 0 <= q < L, read from the sine table t of order
    T >= log2 L with the angle folded into the first quadrant. */
PrimRealFftTwiddle primRealFftTwiddleOf (const float* t, std::int32_t T, std::int64_t L, std::int64_t q);

/** Writes the sine table of the given order (2^order/4 + 1 floats) at t: the
    first eighth from the double-precision sine, the second from the cosine of
    the complementary angle, each rounded to float. */
float* primRealFftComputeTwiddles (std::int32_t order, float* t);

/** The first pass's bit-reversal table of complex order m: entry i = 2 rev(i)
    for i < 2^(m-2), rev reversing m - 2 bits, then a closing 0. Writes
    nothing and returns out for m < 2. Shared by all variants. */
std::int32_t* primRealFftBitReversalTable (std::int32_t m, std::int32_t* out);

//==============================================================================
// Recombination tables, one float pair (A, B) per bin k = 1 .. N/4 with
// theta = 2 pi k / N:
//   forward (0.5 cos theta, 0.5 - 0.5 sin theta), the second formed in double;
//   inverse (cos theta, -sin theta).
// Direct form: the bins in the order 2, 1, 4, 3, ..., N/4, N/4 - 1 (each pair
// swapped), interleaved (A, B) pairs (Avx, Sse42) or, per four stored entries,
// four A then four B (Sse3).
// Two-level form (Avx and Sse3 from order 19, Sse42 from order 21), the same in
// both tables: a fine part of the 1024 inverse-form entries of bins 1 .. 1024 in
// the variant's direct arrangement, then N/4096 interleaved coarse pairs
// (cos, -sin) of 2 pi 1024 j / N, j = 0 .. N/4096 - 1.

/** Orders from which a variant's recombination tables take the two-level form. */
constexpr std::int32_t primRealFftTwoLevelOrderAvx = 19;
constexpr std::int32_t primRealFftTwoLevelOrderSse42 = 21;
constexpr std::int32_t primRealFftTwoLevelOrderSse3 = 19;

/** Bins of the fine part of a two-level table. */
constexpr std::int32_t primRealFftFineBins = 1024;

float* primRealFftRecombineTableForwardAvx (std::int32_t order, const float* t, std::int32_t T, float* out);
float* primRealFftRecombineTableInverseAvx (std::int32_t order, const float* t, std::int32_t T, float* out);
float* primRealFftBuildForwardRecombinationSse42 (std::int32_t order, const float* t, std::int32_t T, float* out);
float* primRealFftBuildInverseRecombinationSse42 (std::int32_t order, const float* t, std::int32_t T, float* out);
float* primRealFftBuildForwardRecombinationSse3 (std::int32_t order, const float* t, std::int32_t T, float* out);
float* primRealFftBuildInverseRecombinationSse3 (std::int32_t order, const float* t, std::int32_t T, float* out);

//==============================================================================
/** The radices of a mid-order kernel's twiddled passes (every pass after the
    untwiddled radix-4 first pass, the last included), in the order they run. */
struct PrimRealFftPassPlan
{
    std::int32_t count = 0;
    std::int32_t radix[16] = {};
};

/** Avx, complex order m >= 5: radix 8 when 3 bits remain; with 1, 2 or 4
    left, 8 only when 4 bits are done and m is odd; with more than 4 left, 4
    right after the first pass, else 8 up to m = 11, else as before. */
PrimRealFftPassPlan primRealFftPassPlanAvx (std::int32_t m);

/** Sse42, m >= 4: radix 4 while the bits left are not a multiple of 3, then 8. */
PrimRealFftPassPlan primRealFftPassPlanSse42 (std::int32_t m);

/** Sse3, m >= 4: radix 8 with 3 bits left, or more than 4 left after the first
    twiddled pass, or in the first twiddled pass when m is 7, 10, 11, 13 or 14. */
PrimRealFftPassPlan primRealFftPassPlanSse3 (std::int32_t m);

/** Writes the twiddle table of the plan's passes for complex order m: per pass
    of radix R completing sub-transforms of length L, the positions
    k = 0 .. L/R - 1 in groups of laneGroup (fewer when the pass has fewer
    positions), per group and power p = 1 .. R - 1 the cosines of 2 pi p k / L,
    then their negated sines: 2 (M - 4) floats, then 32 zero bytes, 8 M bytes
    in all. Returns out + 8 M rounded up to 32; for M <= 8 writes nothing and
    returns out. */
float* primRealFftBuildPlanTwiddles (const PrimRealFftPassPlan& plan, std::int32_t m, std::int32_t laneGroup,
                                     const float* t, std::int32_t T, float* out);

/** Avx: the plan of primRealFftPassPlanAvx in groups of 8 positions. */
float* primRealFftComplexTwiddleTableAvx (std::int32_t m, const float* t, std::int32_t T, float* out);

/** Sse42 and Sse3: their plans in runs of 4 positions. */
float* primRealFftBuildMidOrderTwiddlesSse42 (std::int32_t m, const float* t, std::int32_t T, float* out);
float* primRealFftBuildMidOrderTwiddlesSse3 (std::int32_t m, const float* t, std::int32_t T, float* out);

//==============================================================================
// Clearing the record's header: primErrNullPointer for a null p,
// primErrBadLength for length <= 0, else primOk after zeroing length bytes.
// Avx: above 2 MB through the streaming kernel, else the ordinary one; Sse42
// and Sse3: their SSE zero kernel for every length.

PrimStatus primZeroBytesAvx (std::uint8_t* p, std::int32_t length);
PrimStatus primZeroBytesSse42 (std::uint8_t* p, std::int32_t length);
PrimStatus primZeroBytesSse3 (std::uint8_t* p, std::int32_t length);

//==============================================================================
/** Rounds a byte address (or count) up to the next multiple of 32. */
template <typename T>
T* primRoundUp32 (T* pointer)
{
    const auto address = reinterpret_cast<std::uintptr_t> (pointer);
    return reinterpret_cast<T*> ((address + 31u) & ~std::uintptr_t { 31 });
}

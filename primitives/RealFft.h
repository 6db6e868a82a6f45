#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// The real FFT of N = 2^order samples, in three processor variants (Avx, Sse42,
// Sse3) with one contract.
//
// Calling order: primRealFftGetSize*, then the caller allocates spec memory (and
// init and work memory when their sizes are not 0), then primRealFftInit*, then
// any number of primRealFftForward* and primRealFftInverse* calls with that
// record, from the variant that built it. No memory needs to be aligned: every
// size includes 32 bytes of slack for the rounding done inside.
//
// PrimPackedSpectrum, the spectrum layout of both directions: N floats
//     [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1)]
// with X[k] = sum of x[n] e^(-2 pi i k n / N); for N = 1 the single X0, for
// N = 2 the pair (X0, X1). The inverse computes the unnormalised inverse DFT of
// the conjugate-symmetric spectrum, so forward then inverse without scaling
// returns N times the input.

/** Scaling flag of a set-up. */
using PrimFftFlag = std::int32_t;

constexpr PrimFftFlag primFftScaleForward = 1; ///< forward times 1/N, inverse unscaled
constexpr PrimFftFlag primFftScaleInverse = 2; ///< forward unscaled, inverse times 1/N
constexpr PrimFftFlag primFftScaleBoth = 4;    ///< both times 1/sqrt(N), from the rsqrt estimate
constexpr PrimFftFlag primFftNoScale = 8;      ///< neither scaled (what the FFT objects ask for)

/** The largest order of the interface. */
constexpr std::int32_t primRealFftMaxOrder = 29;

/** Which variant built a record; kept in the header so that a transform refuses
    another variant's record, whose tables it cannot read. */
enum class PrimRealFftVariant : std::uint32_t
{
    avx = 0x46585641,   // "AVXF"
    sse42 = 0x46323453, // "S42F"
    sse3 = 0x46334553   // "SE3F"
};

/**
    The specification record: a 136-byte header at the caller's spec memory
    rounded up to 32 bytes, followed by its tables in the same memory. The
    record holds absolute pointers into itself: the caller must not move it.
    Once built it is only read, so any number of threads may transform with it.
*/
struct PrimRealFftSpec
{
    /** 6 in a finished record. Written last by the set-up, so that a failed
        set-up leaves 0 and the transforms refuse the memory. */
    std::int32_t id;
    std::int32_t order;
    std::int32_t forwardScaled; ///< 1 when the forward multiplies by scale
    std::int32_t inverseScaled; ///< 1 when the inverse multiplies by scale
    float scale;                ///< 1/N, 1/sqrt(N) (flag 4) or 0 (flag 8)
    std::int32_t hint;          ///< stored as passed, read by nothing
    std::int32_t workBytes;     ///< work buffer the transforms need (0: none)
    std::int32_t reserved0;
    PrimRealFftVariant variant; ///< in the header's reserved bytes
    std::uint32_t reserved1;
    /** Mid orders: the first pass's bit-reversal table; large orders: the
        permutation's index table (bit-reversal or block reversal table). */
    const std::int32_t* bitReversal;
    /** Mid orders: the complex twiddle table; large orders: the leaves' table. */
    const float* twiddles;
    const void* reserved2[2];
    const float* recombineForward;   ///< orders 5 and up
    const float* recombineInverse;   ///< orders 5 and up
    const void* reserved3[3];
    const float* levelTwiddles[2];   ///< large orders: the column twiddle tables, outermost level first
    const void* reserved4;
};

static_assert (sizeof (PrimRealFftSpec) == 136, "the header size is part of every reported spec size");

/** The id of a finished record. */
constexpr std::int32_t primRealFftSpecId = 6;

//==============================================================================
// Size query: primErrBadFftOrder for an order below 0 or above 30 (before any
// pointer is looked at), primErrNullPointer for a null size pointer,
// primErrBadFftFlag for a flag other than 1, 2, 4, 8, then primErrBadFftOrder
// for order 30. Nothing is written on a failure.
PrimStatus primRealFftGetSizeAvx (std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                  std::int32_t* specBytes, std::int32_t* initBytes, std::int32_t* workBytes);
PrimStatus primRealFftGetSizeSse42 (std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                    std::int32_t* specBytes, std::int32_t* initBytes, std::int32_t* workBytes);
PrimStatus primRealFftGetSizeSse3 (std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                   std::int32_t* specBytes, std::int32_t* initBytes, std::int32_t* workBytes);

// Set-up: primErrNullPointer for a null spec, primErrBadFftOrder for an order
// outside 0 .. 29, primErrNullPointer for a null specMem; then the
// header is cleared and filled; primErrBadFftFlag for an unknown flag, and
// primErrNullPointer for a null initMem from order 11 on. Every failure leaves
// *spec unchanged and, once the header was cleared, its id 0. initMem is read
// only during the set-up.
PrimStatus primRealFftInitAvx (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                               std::uint8_t* specMem, std::uint8_t* initMem);
PrimStatus primRealFftInitSse42 (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                 std::uint8_t* specMem, std::uint8_t* initMem);
PrimStatus primRealFftInitSse3 (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                                std::uint8_t* specMem, std::uint8_t* initMem);

// Transforms: primErrNullPointer for a null spec, primErrSpecMismatch for a
// record that is not finished or was built by another variant, then
// primErrNullPointer for a null src or dst. src may equal dst; nothing needs
// to be aligned. A null work with a positive workBytes allocates the buffer for
// the call (primErrOutOfMemory, dst untouched, when that fails).
PrimStatus primRealFftForwardAvx (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);
PrimStatus primRealFftForwardSse42 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);
PrimStatus primRealFftForwardSse3 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);

PrimStatus primRealFftInverseAvx (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);
PrimStatus primRealFftInverseSse42 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);
PrimStatus primRealFftInverseSse3 (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);

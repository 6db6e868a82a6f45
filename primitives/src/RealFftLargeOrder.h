#pragma once

#include "primitives/RealFft.h"

#include <cstdint>

//==============================================================================
// The large orders of the real FFT: the half-size complex FFT of M = 2^m points
// (m = order - 1) from Avx order 20, Sse42 order 19 and Sse3 order 18 on, by a
// two-level decimation in time built for caches:
//
// 1. a bit-reversal permutation of the whole array (by 64 x 64 blocks moved
//    through the work buffer from the block threshold on);
// 2. rows: the n = 2^splitBits consecutive rows of d = M / n values, each by a
//    leaf kernel (a mid-order transform on bit-reversed input) or, when longer
//    than the leaf limit, by the same scheme one level deeper;
// 3. columns: the n-point transforms across the rows, 2^(blockBits - splitBits)
//    columns at a time gathered into the work buffer, by radix-8 and radix-4
//    passes, and scattered back.
//
// Between the steps the data are in the variant's split format: per run of W
// consecutive values (W = 8 Avx, 4 Sse42 and Sse3) their W real parts, then
// their W imaginary parts; a run of 8 values takes the same 64 bytes as in
// interleaved storage. Only the top level's scatter turns the result back into
// interleaved values. Counts, strides and offsets are 64-bit: one array of
// order 29 holds 2^31 bytes.

/** One entry of a factor table: a level of order m has 2^splitBits rows of
    2^(m - splitBits) values, and its column blocks hold 2^blockBits values. */
struct PrimRealFftSplit
{
    std::int32_t splitBits;
    std::int32_t blockBits;
};

/** Levels of the decomposition: the factor tables split a level's rows again
    at most once (m 25 to 28, depending on the variant). */
constexpr std::int32_t primRealFftLevels = 2;

/** The mid-order twiddle builder of a variant, (m, t, T, out) -> end. */
using PrimRealFftTwiddleBuilder = float* (*) (std::int32_t m, const float* t, std::int32_t T, float* out);

/** What sets a variant's large orders apart. */
struct PrimRealFftLargeOrderShape
{
    /** The factor table: the split of a level of order m. */
    PrimRealFftSplit (*split) (std::int32_t m);
    /** Rows of more bits are a further level; of at most this many, a leaf. */
    std::int32_t leafLimit;
    /** From this m the permutation is blocked (block reversal table); below it
        the whole-array bit reversal (bit-reversal table). */
    std::int32_t blockedFrom;
    /** W: positions per factor run of the column twiddle tables. */
    std::int32_t lanes;
    /** The leaf twiddle table: the variant's mid-order twiddle table. */
    PrimRealFftTwiddleBuilder leafTwiddles;
};

/** Avx: m 19-22 split 4 / 10, 23 and up 8 / 14; leaves up to 2^18; always blocked. */
extern const PrimRealFftLargeOrderShape primRealFftLargeOrderShapeAvx;
/** Sse42: m 18-19 split 4 / 10, 20 and up 8 / 14; leaves up to 2^17; blocked from m 19. */
extern const PrimRealFftLargeOrderShape primRealFftLargeOrderShapeSse42;
/** Sse3: m 17 split 4 / 9, 18-20 4 / 10, 21 6 / 13, 22 and up 8 / 15; leaves up to
    2^16; blocked from m 20. */
extern const PrimRealFftLargeOrderShape primRealFftLargeOrderShapeSse3;

//==============================================================================
// Set-up of the large orders.

/** The block reversal table of m bits with entry scale 2^h: 2^(m - 2h) entries
    rev (i) 2^h (rev reversing m - 2h bits), directly followed by the swap-pair
    list of 2h bits. Returns the end rounded up to 32 bytes. Shared by all variants. */
std::int32_t* primRealFftBlockReversalTable (std::int32_t m, std::int32_t h, std::int32_t* out);

/** The swap-pair list of a g-bit reversal seen as K = 2^(g-2) groups of 4: the
    pairs (4k, 4 rev (k)) for k < rev (k) in increasing k (rev reversing g - 2
    bits), a 0; the self-reversed 4k (k >= 1) from entry K - 1 downward; entry
    K = 0. Returns out + K + 1 rounded up to 32 bytes. */
std::int32_t* primRealFftSwapPairList (std::int32_t g, std::int32_t* out);

/** The column twiddle table of a level of order m: per column block, per pass,
    per output p of the earlier passes and run of W columns, the factors of
    powers 1 .. R - 1 (of 1 and 2 only, for p in the first half, in the
    completing radix-4 pass) as W cosines, then W negated sines, of
    2 pi power x / L (x = column + d p, L the length after the pass). Reserves
    2^(m-1) complex factors and returns the end of the reservation. */
float* primRealFftColumnTwiddleTable (std::int32_t m, const PrimRealFftSplit& split, std::int32_t lanes,
                                      const float* t, std::int32_t T, float* out);

// Avx (the names of its own Part): the size contributions of order m = order - 1
// (spec: index table, leaf and level tables; work: the largest need, without
// the alignment slack), the tables behind the header (sets bitReversal,
// twiddles, levelTwiddles and workBytes; returns where the recombination tables
// go) and its recursive part for the level of the given depth.
void primRealFftLargeOrderSizesAvx (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes);
std::uint8_t* primRealFftLargeOrderTablesAvx (PrimRealFftSpec* record, std::int32_t m, const float* t, std::int32_t T,
                                              std::uint8_t* area);
std::uint8_t* primRealFftLevelTwiddleTableAvx (PrimRealFftSpec* record, std::int32_t m, const float* t, std::int32_t T,
                                               std::int32_t depth, std::uint8_t* area);

// Sse42 and Sse3: the same with their factor tables and thresholds.
void primRealFftLargeOrderSizeSse42 (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes);
void primRealFftLargeOrderSizeSse3 (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes);
std::uint8_t* primRealFftBuildLargeOrderTablesSse42 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                     std::int32_t T, std::uint8_t* area);
std::uint8_t* primRealFftBuildLargeOrderTablesSse3 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                    std::int32_t T, std::uint8_t* area);
std::uint8_t* primRealFftBuildColumnTwiddlesSse42 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                   std::int32_t T, std::int32_t depth, std::uint8_t* area);
std::uint8_t* primRealFftBuildColumnTwiddlesSse3 (PrimRealFftSpec* record, std::int32_t m, const float* t,
                                                  std::int32_t T, std::int32_t depth, std::uint8_t* area);

//==============================================================================
// Drivers, recursion steps and leaves. They check nothing: the entry points
// have checked the record and the pointers and pass a 32-byte aligned work
// buffer of the record's workBytes.

/** The forward (inverse) M-point complex DFT of the interleaved values at src
    into natural order at dst, scaled when the record's forwardScaled
    (inverseScaled) is set. src may equal dst; otherwise src is left unchanged. */
void primRealFftLargeOrderDriverAvx (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work);
void primRealFftLargeOrderDriverSse42 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work);
void primRealFftLargeOrderDriverSse3 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work);
void primRealFftLargeOrderDriverInverseAvx (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m,
                                            float* work);
void primRealFftLargeOrderDriverInverseSse42 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m,
                                              float* work);
void primRealFftLargeOrderDriverInverseSse3 (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m,
                                             float* work);

/** A nested level of order m in place: 2^m interleaved values already in the
    bit-reversed order of their m bits become their DFT in natural order in the
    split format; its column twiddle table is levelTwiddles[depth]. */
void primRealFftLargeOrderStepAvx (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work);
void primRealFftLargeOrderStepSse42 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work);
void primRealFftLargeOrderStepSse3 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work);
void primRealFftLargeOrderStepInverseAvx (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth,
                                          float* work);
void primRealFftLargeOrderStepInverseSse42 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth,
                                            float* work);
void primRealFftLargeOrderStepInverseSse3 (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth,
                                           float* work);

/** The unscaled DFT of d >= 64 interleaved values given in bit-reversed order,
    in place into natural order: split format when interleave is 0, interleaved
    values otherwise (Avx: any non-zero value; Sse42, Sse3: exactly 1). twiddles
    is the variant's mid-order twiddle table of order log2 d; work holds d values
    and is used when data is not aligned for the variant's vectors. */
void primRealFftLeafKernelAvx (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave);
void primRealFftLeafKernelSse42 (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave);
void primRealFftLeafKernelSse3 (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave);
void primRealFftLeafKernelInverseAvx (float* data, std::int64_t d, const float* twiddles, float* work,
                                      std::int32_t interleave);
void primRealFftLeafKernelInverseSse42 (float* data, std::int64_t d, const float* twiddles, float* work,
                                        std::int32_t interleave);
void primRealFftLeafKernelInverseSse3 (float* data, std::int64_t d, const float* twiddles, float* work,
                                       std::int32_t interleave);

//==============================================================================
// Permutations. M >= 8 complex values, a power of two; table is the bit-reversal
// table of order log2 M (only its first M/16 + 1 entries are read).

/** data[rev (i)] := data[i] for all i. */
void primRealFftBitReverseInPlaceAvx (float* data, std::int64_t M, const std::int32_t* table);
void primRealFftBitReverseInPlaceSse42 (float* data, std::int64_t M, const std::int32_t* table);
void primRealFftBitReverseInPlaceSse3 (float* data, std::int64_t M, const std::int32_t* table);
/** dst[rev (i)] := src[i]; src and dst do not overlap. */
void primRealFftBitReverseAvx (const float* src, float* dst, std::int64_t M, const std::int32_t* table);
void primRealFftBitReverseSse42 (const float* src, float* dst, std::int64_t M, const std::int32_t* table);
void primRealFftBitReverseSse3 (const float* src, float* dst, std::int64_t M, const std::int32_t* table);

/** The in-block step of the blocked bit reversal: element i of a block of
    count elements moves to rev (i) over log2 count bits, count and the swap-pair
    list (of log2 count bits) belonging together; nothing for count < 4. The
    drivers call the member for complex values (8 bytes); the others move 16-,
    4- and 8-byte elements (the last always with 16-byte moves). */
void primRealFftBlockReverseAvx (float* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverseSse42 (float* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverseSse3 (float* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverse128Avx (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverse128Sse42 (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverse128Sse3 (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverse32Avx (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverse32Sse42 (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReverse32Sse3 (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReversePairsAvx (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReversePairsSse42 (void* block, std::int64_t count, const std::int32_t* swapList);
void primRealFftBlockReversePairsSse3 (void* block, std::int64_t count, const std::int32_t* swapList);

//==============================================================================
// Rows of a column block. stride counts complex values; work is aligned for the
// variant's vectors. Avx: 16 values per step, nothing for rows or cols < 1;
// Sse42, Sse3: 8 values per step, at least one row and one step.

/** Copies rows x cols values, row r from src + r stride, densely into work. */
void primRealFftGatherRowsAvx (const float* src, float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols);
void primRealFftGatherRowsSse42 (const float* src, float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols);
void primRealFftGatherRowsSse3 (const float* src, float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols);
/** The reverse copy; with interleave set (Avx: non-zero; Sse42, Sse3: 1) each
    64-byte unit turns from the split format into 8 interleaved values. */
void primRealFftScatterRowsAvx (float* dst, const float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols,
                                std::int32_t interleave);
void primRealFftScatterRowsSse42 (float* dst, const float* work, std::int64_t stride, std::int32_t rows,
                                  std::int32_t cols, std::int32_t interleave);
void primRealFftScatterRowsSse3 (float* dst, const float* work, std::int64_t stride, std::int32_t rows, std::int32_t cols,
                                 std::int32_t interleave);
/** Planar rows (real parts at re + r stride, imaginary parts at im + r stride,
    stride in floats) into split blocks in work, and back. */
void primRealFftGatherRowsPlanarSse3 (const float* re, const float* im, float* work, std::int64_t stride,
                                      std::int32_t rows, std::int32_t cols);
void primRealFftScatterRowsPlanarSse3 (float* re, float* im, const float* work, std::int64_t stride, std::int32_t rows,
                                       std::int32_t cols);

//==============================================================================
// Column passes on g groups of r rows of h positions (split format, row u of
// group q at position (r q + u) h), reading (r - 1) h factors from twiddles;
// a radix-4 pass over one group (the completing pass) reads h: F0 and F1 of
// the first half of the positions. Inverse members use the conjugates.

void primRealFftRadix8ForwardAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix8ForwardSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix8ForwardSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix8InverseAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix8InverseSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix8InverseSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix4ForwardAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix4ForwardSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix4ForwardSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix4InverseAvx (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix4InverseSse42 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);
void primRealFftRadix4InverseSse3 (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles);

/** Radix-2 stages (no transform calls them): total / block consecutive
    transforms of block interleaved values, whose sources are the bit-reversed
    decimations of one sequence of total points, merged pairwise up to one DFT
    of total points. table holds total / 4 interleaved factors e^(-2 pi i j / total);
    chunk <= 0 skips the stages; the int before it is not used. */
void primRealFftRadix2ForwardAvx (float* data, std::int64_t total, std::int64_t block, const float* table,
                                  std::int32_t unused, std::int32_t chunk);
void primRealFftRadix2ForwardSse42 (float* data, std::int64_t total, std::int64_t block, const float* table,
                                    std::int32_t unused, std::int32_t chunk);
void primRealFftRadix2InverseAvx (float* data, std::int64_t total, std::int64_t block, const float* table,
                                  std::int32_t unused, std::int32_t chunk);
void primRealFftRadix2InverseSse42 (float* data, std::int64_t total, std::int64_t block, const float* table,
                                    std::int32_t unused, std::int32_t chunk);

//==============================================================================
// Copies. primCopyBytes: primErrNullPointer for a null src or dst, then
// primErrBadLength for bytes < 1; else the bytes are copied (src and dst do not
// overlap) and primOk. Avx: the AVX copy kernel below 32768 bytes, the string
// move from there; Sse42, Sse3: the cache-aware copy.

PrimStatus primCopyBytesAvx (const void* src, void* dst, std::int32_t bytes);
PrimStatus primCopyBytesSse42 (const void* src, void* dst, std::int32_t bytes);
PrimStatus primCopyBytesSse3 (const void* src, void* dst, std::int32_t bytes);

/** How the cache-aware copy moves the bytes it was given. */
enum class PrimBlockCopyPath
{
    nothing,       ///< no bytes
    small,         ///< fewer than 64 bytes (after the alignment step)
    streaming,     ///< non-temporal stores: at least half the cache size
    alignedLoads,  ///< 16-byte aligned loads (Sse42: forward)
    backward,      ///< Sse42: aligned loads from the end, against 4 KB aliasing
    shiftedMerge,  ///< Sse42: a 4-byte aligned source, its words merged by 4, 8 or 12 bytes
    unalignedLoads ///< unaligned loads
};

/** The path a copy of bytes from src to dst takes, asking the processor for its
    cache when the copy is large enough (see primBlockCopyCacheBytes*). */
PrimBlockCopyPath primBlockCopyPathSse42 (const void* src, const void* dst, std::int32_t bytes);
PrimBlockCopyPath primBlockCopyPathSse3 (const void* src, const void* dst, std::int32_t bytes);

/** The cache size the copies stream against: Sse42 the largest cache that leaf
    2 names (GenuineIntel only), Sse3 its share per core (leaf 4); 0 when unknown,
    which makes every copy ordinary. Asked again on every call. */
std::int64_t primBlockCopyCacheBytesSse42();
std::int64_t primBlockCopyCacheBytesSse3();

/** Copies bytes >= 0 bytes between buffers that do not overlap; returns dst. */
void* primBlockCopyCacheAwareSse42 (const void* src, void* dst, std::int32_t bytes);
void* primBlockCopyCacheAwareSse3 (const void* src, void* dst, std::int32_t bytes);

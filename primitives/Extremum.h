#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// Maximum and minimum of float arrays, with the index of the first occurrence,
// in three variants.
//
// One rule holds on every path: an element replaces the running extreme only
// when it compares greater (for the minimum: less), starting from src[0]. So
// the first of equal values wins, a NaN is the result only as src[0], and the
// index always lies inside the array. Which of +0 and -0 is reported when both
// hold the extreme is not fixed.

/** The largest element and the index of its first occurrence. A null pIndex
    hands the work to primMax of the same variant and leaves the index alone.
    primErrNullPointer for a null src or pMax, primErrBadLength for n <= 0.
    Arrays up to 33 elements take an inline path; longer ones the Avx kernel
    (float lane indices, in chunks of 2^24 elements) or the Sse block method
    (blocks of 2048, searched again only when they raise the maximum). */
PrimStatus primMaxIndexAvx (const float* src, int n, float* pMax, int* pIndex);
PrimStatus primMaxIndexSse42 (const float* src, int n, float* pMax, int* pIndex);
PrimStatus primMaxIndexSse3 (const float* src, int n, float* pMax, int* pIndex);
/** The smallest element and the index of its first occurrence, as primMaxIndexAvx. */
PrimStatus primMinIndexAvx (const float* src, int n, float* pMin, int* pIndex);
PrimStatus primMinIndexSse42 (const float* src, int n, float* pMin, int* pIndex);
PrimStatus primMinIndexSse3 (const float* src, int n, float* pMin, int* pIndex);

/** The largest (smallest) element alone; the same code in every variant. */
PrimStatus primMaxAvx (const float* src, int n, float* pMax);
PrimStatus primMaxSse42 (const float* src, int n, float* pMax);
PrimStatus primMaxSse3 (const float* src, int n, float* pMax);
PrimStatus primMinAvx (const float* src, int n, float* pMin);
PrimStatus primMinSse42 (const float* src, int n, float* pMin);
PrimStatus primMinSse3 (const float* src, int n, float* pMin);

//==============================================================================
// The kernels beneath the entries. They check nothing.

/** Elements an Avx index kernel takes at a time: its float lane indices are
    exact only up to 2^24. */
constexpr int primIndexKernelChunk = 1 << 24;

/** The extreme of start and n elements (n <= primIndexKernelChunk) and the
    position of its first occurrence among them (0 when no element beats start,
    and for n < 1, which reads nothing): eight lanes with float indices, a
    masked head to the 32-byte boundary, 16 per step, a masked tail, then the
    lanes reduced by value and index. */
void primMaxIndexKernelAvx (const float* src, int n, float start, float* value, int* index);
void primMinIndexKernelAvx (const float* src, int n, float start, float* value, int* index);

/** The extreme of a block of n floats from a 16-byte boundary, n a multiple of
    8: two accumulators of four lanes. NaN elements never enter; a block of NaN
    alone, or n < 1, gives -infinity (the minimum: +infinity). */
float primBlockMaxKernelSse42 (const float* block, int n);
float primBlockMaxKernelSse3 (const float* block, int n);
float primBlockMinKernelSse42 (const float* block, int n);
float primBlockMinKernelSse3 (const float* block, int n);

/** The position of the first of n floats (from a 16-byte boundary, n a multiple
    of 8) whose 32-bit pattern is value's, eight per step; n when none is (and
    for n < 1, which reads nothing). */
int primFindFirstEqualKernelSse42 (const float* block, int n, float value);
int primFindFirstEqualKernelSse3 (const float* block, int n, float value);

/** The extreme of n >= 1 floats, four lanes from src[0]. */
float primMaxKernelAvx (const float* src, int n);
float primMaxKernelSse42 (const float* src, int n);
float primMaxKernelSse3 (const float* src, int n);
float primMinKernelAvx (const float* src, int n);
float primMinKernelSse42 (const float* src, int n);
float primMinKernelSse3 (const float* src, int n);

//==============================================================================
// Kernels for further element types that no code of the system calls; the same
// rule of replacement holds. A count below 1 reads nothing: the extremes give
// the value that any element would replace (-infinity or -32768 for a maximum,
// +infinity or 32767 for a minimum), the index kernels write nothing, and the
// searches for an equal element return n.

/** The extreme of n doubles: one element to the 16-byte boundary, four
    accumulators of two lanes (8 per step), then 4, 2 and 1. */
double primMaxKernelF64Avx (const double* src, int n);
double primMinKernelF64Avx (const double* src, int n);
double primMinKernelF64Sse42 (const double* src, int n);
double primMinKernelF64Sse3 (const double* src, int n);

/** The extreme of n signed 16-bit integers: four accumulators of eight lanes
    (32 per step) from the 16-byte boundary (unaligned loads from an odd
    address); fewer than 8 by two overlapping loads from the front and the back. */
std::int16_t primMaxKernelI16Avx (const std::int16_t* src, int n);
std::int16_t primMinKernelI16Avx (const std::int16_t* src, int n);
std::int16_t primMinKernelI16Sse42 (const std::int16_t* src, int n);
std::int16_t primMinKernelI16Sse3 (const std::int16_t* src, int n);

/** The extreme of a block of n 16-bit integers from a 16-byte boundary, n a
    multiple of 16: two accumulators of eight lanes. */
std::int16_t primBlockMaxKernelI16Sse42 (const std::int16_t* block, int n);
std::int16_t primBlockMaxKernelI16Sse3 (const std::int16_t* block, int n);
std::int16_t primBlockMinKernelI16Sse42 (const std::int16_t* block, int n);
std::int16_t primBlockMinKernelI16Sse3 (const std::int16_t* block, int n);

/** The position of the first of n 16-bit integers (from a 16-byte boundary, n a
    multiple of 16) equal to value, 16 per step; n when none is. */
int primFindFirstEqualKernelI16Sse42 (const std::int16_t* block, int n, std::int16_t value);
int primFindFirstEqualKernelI16Sse3 (const std::int16_t* block, int n, std::int16_t value);

/** The extreme of n doubles (one element to the 16-byte boundary, two
    accumulators of two lanes, four per step) and the position of the first
    element with its 64-bit pattern. */
void primMaxIndexKernelF64Sse42 (const double* src, int n, double* value, int* index);
void primMaxIndexKernelF64Sse3 (const double* src, int n, double* value, int* index);
void primMinIndexKernelF64Sse42 (const double* src, int n, double* value, int* index);
void primMinIndexKernelF64Sse3 (const double* src, int n, double* value, int* index);

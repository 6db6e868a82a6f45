#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// Zero, copy and fill: the zero operation in its three variants and the byte
// kernels beneath it, which the real FFT also calls. Byte counts are 64-bit.

/** Sets n floats to +0.0 (whatever they held: -0.0, NaN and infinities too).
    primErrNullPointer for a null dst, primErrBadLength for n <= 0, else primOk.
    The Avx member writes more than 2 MB (2,097,152 bytes) with non-temporal
    stores when the block is larger than the largest cache (primGetMaxCacheSize). */
PrimStatus primZeroAvx (float* dst, int n);
/** As primZeroAvx, through primZeroKernelSse42 for every size. */
PrimStatus primZeroSse42 (float* dst, int n);
/** The Sse3 set's copy of primZeroSse42. */
PrimStatus primZeroSse3 (float* dst, int n);

/** Zeroes bytes >= 1 bytes with ordinary AVX stores; returns dst. */
void* primZeroKernelAvx (void* dst, std::int64_t bytes);
/** Zeroes bytes >= 1 bytes; a block of more than 2 MB that is larger than the
    largest cache goes with non-temporal stores and a store fence. Returns dst. */
void* primZeroStreamKernelAvx (void* dst, std::int64_t bytes);
/** Zeroes bytes >= 1 bytes with SSE stores; more than 512 KB after the head that
    reach the size of the largest cache named by leaf 2 (GenuineIntel only, asked
    on every such call) go with non-temporal stores and a store fence. Returns dst. */
void* primZeroKernelSse42 (void* dst, std::int64_t bytes);
/** The Sse3 set's copy of primZeroKernelSse42. */
void* primZeroKernelSse3 (void* dst, std::int64_t bytes);

/** Copies bytes >= 1 bytes between buffers that do not overlap; returns dst. */
void* primCopyKernelAvx (const void* src, void* dst, std::int64_t bytes);
/** Copies bytes >= 8 bytes between buffers that do not overlap with a string
    move in the widest unit that src and dst share the alignment of. */
void primCopyKernelMovs (const void* src, void* dst, std::int64_t bytes);

/** Write count copies of a 32-, 16- or 8-bit value (the low bits of value);
    return dst. A count below 1 writes nothing. */
void* primFill32KernelAvx (std::int32_t value, void* dst, int count);
void* primFill16KernelAvx (int value, void* dst, int count);
void* primFill8KernelAvx (int value, void* dst, int count);

//==============================================================================
// The SSE zero kernel's cache table.

/** A descriptor of leaf 2 and its cache size as a code c: (c >> 4) << ((c & 15) + 18) bytes. */
struct PrimZeroCacheRow
{
    std::uint8_t descriptor; ///< 0 ends the table
    std::uint8_t sizeCode;
};

/** The first 43 rows of primCacheDescriptorTable (512 KB and up), then the 0 row. */
extern const PrimZeroCacheRow primZeroCacheTable[44];

/** Bytes from which the Avx zero considers non-temporal stores: it streams a
    block only when the block is larger than this and than the largest cache. */
constexpr std::int64_t primZeroAvxStreamThreshold = 2097152;
/** The SSE zero kernel considers non-temporal stores for more than this many bytes. */
constexpr std::int64_t primZeroSseStreamThreshold = 524288;

/** Whether primZeroStreamKernelAvx writes a block of bytes with non-temporal stores. */
bool primZeroAvxStreams (std::int64_t bytes);
/** The largest cache the SSE zero kernel finds in leaf 2 through primZeroCacheTable,
    0 when the processor is not GenuineIntel with leaf 2 or names none of its rows. */
std::int64_t primZeroSseCacheBytes();

#pragma once

#include <cstdint>

//==============================================================================
// Bit-reversal permutations of N = 2^m elements of 4, 8 or 16 bytes: the
// element at index i moves to rev_m (i), i with its m low bits in reverse
// order. Elements are copied bit for bit. Kernels: they check nothing; counts
// are 64-bit; out-of-place sources and destinations must not overlap. Each
// exists in the Avx, Sse42 and Sse3 blocks (128-bit moves in all three; the
// Sse42 block uses SSE3 at most, the Avx block clears the upper register
// halves before it returns).

//==============================================================================
// Driven by the swap-pair list of order m (primRealFftSwapPairList (m, ...),
// primitives/src/RealFftLargeOrder.h). In place, N < 4 is left as it is; out of
// place, N = 1, 2 and 4 need no list, and a count below 1 touches nothing.

void primBitReverseBySwapList32InPlaceAvx (void* data, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList64InPlaceAvx (void* data, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList32Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList64Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* list);

void primBitReverseBySwapList32InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList64InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList32Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList64Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* list);

void primBitReverseBySwapList32InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList64InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList32Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* list);
void primBitReverseBySwapList64Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* list);

//==============================================================================
// By 4 x 4 tiles: N = 8 (no table) or a power of two of at least 16, with the
// first N/16 entries of the bit-reversal table of order m
// (primRealFftBitReversalTable (m, ...), primitives/src/RealFftTables.h; entry
// j = 8 rev_(m-4) (j)). Out of place, above 131072 four-byte or 65536 eight- or
// sixteen-byte elements the destination is written in order, the source read
// scattered. Other counts below 16 (a count below 1 among them) touch nothing.

void primBitReverseByBlocks32InPlaceAvx (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks64InPlaceAvx (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks128InPlaceAvx (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks32Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks64Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks128Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* table);

void primBitReverseByBlocks32InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks64InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks128InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks32Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks64Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks128Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table);

void primBitReverseByBlocks32InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks64InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks128InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks32Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks64Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* table);
void primBitReverseByBlocks128Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* table);

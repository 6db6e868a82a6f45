/*
 * Binds the bit-reversal kernel templates to the Half ops of AvxOps under an AVX target. It
 * exports one entry per form: swap lists (32 and 64) and block tables (32, 64 and 128), each
 * either in place or from src to dst. Every entry forwards its arguments unchanged and then runs
 * _mm256_zeroupper, so legacy SSE code that runs next does not pay the cost of dirty upper YMM
 * halves. Nothing here checks the pointers or n.
 */
#include "primitives/BitReversal.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/RealFftPermute.h"
#include "primitives/src/kernels/BitReversal.h"

using BitReversalKernels = bitreversal::Kernels<AvxOps::Half>;
} // namespace prim::avx

// Each entry clears the upper register halves before it returns.

void primBitReverseBySwapList32InPlaceAvx (void* data, std::int64_t n, const std::int32_t* list)
{
    // The in-place forms take one buffer. The src/dst forms below take two buffers and otherwise
    // the same arguments, with n as a 64-bit count.
    prim::avx::BitReversalKernels::swapList32InPlace (data, n, list);
    _mm256_zeroupper();
}

void primBitReverseBySwapList64InPlaceAvx (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::avx::BitReversalKernels::swapList64InPlace (data, n, list);
    _mm256_zeroupper();
}

void primBitReverseBySwapList32Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::avx::BitReversalKernels::swapList32 (src, dst, n, list);
    _mm256_zeroupper();
}

void primBitReverseBySwapList64Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::avx::BitReversalKernels::swapList64 (src, dst, n, list);
    _mm256_zeroupper();
}

// The block forms take a table in place of a swap list. The 128 form exists only for blocks.
void primBitReverseByBlocks32InPlaceAvx (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::avx::BitReversalKernels::blocks32InPlace (data, n, table);
    _mm256_zeroupper();
}

void primBitReverseByBlocks64InPlaceAvx (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::avx::BitReversalKernels::blocks64InPlace (data, n, table);
    _mm256_zeroupper();
}

void primBitReverseByBlocks128InPlaceAvx (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::avx::BitReversalKernels::blocks128InPlace (data, n, table);
    _mm256_zeroupper();
}

void primBitReverseByBlocks32Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::avx::BitReversalKernels::blocks32 (src, dst, n, table);
    _mm256_zeroupper();
}

void primBitReverseByBlocks64Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::avx::BitReversalKernels::blocks64 (src, dst, n, table);
    _mm256_zeroupper();
}

void primBitReverseByBlocks128Avx (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::avx::BitReversalKernels::blocks128 (src, dst, n, table);
    _mm256_zeroupper();
}

#pragma GCC pop_options

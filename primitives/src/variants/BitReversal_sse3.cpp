/*
 * Binds the same bit-reversal kernel templates to Sse3Ops under an SSE3 target and exports the
 * Sse3 entries, each forwarding its arguments unchanged. Unlike the Avx entries, these call no
 * _mm256_zeroupper, since the target enables no AVX. The Sse42 entries use their own copy of these
 * templates in prim::sse3::sse42Block, built for the same target.
 */
#include "primitives/BitReversal.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/RealFftPermute.h"
#include "primitives/src/kernels/BitReversal.h"

using BitReversalKernels = bitreversal::Kernels<Sse3Ops>;
} // namespace prim::sse3

// Swap-list forms exist only for 32 and 64. Each one passes data, n and list straight to the
// kernel, with no check on them.
void primBitReverseBySwapList32InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::BitReversalKernels::swapList32InPlace (data, n, list);
}

void primBitReverseBySwapList64InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::BitReversalKernels::swapList64InPlace (data, n, list);
}

void primBitReverseBySwapList32Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::BitReversalKernels::swapList32 (src, dst, n, list);
}

void primBitReverseBySwapList64Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::BitReversalKernels::swapList64 (src, dst, n, list);
}

// Block forms take a table and come in 32, 64 and 128 versions, both in place and from src to dst.
void primBitReverseByBlocks32InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::BitReversalKernels::blocks32InPlace (data, n, table);
}

void primBitReverseByBlocks64InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::BitReversalKernels::blocks64InPlace (data, n, table);
}

void primBitReverseByBlocks128InPlaceSse3 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::BitReversalKernels::blocks128InPlace (data, n, table);
}

void primBitReverseByBlocks32Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::BitReversalKernels::blocks32 (src, dst, n, table);
}

void primBitReverseByBlocks64Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::BitReversalKernels::blocks64 (src, dst, n, table);
}

void primBitReverseByBlocks128Sse3 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::BitReversalKernels::blocks128 (src, dst, n, table);
}

#pragma GCC pop_options

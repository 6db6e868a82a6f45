#include "primitives/BitReversal.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The Sse42 block of these kernels uses SSE, SSE2 and SSE3 only. Its code
// lives apart from both the SSE3 block's and the SSE4.2 FFT's (which share
// the permutation templates), so that no two builds of one template under
// different targets carry the same name and the linker cannot swap them.
#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3::sse42Block
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/RealFftPermute.h"
#include "primitives/src/kernels/BitReversal.h"

using BitReversalKernels = bitreversal::Kernels<Sse3Ops>;
} // namespace prim::sse3::sse42Block

void primBitReverseBySwapList32InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::sse42Block::BitReversalKernels::swapList32InPlace (data, n, list);
}

void primBitReverseBySwapList64InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::sse42Block::BitReversalKernels::swapList64InPlace (data, n, list);
}

void primBitReverseBySwapList32Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::sse42Block::BitReversalKernels::swapList32 (src, dst, n, list);
}

void primBitReverseBySwapList64Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::sse3::sse42Block::BitReversalKernels::swapList64 (src, dst, n, list);
}

void primBitReverseByBlocks32InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::sse42Block::BitReversalKernels::blocks32InPlace (data, n, table);
}

void primBitReverseByBlocks64InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::sse42Block::BitReversalKernels::blocks64InPlace (data, n, table);
}

void primBitReverseByBlocks128InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::sse42Block::BitReversalKernels::blocks128InPlace (data, n, table);
}

void primBitReverseByBlocks32Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::sse42Block::BitReversalKernels::blocks32 (src, dst, n, table);
}

void primBitReverseByBlocks64Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::sse42Block::BitReversalKernels::blocks64 (src, dst, n, table);
}

void primBitReverseByBlocks128Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse3::sse42Block::BitReversalKernels::blocks128 (src, dst, n, table);
}

#pragma GCC pop_options

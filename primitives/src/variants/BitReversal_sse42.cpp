#include "primitives/BitReversal.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The Sse42 block of these kernels uses SSE, SSE2 and SSE3 only.
#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/RealFftPermute.h"
#include "primitives/src/kernels/BitReversal.h"

using BitReversalKernels = bitreversal::Kernels<Sse3Ops>;
} // namespace prim::sse42

void primBitReverseBySwapList32InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::sse42::BitReversalKernels::swapList32InPlace (data, n, list);
}

void primBitReverseBySwapList64InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* list)
{
    prim::sse42::BitReversalKernels::swapList64InPlace (data, n, list);
}

void primBitReverseBySwapList32Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::sse42::BitReversalKernels::swapList32 (src, dst, n, list);
}

void primBitReverseBySwapList64Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* list)
{
    prim::sse42::BitReversalKernels::swapList64 (src, dst, n, list);
}

void primBitReverseByBlocks32InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse42::BitReversalKernels::blocks32InPlace (data, n, table);
}

void primBitReverseByBlocks64InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse42::BitReversalKernels::blocks64InPlace (data, n, table);
}

void primBitReverseByBlocks128InPlaceSse42 (void* data, std::int64_t n, const std::int32_t* table)
{
    prim::sse42::BitReversalKernels::blocks128InPlace (data, n, table);
}

void primBitReverseByBlocks32Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse42::BitReversalKernels::blocks32 (src, dst, n, table);
}

void primBitReverseByBlocks64Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse42::BitReversalKernels::blocks64 (src, dst, n, table);
}

void primBitReverseByBlocks128Sse42 (const void* src, void* dst, std::int64_t n, const std::int32_t* table)
{
    prim::sse42::BitReversalKernels::blocks128 (src, dst, n, table);
}

#pragma GCC pop_options

// The Sse3 member of the out-of-place complex product.

#include "primitives/ComplexMultiply.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMultiply.h"
} // namespace prim::sse3

// Forwards to multiplyComplex with Sse3Ops under the SSE3 target. The count is unsigned and
// nothing is checked, so callers must pass valid buffers.
void primMulComplexKernelSse3 (const float* a, const float* b, float* dst, std::uint32_t n)
{
    prim::sse3::multiplyComplex<prim::sse3::Sse3Ops> (a, b, dst, n);
}

#pragma GCC pop_options

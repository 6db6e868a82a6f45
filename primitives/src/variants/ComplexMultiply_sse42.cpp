// The Sse42 member of the out-of-place complex product: the Sse3 code.

#include "primitives/ComplexMultiply.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMultiply.h"
} // namespace prim::sse42

void primMulComplexKernelSse42 (const float* a, const float* b, float* dst, std::uint32_t n)
{
    prim::sse42::multiplyComplex<prim::sse42::Sse3Ops> (a, b, dst, n);
}

#pragma GCC pop_options

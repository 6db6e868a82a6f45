// The Avx out-of-place complex product: the 128-bit code, VEX-encoded.

#include "primitives/ComplexMultiply.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMultiply.h"
} // namespace prim::avx

// There is no entry check: the pointers and the unsigned count go straight to the 128-bit kernel.
// _mm256_zeroupper runs afterward so the SSE code that follows avoids the transition cost.
void primComplexMulAvx (const float* src1, const float* src2, float* dst, std::uint32_t n)
{
    prim::avx::multiplyComplex<prim::avx::AvxOps::Half> (src1, src2, dst, n);
    _mm256_zeroupper();
}

#pragma GCC pop_options

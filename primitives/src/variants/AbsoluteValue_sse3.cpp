// The Sse3 members of the absolute value: copies of the Sse42 kernels, the
// integer ones with SSE2 arithmetic in place of the SSSE3 absolute values.

#include "primitives/AbsoluteValue.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/AbsoluteValue.h"
} // namespace prim::sse3

using prim::sse3::IntegerAbs;

// The float data arrives as unsigned words and goes back to absKernel as floats at the same
// addresses. primAbsSse3 passes one buffer as both src and dst, so the result overwrites the
// input.
void primAbsKernelSse3 (const unsigned* src, unsigned* dst, int n)
{
    prim::sse3::absKernel<prim::sse3::Sse3Ops> (reinterpret_cast<const float*> (src), reinterpret_cast<float*> (dst), n);
}

void primAbsDoubleKernelSse3 (const double* src, double* dst, int n)
{
    // Forwards to the double kernel with Sse3Ops. Nothing here checks the pointers or the count.
    prim::sse3::absDoubleKernel<prim::sse3::Sse3Ops> (src, dst, n);
}

void primAbsInt16SatKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n)
{
    // The IntegerAbs::Sse2Arithmetic policy is used because this region targets SSE3, which does
    // not enable SSSE3 instructions. The int32 form below uses the same policy.
    prim::sse3::saturatingAbsKernel<std::int16_t, IntegerAbs::Sse2Arithmetic> (src, dst, n);
}

void primAbsInt32SatKernelSse3 (const std::int32_t* src, std::int32_t* dst, int n)
{
    prim::sse3::saturatingAbsKernel<std::int32_t, IntegerAbs::Sse2Arithmetic> (src, dst, n);
}

#pragma GCC pop_options

PrimStatus primAbsSse3 (float* srcDst, int n)
{
    // Any status other than primOk is returned before the kernel runs, so rejected input is never
    // touched.
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    auto* bits = reinterpret_cast<unsigned*> (srcDst);
    primAbsKernelSse3 (bits, bits, n);
    return primOk;
}

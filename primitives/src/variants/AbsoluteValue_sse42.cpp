// The Sse42 members of the absolute value: the float kernel and the kernels of
// other element types (the integer ones with the SSSE3 absolute values).

#include "primitives/AbsoluteValue.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/AbsoluteValue.h"
} // namespace prim::sse42

using prim::sse42::IntegerAbs;

// This is the Sse3 form, built for SSE4.2 and run with Sse42Ops. primAbsSse42 calls it with one
// buffer as both source and destination.
void primAbsKernelSse42 (const unsigned* src, unsigned* dst, int n)
{
    prim::sse42::absKernel<prim::sse42::Sse42Ops> (reinterpret_cast<const float*> (src), reinterpret_cast<float*> (dst), n);
}

void primAbsDoubleKernelSse42 (const double* src, double* dst, int n)
{
    prim::sse42::absDoubleKernel<prim::sse42::Sse42Ops> (src, dst, n);
}

void primAbsInt16SatKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n)
{
    // The Ssse3Instructions policy is used here because the sse4.2 target also enables SSSE3. The
    // Sse3 file cannot rely on that.
    prim::sse42::saturatingAbsKernel<std::int16_t, IntegerAbs::Ssse3Instructions> (src, dst, n);
}

void primAbsInt32SatKernelSse42 (const std::int32_t* src, std::int32_t* dst, int n)
{
    prim::sse42::saturatingAbsKernel<std::int32_t, IntegerAbs::Ssse3Instructions> (src, dst, n);
}

#pragma GCC pop_options

PrimStatus primAbsSse42 (float* srcDst, int n)
{
    // The checks run first, and a failing status is returned unchanged. After that, the float
    // array passes through as unsigned words in place.
    if (const PrimStatus status = primCheckEntry (n, srcDst); status != primOk)
        return status;
    auto* bits = reinterpret_cast<unsigned*> (srcDst);
    primAbsKernelSse42 (bits, bits, n);
    return primOk;
}

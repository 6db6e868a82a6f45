// The Sse3 member of zero, a copy of the Sse42 one.

#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/Zero.h"
} // namespace prim::sse3

void* primZeroKernelSse3 (void* dst, std::int64_t bytes)
{
    // The stream threshold and the address of primZeroSseCacheBytes are handed to zeroSse, so the
    // size decision is made inside the kernel. The destination is returned.
    prim::sse3::zeroSse<prim::sse3::Sse3Ops> (static_cast<unsigned char*> (dst), bytes, primZeroSseStreamThreshold,
                                              &primZeroSseCacheBytes);
    return dst;
}

#pragma GCC pop_options

PrimStatus primZeroSse3 (float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, dst); status != primOk)
        return status;
    // Four bytes per float are computed in 64 bits. No size split happens here, unlike the Avx
    // member, because zeroSse receives the threshold itself.
    primZeroKernelSse3 (dst, 4 * static_cast<std::int64_t> (n));
    return primOk;
}

// The Sse42 member of zero.

#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/kernels/Zero.h"
} // namespace prim::sse42

void* primZeroKernelSse42 (void* dst, std::int64_t bytes)
{
    // The same zeroSse call as the Sse3 member, instantiated with Sse42Ops under the sse4.2
    // target.
    prim::sse42::zeroSse<prim::sse42::Sse42Ops> (static_cast<unsigned char*> (dst), bytes, primZeroSseStreamThreshold,
                                                 &primZeroSseCacheBytes);
    return dst;
}

#pragma GCC pop_options

PrimStatus primZeroSse42 (float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, dst); status != primOk)
        return status;
    // The byte count is widened before multiplying, so a large n cannot overflow int arithmetic.
    primZeroKernelSse42 (dst, 4 * static_cast<std::int64_t> (n));
    return primOk;
}

// The Avx members of zero, copy and fill.

#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/Zero.h"
} // namespace prim::avx

using prim::avx::AvxOps;

void* primZeroKernelAvx (void* dst, std::int64_t bytes)
{
    // The byte source is a repeated zero byte, and zeroBackwardFrom is supplied for the backward
    // part. The destination is returned, as memset does.
    prim::avx::writeBlocks<AvxOps> (static_cast<unsigned char*> (dst), bytes, prim::avx::RepeatedBytes<AvxOps> (0),
                                    prim::avx::zeroBackwardFrom);
    return dst;
}

void* primZeroStreamKernelAvx (void* dst, std::int64_t bytes)
{
    // When primZeroAvxStreams rejects the size, the plain kernel does the work and its result is
    // returned directly.
    if (! primZeroAvxStreams (bytes))
        return primZeroKernelAvx (dst, bytes);
    prim::avx::zeroStreaming<AvxOps> (static_cast<unsigned char*> (dst), bytes);
    return dst;
}

void* primCopyKernelAvx (const void* src, void* dst, std::int64_t bytes)
{
    // The source pointer is wrapped in BytesOf so that writeBlocks can read from it, and
    // copyBackwardFrom handles the backward part. The destination is returned.
    prim::avx::writeBlocks<AvxOps> (static_cast<unsigned char*> (dst), bytes,
                                    prim::avx::BytesOf<AvxOps> { static_cast<const unsigned char*> (src) },
                                    prim::avx::copyBackwardFrom);
    return dst;
}

void* primFill32KernelAvx (std::int32_t value, void* dst, int count)
{
    // The value passes through uint32_t before widening, so a negative value does not sign-extend
    // into the upper half. For example, -1 becomes 0xFFFFFFFF, and the product below gives
    // 0xFFFFFFFFFFFFFFFF; 5 gives 0x0000000500000005.
    const auto element = static_cast<std::uint64_t> (static_cast<std::uint32_t> (value));
    prim::avx::fillElements<AvxOps, 4> (static_cast<unsigned char*> (dst), count, element * 0x0000000100000001ull);
    return dst;
}

void* primFill16KernelAvx (int value, void* dst, int count)
{
    // Casting to uint16_t keeps only the low 16 bits: 0x12345 becomes 0x2345. Multiplying by
    // 0x0001000100010001 then repeats it into 0x2345234523452345.
    const auto element = static_cast<std::uint64_t> (static_cast<std::uint16_t> (value));
    prim::avx::fillElements<AvxOps, 2> (static_cast<unsigned char*> (dst), count, element * 0x0001000100010001ull);
    return dst;
}

void* primFill8KernelAvx (int value, void* dst, int count)
{
    // Only the low byte survives, so 0xAB multiplied by 0x0101010101010101 fills all eight bytes
    // with 0xAB.
    const auto element = static_cast<std::uint64_t> (static_cast<std::uint8_t> (value));
    prim::avx::fillElements<AvxOps, 1> (static_cast<unsigned char*> (dst), count, element * 0x0101010101010101ull);
    return dst;
}

#pragma GCC pop_options

PrimStatus primZeroAvx (float* dst, int n)
{
    // On any entry-check failure, that status is returned and nothing is zeroed.
    if (const PrimStatus status = primCheckEntry (n, dst); status != primOk)
        return status;
    // The byte count is formed in 64 bits, four bytes per float. For n = 2^30 this gives 2^32
    // bytes, which an int could not hold.
    const std::int64_t bytes = 4 * static_cast<std::int64_t> (n);
    // Only sizes strictly above the threshold take the streaming kernel. That kernel also consults
    // primZeroAvxStreams and can still fall back to the plain one.
    if (bytes > primZeroAvxStreamThreshold)
        primZeroStreamKernelAvx (dst, bytes);
    else
        primZeroKernelAvx (dst, bytes);
    return primOk;
}

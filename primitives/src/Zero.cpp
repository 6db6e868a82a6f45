// What the zero and copy kernels need beyond their variants: the SSE zero
// kernel's cache table, the streaming decisions, which ask the processor, and
// the string-move copy.

#include "primitives/Zero.h"

#include "primitives/CpuFeatures.h"

#include <cstring>

// The SSE zero kernel's own copy of the rows from 512 KB up, two bytes a row.
const PrimZeroCacheRow primZeroCacheTable[44] = {
    { 0xEC, 0xC3 },
    { 0xEB, 0x93 },
    { 0x4D, 0x16 },
    { 0xEA, 0x34 }, { 0x4C, 0x34 },
    { 0xE4, 0x15 }, { 0xDE, 0x15 }, { 0x4B, 0x15 }, { 0x47, 0x15 },
    { 0x4E, 0x33 }, { 0x4A, 0x33 },
    { 0xE3, 0x14 }, { 0xDD, 0x14 }, { 0xD8, 0x14 }, { 0x49, 0x14 }, { 0x29, 0x14 }, { 0x46, 0x14 },
    { 0x48, 0x32 },
    { 0xE2, 0x13 }, { 0xDC, 0x13 }, { 0xD7, 0x13 }, { 0xD2, 0x13 }, { 0x25, 0x13 }, { 0x7D, 0x13 }, { 0x85, 0x13 }, { 0x45, 0x13 },
    { 0xD6, 0x12 }, { 0xD1, 0x12 }, { 0x23, 0x12 }, { 0x87, 0x12 }, { 0x7C, 0x12 }, { 0x78, 0x12 }, { 0x84, 0x12 }, { 0x44, 0x12 },
    { 0xD0, 0x11 }, { 0x22, 0x11 }, { 0x7B, 0x11 }, { 0x80, 0x11 }, { 0x86, 0x11 }, { 0x3E, 0x11 }, { 0x7F, 0x11 }, { 0x83, 0x11 }, { 0x43, 0x11 },
    { 0, 0 },
};

bool primZeroAvxStreams (std::int64_t bytes)
{
    if (bytes <= primZeroAvxStreamThreshold)
        return false;
    std::int32_t cacheBytes = 0;
    return primGetMaxCacheSize (&cacheBytes) == primOk && cacheBytes > 0 && bytes > cacheBytes;
}

std::int64_t primZeroSseCacheBytes()
{
    if (cpuMaxLeaf() < 2 || cpuIsGenuineIntel() == 0)
        return 0;
    std::uint8_t descriptors[15];
    const int count = primLeaf2Descriptors (descriptors);
    for (const PrimZeroCacheRow* row = primZeroCacheTable; count > 0 && row->descriptor != 0; ++row)
        for (int k = 0; k < count; ++k)
            if (row->descriptor == descriptors[k])
                return static_cast<std::int64_t> (row->sizeCode >> 4) << ((row->sizeCode & 15) + 18);
    return 0;
}

namespace
{
constexpr std::uint64_t directionFlag = 1u << 10;

std::uint64_t readFlags()
{
    std::uint64_t flags = 0;
    __asm__ volatile ("pushfq\n\tpopq %0" : "=r"(flags));
    return flags;
}

template <int size>
void copyPiece (unsigned char*& dst, const unsigned char*& src)
{
    std::memcpy (dst, src, size);
    dst += size;
    src += size;
}
} // namespace

void primCopyKernelMovs (const void* source, void* destination, std::int64_t bytes)
{
    // The string move runs forward only with the direction flag clear; a caller
    // that set it gets it back.
    const bool directionWasSet = (readFlags() & directionFlag) != 0;
    if (directionWasSet)
        __asm__ volatile ("cld");

    auto* dst = static_cast<unsigned char*> (destination);
    const auto* src = static_cast<const unsigned char*> (source);

    // The widest unit whose alignment src and dst share.
    const auto difference = reinterpret_cast<std::uintptr_t> (dst) ^ reinterpret_cast<std::uintptr_t> (src);
    int unit = 8;
    while (unit > 1 && (difference & static_cast<std::uintptr_t> (unit - 1)) != 0)
        unit /= 2;

    // Up to 7 bytes until dst (and with it src) is unit-aligned; bytes >= 8 holds them.
    const auto misalignment = [&] { return reinterpret_cast<std::uintptr_t> (dst) & static_cast<std::uintptr_t> (unit - 1); };
    if ((misalignment() & 1) != 0)
        copyPiece<1> (dst, src);
    if ((misalignment() & 2) != 0)
        copyPiece<2> (dst, src);
    if ((misalignment() & 4) != 0)
        copyPiece<4> (dst, src);
    std::int64_t remaining = bytes - (dst - static_cast<unsigned char*> (destination));

    auto units = static_cast<std::uint64_t> (remaining / unit);
    remaining %= unit;
    switch (unit)
    {
        case 8: __asm__ volatile ("rep movsq" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
        case 4: __asm__ volatile ("rep movsl" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
        case 2: __asm__ volatile ("rep movsw" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
        default: __asm__ volatile ("rep movsb" : "+D"(dst), "+S"(src), "+c"(units) : : "memory"); break;
    }

    if ((remaining & 4) != 0)
        copyPiece<4> (dst, src);
    if ((remaining & 2) != 0)
        copyPiece<2> (dst, src);
    if ((remaining & 1) != 0)
        copyPiece<1> (dst, src);

    if (directionWasSet)
        __asm__ volatile ("std");
}

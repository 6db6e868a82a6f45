#include "primitives/CpuFeatures.h"

#include <atomic>
#include <cpuid.h>

namespace
{
constexpr bool bit (std::uint32_t value, int index)
{
    return ((value >> index) & 1u) != 0;
}

// The mask is computed once; concurrent first calls compute the same value,
// and the flag is published after the mask so a reader never sees half of it.
std::atomic<PrimCpuFeature> cachedMask { 0 };
std::atomic<int> maskComputed { 0 };
} // namespace

void primCpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count (static_cast<unsigned> (leaf), static_cast<unsigned> (subLeaf), eax, ebx, ecx, edx);
    record[0] = static_cast<std::int32_t> (eax);
    record[1] = static_cast<std::int32_t> (ebx);
    record[2] = static_cast<std::int32_t> (ecx);
    record[3] = static_cast<std::int32_t> (edx);
}

int cpuHasCpuid()
{
    return 1;
}

std::uint64_t cpuReadXcr0()
{
    std::uint32_t low = 0, high = 0;
    // xgetbv without -mxsave: the instruction is only reached when OSXSAVE is reported.
    __asm__ volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t> (high) << 32) | low;
}

int cpuAvxUsable()
{
    std::int32_t leaf1[4];
    primCpuid (leaf1, 1, 0);
    const auto ecx = static_cast<std::uint32_t> (leaf1[2]);
    if (! (bit (ecx, 27) && bit (ecx, 28)))
        return 0;
    return (cpuReadXcr0() & 0x6u) == 0x6u ? 1 : 0;
}

PrimCpuFeature primFeatureMaskFromLeaf1 (std::uint32_t eax, std::uint32_t ecx, std::uint32_t edx,
                                         int avxUsable, std::uint32_t leaf20000001Edx)
{
    PrimCpuFeature mask = 0;
    if (bit (edx, 23)) mask |= primCpuMmx;
    if (bit (edx, 25)) mask |= primCpuSse;
    if (bit (edx, 26)) mask |= primCpuSse2;
    if (bit (ecx, 0))  mask |= primCpuSse3;
    if (bit (ecx, 9))  mask |= primCpuSsse3;
    if (bit (ecx, 22)) mask |= primCpuMovbe;
    if (bit (ecx, 19)) mask |= primCpuSse41;
    if (bit (ecx, 20)) mask |= primCpuSse42;
    if (bit (ecx, 28)) mask |= primCpuAvx;
    if (bit (ecx, 27) && bit (ecx, 28) && avxUsable != 0)
        mask |= primCpuAvxEnabled;
    if (bit (ecx, 25)) mask |= primCpuAes;
    if (bit (ecx, 1))  mask |= primCpuPclmulqdq;
    if ((eax & 0xF00u) == 0xB00u && bit (leaf20000001Edx, 1))
        mask |= primCpuFamilyBExtension;
    if (bit (ecx, 30)) mask |= primCpuRdrand;
    if (bit (ecx, 29)) mask |= primCpuF16c;
    return mask;
}

int primDetectCpuFeatures (PrimCpuFeature* mask)
{
    if (maskComputed.load (std::memory_order_acquire) != 0)
    {
        *mask = cachedMask.load (std::memory_order_relaxed);
        return 1;
    }

    if (cpuHasCpuid() == 0)
        return 0;

    std::int32_t leaf1[4];
    primCpuid (leaf1, 1, 0);
    const auto eax = static_cast<std::uint32_t> (leaf1[0]);
    const auto ecx = static_cast<std::uint32_t> (leaf1[2]);
    const auto edx = static_cast<std::uint32_t> (leaf1[3]);

    const int avxUsable = (bit (ecx, 27) && bit (ecx, 28)) ? cpuAvxUsable() : 0;

    std::uint32_t familyBEdx = 0;
    if ((eax & 0xF00u) == 0xB00u)
    {
        std::int32_t extension[4];
        primCpuid (extension, 0x20000001, 0);
        familyBEdx = static_cast<std::uint32_t> (extension[3]);
    }

    const PrimCpuFeature computed = primFeatureMaskFromLeaf1 (eax, ecx, edx, avxUsable, familyBEdx);
    cachedMask.store (computed, std::memory_order_relaxed);
    maskComputed.store (1, std::memory_order_release);
    *mask = computed;
    return 1;
}

PrimStatus primGetCpuFeatures (PrimCpuFeature* mask, std::int32_t* record)
{
    PrimCpuFeature detected = 0;
    if (primDetectCpuFeatures (&detected) == 0)
        return primWarnCpuNotRecognised;

    if (mask == nullptr)
        return primErrNullPointer;

    const PrimCpuFeature onEntry = *mask;
    *mask = detected;

    if (record == nullptr)
        return primOk;

    if (onEntry == primCpuPassThroughTag)
        primCpuid (record, record[0], record[2]);
    else
        primCpuid (record, 1, 0);

    return primOk;
}

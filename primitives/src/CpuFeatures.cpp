/*
 * Answers processor queries through a replaceable source of cpuid and xgetbv, so tests can feed
 * fake registers through primSetProcessorSource. Every cpuid query goes through primCpuid to
 * whichever source the atomic pointer names at that moment. The feature mask and the largest-cache
 * size are each computed once and kept in an atomic value and state pair. After the source is
 * swapped, primResetProcessorCaches must be called so that the next calls ask the new source. The
 * cache size comes from leaf 4 when the processor offers it, else from leaf-2 descriptors matched
 * against a table ordered largest first.
 */
#include "primitives/CpuFeatures.h"
#include "primitives/ProcessorSource.h"

#include <atomic>
#include <cpuid.h>
#include <x86intrin.h>

//==============================================================================
// The processor source.

namespace
{
// Stores the four registers in eax, ebx, ecx, edx order, the order query reads them back in.
void realCpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count (static_cast<unsigned> (leaf), static_cast<unsigned> (subLeaf), eax, ebx, ecx, edx);
    record[0] = static_cast<std::int32_t> (eax);
    record[1] = static_cast<std::int32_t> (ebx);
    record[2] = static_cast<std::int32_t> (ecx);
    record[3] = static_cast<std::int32_t> (edx);
}
} // namespace

namespace prim
{
// The one xgetbv of the project, written out so that the file needs no -mxsave;
// it runs only when leaf 1 reports OSXSAVE. The instruction-set audit allows it here.
std::uint64_t realProcessorXgetbv (std::uint32_t index)
{
    std::uint32_t low = 0, high = 0;
    // xgetbv reads the extended control register named by ecx into edx:eax. The return value joins
    // them as the high and low halves.
    __asm__ volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
    return (static_cast<std::uint64_t> (high) << 32) | low;
}
} // namespace prim

// The default source, which primSetProcessorSource restores when it is given null.
const PrimProcessorSource primRealProcessor { &realCpuid, &prim::realProcessorXgetbv };

namespace
{
std::atomic<const PrimProcessorSource*> processorSource { &primRealProcessor };

const PrimProcessorSource& source()
{
    return *processorSource.load (std::memory_order_relaxed);
}

constexpr bool bit (std::uint32_t value, int index)
{
    return ((value >> index) & 1u) != 0;
}

struct Registers
{
    std::uint32_t eax, ebx, ecx, edx;
};

// Turns the record into unsigned registers, so that shifts and masks on them are logical. subLeaf
// defaults to 0.
Registers query (std::int32_t leaf, std::int32_t subLeaf = 0)
{
    std::int32_t record[4];
    primCpuid (record, leaf, subLeaf);
    return { static_cast<std::uint32_t> (record[0]), static_cast<std::uint32_t> (record[1]),
             static_cast<std::uint32_t> (record[2]), static_cast<std::uint32_t> (record[3]) };
}

// Both caches are written as pairs, the value before the state that publishes
// it with release ordering, so that a reader never sees half of them.
// Concurrent first calls compute and store the same values.
std::atomic<PrimCpuFeature> cachedMask { 0 };
std::atomic<int> maskComputed { 0 };

// cacheSizeState holds the PrimStatus of a finished computation. The value 1 marks "not yet
// determined", so a stored status equal to 1 would be computed again on every call.
constexpr int cacheSizeNotDetermined = 1;
std::atomic<std::int32_t> cachedCacheSize { 0 };
std::atomic<std::int32_t> cacheSizeState { cacheSizeNotDetermined };
} // namespace

// Swapping the source leaves both caches as they are. A mask or cache size computed from the old
// source stays until primResetProcessorCaches runs.
void primSetProcessorSource (const PrimProcessorSource* replacement)
{
    processorSource.store (replacement != nullptr ? replacement : &primRealProcessor, std::memory_order_relaxed);
}

// Returns both pairs to their not-computed states. The next primDetectCpuFeatures or
// primGetMaxCacheSize call then queries the processor source again.
void primResetProcessorCaches()
{
    maskComputed.store (0, std::memory_order_relaxed);
    cachedMask.store (0, std::memory_order_relaxed);
    cacheSizeState.store (cacheSizeNotDetermined, std::memory_order_relaxed);
    cachedCacheSize.store (0, std::memory_order_relaxed);
}

void primCpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf)
{
    source().cpuid (record, leaf, subLeaf);
}

//==============================================================================
// The feature mask.

PrimCpuFeature primFeatureMaskFromLeaf1 (std::uint32_t eax, std::uint32_t ecx, std::uint32_t edx,
                                         int avxUsable, std::uint32_t leaf20000001Edx)
{
    // Maps leaf-1 bits to feature flags. primCpuAvxEnabled needs OSXSAVE (ecx bit 27), AVX (ecx
    // bit 28) and a nonzero avxUsable. The family-B extension needs a family field of 0xB in eax
    // and bit 1 of the leaf-0x20000001 edx passed in.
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
    // A cached mask is returned without touching the processor. The acquire load pairs with the
    // release store below, so the mask read after it is the complete one.
    if (maskComputed.load (std::memory_order_acquire) != 0)
    {
        *mask = cachedMask.load (std::memory_order_relaxed);
        return 1;
    }

    if (cpuHasCpuid() == 0)
        return 0;

    const Registers leaf1 = query (1);
    // cpuAvxUsable reads XCR0, so it is called only when leaf 1 reports both OSXSAVE and AVX.
    // Otherwise xgetbv is never run.
    const int avxUsable = (bit (leaf1.ecx, 27) && bit (leaf1.ecx, 28)) ? cpuAvxUsable() : 0;
    // Leaf 0x20000001 is asked only for family 0xB; for any other family its edx counts as 0.
    const std::uint32_t familyBEdx = (leaf1.eax & 0xF00u) == 0xB00u ? query (0x20000001).edx : 0;

    const PrimCpuFeature computed = primFeatureMaskFromLeaf1 (leaf1.eax, leaf1.ecx, leaf1.edx, avxUsable, familyBEdx);
    cachedMask.store (computed, std::memory_order_relaxed);
    maskComputed.store (1, std::memory_order_release);
    *mask = computed;
    return 1;
}

PrimStatus primGetCpuFeatures (PrimCpuFeature* mask, std::int32_t* record)
{
    // A failed detection is reported before mask is checked for null, and in that case mask is
    // left untouched.
    PrimCpuFeature detected = 0;
    if (primDetectCpuFeatures (&detected) == 0)
        return primWarnCpuNotRecognised;

    if (mask == nullptr)
        return primErrNullPointer;

    // The incoming *mask is read before it is overwritten, because it selects what record
    // receives.
    const PrimCpuFeature onEntry = *mask;
    *mask = detected;

    if (record == nullptr)
        return primOk;

    // On pass-through, record is also the input: its eax slot is the leaf and its ecx slot the
    // sub-leaf, and then all four slots are overwritten. Any other incoming mask fills record with
    // leaf 1.
    if (onEntry == primCpuPassThroughTag)
        primCpuid (record, record[0], record[2]);
    else
        primCpuid (record, 1, 0);
    return primOk;
}

//==============================================================================
// The largest cache.

// Leaf-2 cache descriptors, largest size first: the first row that matches a
// descriptor of the processor names its largest cache.
const PrimCacheDescriptor primCacheDescriptorTable[56] = {
    { 0xEC, 25165824 },
    { 0xEB, 18874368 },
    { 0x4D, 16777216 },
    { 0xEA, 12582912 }, { 0x4C, 12582912 },
    { 0xE4, 8388608 }, { 0xDE, 8388608 }, { 0x4B, 8388608 }, { 0x47, 8388608 },
    { 0x4E, 6291456 }, { 0x4A, 6291456 },
    { 0xE3, 4194304 }, { 0xDD, 4194304 }, { 0xD8, 4194304 }, { 0x49, 4194304 }, { 0x29, 4194304 }, { 0x46, 4194304 },
    { 0x48, 3145728 },
    { 0xE2, 2097152 }, { 0xDC, 2097152 }, { 0xD7, 2097152 }, { 0xD2, 2097152 }, { 0x25, 2097152 }, { 0x7D, 2097152 }, { 0x85, 2097152 }, { 0x45, 2097152 },
    { 0xD6, 1048576 }, { 0xD1, 1048576 }, { 0x23, 1048576 }, { 0x87, 1048576 }, { 0x7C, 1048576 }, { 0x78, 1048576 }, { 0x84, 1048576 }, { 0x44, 1048576 },
    { 0xD0, 524288 }, { 0x22, 524288 }, { 0x7B, 524288 }, { 0x80, 524288 }, { 0x86, 524288 }, { 0x3E, 524288 }, { 0x7F, 524288 }, { 0x83, 524288 }, { 0x43, 524288 },
    { 0x3D, 393216 },
    { 0x21, 262144 }, { 0x7A, 262144 }, { 0x82, 262144 }, { 0x3C, 262144 }, { 0x3F, 262144 }, { 0x42, 262144 },
    { 0x3A, 196608 },
    { 0x79, 131072 }, { 0x39, 131072 }, { 0x3B, 131072 }, { 0x41, 131072 },
    { 0, 0 },
};

namespace
{
/** The largest data or unified cache that leaf 4 lists, 0 when it lists none.
    The product of ways, partitions, line size and sets is formed without
    overflow; a size above INT32_MAX is reported as INT32_MAX. */
std::int32_t largestCacheFromLeaf4()
{
    // Sizes are capped at INT32_MAX so the result fits the int32 return value.
    constexpr std::uint64_t largest = INT32_MAX;
    std::uint64_t size = 0;
    // At most 32 sub-leaves are read; a cache type of 0 ends the list early.
    for (int subLeaf = 0; subLeaf < 32; ++subLeaf)
    {
        const Registers cache = query (4, subLeaf);
        const std::uint32_t type = cache.eax & 0x1Fu;
        if (type == 0)
            break;
        if (type == 2) // instruction cache
            continue;
        // Each field holds its value minus one, hence the +1. For example, 8 ways, 1 partition,
        // 64-byte lines and 4096 sets give 8 * 1 * 64 * 4096 = 2,097,152 bytes.
        const std::uint64_t ways = ((cache.ebx >> 22) & 0x3FFu) + 1;
        const std::uint64_t partitions = ((cache.ebx >> 12) & 0x3FFu) + 1;
        const std::uint64_t lineSize = (cache.ebx & 0xFFFu) + 1;
        const std::uint64_t sets = static_cast<std::uint64_t> (cache.ecx) + 1;
        const std::uint64_t perSet = ways * partitions * lineSize; // at most 2^32
        // Dividing first checks whether perSet * sets would pass INT32_MAX, without forming a
        // product that could overflow. perSet is at least 1, so the division is always defined.
        const std::uint64_t bytes = sets > largest / perSet ? largest : perSet * sets;
        if (bytes > size)
            size = bytes < largest ? bytes : largest;
    }
    return static_cast<std::int32_t> (size);
}
} // namespace

PrimStatus primGetMaxCacheSize (std::int32_t* bytes)
{
    if (bytes == nullptr)
        return primErrNullPointer;

    // Any state other than "not determined" is the status of an earlier computation. That status,
    // warnings included, is returned again together with the cached size.
    const std::int32_t state = cacheSizeState.load (std::memory_order_acquire);
    if (state != cacheSizeNotDetermined)
    {
        *bytes = cachedCacheSize.load (std::memory_order_relaxed);
        return state;
    }

    std::int32_t size = 0;
    PrimStatus status = primOk;
    // A processor without leaf 2, or one that is not GenuineIntel, keeps a size of 0 and gets a
    // warning. Leaf-2 descriptors are used only when leaf 4 is missing.
    if (cpuHasCpuid() == 0 || cpuMaxLeaf() < 2 || cpuIsGenuineIntel() == 0)
    {
        status = primWarnCpuNotRecognised;
    }
    else if (cpuMaxLeaf() < 4)
    {
        // A negative result means leaf 2 did not report exactly one round or no descriptor matched
        // a table row.
        const int fromDescriptors = cpuCacheSizeFromDescriptor (primCacheDescriptorTable);
        if (fromDescriptors >= 0)
            size = fromDescriptors;
        else
            status = primWarnCacheSizeUnknown;
    }
    else
    {
        size = largestCacheFromLeaf4();
        if (size == 0)
            status = primWarnCacheSizeUnknown;
    }

    // The size is stored before the state, whose release store publishes it. A warning is cached
    // too, so a failed determination is not retried until primResetProcessorCaches.
    cachedCacheSize.store (size, std::memory_order_relaxed);
    cacheSizeState.store (status, std::memory_order_release);
    *bytes = size;
    return status;
}

// Collects up to 15 descriptor bytes and returns -1 unless eax's low byte is 1. A register with
// bit 31 set, or one that is all zero, is skipped. eax gives three bytes after its count byte and
// each other register gives four, so 3 + 4 + 4 + 4 = 15. Zero bytes inside a used register are
// copied as well.
int primLeaf2Descriptors (std::uint8_t descriptors[15])
{
    const Registers leaf2 = query (2);
    if ((leaf2.eax & 0xFFu) != 1)
        return -1;

    // eax's low byte is the count, not a descriptor.
    int count = 0;
    const std::uint32_t registers[4] = { leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx };
    for (int r = 0; r < 4; ++r)
    {
        const std::uint32_t value = bit (registers[r], 31) ? 0u : registers[r];
        if (value == 0)
            continue;
        for (int byte = r == 0 ? 1 : 0; byte < 4; ++byte)
            descriptors[count++] = static_cast<std::uint8_t> (value >> (8 * byte));
    }
    return count;
}

int cpuCacheSizeFromDescriptor (const PrimCacheDescriptor* table)
{
    std::uint8_t descriptors[15];
    const int count = primLeaf2Descriptors (descriptors);
    // The table is walked in its own order, largest first, and the first row that matches any
    // descriptor is returned, so the largest matching cache wins. A count of 0 or -1 skips the
    // walk and gives -1.
    for (const PrimCacheDescriptor* row = table; count > 0 && row->descriptor != 0; ++row)
        for (int k = 0; k < count; ++k)
            if (static_cast<std::uint8_t> (row->descriptor) == descriptors[k])
                return row->bytes;
    return -1;
}

//==============================================================================
// Single queries.

int cpuHasCpuid()
{
    return 1;
}

int cpuMaxLeaf()
{
    // Leaf 0's eax is the highest basic leaf. primGetMaxCacheSize compares it with 2 and 4 to
    // choose its path.
    return static_cast<int> (query (0).eax);
}

std::uint64_t cpuReadXcr0()
{
    return source().xgetbv (0);
}

int cpuAvxUsable()
{
    const Registers leaf1 = query (1);
    if (! (bit (leaf1.ecx, 27) && bit (leaf1.ecx, 28)))
        return 0;
    // XCR0 bits 1 and 2 must both be set, meaning the operating system saves both SSE and AVX
    // state.
    return (cpuReadXcr0() & 0x6u) == 0x6u ? 1 : 0;
}

int cpuIsGenuineIntel()
{
    const Registers leaf0 = query (0);
    // "Genu", "ineI", "ntel" as little-endian words.
    return leaf0.ebx == 0x756E6547u && leaf0.edx == 0x49656E69u && leaf0.ecx == 0x6C65746Eu ? 1 : 0;
}

int cpuHasTsc() { return bit (query (1).edx, 4) ? 1 : 0; }
int cpuHasMmx() { return bit (query (1).edx, 23) ? 1 : 0; }
int cpuHasSse() { return bit (query (1).edx, 25) ? 1 : 0; }
int cpuHasSse2() { return bit (query (1).edx, 26) ? 1 : 0; }
int cpuHasSse3() { return bit (query (1).ecx, 0) ? 1 : 0; }
int cpuHasSsse3() { return bit (query (1).ecx, 9) ? 1 : 0; }
int cpuHasSse41() { return bit (query (1).ecx, 19) ? 1 : 0; }
int cpuHasSse42() { return bit (query (1).ecx, 20) ? 1 : 0; }
int cpuHasMovbe() { return bit (query (1).ecx, 22) ? 1 : 0; }

int cpuHasMultipleLogical()
{
    const Registers leaf1 = query (1);
    // Needs the HTT bit (edx bit 28) and a logical-processor count above 1 in ebx bits 16 to 23.
    return bit (leaf1.edx, 28) && ((leaf1.ebx >> 16) & 0xFFu) > 1 ? 1 : 0;
}

int cpuHasLongMode()
{
    // Extended leaf 0x80000001 is read only when leaf 0x80000000 reports it; bit 29 of its edx is
    // long mode.
    if (query (static_cast<std::int32_t> (0x80000000u)).eax < 0x80000001u)
        return 0;
    return bit (query (static_cast<std::int32_t> (0x80000001u)).edx, 29) ? 1 : 0;
}

int cpuCoresPerPackage()
{
    if (cpuMaxLeaf() < 4)
        return 1;
    // Bits 26 to 31 of the first leaf-4 sub-leaf's eax hold the core count minus one.
    return static_cast<int> (query (4, 0).eax >> 26) + 1;
}

std::uint64_t cpuReadTsc()
{
    // Reads the time-stamp counter directly rather than through the processor source, so a
    // replaced source does not affect it.
    return __rdtsc();
}

// info must not be null. The leaf-1 flags come from one query, while multiple logical, long mode
// and cores per package make their own queries. Returns leaf 2's eax.
int cpuGetInfo (PrimCpuInfo* info)
{
    const Registers leaf1 = query (1);
    const Registers leaf2 = query (2);
    const auto flag = [] (std::uint32_t value, int index) { return bit (value, index) ? 1 : 0; };

    // family and model are the raw 4-bit fields; the extended family and model are reported on
    // their own, not combined with them.
    info->family = static_cast<std::int32_t> ((leaf1.eax >> 8) & 0xFu);
    info->stepping = static_cast<std::int32_t> (leaf1.eax & 0xFu);
    info->model = static_cast<std::int32_t> ((leaf1.eax >> 4) & 0xFu);
    info->processorType = static_cast<std::int32_t> ((leaf1.eax >> 12) & 0x3u);
    info->leaf1Edx = static_cast<std::int32_t> (leaf1.edx);
    info->leaf2Eax = static_cast<std::int32_t> (leaf2.eax);
    info->leaf2Edx = static_cast<std::int32_t> (leaf2.edx);
    info->mmx = flag (leaf1.edx, 23);
    info->sse = flag (leaf1.edx, 25);
    info->sse2 = flag (leaf1.edx, 26);
    info->multipleLogical = cpuHasMultipleLogical();
    info->sse3 = flag (leaf1.ecx, 0);
    info->longMode = cpuHasLongMode();
    info->ssse3 = flag (leaf1.ecx, 9);
    info->coresPerPackage = cpuCoresPerPackage();
    info->sse41 = flag (leaf1.ecx, 19);
    info->sse42 = flag (leaf1.ecx, 20);
    info->extendedFamily = static_cast<std::int32_t> ((leaf1.eax >> 20) & 0xFFu);
    info->extendedModel = static_cast<std::int32_t> ((leaf1.eax >> 16) & 0xFu);
    info->movbe = flag (leaf1.ecx, 22);
    info->avx = flag (leaf1.ecx, 28);
    info->osxsave = flag (leaf1.ecx, 27);
    return static_cast<std::int32_t> (leaf2.eax);
}

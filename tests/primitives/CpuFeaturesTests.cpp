/*
 * Checks the CPU feature queries against a FakeProcessor that is set up with chosen cpuid leaves,
 * vendor string and XCR0, and counts each query it answers. The cases cover the feature mask and
 * the registers returned beside it, the cached largest-cache size, and each single bit, vendor,
 * core and info query. Several tests check the fake's counters, after forgetQueries, to show that
 * a cached answer does no second query. One test runs on the host processor and accepts either of
 * its possible outcomes.
 */
#include "primitives/CpuFeatures.h"
#include "primitives/ProcessorSource.h"

#include "primitives/kit/FakeProcessor.h"
#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using kit::FakeProcessor;
using kit::Registers;
namespace bits = kit::leaf1;

//==============================================================================
// The feature mask.

namespace
{
// One leaf-1 setup and its expected results: eax, ecx and edx of leaf 1, the XCR0 value, and the
// number of xgetbv reads that setup must cause.
struct MaskCase
{
    const char* why;
    std::uint32_t eax, ecx, edx;
    std::uint64_t xcr0;
    std::uint32_t familyBEdx; ///< edx of leaf 0x20000001
    PrimCpuFeature expected;
    // Zero whenever OSXSAVE and AVX are not both reported, so the mask never asks the processor
    // for XCR0 in those cases.
    int expectedXgetbvQueries;
};

class FeatureMask : public ::testing::TestWithParam<MaskCase>
{
};

// Both bits must be set in ecx before primCpuAvxEnabled can appear; the cases below drop one at a
// time.
constexpr std::uint32_t osxsaveAndAvx = bits::osxsave | bits::avx;
} // namespace

TEST_P (FeatureMask, FollowsTheProcessorsLeaves)
{
    const auto& c = GetParam();
    FakeProcessor processor;
    // The maximum leaf is 1, yet leaf 0x20000001 is still filled in; its edx feeds the family 0xB
    // check.
    processor.maxLeaf (1).leaf1 (c.eax, c.ecx, c.edx).xcr0 (c.xcr0).leaf (0x20000001, 0, { 0, 0, 0, c.familyBEdx });

    PrimCpuFeature mask = 0;
    // The record receives the leaf-1 registers in eax, ebx, ecx, edx order, so record[2] must
    // equal the case's ecx.
    std::int32_t record[4] = {};
    ASSERT_EQ (primGetCpuFeatures (&mask, record), primOk);
    EXPECT_EQ (mask, c.expected) << c.why;
    EXPECT_EQ (processor.xgetbvQueries(), c.expectedXgetbvQueries) << "xgetbv faults unless OSXSAVE is reported";
    EXPECT_EQ (static_cast<std::uint32_t> (record[2]), c.ecx) << "the leaf-1 registers come back";
}

// Edx bit 23 is the MMX bit. XCR0 0x7 has both bit 1 and bit 2 set; dropping either one (0x5 or
// 0x3) keeps primCpuAvx but loses primCpuAvxEnabled. Eax 0xB00 puts 0xB in the family field (bits
// 8 to 11), and edx value 2 is the extension bit, which counts only on that family: with 0x600 it
// gives nothing.
INSTANTIATE_TEST_SUITE_P (
    Leaf1, FeatureMask,
    ::testing::Values (
        MaskCase { "SSE family", 0, bits::sse3 | bits::ssse3 | bits::sse41 | bits::sse42, (1u << 23) | bits::sse | bits::sse2, 0, 0,
                   primCpuMmx | primCpuSse | primCpuSse2 | primCpuSse3 | primCpuSsse3 | primCpuSse41 | primCpuSse42, 0 },
        MaskCase { "AVX enabled by the OS", 0, osxsaveAndAvx, 0, 0x7, 0, primCpuAvx | primCpuAvxEnabled, 1 },
        MaskCase { "AVX without OSXSAVE", 0, bits::avx, 0, 0x7, 0, primCpuAvx, 0 },
        MaskCase { "XCR0 without the AVX state", 0, osxsaveAndAvx, 0, 0x3, 0, primCpuAvx, 1 },
        MaskCase { "XCR0 without the SSE state", 0, osxsaveAndAvx, 0, 0x5, 0, primCpuAvx, 1 },
        MaskCase { "OSXSAVE without AVX", 0, bits::osxsave, 0, 0x7, 0, 0, 0 },
        MaskCase { "family 0xB extension", 0xB00, 0, 0, 0, 2, primCpuFamilyBExtension, 0 },
        MaskCase { "extension bit on another family", 0x600, 0, 0, 0, 2, 0, 0 },
        MaskCase { "the rest", 0, (1u << 1) | (1u << 22) | (1u << 25) | (1u << 29) | (1u << 30), 0, 0, 0,
                   primCpuPclmulqdq | primCpuMovbe | primCpuAes | primCpuF16c | primCpuRdrand, 0 }));

// The second call must return the first mask even though leaf 1 now reports nothing, and it must
// touch no leaf at all.
TEST (CpuFeatures, MaskIsComputedOnceAndTheRecordIsOptional)
{
    FakeProcessor processor;
    processor.maxLeaf (1).leaf1 (0, bits::sse3, bits::sse2);

    PrimCpuFeature mask = 0;
    ASSERT_EQ (primGetCpuFeatures (&mask, nullptr), primOk) << "a null record still stores the mask";
    EXPECT_EQ (mask, primCpuSse2 | primCpuSse3);

    // Leaf 1 is cleared and the counters are reset, so a fresh computation would give 0 and count
    // queries.
    processor.leaf1 (0, 0, 0);
    processor.forgetQueries();
    PrimCpuFeature again = 0;
    ASSERT_EQ (primGetCpuFeatures (&again, nullptr), primOk);
    EXPECT_EQ (again, mask) << "the cached mask";
    EXPECT_EQ (processor.allQueries(), 0);

    // A null mask pointer is rejected even though a mask is already cached.
    EXPECT_EQ (primGetCpuFeatures (nullptr, nullptr), primErrNullPointer);
}

// With primCpuPassThroughTag in the mask, record[0] names the leaf to query and the record
// receives that leaf's registers. The mask variable is then overwritten with the ordinary feature
// mask.
TEST (CpuFeatures, PassThroughTagQueriesTheLeafInTheRecord)
{
    FakeProcessor processor;
    processor.maxLeaf (7).leaf1 (0, bits::sse3, bits::sse2).leaf (7, 0, { 0, 0x12345, 0, 0 });

    PrimCpuFeature mask = primCpuPassThroughTag;
    // record[0] = 7 selects leaf 7; the fake places 0x12345 in that leaf's ebx, which must come
    // back in record[1].
    std::int32_t record[4] = { 7, 0, 0, 0 };
    ASSERT_EQ (primGetCpuFeatures (&mask, record), primOk);
    EXPECT_EQ (record[1], 0x12345) << "leaf 7, sub-leaf 0";
    EXPECT_EQ (mask, primCpuSse2 | primCpuSse3) << "the mask variable holds the features afterwards";
}

// Each public query is called once with the fake installed; nonzero counters for leaf 0, leaf 1
// and xgetbv show that none of them bypasses the source.
TEST (CpuFeatures, EveryQueryGoesThroughTheSource)
{
    FakeProcessor processor;
    processor.maxLeaf (1).leaf1 (0, osxsaveAndAvx, 0).xcr0 (0x7);
    PrimCpuFeature mask = 0;
    std::int32_t record[4];
    primGetCpuFeatures (&mask, record);
    primCpuid (record, 0, 0);
    EXPECT_EQ (cpuAvxUsable(), 1);
    EXPECT_EQ (cpuReadXcr0(), 0x7u);
    EXPECT_GT (processor.queries (1), 0);
    EXPECT_GT (processor.queries (0), 0);
    EXPECT_GT (processor.xgetbvQueries(), 0);
}

//==============================================================================
// The largest cache.

namespace
{
// Builds a leaf-4 entry: ebx holds ways-1 at bit 22, partitions-1 at bit 12 and line size-1 at bit
// 0, and ecx holds sets-1. The size is the product of the four; for example 8 ways, 1 partition,
// 64-byte lines and 64 sets give 32768 bytes.
Registers cacheLeaf4 (std::uint32_t type, std::uint32_t ways, std::uint32_t partitions, std::uint32_t lineSize, std::uint64_t sets)
{
    return { type, ((ways - 1) << 22) | ((partitions - 1) << 12) | (lineSize - 1), static_cast<std::uint32_t> (sets - 1), 0 };
}

constexpr std::uint32_t dataCache = 1, instructionCache = 2, unifiedCache = 3;

// One processor setup for primGetMaxCacheSize: its vendor, its maximum leaf, its leaf-2
// descriptors and its leaf-4 sub-leaves in order, with the expected status and byte count.
struct CacheCase
{
    const char* why;
    const char* vendor;
    std::uint32_t maxLeaf;
    Registers leaf2;
    std::vector<Registers> leaf4;
    PrimStatus expectedStatus;
    std::int32_t expectedBytes;
};

class CacheSize : public ::testing::TestWithParam<CacheCase>
{
};

// Eax's low byte 0x01 is the count byte the descriptors need. Edx carries the descriptor bytes
// 0x2C, 0x30 and 0x7D, which give 2097152 bytes when leaf 4 is not used.
const Registers descriptors2C307D { 0x00000001, 0, 0, 0x002C307D };
} // namespace

TEST_P (CacheSize, ComesFromLeafFourOrTheDescriptors)
{
    const auto& c = GetParam();
    FakeProcessor processor;
    // Each sub-leaf i of leaf 4 comes from c.leaf4[i]; a case's trailing empty Registers, type 0,
    // ends that list.
    processor.vendor (c.vendor).maxLeaf (c.maxLeaf).leaf (2, 0, c.leaf2);
    for (std::size_t i = 0; i < c.leaf4.size(); ++i)
        processor.leaf (4, static_cast<std::uint32_t> (i), c.leaf4[i]);

    std::int32_t bytes = -1;
    // bytes starts at -1, so each case also shows that a failing status writes 0.
    EXPECT_EQ (primGetMaxCacheSize (&bytes), c.expectedStatus) << c.why;
    EXPECT_EQ (bytes, c.expectedBytes) << c.why;

    // The answer, a failure too, is cached: no second query.
    processor.forgetQueries();
    bytes = -1;
    EXPECT_EQ (primGetMaxCacheSize (&bytes), c.expectedStatus);
    EXPECT_EQ (bytes, c.expectedBytes);
    EXPECT_EQ (processor.allQueries(), 0) << c.why;
}

// 16 ways × 64 × 8192 = 8388608 for the largest unified cache. A maximum leaf of 11 lets leaf 4
// answer even though it lists only an instruction cache, and the valid descriptors are then not
// consulted. The saturating case's product is far above 2^32 and is clipped to INT32_MAX. Maximum
// leaves 2 and 3 fall back to the descriptors. The table is searched row by row, so a byte later
// in the registers can decide. A vendor other than GenuineIntel gets primWarnCpuNotRecognised
// whatever its leaves say.
INSTANTIATE_TEST_SUITE_P (
    Processors, CacheSize,
    ::testing::Values (
        CacheCase { "leaf 4: 32 KB data, 32 KB instruction, 256 KB and 8 MB unified", "GenuineIntel", 4, {},
                    { cacheLeaf4 (dataCache, 8, 1, 64, 64), cacheLeaf4 (instructionCache, 8, 1, 64, 64),
                      cacheLeaf4 (unifiedCache, 8, 1, 64, 512), cacheLeaf4 (unifiedCache, 16, 1, 64, 8192), {} },
                    primOk, 8388608 },
        CacheCase { "an instruction cache is never the largest", "GenuineIntel", 4, {},
                    { cacheLeaf4 (instructionCache, 16, 1, 64, 8192), cacheLeaf4 (dataCache, 8, 1, 64, 64), {} }, primOk, 32768 },
        CacheCase { "leaf 4 lists only an instruction cache", "GenuineIntel", 11, descriptors2C307D,
                    { cacheLeaf4 (instructionCache, 8, 1, 64, 64), {} }, primWarnCacheSizeUnknown, 0 },
        CacheCase { "a leaf-4 product beyond 32 bits saturates", "GenuineIntel", 4, {},
                    { cacheLeaf4 (unifiedCache, 1024, 1024, 4096, 1ull << 32), {} }, primOk, INT32_MAX },
        CacheCase { "descriptors 0x2C, 0x30, 0x7D without leaf 4", "GenuineIntel", 2, descriptors2C307D, {}, primOk, 2097152 },
        CacheCase { "the first matching row wins, not the first byte", "GenuineIntel", 3, { 0x00007D01, 0, 0, 0x000000EC }, {}, primOk, 25165824 },
        CacheCase { "only descriptors the table does not list", "GenuineIntel", 2, { 0x00000001, 0, 0, 0x002C3001 }, {},
                    primWarnCacheSizeUnknown, 0 },
        CacheCase { "a count byte other than 1", "GenuineIntel", 2, { 0x00000002, 0, 0, 0x002C307D }, {}, primWarnCacheSizeUnknown, 0 },
        CacheCase { "a register with bit 31 set holds no descriptors", "GenuineIntel", 2, { 0x00000001, 0, 0, 0x802C307D }, {},
                    primWarnCacheSizeUnknown, 0 },
        CacheCase { "maximum leaf below 2", "GenuineIntel", 1, descriptors2C307D, {}, primWarnCpuNotRecognised, 0 },
        CacheCase { "another vendor", "AuthenticAMD", 13, descriptors2C307D, { cacheLeaf4 (unifiedCache, 16, 1, 64, 8192), {} },
                    primWarnCpuNotRecognised, 0 }));

// A null output pointer returns before any query and stores no cached answer, so the next valid
// call still computes 2097152 from the descriptors.
TEST (CacheSize, NullPointerCachesNothing)
{
    FakeProcessor processor;
    processor.vendor ("GenuineIntel").maxLeaf (2).leaf (2, 0, descriptors2C307D);
    EXPECT_EQ (primGetMaxCacheSize (nullptr), primErrNullPointer);
    EXPECT_EQ (processor.allQueries(), 0);
    std::int32_t bytes = 0;
    EXPECT_EQ (primGetMaxCacheSize (&bytes), primOk);
    EXPECT_EQ (bytes, 2097152);
}

// No fake is set up here; the expected status depends only on the host's vendor.
TEST (CacheSize, TheRealProcessor)
{
    std::int32_t bytes = -1;
    const PrimStatus status = primGetMaxCacheSize (&bytes);
    if (cpuIsGenuineIntel() == 0)
    {
        EXPECT_EQ (status, primWarnCpuNotRecognised) << "the project's AMD machines never stream";
        EXPECT_EQ (bytes, 0);
    }
    else
    {
        EXPECT_TRUE (status == primOk || status == primWarnCacheSizeUnknown);
        // On Intel hosts a positive size and primOk must go together; the warning must come with a
        // size that is not positive.
        EXPECT_EQ (status == primOk, bytes > 0);
    }
}

//==============================================================================
// The single queries.

namespace
{
// Names a single-feature query, whether its leaf-1 bit is in ecx or edx, and its bit position.
struct BitQuery
{
    const char* name;
    int (*query)();
    bool inEcx;
    int bit;
};

// TSC, MMX, SSE and SSE2 are edx bits 4, 23, 25 and 26; the rest are ecx bits.
constexpr BitQuery bitQueries[] = {
    { "cpuHasTsc", &cpuHasTsc, false, 4 },       { "cpuHasMmx", &cpuHasMmx, false, 23 },
    { "cpuHasSse", &cpuHasSse, false, 25 },      { "cpuHasSse2", &cpuHasSse2, false, 26 },
    { "cpuHasSse3", &cpuHasSse3, true, 0 },      { "cpuHasSsse3", &cpuHasSsse3, true, 9 },
    { "cpuHasSse41", &cpuHasSse41, true, 19 },   { "cpuHasSse42", &cpuHasSse42, true, 20 },
    { "cpuHasMovbe", &cpuHasMovbe, true, 22 },
};
} // namespace

// Each query must return 1 with only its own bit set, and 0 with every other bit of that register
// set, so that it reads exactly one bit.
TEST (CpuQueries, EachReadsItsOwnLeafOneBit)
{
    for (const auto& tested : bitQueries)
    {
        FakeProcessor processor;
        const std::uint32_t only = 1u << tested.bit;
        processor.maxLeaf (1).leaf1 (0, tested.inEcx ? only : 0, tested.inEcx ? 0 : only);
        EXPECT_EQ (tested.query(), 1) << tested.name;
        // The inverted mask sets all 31 other bits in the same register and leaves the other
        // register clear.
        processor.leaf1 (0, tested.inEcx ? ~only : 0, tested.inEcx ? 0 : ~only);
        EXPECT_EQ (tested.query(), 0) << tested.name << " with every other bit set";
    }
}

TEST (CpuQueries, VendorLeavesLongModeLogicalProcessorsAndCores)
{
    FakeProcessor processor;
    processor.vendor ("GenuineIntel").maxLeaf (11);
    EXPECT_EQ (cpuIsGenuineIntel(), 1);
    EXPECT_EQ (cpuMaxLeaf(), 11);
    EXPECT_EQ (cpuHasCpuid(), 1);

    // Eax bits 26 to 31 hold cores-1, so 7 gives 8 cores; the low bits are other leaf-4 fields.
    processor.leaf (4, 0, { (7u << 26) | 0x121u, 0, 0, 0 });
    EXPECT_EQ (cpuCoresPerPackage(), 8);
    // With the maximum leaf below 4, leaf 4 is not read and the answer defaults to 1.
    processor.maxLeaf (3);
    EXPECT_EQ (cpuCoresPerPackage(), 1) << "without leaf 4";

    // Edx bit 28 must be set and ebx bits 16 to 23 must count more than one logical processor; a
    // count of 1 gives 0 even with bit 28 set.
    processor.leaf1 (0, 0, 1u << 28).leaf (1, 0, { 0, 2u << 16, 0, 1u << 28 });
    EXPECT_EQ (cpuHasMultipleLogical(), 1);
    processor.leaf (1, 0, { 0, 1u << 16, 0, 1u << 28 });
    EXPECT_EQ (cpuHasMultipleLogical(), 0) << "one logical processor";

    // Leaf 0x80000000 eax gives the highest extended leaf, which must reach 0x80000001 before edx
    // bit 29 there is trusted.
    processor.leaf (0x80000000, 0, { 0x80000008, 0, 0, 0 }).leaf (0x80000001, 0, { 0, 0, 0, 1u << 29 });
    EXPECT_EQ (cpuHasLongMode(), 1);
    processor.leaf (0x80000000, 0, { 0x80000000, 0, 0, 0 });
    EXPECT_EQ (cpuHasLongMode(), 0) << "extended leaves end before 0x80000001";

    // A vendor string differing in one letter must fail the comparison.
    processor.vendor ("GenuineIotel");
    EXPECT_EQ (cpuIsGenuineIntel(), 0);
}

TEST (CpuQueries, GetInfoFillsTheRecordFromLeavesOneAndTwo)
{
    FakeProcessor processor;
    // Eax 0x0A3306C3 gives stepping 3 (bits 0 to 3), model 0xC (bits 4 to 7), family 6 (bits 8 to
    // 11), type 0 (bits 12 to 13), extended model 3 (bits 16 to 19) and extended family 0xA3 (bits
    // 20 to 27).
    processor.maxLeaf (2)
        .leaf (1, 0, { 0x0A3306C3, 0, bits::sse3 | bits::sse42 | bits::avx, bits::sse2 | (1u << 23) })
        .leaf (2, 0, { 0x76036301, 0, 0, 0x00C10000 });

    PrimCpuInfo info;
    info.unused = 1234;
    // The return value is leaf 2's eax.
    EXPECT_EQ (cpuGetInfo (&info), 0x76036301);
    EXPECT_EQ (info.family, 6);
    EXPECT_EQ (info.model, 0xC);
    EXPECT_EQ (info.stepping, 3);
    EXPECT_EQ (info.processorType, 0);
    EXPECT_EQ (info.extendedModel, 3);
    EXPECT_EQ (info.extendedFamily, 0xA3);
    EXPECT_EQ (info.leaf2Edx, 0x00C10000);
    EXPECT_EQ (info.unused, 1234) << "left as the caller set it";
    EXPECT_EQ (info.mmx, 1);
    EXPECT_EQ (info.sse2, 1);
    EXPECT_EQ (info.sse3, 1);
    // SSE4.1 was not set in ecx, and OSXSAVE was not set either, so both read 0.
    EXPECT_EQ (info.sse41, 0);
    EXPECT_EQ (info.sse42, 1);
    EXPECT_EQ (info.avx, 1);
    EXPECT_EQ (info.osxsave, 0);
    // The maximum leaf is 2, below leaf 4, so the core count falls back to 1.
    EXPECT_EQ (info.coresPerPackage, 1);
}

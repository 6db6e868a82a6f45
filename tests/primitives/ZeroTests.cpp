/*
 * Tests the zero, copy and fill routines and the cache-size checks that decide when the zero
 * kernels stream. The exactness tests run kit sweeps of byte or element counts and offsets and
 * compare every byte written, relying on kit's guarded arrays to show writes past either end. Each
 * streaming test creates a kit::FakeProcessor that answers the processor identification queries
 * from the vendor, maximum leaf and leaf registers the test plays into it. It also counts the
 * queries, so both the decision and how often it is asked can be checked. Each variant table runs
 * its fixture's TEST_P cases once per listed kernel.
 */
#include "primitives/CpuFeatures.h"
#include "primitives/Zero.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/FakeProcessor.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kit::FakeProcessor;

namespace
{
/** Byte counts: 1 to 600, and around the sizes where the kernels change shape
    (the backward steps from 16384 and 32768 bytes, streaming above 2 MB). */
std::vector<std::int64_t> byteCounts (std::int64_t first = 1)
{
    // Each mark gets 11 counts, from mark - 65 to mark + 65 in steps of 13; for 16384 these are
    // 16319, 16332 and so on up to 16449.
    auto counts = kit::lengths (first, 600);
    for (const std::int64_t mark : { 16384, 32768 })
        for (std::int64_t delta = -65; delta <= 65; delta += 13)
            counts.push_back (mark + delta);
    return counts;
}

// Straddles 2,097,152 bytes, the size above which the zero kernels may stream.
const std::vector<std::int64_t> aroundTwoMegabytes { 2097152 - 33, 2097152, 2097152 + 1, 2097152 + 63 };

/** Where an array is not what it should be, or empty. */
std::string firstDifference (const unsigned char* actual, const unsigned char* expected, std::int64_t size)
{
    // An empty string means the two ranges match.
    for (std::int64_t i = 0; i < size; ++i)
        if (actual[i] != expected[i])
            return "byte " + std::to_string (i) + " is " + std::to_string (actual[i]) + ", not " + std::to_string (expected[i]);
    return {};
}

std::string firstNonZero (const unsigned char* bytes, std::int64_t size)
{
    const std::vector<unsigned char> zeros (static_cast<std::size_t> (size), 0);
    return firstDifference (bytes, zeros.data(), size);
}

/** -0, NaN, infinities and ordinary values, all of which must become +0. */
void fillWithEverything (float* array, std::int64_t n)
{
    // The values cycle every 8 elements. -0.0 and negative NaN carry a set sign bit, so only a
    // true +0 passes the byte check.
    const float values[] = { -0.0f, NAN, -NAN, INFINITY, -INFINITY, 1.5f, -3e38f, 1e-45f };
    for (std::int64_t i = 0; i < n; ++i)
        kit::set (array, i, values[i % 8]);
}

/** A processor whose largest cache is cacheBytes (GenuineIntel, leaf 4). */
void playCache (FakeProcessor& processor, std::uint32_t cacheBytes)
{
    // Leaf 4 reports (ways + 1)(partitions + 1)(line + 1)(sets + 1) bytes: 16 ways, 1 partition
    // and 64-byte lines here. For example, an 8 MB cache needs 8192 sets, so ECX holds 8191. EAX 3
    // marks a unified cache.
    const std::uint32_t sets = cacheBytes / (16 * 64);
    processor.vendor ("GenuineIntel").maxLeaf (4).leaf (4, 0, { 3, (15u << 22) | 63u, sets - 1, 0 });
}

/** A GenuineIntel processor without leaf 4 that lists descriptors 0x2C, 0x30, 0x7D in leaf 2: 2 MB. */
void playTwoMegabyteDescriptors (FakeProcessor& processor)
{
    processor.vendor ("GenuineIntel").maxLeaf (2).leaf (2, 0, { 0x00000001, 0, 0, 0x002C307D });
}
} // namespace

//==============================================================================
// The zero entries.

using ZeroEntry = PrimStatus (*) (float*, int);

class ZeroEntries : public kit::VariantTest<ZeroEntry>
{
};

TEST_P (ZeroEntries, WritesPlusZeroOverExactlyTheArray)
{
    kit::Sweep sweep;
    sweep.counts = kit::lengths (1, 150);
    sweep.offsets = 64;
    // 4096 and 8192 floats are 16384 and 32768 bytes, the marks byteCounts uses for the kernels.
    for (const std::int64_t mark : { 4096, 8192 })
        for (const std::int64_t delta : { -9, -1, 0, 1, 7 })
            sweep.counts.push_back (mark + delta);

    const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* dst = arrays.floats (0, static_cast<std::size_t> (n));
        fillWithEverything (dst, n);
        // ASSERT inside the lambda leaves only this case, not the whole sweep.
        ASSERT_EQ (entry() (dst, static_cast<int> (n)), primOk);
        const std::string wrong = firstNonZero (reinterpret_cast<unsigned char*> (dst), 4 * n);
        ASSERT_TRUE (wrong.empty()) << wrong << " (" << arrays.describe() << ")";
    };
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (ZeroEntries, ChecksPointerThenCount)
{
    float value = 1.0f;
    struct Case
    {
        float* dst;
        int n;
        PrimStatus expected;
    };
    // A null pointer with a count of 0 still gives primErrNullPointer, so the pointer is checked
    // first.
    for (const Case c : { Case { nullptr, 0, primErrNullPointer }, Case { nullptr, 5, primErrNullPointer },
                          Case { &value, 0, primErrBadLength }, Case { &value, -1, primErrBadLength } })
        EXPECT_EQ (entry() (c.dst, c.n), c.expected) << "n " << c.n;
    // No rejected call may write through the valid pointer.
    EXPECT_EQ (value, 1.0f);
}

TEST_P (ZeroEntries, LeavesMxcsrAlone)
{
    float values[20];
    kit::expectMxcsrKept ([&] { entry() (values, 20); });
}

KIT_INSTANTIATE_VARIANTS (ZeroEntries, { { "primZeroAvx", &primZeroAvx },
                                         { "primZeroSse42", &primZeroSse42 },
                                         { "primZeroSse3", &primZeroSse3 } });

//==============================================================================
// The zero kernels, byte by byte.

using ZeroKernel = void* (*) (void*, std::int64_t);

class ZeroKernels : public kit::VariantTest<ZeroKernel>
{
protected:
    void zeroExactly (const kit::Sweep& sweep)
    {
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t size, kit::CaseArrays& arrays) {
            unsigned char* dst = arrays.bytes (0, static_cast<std::size_t> (size));
            // The kernel returns its destination pointer.
            ASSERT_EQ (entry() (dst, size), dst);
            const std::string wrong = firstNonZero (dst, size);
            ASSERT_TRUE (wrong.empty()) << wrong << " (" << arrays.describe() << ")";
        });
    }
};

TEST_P (ZeroKernels, ZeroExactlyTheBytesAsked)
{
    kit::Sweep sweep;
    sweep.counts = byteCounts();
    sweep.offsets = 64;
    zeroExactly (sweep);
}

TEST_P (ZeroKernels, ZeroAroundTwoMegabytesOnTheRealProcessor)
{
    kit::Sweep sweep;
    sweep.counts = aroundTwoMegabytes;
    // Only 3 offsets keep the 2 MB cases short.
    sweep.offsets = 3;
    zeroExactly (sweep);
}

TEST_P (ZeroKernels, StreamWhereTheCacheIsSmallerThanTheBlock)
{
    // A 2 MB cache: every block above 2 MB streams, ending in each remainder path.
    FakeProcessor processor;
    playTwoMegabyteDescriptors (processor);
    kit::Sweep sweep;
    sweep.counts.clear();
    // Sizes of 2 MB + 64 + delta leave tails of 1 to 64 bytes beyond whole 64-byte steps.
    for (const std::int64_t delta : { 1, 2, 4, 8, 16, 17, 31, 32, 48, 63, 64 })
        sweep.counts.push_back (2097152 + 64 + delta);
    sweep.offsets = 2;
    zeroExactly (sweep);
}

KIT_INSTANTIATE_VARIANTS (ZeroKernels, { { "primZeroKernelAvx", &primZeroKernelAvx },
                                         { "primZeroStreamKernelAvx", &primZeroStreamKernelAvx },
                                         { "primZeroKernelSse42", &primZeroKernelSse42 },
                                         { "primZeroKernelSse3", &primZeroKernelSse3 } });

//==============================================================================
// When the zero kernels stream.

TEST (ZeroStreaming, AvxAsksForTheCacheOnlyAboveTwoMegabytes)
{
    // Skipped only where the machine lacks AVX; the fake processor does not change which
    // instructions can run.
    if (! kit::missingFeatures ("primZeroAvx").empty())
        GTEST_SKIP() << "needs AVX";
    // 524289 floats are 2,097,156 bytes, one float past 2 MB.
    std::vector<float> block (524289);
    FakeProcessor processor;

    ASSERT_EQ (primZeroAvx (block.data(), 524288), primOk);
    // Nothing is played into the processor, so any query would be counted.
    EXPECT_EQ (processor.allQueries(), 0) << "exactly 2,097,152 bytes take the ordinary kernel";

    ASSERT_EQ (primZeroAvx (block.data(), 524289), primOk);
    // The cache lookup starts with leaf 0.
    EXPECT_GT (processor.queries (0), 0) << "one float more asks for the cache size";
}

TEST (ZeroStreaming, AvxStreamsOnlyBlocksLargerThanTheCache)
{
    FakeProcessor processor;
    playCache (processor, 8388608);
    struct Case
    {
        std::int64_t bytes;
        bool streams;
    };
    // A block equal to the cache does not stream; one byte more does. The last row is 2^31 bytes,
    // past the range of a 32-bit int.
    for (const Case c : { Case { 2097152, false }, Case { 4194304, false }, Case { 8388608, false }, Case { 8388609, true },
                          Case { 16777216, true }, Case { 4 * std::int64_t { 1 << 29 }, true } /* 2^29 floats: beyond 32 bits */ })
        EXPECT_EQ (primZeroAvxStreams (c.bytes), c.streams) << c.bytes << " bytes against an 8 MB cache";

    if (! kit::missingFeatures ("primZeroAvx").empty())
        GTEST_SKIP() << "zeroing needs AVX";
    kit::CaseArrays arrays;
    arrays.setCase (4194304, { 5 });
    // 1048576 floats are 4 MB, below the 8 MB cache, and 4194304 floats are 16 MB, above it, so
    // both kernels paths are exercised.
    for (const std::int64_t floats : { 1048576, 4194304 })
    {
        auto* dst = arrays.floats (0, static_cast<std::size_t> (floats));
        fillWithEverything (dst, floats);
        ASSERT_EQ (primZeroAvx (dst, static_cast<int> (floats)), primOk);
        EXPECT_TRUE (firstNonZero (reinterpret_cast<unsigned char*> (dst), 4 * floats).empty()) << floats << " floats";
        // The guard bytes around the array must be untouched after streaming stores.
        EXPECT_TRUE (arrays.damagedGuards().empty()) << floats << " floats";
    }
}

TEST (ZeroStreaming, AvxNeverStreamsWithoutAKnownCacheSize)
{
    struct Case
    {
        const char* why;
        const char* vendor;
        std::uint32_t maxLeaf;
    };
    for (const Case c : { Case { "another vendor, as on the project's AMD machines", "AuthenticAMD", 16 },
                          Case { "no leaf 2", "GenuineIntel", 1 },
                          Case { "leaf 4 lists no cache", "GenuineIntel", 4 } })
    {
        FakeProcessor processor;
        processor.vendor (c.vendor).maxLeaf (c.maxLeaf);
        // 1 << 30 bytes exceeds any cache, so a false here can only come from an unknown size.
        EXPECT_FALSE (primZeroAvxStreams (1 << 30)) << c.why;
    }
}

TEST (ZeroStreaming, SseKernelsCacheSizeFromTheZeroTable)
{
    struct Case
    {
        const char* why;
        const char* vendor;
        std::uint32_t maxLeaf;
        kit::Registers leaf2;
        std::int64_t expected;
        int leaf2Queries;
    };
    // An expected size of 0 means no size is known. leaf2Queries shows whether leaf 2 was asked at
    // all.
    const Case cases[] = {
        { "0x2C, 0x30, 0x7D: 2 MB", "GenuineIntel", 2, { 0x00000001, 0, 0, 0x002C307D }, 2097152, 1 },
        { "the largest listed size first", "GenuineIntel", 2, { 0x00000001, 0, 0x0000EB00, 0x002C307D }, 18874368, 1 },
        { "384 KB is not in the zero table", "GenuineIntel", 2, { 0x00000001, 0, 0, 0x0000003D }, 0, 1 },
        { "a count byte other than 1", "GenuineIntel", 2, { 0x00000002, 0, 0, 0x002C307D }, 0, 1 },
        { "a maximum leaf below 2 asks no leaf 2", "GenuineIntel", 1, { 0x00000001, 0, 0, 0x002C307D }, 0, 0 },
        { "another vendor", "AuthenticAMD", 13, { 0x00000001, 0, 0, 0x002C307D }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor per case starts the query counts at zero.
        FakeProcessor processor;
        processor.vendor (c.vendor).maxLeaf (c.maxLeaf).leaf (2, 0, c.leaf2);
        EXPECT_EQ (primZeroSseCacheBytes(), c.expected) << c.why;
        EXPECT_EQ (processor.queries (2), c.leaf2Queries) << c.why;
    }
}

TEST (ZeroStreaming, SseKernelAsksOnEveryCallAboveHalfAMegabyte)
{
    if (! kit::missingFeatures ("primZeroKernelSse3").empty())
        GTEST_SKIP() << "needs SSE3";
    FakeProcessor processor;
    playTwoMegabyteDescriptors (processor);
    std::vector<unsigned char> block (1048576);

    primZeroKernelSse3 (block.data(), 524288);
    // 524288 bytes exactly take no leaf 2 query.
    EXPECT_EQ (processor.queries (2), 0) << "512 KB exactly are not more than 512 KB";

    primZeroKernelSse3 (block.data(), 524289 + 15);
    primZeroKernelSse3 (block.data(), 1048576);
    // Both calls are above 512 KB and each asks once, so the size is not remembered between calls.
    EXPECT_EQ (processor.queries (2), 2) << "nothing is cached";
}

TEST (ZeroStreaming, ZeroCacheTableIsTheFirst43RowsOfTheDescriptorTable)
{
    int rows = 0;
    // The table ends at a descriptor of 0.
    for (; primZeroCacheTable[rows].descriptor != 0; ++rows)
    {
        const auto code = primZeroCacheTable[rows].sizeCode;
        // The high bits count units and the low four bits add to a shift of 18. For example, code
        // 0x21 gives 2 << 19 = 1048576 bytes.
        const std::int64_t bytes = static_cast<std::int64_t> (code >> 4) << ((code & 15) + 18);
        EXPECT_EQ (primZeroCacheTable[rows].descriptor, primCacheDescriptorTable[rows].descriptor) << "row " << rows;
        EXPECT_EQ (bytes, primCacheDescriptorTable[rows].bytes) << "row " << rows;
    }
    EXPECT_EQ (rows, 43);
    // The row after the zero table holds 393216 bytes (384 KB), so the zero table stops where
    // sizes drop below 512 KB.
    EXPECT_EQ (primCacheDescriptorTable[43].bytes, 393216) << "the first row below 512 KB";
}

//==============================================================================
// Copy.

using CopyKernel = void (*) (const void*, void*, std::int64_t);

class CopyKernels : public kit::VariantTest<CopyKernel>
{
protected:
    /** The string move needs at least 8 bytes. */
    std::int64_t fewestBytes() const { return std::string (name()) == "primCopyKernelMovs" ? 8 : 1; }

    void copyExactly (const kit::Sweep& sweep)
    {
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t size, kit::CaseArrays& arrays) {
            // Sizes under fewestBytes are skipped for this kernel only.
            if (size < fewestBytes())
                return;
            unsigned char* src = arrays.bytes (0, static_cast<std::size_t> (size));
            unsigned char* dst = arrays.bytes (1, static_cast<std::size_t> (size));
            for (std::int64_t i = 0; i < size; ++i)
                src[i] = static_cast<unsigned char> (i * 131 + (i >> 8) + 1);
            entry() (src, dst, size);
            const std::string wrong = firstDifference (dst, src, size);
            ASSERT_TRUE (wrong.empty()) << wrong << " (" << arrays.describe() << ")";
        });
    }
};

TEST_P (CopyKernels, CopyExactlyTheBytesAsked)
{
    kit::Sweep sweep;
    sweep.arrays = 2;
    sweep.counts = kit::lengths (1, 300);
    copyExactly (sweep);

    // Longer copies: every relative alignment of the two arrays modulo 8.
    sweep.counts = byteCounts (301);
    sweep.offsets = 8;
    copyExactly (sweep);

    sweep.arrays = 2;
    sweep.counts = aroundTwoMegabytes;
    sweep.offsets = 2;
    copyExactly (sweep);
}

TEST_P (CopyKernels, LeaveMxcsrAlone)
{
    std::vector<unsigned char> src (700, 3), dst (700);
    kit::expectMxcsrKept ([&] { entry() (src.data(), dst.data(), 700); });
}

namespace
{
// These wrappers give both kernels the CopyKernel type the variant table needs.
void copyWithMovs (const void* src, void* dst, std::int64_t bytes)
{
    primCopyKernelMovs (src, dst, bytes);
}

void copyWithAvx (const void* src, void* dst, std::int64_t bytes)
{
    primCopyKernelAvx (src, dst, bytes);
}
} // namespace

KIT_INSTANTIATE_VARIANTS (CopyKernels, { { "primCopyKernelAvx", &copyWithAvx }, { "primCopyKernelMovs", &copyWithMovs } });

TEST (CopyKernelMovs, RestoresASetDirectionFlag)
{
    const char src[16] = "fifteen letters";
    char dst[16] = {};
    unsigned long long flags = 0;
    // Sets the direction flag before the call.
    __asm__ volatile ("std");
    primCopyKernelMovs (src, dst, 16);
    // Reads RFLAGS, whose bit 10 is the direction flag, and then clears the flag for the rest of
    // the test.
    __asm__ volatile ("pushfq\n\tpopq %0\n\tcld" : "=r"(flags));
    EXPECT_NE (flags & (1u << 10), 0u) << "the direction flag is set again";
    EXPECT_STREQ (dst, src) << "copied forward all the same";
}

//==============================================================================
// Fill.

namespace
{
struct FillCase
{
    // Called as (value, dst, count) and returns dst.
    void* (*fill) (int value, void* dst, int count);
    int value;
    int elementBytes;
    std::uint32_t written; ///< the element the fill writes: the value's low bytes
};

class FillKernels : public kit::VariantTest<FillCase>
{
};
} // namespace

TEST_P (FillKernels, FillExactlyTheElementsAsked)
{
    const FillCase& c = GetParam().entry;
    kit::Sweep sweep;
    sweep.counts = byteCounts();
    sweep.offsets = 64;
    kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t size, kit::CaseArrays& arrays) {
        // Sizes that are not whole elements are skipped, and so are sizes under one element.
        const std::int64_t count = size / c.elementBytes;
        if (count == 0 || size % c.elementBytes != 0)
            return;
        unsigned char* dst = arrays.bytes (0, static_cast<std::size_t> (size));
        ASSERT_EQ (c.fill (c.value, dst, static_cast<int> (count)), dst);
        for (std::int64_t i = 0; i < count; ++i)
        {
            std::uint32_t element = 0;
            // The element's bytes land in the low bytes of a zeroed 32-bit value, read in the
            // machine's little-endian order.
            std::memcpy (&element, dst + i * c.elementBytes, static_cast<std::size_t> (c.elementBytes));
            ASSERT_EQ (element, c.written) << "element " << i << " (" << arrays.describe() << ")";
        }
    });
}

TEST_P (FillKernels, ACountBelowOneWritesNothing)
{
    // A negative count reached the pieces, whose bits then named sizes to write.
    const FillCase& c = GetParam().entry;
    kit::sweepCountsBelowOne (1, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        unsigned char* dst = arrays.bytes (0, 0);
        EXPECT_EQ (c.fill (c.value, dst, static_cast<int> (count)), dst) << arrays.describe();
    });
}

// Each value carries bits above its element width, so a fill that writes more than the low bytes
// fails.
KIT_INSTANTIATE_VARIANTS (FillKernels, { { "primFill32KernelAvx", { &primFill32KernelAvx, static_cast<int> (0x89ABCDEF), 4, 0x89ABCDEF } },
                                         { "primFill16KernelAvx", { &primFill16KernelAvx, 0x1234BEEF, 2, 0xBEEF } },
                                         { "primFill8KernelAvx", { &primFill8KernelAvx, 0x7FA5, 1, 0xA5 } } });

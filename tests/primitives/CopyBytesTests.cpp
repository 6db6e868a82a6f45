// The byte copies of the real FFT's large orders: primCopyBytes in its three
// variants and the cache-aware copy of the 128-bit variants, every path with
// guard bytes, and when the copy streams.

#include "primitives/kit/Arrays.h"
#include "primitives/kit/FakeProcessor.h"
#include "primitives/kit/Variants.h"

#include "primitives/src/RealFftLargeOrder.h"
#include "primitives/src/RealFftTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using kit::FakeProcessor;

namespace
{
void fillPattern (unsigned char* bytes, std::int64_t size, unsigned seed)
{
    for (std::int64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char> ((i * 2654435761u + seed) >> 13);
}

std::string firstDifference (const unsigned char* a, const unsigned char* b, std::int64_t size)
{
    for (std::int64_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string (i) + " of " + std::to_string (size);
    return {};
}

/** A GenuineIntel processor whose leaf 2 lists one cache descriptor, and
    leaf 4 with the given cores per package. */
void playIntel (FakeProcessor& processor, std::uint8_t descriptor, std::uint32_t coresPerPackage)
{
    processor.vendor ("GenuineIntel")
        .maxLeaf (4)
        .leaf (2, 0, { 0x00000001, 0, 0, descriptor })
        .leaf (4, 0, { (coresPerPackage - 1) << 26, 0, 0, 0 });
}

using CopyEntry = PrimStatus (*) (const void*, void*, std::int32_t);
using BlockCopy = void* (*) (const void*, void*, std::int32_t);

class CopyBytesEntries : public kit::VariantTest<CopyEntry>
{
};

class BlockCopies : public kit::VariantTest<BlockCopy>
{
protected:
    PrimBlockCopyPath pathOf (const void* src, const void* dst, std::int64_t bytes) const
    {
        const bool sse42 = std::string (name()).find ("Sse42") != std::string::npos;
        return (sse42 ? primBlockCopyPathSse42 : primBlockCopyPathSse3) (src, dst, static_cast<std::int32_t> (bytes));
    }

    /** Copies between the case's arrays, checks the bytes and returns the path. */
    PrimBlockCopyPath copyAndCheck (std::int64_t n, kit::CaseArrays& arrays) const
    {
        const auto size = static_cast<std::size_t> (n);
        unsigned char* src = arrays.bytes (0, size);
        unsigned char* dst = arrays.bytes (1, size);
        fillPattern (src, n, 3u);
        const std::vector<unsigned char> original (src, src + size);
        const PrimBlockCopyPath path = pathOf (src, dst, n);
        EXPECT_EQ (entry() (src, dst, static_cast<std::int32_t> (n)), dst);
        const std::string wrong = firstDifference (dst, original.data(), n);
        EXPECT_TRUE (wrong.empty()) << wrong << " (" << arrays.describe() << ")";
        EXPECT_TRUE (firstDifference (src, original.data(), n).empty()) << "src changed";
        return path;
    }
};
} // namespace

//==============================================================================
TEST_P (CopyBytesEntries, CheckPointersThenCount)
{
    unsigned char src[8] = { 1, 2, 3, 4, 5, 6, 7, 8 }, dst[8] = {};
    EXPECT_EQ (entry() (nullptr, dst, 8), primErrNullPointer);
    EXPECT_EQ (entry() (src, nullptr, 8), primErrNullPointer);
    EXPECT_EQ (entry() (nullptr, dst, 0), primErrNullPointer) << "pointers before the count";
    EXPECT_EQ (entry() (src, dst, 0), primErrBadLength);
    EXPECT_EQ (entry() (src, dst, -6), primErrBadLength);
    EXPECT_EQ (std::vector<unsigned char> (dst, dst + 8), std::vector<unsigned char> (8, 0)) << "nothing copied";
    EXPECT_EQ (entry() (src, dst, 8), primOk);
    EXPECT_EQ (std::vector<unsigned char> (dst, dst + 8), std::vector<unsigned char> (src, src + 8));
}

TEST_P (CopyBytesEntries, CopyExactlyTheBytesAtEveryAlignment)
{
    // Up to 63 bytes (the small copies), and around 32 KB, where the Avx member
    // turns to the string move.
    kit::Sweep sweep;
    sweep.arrays = 2;
    sweep.counts = kit::lengths (1, 63);
    for (const std::int64_t n : { 32767, 32768, 32769, 70001 })
        sweep.counts.push_back (n);
    kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        const auto size = static_cast<std::size_t> (n);
        unsigned char* src = arrays.bytes (0, size);
        unsigned char* dst = arrays.bytes (1, size);
        fillPattern (src, n, 1u);
        ASSERT_EQ (entry() (src, dst, static_cast<std::int32_t> (n)), primOk);
        const std::string wrong = firstDifference (dst, src, n);
        EXPECT_TRUE (wrong.empty()) << wrong << " (" << arrays.describe() << ")";
    });
}

KIT_INSTANTIATE_VARIANTS (CopyBytesEntries, { { "primCopyBytesAvx", &primCopyBytesAvx },
                                              { "primCopyBytesSse42", &primCopyBytesSse42 },
                                              { "primCopyBytesSse3", &primCopyBytesSse3 } });

//==============================================================================
TEST_P (BlockCopies, EveryOrdinaryPathWithGuardBytes)
{
    // On a processor whose cache is unknown nothing streams: small copies, and
    // aligned, backward, shifted-merge (Sse42) and unaligned 64-byte steps.
    FakeProcessor amd;
    amd.vendor ("AuthenticAMD").maxLeaf (13);
    std::set<PrimBlockCopyPath> seen;
    kit::Sweep sweep;
    sweep.arrays = 2;
    sweep.counts = kit::lengths (0, 200);
    for (const std::int64_t n : { 4095, 4096, 4160 })
        sweep.counts.push_back (n);
    sweep.offsets = 20;
    const auto copy = [&] (std::int64_t n, kit::CaseArrays& arrays) { seen.insert (copyAndCheck (n, arrays)); };
    kit::sweepLengthsAndOffsets (sweep, copy);

    // Large enough to ask for the cache (which this processor does not name).
    sweep.counts = { 1048576 + 77, 1048576 + 4096 };
    sweep.offsets = 3;
    kit::sweepLengthsAndOffsets (sweep, copy);

    // The aligned path of both directions: page offsets apart by 0 (backward) and 64 (forward).
    std::vector<unsigned char> source (3 * 8192), destination (3 * 8192);
    auto* pageSrc = reinterpret_cast<unsigned char*> ((reinterpret_cast<std::uintptr_t> (source.data()) + 4095) & ~std::uintptr_t { 4095 });
    auto* pageDst = reinterpret_cast<unsigned char*> ((reinterpret_cast<std::uintptr_t> (destination.data()) + 4095) & ~std::uintptr_t { 4095 });
    for (const int apart : { 0, 64 })
    {
        fillPattern (pageSrc + apart, 5000, 9u);
        entry() (pageSrc + apart, pageDst, 5000);
        seen.insert (pathOf (pageSrc + apart, pageDst, 5000));
        EXPECT_TRUE (firstDifference (pageDst, pageSrc + apart, 5000).empty()) << apart;
    }

    // Each array against an inaccessible page: no read past the source's end,
    // the shifted merge's last aligned word included.
    kit::sweepPageEnds (kit::lengths (60, 300), [&] (std::int64_t n, kit::CaseArrays& arrays) { copyAndCheck (n, arrays); });

    const bool sse42 = std::string (name()).find ("Sse42") != std::string::npos;
    std::set<PrimBlockCopyPath> expected { PrimBlockCopyPath::nothing, PrimBlockCopyPath::small,
                                           PrimBlockCopyPath::alignedLoads, PrimBlockCopyPath::unalignedLoads };
    if (sse42)
        expected.insert ({ PrimBlockCopyPath::backward, PrimBlockCopyPath::shiftedMerge });
    EXPECT_EQ (seen, expected);
}

TEST_P (BlockCopies, StreamFromHalfTheCacheOfAnIntelProcessor)
{
    // Descriptor 0x49: a 4 MB cache, 2 MB a core with two cores. Sse42 streams
    // from half the cache (2 MB), Sse3 from half its per-core share (1 MB);
    // each asks from its own threshold (1 MB, 512 KB) on, on every call.
    const bool sse42 = std::string (name()).find ("Sse42") != std::string::npos;
    FakeProcessor intel;
    playIntel (intel, 0x49, 2);
    EXPECT_EQ (sse42 ? primBlockCopyCacheBytesSse42() : primBlockCopyCacheBytesSse3(), sse42 ? 4194304 : 2097152);
    const std::int64_t streamsFrom = sse42 ? 2097152 : 1048576;

    std::vector<unsigned char> source (2 * 4194304 + 64), destination (2 * 4194304 + 64);
    unsigned char* src = primRoundUp32 (source.data());
    unsigned char* dst = primRoundUp32 (destination.data());
    EXPECT_EQ (pathOf (src, dst, streamsFrom), PrimBlockCopyPath::streaming);
    EXPECT_NE (pathOf (src, dst, streamsFrom - 16), PrimBlockCopyPath::streaming);

    // Both misaligned alike: the alignment step aligns both, and the aligned copy runs.
    intel.forgetQueries();
    const PrimBlockCopyPath bothAligned = pathOf (src + 5, dst + 5, 2 * streamsFrom);
    EXPECT_TRUE (bothAligned == PrimBlockCopyPath::alignedLoads || bothAligned == PrimBlockCopyPath::backward);
    EXPECT_EQ (intel.queries (2), 0) << "the cache is not asked";
    EXPECT_EQ (pathOf (src + 5, dst + 3, 2 * streamsFrom), PrimBlockCopyPath::streaming);
    EXPECT_EQ (intel.queries (2), 1);

    // Streaming copies, exact to the byte, with the last 256 KB stretch and
    // the last 16-byte pieces cut anywhere.
    for (const std::int64_t n : { streamsFrom + 16, streamsFrom + 262144 + 100, 2 * streamsFrom + 15 })
        for (const int offset : { 0, 1, 12 })
        {
            SCOPED_TRACE (testing::Message() << n << " bytes, dst at +" << offset);
            ASSERT_EQ (pathOf (src, dst + offset, n), PrimBlockCopyPath::streaming);
            fillPattern (src, n, static_cast<unsigned> (n));
            std::memset (dst, 0xEE, destination.size() - 64);
            entry() (src, dst + offset, static_cast<std::int32_t> (n));
            EXPECT_TRUE (firstDifference (dst + offset, src, n).empty());
            EXPECT_EQ (dst[offset + n], 0xEE) << "nothing past the end";
        }
}

TEST (BlockCopyCache, OnlyAListedDescriptorOfAnIntelProcessorStreams)
{
    struct Case
    {
        const char* why;
        const char* vendor;
        kit::Registers leaf2;
        std::int64_t sse42, sse3;
    };
    const Case cases[] = {
        { "another vendor, as on the project's AMD machines", "AuthenticAMD", { 0x00000001, 0, 0, 0x49 }, 0, 0 },
        { "a listed descriptor, four cores", "GenuineIntel", { 0x00000001, 0, 0, 0x49 }, 4194304, 1048576 },
        { "the largest listed first", "GenuineIntel", { 0x00000001, 0, 0x0000EC00, 0x49 }, 25165824, 6291456 },
        { "384 KB is not in the table", "GenuineIntel", { 0x00000001, 0, 0, 0x3D }, 0, 0 },
        { "leaf 2 asked more than once", "GenuineIntel", { 0x00000002, 0, 0, 0x49 }, 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.why);
        FakeProcessor processor;
        processor.vendor (c.vendor).maxLeaf (4).leaf (2, 0, c.leaf2).leaf (4, 0, { 3u << 26, 0, 0, 0 });
        EXPECT_EQ (primBlockCopyCacheBytesSse42(), c.sse42);
        EXPECT_EQ (primBlockCopyCacheBytesSse3(), c.sse3);
        EXPECT_EQ (primBlockCopyCacheBytesSse42(), c.sse42) << "asked again";
    }

    FakeProcessor noLeaf4;
    noLeaf4.vendor ("GenuineIntel").maxLeaf (2).leaf (2, 0, { 0x00000001, 0, 0, 0x49 });
    EXPECT_EQ (primBlockCopyCacheBytesSse3(), 4194304) << "one core without leaf 4";
}

KIT_INSTANTIATE_VARIANTS (BlockCopies, { { "primBlockCopyCacheAwareSse42", &primBlockCopyCacheAwareSse42 },
                                         { "primBlockCopyCacheAwareSse3", &primBlockCopyCacheAwareSse3 } });

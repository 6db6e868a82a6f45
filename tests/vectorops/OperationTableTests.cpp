/*
 * Tests how the operation table picks an instruction-set level from processor information, and how
 * start-up, re-initialisation, freeing, allocation and reallocation behave. processor() builds a
 * TrvfProcessorInfo from raw leaf-1 register bits, a feature mask and XCR0, so selection can be
 * checked for machines other than the host. Tests that lower the level or swap the processor query
 * or malloc hook put them back before they end; TableRestorer's destructor does this for the level
 * and the query.
 */
#include "vectorops/GenericOperations.h"
#include "vectorops/OperationTable.h"

#include "primitives/CpuFeatures.h"

#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

namespace
{
// Bit masks for the leaf-1 values given to processor(): sse2 goes in EDX, the others in ECX.
constexpr std::uint32_t sse3 = 1u << 0;
constexpr std::uint32_t sse42 = 1u << 20;
constexpr std::uint32_t osxsave = 1u << 27;
constexpr std::uint32_t avx = 1u << 28;
constexpr std::uint32_t sse2 = 1u << 26;

TrvfProcessorInfo processor (std::uint32_t ecx, std::uint32_t edx, std::uint64_t mask, std::uint64_t xcr0)
{
    TrvfProcessorInfo info;
    info.leaf1Ecx = ecx;
    info.leaf1Edx = edx;
    info.featureMask = mask;
    info.xcr0 = xcr0;
    return info;
}

// Counted by countingQuery, which forwards to the real query, so a test can tell whether trvfInit
// asked the processor again.
int processorQueries = 0;

TrvfProcessorInfo countingQuery()
{
    ++processorQueries;
    return trvfQueryProcessor();
}

/** Restores the best level after a test lowered it. */
struct TableRestorer
{
    // Drops the counting query, then re-initialises with -2, which queries again, undoing a level
    // that a test lowered.
    ~TableRestorer()
    {
        trvfSetProcessorQuery (nullptr);
        trvfInit (-2);
    }
};
} // namespace

//==============================================================================
struct LevelCase
{
    const char* why;
    TrvfProcessorInfo processor;
    // Caps the level: on the AVX machine, 6 allows AVX, 5 gives SSE4, 4 SSE3, 3 SSE2 and 2 the
    // generic set.
    int effectiveMaximum;
    TrvfCpuLevel expected;
};

class ProcessorSelection : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (ProcessorSelection, PicksTheBestLevelTheProcessorCanRun)
{
    const auto& c = GetParam();
    EXPECT_EQ (trvfSelectLevel (c.processor, c.effectiveMaximum), c.expected) << c.why;
}

const std::uint32_t allSse = sse3 | sse42;
const std::uint64_t avxMask = primCpuAvx | primCpuAvxEnabled;

// In these rows, AVX needs the CPU bit, OSXSAVE, the enabled mask bit and an XCR0 of 0x7 rather
// than 0x1 or 0x3; the SSE2 level is chosen only when SSE3 is reported too.
INSTANTIATE_TEST_SUITE_P (
    Levels, ProcessorSelection,
    ::testing::Values (
        LevelCase { "AVX enabled by the OS", processor (allSse | osxsave | avx, sse2, avxMask, 0x7), 6, trvfLevelAvx },
        LevelCase { "AVX reported but XCR0 bits clear", processor (allSse | osxsave | avx, sse2, primCpuAvx, 0x1), 6, trvfLevelSse4 },
        LevelCase { "AVX reported but only the SSE state enabled", processor (allSse | osxsave | avx, sse2, avxMask, 0x3), 6, trvfLevelSse4 },
        LevelCase { "AVX without OSXSAVE", processor (allSse | avx, sse2, primCpuAvx, 0x7), 6, trvfLevelSse4 },
        LevelCase { "AVX machine capped at 5", processor (allSse | osxsave | avx, sse2, avxMask, 0x7), 5, trvfLevelSse4 },
        LevelCase { "AVX machine capped at 4", processor (allSse | osxsave | avx, sse2, avxMask, 0x7), 4, trvfLevelSse3 },
        LevelCase { "AVX machine capped at 3", processor (allSse | osxsave | avx, sse2, avxMask, 0x7), 3, trvfLevelSse2 },
        LevelCase { "capped at 2", processor (allSse | osxsave | avx, sse2, avxMask, 0x7), 2, trvfLevelGeneric },
        LevelCase { "SSE3 only", processor (sse3, sse2, 0, 0), 6, trvfLevelSse3 },
        LevelCase { "SSE2 without SSE3 never runs the SSE3 set", processor (0, sse2, 0, 0), 6, trvfLevelGeneric },
        LevelCase { "SSE2 without SSE3, capped at 3", processor (0, sse2, 0, 0), 3, trvfLevelGeneric },
        LevelCase { "nothing reported", processor (0, 0, 0, 0), 6, trvfLevelGeneric }));

TEST (ProcessorSelection, EachEmulatedModelSelectsItsLevel)
{
    // Under the emulator, the CPU model name picks the level expected from the real query capped
    // at AVX; a model missing from the list fails instead of passing silently.
    const std::string model = kit::emulatedModel();
    if (model.empty())
        GTEST_SKIP() << "runs under the emulator only";
    struct Model
    {
        const char* name;
        TrvfCpuLevel level;
    };
    const Model models[] = { { "SandyBridge", trvfLevelAvx }, { "Nehalem", trvfLevelSse4 },
                             { "core2duo", trvfLevelSse3 }, { "qemu64,-pni", trvfLevelGeneric } };
    bool known = false;
    for (const auto& m : models)
        if (model == m.name)
        {
            known = true;
            EXPECT_EQ (trvfSelectLevel (trvfQueryProcessor(), trvfLevelAvx), m.level) << model;
        }
    EXPECT_TRUE (known) << "no level listed for the model " << model;
}

//==============================================================================
TEST (OperationTable, StartUpHasBoundEverySlot)
{
    EXPECT_TRUE (trvfInitialised);
    EXPECT_NE (trvfAllocate, nullptr);
    EXPECT_NE (trvfSinCos, nullptr);
    // Twice the count, then one more: 5 gives 10 and 11.
    EXPECT_EQ (trvfComplexLength (5), 10);
    EXPECT_EQ (trvfComplexLengthPlusOne (5), 11);
}

TEST (OperationTable, InitWithBestKeepsALoweredLevelAndDoesNotQueryAgain)
{
    // Declared first, so the lowered level and the counting hook are undone whenever the test
    // leaves this scope.
    TableRestorer restorer;
    processorQueries = 0;
    trvfSetProcessorQuery (&countingQuery);

    // 0 lowers the table to the generic set, rebinding trvfAdd to trvfAddGeneric.
    trvfInit (0);
    EXPECT_EQ (trvfCurrentLevel, trvfLevelGeneric);
    EXPECT_EQ (trvfAdd, &trvfAddGeneric);
    const int queriesAfterLowering = processorQueries;

    trvfInit (-1);
    EXPECT_EQ (trvfCurrentLevel, trvfLevelGeneric);
    EXPECT_EQ (processorQueries, queriesAfterLowering) << "-1 on an initialised table changes nothing";

    // -2 queries again, one more call than before.
    trvfInit (-2);
    EXPECT_EQ (processorQueries, queriesAfterLowering + 1) << "only -1 returns early";
}

TEST (OperationTable, FreeNullsTheVariableAndIgnoresNull)
{
    float* buffer = trvfAllocate (3);
    // Freeing twice through the same variable works, because the first call sets it to null and
    // the second call sees null.
    trvfFree (&buffer);
    EXPECT_EQ (buffer, nullptr);
    trvfFree (&buffer);
    EXPECT_EQ (buffer, nullptr);
}

namespace
{
std::size_t lastRequestedBytes = 0;

// Takes the malloc hook's place: it records the byte count asked for and returns nothing, so the
// throw path runs without allocating.
void* refusingMalloc (std::size_t bytes, int)
{
    lastRequestedBytes = bytes;
    return nullptr;
}
} // namespace

TEST (OperationTable, AllocationCountsBytesInSizeTAndThrowsWhenNothingComes)
{
    // Saved so that later tests allocate through the previous hook again.
    const auto savedHook = trvfMallocHook;
    trvfMallocHook = &refusingMalloc;

    // 600 million floats are 2.4e9 bytes: beyond int, within size_t.
    EXPECT_THROW (trvfAllocate (600000000), std::bad_alloc);
    // 600000000 * 4 = 2400000000, above INT_MAX (2147483647), so an int byte count would overflow
    // before reaching the hook.
    EXPECT_EQ (lastRequestedBytes, 2400000000u);
    // The byte-count form also throws when the hook returns nothing, here with 32 as in the
    // alignment test below.
    EXPECT_THROW (trvfAllocateBytes (16, 32), std::bad_alloc);

    trvfMallocHook = savedHook;
}

TEST (OperationTable, ReallocationKeepsContentAndAlignment)
{
    // 64 bytes at 32-byte alignment, filled with 0 to 63 so the content can be checked after
    // growing.
    auto* bytes = static_cast<unsigned char*> (trvfAllocateBytes (64, 32));
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<unsigned char> (i);

    // Grows the block to 1 MiB; the result must still be 32-aligned and keep its first 64 bytes.
    bytes = static_cast<unsigned char*> (trvfReallocateBytes (bytes, 1 << 20, 32));
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (bytes) % 32, 0u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (bytes[i], i);
    // The raw-pointer free, since trvfFree takes the address of a float pointer.
    trvfFreeRaw (bytes);
}

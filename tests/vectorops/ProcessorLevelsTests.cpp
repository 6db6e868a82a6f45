// The processor levels of the operation table: what each level binds (played
// through the processor source), and that every switched slot gives the
// generic bits on the data the analysis feeds it.

#include "vectorops/CtrvfFFTGen.h"
#include "vectorops/CtrvfFFTProcessor.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/OperationTable.h"
#include "vectorops/ProcessorAdapters.h"
#include "vectorops/ProcessorLevels.h"

#include "primitives/Extremum.h"
#include "primitives/Products.h"
#include "primitives/Statistics.h"
#include "primitives/kit/Arrays.h"
#include "primitives/kit/FakeProcessor.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/ComplexMagnitude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** Puts the table back at the best level of this processor after a test moved it. */
struct TableRestorer
{
    ~TableRestorer() { trvfInit (-2); }
};

/** The real processor's best level, as start-up chose it. */
TrvfCpuLevel bestLevel()
{
    static const TrvfCpuLevel level = trvfSelectLevel (trvfQueryProcessor(), trvfLevelAvx);
    return level;
}

/** The levels this processor runs, highest first: trvfInit can only lower the level. */
std::vector<TrvfCpuLevel> runnableLevels()
{
    std::vector<TrvfCpuLevel> levels;
    for (const TrvfCpuLevel level : { trvfLevelAvx, trvfLevelSse4, trvfLevelSse3, trvfLevelSse2 })
        if (level <= bestLevel())
            levels.push_back (level);
    return levels;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

//==============================================================================
// The slot table.

constexpr int levelCount = 5; // generic, SSE2, SSE3, SSE4, AVX

int columnOf (TrvfCpuLevel level)
{
    switch (level)
    {
        case trvfLevelSse2: return 1;
        case trvfLevelSse3: return 2;
        case trvfLevelSse4: return 3;
        case trvfLevelAvx: return 4;
        default: return 0;
    }
}

/** A slot, the function it holds now, and what it should hold at each level. */
struct SlotRow
{
    const char* name;
    std::function<const void*()> bound;
    const void* expected[levelCount];
};

template <class Function>
const void* address (Function function)
{
    return reinterpret_cast<const void*> (function);
}

/** A slot bound alike at levels 3 and 4. */
template <class Function>
SlotRow slot (const char* name, Function& variable, Function generic, Function sse3, Function sse4, Function avx)
{
    return { name, [&variable] { return address (variable); }, { address (generic), address (sse3), address (sse3), address (sse4), address (avx) } };
}

/** A slot bound apart at each level. */
template <class Function>
SlotRow slotOfEachLevel (const char* name, Function& variable, Function generic, Function sse2, Function sse3,
                         Function sse4, Function avx)
{
    return { name, [&variable] { return address (variable); }, { address (generic), address (sse2), address (sse3), address (sse4), address (avx) } };
}

/** A slot generic at every level. */
template <class Function>
SlotRow genericSlot (const char* name, Function& variable, Function generic)
{
    return slot (name, variable, generic, generic, generic, generic);
}

/** Every slot that the install functions write, grouped as ProcessorLevels.cpp groups them. */
std::vector<SlotRow> slotTable()
{
    return {
        // Allocation, zero and the exact element-wise operations.
        slot ("trvfAllocate", trvfAllocate, &trvfAllocateGeneric, &trvfAllocateSse3, &trvfAllocateSse4, &trvfAllocateAvx),
        genericSlot ("trvfFree", trvfFree, &trvfFreeGeneric),
        slot ("trvfZero", trvfZero, &trvfZeroGeneric, &trvfZeroSse3, &trvfZeroSse4, &trvfZeroAvx),
        slot ("trvfMaxEvery", trvfMaxEvery, &trvfMaxEveryGeneric, &trvfMaxEverySse3, &trvfMaxEverySse4, &trvfMaxEveryAvx),
        slot ("trvfAdd", trvfAdd, &trvfAddGeneric, &trvfAddSse3, &trvfAddSse4, &trvfAddAvx),
        slot ("trvfAddConst", trvfAddConst, &trvfAddConstGeneric, &trvfAddConstSse3, &trvfAddConstSse4, &trvfAddConstAvx),
        slot ("trvfSub", trvfSub, &trvfSubGeneric, &trvfSubSse3, &trvfSubSse4, &trvfSubAvx),
        slot ("trvfMul", trvfMul, &trvfMulGeneric, &trvfMulSse3, &trvfMulSse4, &trvfMulAvx),
        slot ("trvfMulConst", trvfMulConst, &trvfMulConstGeneric, &trvfMulConstSse3, &trvfMulConstSse4, &trvfMulConstAvx),
        slot ("trvfAddProduct", trvfAddProduct, &trvfAddProductGeneric, &trvfAddProductSse3, &trvfAddProductSse4, &trvfAddProductAvx),
        slot ("trvfAbs", trvfAbs, &trvfAbsGeneric, &trvfAbsSse3, &trvfAbsSse4, &trvfAbsAvx),
        slot ("trvfThresholdBelow", trvfThresholdBelow, &trvfThresholdBelowGeneric, &trvfThresholdBelowSse3, &trvfThresholdBelowSse4, &trvfThresholdBelowAvx),
        slot ("trvfThresholdAbove", trvfThresholdAbove, &trvfThresholdAboveGeneric, &trvfThresholdAboveSse3, &trvfThresholdAboveSse4, &trvfThresholdAboveAvx),

        // Division, square root, exponential, logarithm with floor, magnitude.
        slot ("trvfDiv", trvfDiv, &trvfDivGeneric, &trvfDivSse3, &trvfDivSse4, &trvfDivAvx),
        slot ("trvfSqrt", trvfSqrt, &trvfSqrtGeneric, &trvfSqrtSse3, &trvfSqrtSse4, &trvfSqrtAvx),
        slot ("trvfExp", trvfExp, &trvfExpGeneric, &trvfExpSse3, &trvfExpSse4, &trvfExpAvx),
        slot ("trvfLogFloor", trvfLogFloor, &trvfLogFloorGeneric, &trvfLogFloorSse3, &trvfLogFloorSse4, &trvfLogFloorAvx),
        slot ("trvfMagnitudePacked", trvfMagnitudePacked, &trvfMagnitudePackedGeneric, &trvfMagnitudePackedSse3, &trvfMagnitudePackedSse4, &trvfMagnitudePackedAvx),

        // Statistics, dot product and packed product.
        slot ("trvfMaxIndex", trvfMaxIndex, &trvfMaxIndexGeneric, &trvfMaxIndexSse3, &trvfMaxIndexSse4, &trvfMaxIndexAvx),
        slot ("trvfMinIndex", trvfMinIndex, &trvfMinIndexGeneric, &trvfMinIndexSse3, &trvfMinIndexSse4, &trvfMinIndexAvx),
        slot ("trvfMean", trvfMean, &trvfMeanGeneric, &trvfMeanSse3, &trvfMeanSse4, &trvfMeanAvx),
        slot ("trvfStdDev", trvfStdDev, &trvfStdDevGeneric, &trvfStdDevSse3, &trvfStdDevSse4, &trvfStdDevAvx),
        slot ("trvfRms", trvfRms, &trvfRmsGeneric, &trvfRmsSse3, &trvfRmsSse4, &trvfRmsAvx),
        slot ("trvfDotProduct", trvfDotProduct, &trvfDotProductGeneric, &trvfDotProductSse3, &trvfDotProductSse4, &trvfDotProductAvx),
        slot ("trvfMulPacked", trvfMulPacked, &trvfMulPackedGeneric, &trvfMulPackedSse3, &trvfMulPackedSse4, &trvfMulPackedAvx),

        // Phase, sine and cosine.
        slot ("trvfPhasePacked", trvfPhasePacked, &trvfPhasePackedGeneric, &trvfPhasePackedSse3, &trvfPhasePackedSse4, &trvfPhasePackedAvx),
        slot ("trvfSinCos", trvfSinCos, &trvfSinCosGeneric, &trvfSinCosSse3, &trvfSinCosSse4, &trvfSinCosAvx),

        // Generic at every level.
        genericSlot ("trvfSplitToPacked", trvfSplitToPacked, &trvfSplitToPackedGeneric),
        genericSlot ("trvfPackedToSplit", trvfPackedToSplit, &trvfPackedToSplitGeneric),
        genericSlot ("trvfComplexAdd", trvfComplexAdd, &trvfComplexAddGeneric),
        genericSlot ("trvfReserved", trvfReserved, &trvfReservedGeneric),
        genericSlot ("trvfConjugatePacked", trvfConjugatePacked, &trvfConjugatePackedGeneric),

        // The own loops.
        slot ("trvfMulAddPacked", trvfMulAddPacked, &trvfMulAddPackedGeneric, &trvfMulAddPackedSse3, &trvfMulAddPackedSse4, &trvfMulAddPackedAvx),
        slot ("trvfWrapPhase", trvfWrapPhase, &trvfWrapPhaseGeneric, &trvfWrapPhaseSse3, &trvfWrapPhaseSse4, &trvfWrapPhaseAvx),

        // FFT objects: each level its own class.
        slotOfEachLevel ("trvfCreateFft", trvfCreateFft, &trvfCreateFftGeneric, &trvfCreateFftSse2, &trvfCreateFftSse3,
                         &trvfCreateFftSse4, &trvfCreateFftAvx),
        slotOfEachLevel ("trvfDestroyFft", trvfDestroyFft, &trvfDestroyFftGeneric, &trvfDestroyFftSse2,
                         &trvfDestroyFftSse3, &trvfDestroyFftSse4, &trvfDestroyFftAvx),
    };
}

/** A processor played through the processor source, and the level it gets. */
struct PlayedProcessor
{
    const char* name;
    std::uint32_t ecx, edx;
    std::uint64_t xcr0;
    TrvfCpuLevel maxLevel;
    TrvfCpuLevel expected;
};

using namespace kit::leaf1;
const std::uint32_t sse42Bits = sse3 | ssse3 | sse41 | sse42;
const std::uint32_t sseEdx = sse | sse2;

const PlayedProcessor playedProcessors[] = {
    { "AVX enabled", sse42Bits | osxsave | avx, sseEdx, 0x7, -2, trvfLevelAvx },
    { "AVX without its state enabled", sse42Bits | osxsave | avx, sseEdx, 0x3, -2, trvfLevelSse4 },
    { "SSE4.2", sse42Bits, sseEdx, 0, -2, trvfLevelSse4 },
    { "SSE3", sse3 | ssse3, sseEdx, 0, -2, trvfLevelSse3 },
    { "SSE3 capped at 3", sse3, sseEdx, 0, 3, trvfLevelSse2 },
    { "SSE2 capped at 3, without SSE3", 0, sseEdx, 0, 3, trvfLevelGeneric },
    { "SSE2 only", 0, sseEdx, 0, -2, trvfLevelGeneric },
};
} // namespace

TEST (ProcessorLevels, EachLevelBindsItsSlots)
{
    TableRestorer restorer;
    const auto table = slotTable();
    for (const PlayedProcessor& played : playedProcessors)
    {
        {
            kit::FakeProcessor processor;
            processor.vendor ("AuthenticAMD").maxLeaf (1).leaf1 (0x00A20F12, played.ecx, played.edx).xcr0 (played.xcr0);
            trvfInit (-2); // back to the generic set, whatever the last case installed
            trvfInit (played.maxLevel);
        }
        EXPECT_EQ (trvfCurrentLevel, played.expected) << played.name;
        const int column = columnOf (played.expected);
        for (const SlotRow& row : table)
            EXPECT_EQ (row.bound(), row.expected[column]) << row.name << " on the processor " << played.name;
    }
}

TEST (ProcessorLevels, EachLevelsFftSlotsMakeAndDestroyItsClass)
{
    // Through the table, as the Fft block makes them: the level's class, which
    // the level destroys and no other level does.
    TableRestorer restorer;
    struct LevelClass
    {
        TrvfCpuLevel level;
        bool (*isOfClass) (CtrvfFFT_If*);
    };
    const LevelClass classes[] = {
        { trvfLevelAvx, [] (CtrvfFFT_If* fft) { return dynamic_cast<CtrvfFFTAVX*> (fft) != nullptr; } },
        { trvfLevelSse4, [] (CtrvfFFT_If* fft) { return dynamic_cast<CtrvfFFTSSE4*> (fft) != nullptr; } },
        { trvfLevelSse3, [] (CtrvfFFT_If* fft) { return dynamic_cast<CtrvfFFTSSE3*> (fft) != nullptr; } },
        { trvfLevelSse2, [] (CtrvfFFT_If* fft) { return dynamic_cast<CtrvfFFTSSE2*> (fft) != nullptr; } },
    };
    for (const LevelClass& expected : classes)
    {
        if (expected.level > bestLevel())
            continue;
        trvfInit (expected.level); // the levels from the highest down: trvfInit can only lower it
        ASSERT_EQ (trvfCurrentLevel, expected.level);
        CtrvfFFT_If* fft = nullptr;
        ASSERT_EQ (trvfCreateFft (&fft, 1024, 2, fftWindowHann), trvfFftOk) << "level " << expected.level;
        for (const LevelClass& other : classes)
            EXPECT_EQ (other.isOfClass (fft), other.level == expected.level)
                << "level " << expected.level << ", the class of level " << other.level;
        EXPECT_EQ (trvfDestroyFftGeneric (&fft), trvfFftInvalidArgument) << "not the generic level's";
        EXPECT_EQ (trvfDestroyFft (&fft), trvfFftOk);
        EXPECT_EQ (fft, nullptr);
    }
}

TEST (ProcessorLevels, EveryInstallWritesEverySlotButTheTwoLengths)
{
    TableRestorer restorer;
    struct Install
    {
        const char* name;
        TrvfCpuLevel (*install)();
        TrvfCpuLevel level;
    };
    const Install installs[] = { { "trvfInstallAvx", &trvfInstallAvx, trvfLevelAvx }, { "trvfInstallSse4", &trvfInstallSse4, trvfLevelSse4 },
                                 { "trvfInstallSse3", &trvfInstallSse3, trvfLevelSse3 }, { "trvfInstallSse2", &trvfInstallSse2, trvfLevelSse2 } };
    const auto table = slotTable();
    for (const Install& install : installs)
    {
        // Clear the slots the install must write; it calls nothing through them.
        trvfAllocate = nullptr, trvfFree = nullptr, trvfZero = nullptr, trvfMaxIndex = nullptr, trvfMinIndex = nullptr;
        trvfMean = nullptr, trvfStdDev = nullptr, trvfRms = nullptr, trvfMaxEvery = nullptr, trvfAdd = nullptr;
        trvfAddConst = nullptr, trvfSub = nullptr, trvfMul = nullptr, trvfMulConst = nullptr, trvfDiv = nullptr;
        trvfAddProduct = nullptr, trvfAbs = nullptr, trvfExp = nullptr, trvfSqrt = nullptr, trvfLogFloor = nullptr;
        trvfDotProduct = nullptr, trvfThresholdBelow = nullptr, trvfThresholdAbove = nullptr, trvfSplitToPacked = nullptr;
        trvfPackedToSplit = nullptr, trvfComplexAdd = nullptr, trvfMulPacked = nullptr, trvfReserved = nullptr;
        trvfPhasePacked = nullptr, trvfMulAddPacked = nullptr, trvfMagnitudePacked = nullptr, trvfConjugatePacked = nullptr;
        trvfWrapPhase = nullptr, trvfSinCos = nullptr, trvfCreateFft = nullptr, trvfDestroyFft = nullptr;
        const auto length = trvfComplexLength;
        const auto lengthPlusOne = trvfComplexLengthPlusOne;

        EXPECT_EQ (install.install(), install.level) << install.name;
        for (const SlotRow& row : table)
            EXPECT_EQ (row.bound(), row.expected[columnOf (install.level)]) << row.name << " after " << install.name;
        EXPECT_EQ (trvfComplexLength, length);
        EXPECT_EQ (trvfComplexLengthPlusOne, lengthPlusOne);
    }
}

namespace
{
int lastAlignment = 0;

void* recordingMalloc (std::size_t bytes, int alignment)
{
    lastAlignment = alignment;
    void* pointer = nullptr;
    return posix_memalign (&pointer, static_cast<std::size_t> (alignment), bytes) == 0 ? pointer : nullptr;
}
} // namespace

TEST (ProcessorLevels, AllocationAlignsForTheLevel)
{
    TableRestorer restorer;
    const auto savedHook = trvfMallocHook;
    trvfMallocHook = &recordingMalloc;
    for (const TrvfCpuLevel level : runnableLevels())
    {
        trvfInit (level);
        float* buffer = trvfAllocate (5);
        const int expected = level == trvfLevelAvx ? 32 : 16;
        EXPECT_EQ (lastAlignment, expected) << "level " << level;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer) % static_cast<std::uintptr_t> (expected), 0u) << "level " << level;
        trvfFree (&buffer);
    }
    trvfMallocHook = savedHook;
}

//==============================================================================
// Every switched slot against the generic implementation, bit for bit. The
// data holds NaN, zeros of both signs, infinities and subnormals, except where
// a level differs from the generic on purpose: threshold below on a NaN
// element or level, add constant 0 on -0, multiply by constant 0 on negative,
// infinite or NaN elements (the constants here are not 0), maximum with a NaN
// or a +-0 tie. The arithmetic slots also meet NaN with NaN, where the NaN a
// result keeps depends on the order of the operands: the generic follows the
// levels (the first operand's, quieted).

namespace
{
/** A switched slot: `arrays` arrays, the last one written. The level's call
    goes through the slot; the generic one names the generic implementation. */
/** What the arrays of a slot's test may hold. */
enum class Values
{
    WithSpecials,     ///< NaN, +-0, infinities and subnormals among ordinary values
    NaNMeetsNaN,      ///< the same, and positions where every array holds a NaN of its own
    WithoutNaN,       ///< the same without NaN
    OrdinaryNonZero,  ///< ordinary values only, none of them zero
};

struct SwitchedSlot
{
    const char* name;
    int arrays;
    Values values;
    std::function<void (float* const* arrays, int n)> throughSlot, generic;
};

void PrintTo (const SwitchedSlot& slot, std::ostream* out)
{
    *out << slot.name;
}

std::vector<SwitchedSlot> switchedSlots()
{
    using Arrays = float* const*;
    return {
        { "trvfZero", 1, Values::WithSpecials, [] (Arrays x, int n) { trvfZero (x[0], n); }, [] (Arrays x, int n) { trvfZeroGeneric (x[0], n); } },
        { "trvfMaxEvery", 2, Values::OrdinaryNonZero, [] (Arrays x, int n) { trvfMaxEvery (x[1], x[0], n); }, [] (Arrays x, int n) { trvfMaxEveryGeneric (x[1], x[0], n); } },
        { "trvfAdd", 2, Values::NaNMeetsNaN, [] (Arrays x, int n) { trvfAdd (x[1], x[0], n); }, [] (Arrays x, int n) { trvfAddGeneric (x[1], x[0], n); } },
        { "trvfAddConst", 1, Values::WithSpecials, [] (Arrays x, int n) { trvfAddConst (x[0], 0.3f, n); }, [] (Arrays x, int n) { trvfAddConstGeneric (x[0], 0.3f, n); } },
        { "trvfAddConstNaN", 1, Values::NaNMeetsNaN, [] (Arrays x, int n) { trvfAddConst (x[0], NAN, n); }, [] (Arrays x, int n) { trvfAddConstGeneric (x[0], NAN, n); } },
        { "trvfSub", 2, Values::NaNMeetsNaN, [] (Arrays x, int n) { trvfSub (x[1], x[0], n); }, [] (Arrays x, int n) { trvfSubGeneric (x[1], x[0], n); } },
        { "trvfMul", 2, Values::NaNMeetsNaN, [] (Arrays x, int n) { trvfMul (x[1], x[0], n); }, [] (Arrays x, int n) { trvfMulGeneric (x[1], x[0], n); } },
        { "trvfMulConst", 1, Values::WithSpecials, [] (Arrays x, int n) { trvfMulConst (x[0], -1.7f, n); }, [] (Arrays x, int n) { trvfMulConstGeneric (x[0], -1.7f, n); } },
        { "trvfMulConstNaN", 1, Values::NaNMeetsNaN, [] (Arrays x, int n) { trvfMulConst (x[0], NAN, n); }, [] (Arrays x, int n) { trvfMulConstGeneric (x[0], NAN, n); } },
        { "trvfAddProduct", 3, Values::NaNMeetsNaN, [] (Arrays x, int n) { trvfAddProduct (x[2], x[0], x[1], n); },
          [] (Arrays x, int n) { trvfAddProductGeneric (x[2], x[0], x[1], n); } },
        { "trvfAbs", 1, Values::WithSpecials, [] (Arrays x, int n) { trvfAbs (x[0], n); }, [] (Arrays x, int n) { trvfAbsGeneric (x[0], n); } },
        { "trvfThresholdBelow", 1, Values::WithoutNaN, [] (Arrays x, int n) { trvfThresholdBelow (x[0], 0.5f, -3.0f, n); },
          [] (Arrays x, int n) { trvfThresholdBelowGeneric (x[0], 0.5f, -3.0f, n); } },
        { "trvfThresholdAbove", 1, Values::WithSpecials, [] (Arrays x, int n) { trvfThresholdAbove (x[0], 0.5f, 9.0f, n); },
          [] (Arrays x, int n) { trvfThresholdAboveGeneric (x[0], 0.5f, 9.0f, n); } },
        // n / 2 bins of two floats; bin 0 is written whatever the count.
        { "trvfMulAddPacked", 3, Values::WithoutNaN, [] (Arrays x, int n) { if (n >= 2) trvfMulAddPacked (x[2], x[0], x[1], n / 2); },
          [] (Arrays x, int n) { if (n >= 2) trvfMulAddPackedGeneric (x[2], x[0], x[1], n / 2); } },
        { "trvfWrapPhase", 2, Values::WithSpecials, [] (Arrays x, int n) { trvfWrapPhase (x[1], x[0], n); }, [] (Arrays x, int n) { trvfWrapPhaseGeneric (x[1], x[0], n); } },
        // n / 2 bins: the same products in the same order.
        { "trvfMulPacked", 2, Values::WithSpecials, [] (Arrays x, int n) { if (n >= 2) trvfMulPacked (x[1], x[0], n / 2); },
          [] (Arrays x, int n) { if (n >= 2) trvfMulPackedGeneric (x[1], x[0], n / 2); } },
    };
}

/** Ordinary values of either sign, some of them equal between arrays, spread
    over [-20, 20] so that the wrap phase meets several turns. Never zero. */
float ordinaryValue (int k, int i)
{
    const int step = (i * 37 + k * 11) % 53 - 26;
    return 0.77f * (static_cast<float> (step) + 0.5f);
}

/** Element i of array k: every seventh a special value, at positions that
    differ between arrays; with NaNMeetsNaN every eleventh a NaN in every
    array, each array's with its own payload, some signalling or negative (not
    under QEMU 7.2, which keeps the NaN of the larger significand there, the
    x87 rule, where processors keep the first source's). */
float sweepValue (Values values, int k, int i)
{
    static const float specials[] = { NAN, -0.0f, 0.0f, INFINITY, -INFINITY, 1e-40f, -NAN, -1e-40f };
    static const bool onProcessor = ! kit::underEmulator();
    if (values == Values::NaNMeetsNaN && i % 11 == 4 && onProcessor)
    {
        const std::uint32_t kind[] = { 0x7FC00000u, 0x7F800000u, 0xFFC00000u }; // quiet, signalling, negative
        const std::uint32_t bits = kind[(i / 11 + k) % 3] | (static_cast<std::uint32_t> (k + 1) << 4);
        float nan;
        std::memcpy (&nan, &bits, sizeof nan);
        return nan;
    }
    if (values == Values::OrdinaryNonZero || (i + 3 * k) % 7 != 0)
        return ordinaryValue (k, i);
    const float special = specials[(i / 7 + k) % 8];
    return values == Values::WithoutNaN && std::isnan (special) ? 0.0f : special;
}

class SwitchedSlots : public ::testing::TestWithParam<SwitchedSlot>
{
};
} // namespace

TEST_P (SwitchedSlots, GiveTheGenericBitsAtEveryLevel)
{
    TableRestorer restorer;
    const SwitchedSlot& slot = GetParam();
    for (const TrvfCpuLevel level : runnableLevels())
    {
        trvfInit (level);
        ASSERT_EQ (trvfCurrentLevel, level);
        kit::Sweep sweep;
        sweep.arrays = slot.arrays;
        sweep.offsets = slot.arrays == 3 ? 8 : 16;
        sweep.counts = kit::lengths (1, 70);
        sweep.counts.push_back (4099);
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t count, kit::CaseArrays& arrays) {
            const int n = static_cast<int> (count);
            float* atLevel[3] = {};
            std::vector<float> generic[3];
            for (int k = 0; k < slot.arrays; ++k)
            {
                atLevel[k] = arrays.floats (k, static_cast<std::size_t> (n));
                for (int i = 0; i < n; ++i)
                {
                    kit::set (atLevel[k], i, sweepValue (slot.values, k, i));
                    generic[k].push_back (sweepValue (slot.values, k, i));
                }
            }
            float* genericArrays[3] = { generic[0].data(), generic[1].data(), generic[2].data() };
            slot.generic (genericArrays, n);
            slot.throughSlot (atLevel, n);

            const int written = slot.arrays - 1;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (kit::get (atLevel[written], i)), bitsOf (generic[written][static_cast<std::size_t> (i)]))
                    << slot.name << " at level " << level << ", element " << i << ", " << arrays.describe();
        });
    }
}

INSTANTIATE_TEST_SUITE_P (Slots, SwitchedSlots, ::testing::ValuesIn (switchedSlots()),
                          [] (const ::testing::TestParamInfo<SwitchedSlot>& info) { return std::string (info.param.name); });

//==============================================================================
// The reductions, whose variants add in their own orders: each level's slot is
// its variant through the adapter, and stays within the rounding bound of the
// exact result, as the generic does; the extremum searches give the generic's
// value and index.

namespace
{
/** The primitives a level's reduction slots call. */
struct ReductionVariants
{
    TrvfCpuLevel level;
    PrimStatus (*maxIndex) (const float*, int, float*, int*);
    PrimStatus (*minIndex) (const float*, int, float*, int*);
    PrimStatus (*mean) (const float*, int, float*, int);
    PrimStatus (*stdDev) (const float*, int, float*, int);
    PrimStatus (*norm) (const float*, int, float*);
    PrimStatus (*dot) (const float*, const float*, int, float*);
    PrimStatus (*mulPacked) (const float*, float*, int);
};

const ReductionVariants reductionVariants[] = {
    { trvfLevelAvx, &primMaxIndexAvx, &primMinIndexAvx, &primMeanAvx, &primStdDevAvx, &primNormL2Avx, &primDotProductAvx, &primMulPackedAvx },
    { trvfLevelSse4, &primMaxIndexSse42, &primMinIndexSse42, &primMeanSse42, &primStdDevSse42, &primNormL2Sse42, &primDotProductSse42, &primMulPackedSse42 },
    { trvfLevelSse3, &primMaxIndexSse3, &primMinIndexSse3, &primMeanSse3, &primStdDevSse3, &primNormL2Sse3, &primDotProductSse3, &primMulPackedSse3 },
    { trvfLevelSse2, &primMaxIndexSse3, &primMinIndexSse3, &primMeanSse3, &primStdDevSse3, &primNormL2Sse3, &primDotProductSse3, &primMulPackedSse3 },
};
} // namespace

TEST (ReductionSlots, CallTheirLevelsVariantInTheFastModeWithSourcesFirst)
{
    TableRestorer restorer;
    // Large values among small ones: the fast mode's single-precision partial
    // sums round where the accurate mode's do not, so the two give other bits.
    std::vector<float> a (203), b (203);
    for (int i = 0; i < 203; ++i)
    {
        a[static_cast<std::size_t> (i)] = i % 7 == 0 ? 6e7f : 0.75f + static_cast<float> (i % 5);
        b[static_cast<std::size_t> (i)] = ordinaryValue (1, i);
    }
    for (const ReductionVariants& variants : reductionVariants)
    {
        if (variants.level > bestLevel())
            continue;
        trvfInit (variants.level);
        for (const int n : { 2, 17, 96, 202 })
        {
            const std::string where = "level " + std::to_string (variants.level) + ", n " + std::to_string (n);
            const float* src = a.data() + 1;
            float slot = 0.0f, direct = 0.0f;
            int slotIndex = -1, directIndex = -1;
            trvfMaxIndex (src, &slot, &slotIndex, n);
            variants.maxIndex (src, n, &direct, &directIndex);
            EXPECT_EQ (bitsOf (slot), bitsOf (direct)) << "max, " << where;
            EXPECT_EQ (slotIndex, directIndex) << "max, " << where;
            trvfMinIndex (src, &slot, &slotIndex, n);
            variants.minIndex (src, n, &direct, &directIndex);
            EXPECT_EQ (bitsOf (slot), bitsOf (direct)) << "min, " << where;
            EXPECT_EQ (slotIndex, directIndex) << "min, " << where;
            trvfMean (src, &slot, n);
            variants.mean (src, n, &direct, 1);
            EXPECT_EQ (bitsOf (slot), bitsOf (direct)) << "mean, " << where;
            trvfStdDev (src, &slot, n);
            variants.stdDev (src, n, &direct, 1);
            EXPECT_EQ (bitsOf (slot), bitsOf (direct)) << "deviation, " << where;
            trvfRms (src, &slot, n);
            variants.norm (src, n, &direct);
            EXPECT_EQ (bitsOf (slot), bitsOf (direct / std::sqrt (static_cast<float> (n)))) << "rms, " << where;
            trvfDotProduct (src, b.data(), &slot, n);
            variants.dot (src, b.data(), n, &direct);
            EXPECT_EQ (bitsOf (slot), bitsOf (direct)) << "dot, " << where;

            std::vector<float> throughSlot (b.begin(), b.begin() + n), called = throughSlot;
            trvfMulPacked (throughSlot.data(), src, n / 2);
            variants.mulPacked (src, called.data(), n / 2 * 2);
            EXPECT_EQ (throughSlot, called) << "packed product of n / 2 bins, " << where;
        }

        const float threeFour[2] = { 3.0f, 4.0f };
        float rms = 0.0f;
        trvfRms (threeFour, &rms, 2);
        EXPECT_EQ (rms, 5.0f / std::sqrt (2.0f)) << "the norm 5 over the root of 2, level " << variants.level;
    }
}

TEST (ReductionSlots, AgreeWithTheGenericWithinTheRoundingOfTheirSums)
{
    // Against the exact result, both the level and the generic stay within
    // n 2^-24 of the sum of the magnitudes of the terms. The extremum
    // searches find the generic's value and index: no NaN, no +-0 tie and no
    // value beyond the generic start values of -+1e37 here.
    TableRestorer restorer;
    for (const TrvfCpuLevel level : runnableLevels())
    {
        trvfInit (level);
        kit::Sweep sweep { 2, kit::lengths (1, 70), 16 };
        sweep.counts.push_back (4099);
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t count, kit::CaseArrays& arrays) {
            const int n = static_cast<int> (count);
            float* x = arrays.floats (0, static_cast<std::size_t> (n));
            float* y = arrays.floats (1, static_cast<std::size_t> (n));
            // The generic reads aligned copies: its plain loops assume float alignment.
            std::vector<float> genericX, genericY;
            double sum = 0.0, magnitudes = 0.0, squares = 0.0, dot = 0.0, dotMagnitudes = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const float xi = 0.5f * ordinaryValue (0, i) + 4.0f, yi = ordinaryValue (1, i);
                kit::set (x, i, xi);
                kit::set (y, i, yi);
                genericX.push_back (xi);
                genericY.push_back (yi);
                sum += xi;
                magnitudes += std::fabs (xi);
                squares += static_cast<double> (xi) * xi;
                dot += static_cast<double> (xi) * yi;
                dotMagnitudes += std::fabs (static_cast<double> (xi) * yi);
            }
            const double mean = sum / n;
            double deviations = 0.0;
            for (int i = 0; i < n; ++i)
                deviations += (kit::get (x, i) - mean) * (kit::get (x, i) - mean);
            const double unit = n * std::ldexp (1.0, -24);
            const std::string where = "level " + std::to_string (level) + ", " + arrays.describe();

            for (const bool throughSlot : { true, false })
            {
                const char* who = throughSlot ? "the level" : "the generic";
                const float* xs = throughSlot ? x : genericX.data();
                const float* ys = throughSlot ? y : genericY.data();
                float out = 0.0f;
                (throughSlot ? trvfMean : trvfMeanGeneric) (xs, &out, n);
                EXPECT_LE (std::fabs (out - mean), unit * magnitudes / n + std::ldexp (std::fabs (mean), -24)) << who << "'s mean, " << where;
                (throughSlot ? trvfRms : trvfRmsGeneric) (xs, &out, n);
                const double rms = std::sqrt (squares / n);
                EXPECT_LE (std::fabs (out - rms), (unit + std::ldexp (4.0, -24)) * rms) << who << "'s rms, " << where;
                (throughSlot ? trvfDotProduct : trvfDotProductGeneric) (xs, ys, &out, n);
                EXPECT_LE (std::fabs (out - dot), unit * dotMagnitudes) << who << "'s dot product, " << where;
                if (n >= 2)
                {
                    (throughSlot ? trvfStdDev : trvfStdDevGeneric) (xs, &out, n);
                    const double deviation = std::sqrt (deviations / (n - 1));
                    EXPECT_LE (std::fabs (out - deviation), 4.0 * unit * (deviation + std::fabs (mean))) << who << "'s deviation, " << where;
                }
            }
            float value = 0.0f, genericValue = 0.0f;
            int index = -1, genericIndex = -2;
            trvfMaxIndex (x, &value, &index, n);
            trvfMaxIndexGeneric (genericX.data(), &genericValue, &genericIndex, n);
            EXPECT_EQ (bitsOf (value), bitsOf (genericValue)) << "max, " << where;
            EXPECT_EQ (index, genericIndex) << "max, " << where;
            trvfMinIndex (y, &value, &index, n);
            trvfMinIndexGeneric (genericY.data(), &genericValue, &genericIndex, n);
            EXPECT_EQ (bitsOf (value), bitsOf (genericValue)) << "min, " << where;
            EXPECT_EQ (index, genericIndex) << "min, " << where;
        });
    }
}

//==============================================================================
// The own loops and the magnitude adapter.

namespace
{
constexpr float pi = 3.1415927f;

float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

using WrapPhase = void (*) (float*, const float*, int);
struct LevelLoop
{
    const char* needs; ///< a primitive of the same instruction set
    WrapPhase wrapPhase;
    void (*mulAddPacked) (float*, const float*, const float*, int);
};

const LevelLoop levelLoops[] = { { "primZeroAvx", &trvfWrapPhaseAvx, &trvfMulAddPackedAvx },
                                 { "primZeroSse42", &trvfWrapPhaseSse4, &trvfMulAddPackedSse4 },
                                 { "primZeroSse3", &trvfWrapPhaseSse3, &trvfMulAddPackedSse3 } };

bool runs (const LevelLoop& loop)
{
    return kit::missingFeatures (loop.needs).empty();
}
} // namespace

TEST (WrapPhase, MapsIntoTheHalfOpenCircleAsTheGenericDoes)
{
    struct Case
    {
        const char* why;
        float angle, wrapped;
    };
    const Case cases[] = {
        { "-pi becomes +pi", -pi, pi },
        { "pi stays pi: (pi + pi) (-1 / 2pi) is exactly -1, whose floor is -1", pi, pi },
        { "3 pi / 2 becomes -pi / 2", 1.5f * pi, -0.5f * pi },
        { "0 stays", 0.0f, 0.0f },
    };
    for (const LevelLoop& loop : levelLoops)
    {
        if (! runs (loop))
            continue;
        for (const Case& c : cases)
        {
            // Nine copies: the first eight take the vector steps, the last the single one.
            std::vector<float> src (9, c.angle), dst (9), generic (9);
            loop.wrapPhase (dst.data(), src.data(), 9);
            trvfWrapPhaseGeneric (generic.data(), src.data(), 9);
            for (std::size_t i = 0; i < dst.size(); ++i)
            {
                EXPECT_EQ (bitsOf (dst[i]), bitsOf (generic[i])) << c.why << " (" << loop.needs << ", element " << i << ")";
                EXPECT_NEAR (dst[i], c.wrapped, 1e-6f) << c.why << " (" << loop.needs << ")";
            }
        }
    }
}

TEST (WrapPhase, EqualsTheGenericOverMinus20To20)
{
    // Every float in [-20, 20] spaced 2^-12 apart, and the multiples of pi/4 with their neighbours.
    std::vector<float> src;
    for (float x = -20.0f; x <= 20.0f; x += 1.0f / 4096.0f)
        src.push_back (x);
    for (int k = -25; k <= 25; ++k)
    {
        const float multiple = static_cast<float> (k) * (pi / 4.0f);
        src.push_back (std::nextafter (multiple, -100.0f));
        src.push_back (multiple);
        src.push_back (std::nextafter (multiple, 100.0f));
    }
    src.push_back (fromBits (0x40490FDBu));
    std::vector<float> generic (src.size());
    trvfWrapPhaseGeneric (generic.data(), src.data(), static_cast<int> (src.size()));
    for (const LevelLoop& loop : levelLoops)
    {
        if (! runs (loop))
            continue;
        std::vector<float> dst (src.size());
        loop.wrapPhase (dst.data(), src.data(), static_cast<int> (src.size()));
        int differing = 0;
        for (std::size_t i = 0; i < src.size(); ++i)
            if (bitsOf (dst[i]) != bitsOf (generic[i]) && ++differing <= 3)
                ADD_FAILURE() << loop.needs << ": " << src[i] << " wraps to " << dst[i] << ", the generic to " << generic[i];
        EXPECT_EQ (differing, 0) << loop.needs;
    }
}

TEST (MulAddPacked, AnOddCountDoesItsLastBinAloneInsideAcc)
{
    for (const LevelLoop& loop : levelLoops)
    {
        if (! runs (loop))
            continue;
        kit::Sweep sweep;
        sweep.arrays = 3;
        sweep.offsets = 8;
        sweep.counts = kit::lengths (0, 21);
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t bins, kit::CaseArrays& arrays) {
            const int n = static_cast<int> (bins);
            const auto floats = static_cast<std::size_t> (2 * std::max (n, 1));
            float* a = arrays.floats (0, floats);
            float* b = arrays.floats (1, floats);
            float* acc = arrays.floats (2, floats);
            std::vector<float> expected (floats), aValues (floats), bValues (floats);
            for (std::size_t i = 0; i < floats; ++i)
            {
                kit::set (a, static_cast<std::ptrdiff_t> (i), aValues[i] = ordinaryValue (0, static_cast<int> (i)));
                kit::set (b, static_cast<std::ptrdiff_t> (i), bValues[i] = ordinaryValue (1, static_cast<int> (i)));
                kit::set (acc, static_cast<std::ptrdiff_t> (i), expected[i] = ordinaryValue (2, static_cast<int> (i)));
            }
            trvfMulAddPackedGeneric (expected.data(), aValues.data(), bValues.data(), n);
            loop.mulAddPacked (acc, a, b, n);
            for (std::size_t i = 0; i < floats; ++i)
                ASSERT_EQ (bitsOf (kit::get (acc, static_cast<std::ptrdiff_t> (i))), bitsOf (expected[i]))
                    << loop.needs << ", float " << i << ", " << arrays.describe();
        });
    }
}

TEST (MagnitudePacked, TheAdaptersZeroBinZerosImaginaryPlaceAndRestoreIt)
{
    struct Adapter
    {
        const char* primitive;
        TrvfPackedSourceFn magnitude;
    };
    for (const Adapter adapter : { Adapter { "primComplexMagnitudeAvx", &trvfMagnitudePackedAvx },
                                   Adapter { "primComplexMagnitudeSse42", &trvfMagnitudePackedSse4 },
                                   Adapter { "primComplexMagnitudeSse3", &trvfMagnitudePackedSse3 } })
    {
        if (! kit::missingFeatures (adapter.primitive).empty())
            continue;
        // Bin 0 is 3, the Nyquist value 5, bin 1 is -4 + 0i: magnitudes 3 and 4,
        // each as the estimate path gives it.
        alignas (16) float src[4] = { 3.0f, 5.0f, -4.0f, 0.0f };
        alignas (16) float dst[2] = { -1.0f, -1.0f };
        const float withoutNyquist[4] = { 3.0f, 0.0f, -4.0f, 0.0f };
        const auto expected = reference::complexMagnitude (withoutNyquist, reinterpret_cast<std::uintptr_t> (dst), 2);

        adapter.magnitude (dst, src, 2);
        EXPECT_EQ (bitsOf (dst[0]), bitsOf (expected[0])) << adapter.primitive;
        EXPECT_EQ (bitsOf (dst[1]), bitsOf (expected[1])) << adapter.primitive;
        EXPECT_NEAR (dst[0], 3.0f, 1e-6f);
        EXPECT_NEAR (dst[1], 4.0f, 1e-6f);
        EXPECT_EQ (src[1], 5.0f) << adapter.primitive << ": the Nyquist value is restored";
        EXPECT_EQ (src[0], 3.0f);
        EXPECT_EQ (src[2], -4.0f);

        // In place the call overwrites element 1 with bin 1's magnitude, which stays.
        adapter.magnitude (src, src, 2);
        EXPECT_EQ (bitsOf (src[0]), bitsOf (expected[0])) << adapter.primitive;
        EXPECT_EQ (bitsOf (src[1]), bitsOf (expected[1])) << adapter.primitive;
    }
}

//==============================================================================
// The phase and sine-and-cosine adapters against the generic slots.

namespace
{
/** Ulps between two floats of the same sign; zeros of either sign are equal. */
std::int64_t ulpsApart (float a, float b)
{
    if (a == b)
        return 0;
    if (std::signbit (a) != std::signbit (b))
        return INT64_MAX;
    return std::abs (static_cast<std::int64_t> (bitsOf (a)) - static_cast<std::int64_t> (bitsOf (b)));
}
} // namespace

TEST (PhasePacked, EachLevelWritesPiRestoresTheNyquistValueAndFollowsTheGeneric)
{
    TableRestorer restorer;
    for (const TrvfCpuLevel level : runnableLevels())
    {
        trvfInit (level);
        for (const int n : { 1, 2, 3, 5, 8, 9, 64, 257 })
        {
            std::vector<float> src (2 * static_cast<std::size_t> (n));
            for (std::size_t i = 0; i < src.size(); ++i)
                src[i] = ordinaryValue (0, static_cast<int> (i));
            src[1] = 5.0f; // the Nyquist value
            const std::vector<float> original = src;
            std::vector<float> dst (static_cast<std::size_t> (n), -7.0f), generic (static_cast<std::size_t> (n), -7.0f);
            std::vector<float> genericSrc = src;
            trvfPhasePacked (dst.data(), src.data(), n);
            trvfPhasePackedGeneric (generic.data(), genericSrc.data(), n);

            EXPECT_EQ (bitsOf (dst[0]), 0x40490FDBu) << "level " << level << ", " << n << " bins";
            EXPECT_EQ (std::memcmp (src.data(), original.data(), src.size() * sizeof (float)), 0)
                << "the source is as it was, the Nyquist value restored (level " << level << ", " << n << " bins)";
            for (std::size_t k = 1; k < dst.size(); ++k)
                EXPECT_NEAR (dst[k], generic[k], 1e-6f) << "level " << level << ", bin " << k << " of " << n;
        }
    }
}

TEST (PhasePacked, InPlaceKeepsBinOnesPhaseInElementOne)
{
    TableRestorer restorer;
    for (const TrvfCpuLevel level : runnableLevels())
    {
        trvfInit (level);
        float spectrum[6] = { -3.0f, 5.0f, -1.0f, 1.0f, 2.0f, -0.5f };
        trvfPhasePacked (spectrum, spectrum, 3);
        EXPECT_EQ (bitsOf (spectrum[0]), 0x40490FDBu) << "level " << level;
        EXPECT_NEAR (spectrum[1], std::atan2 (1.0, -1.0), 1e-6) << "level " << level;
        EXPECT_NEAR (spectrum[2], std::atan2 (-0.5, 2.0), 1e-6) << "level " << level;
    }
}

TEST (SinCos, EachLevelIsWithinTwoUlpsOfTheGeneric)
{
    TableRestorer restorer;
    // Arguments up to 10000 (the vector paths), and groups holding large ones.
    std::vector<float> src;
    for (int i = 0; i < 4099; ++i)
        src.push_back (i % 97 == 13 ? 1e6f * static_cast<float> (i) : (static_cast<float> (i) - 2049.5f) * 4.87f);
    src.push_back (1e30f);
    const int n = static_cast<int> (src.size());
    std::vector<float> genericSine (src.size()), genericCosine (src.size());
    trvfSinCosGeneric (genericSine.data(), genericCosine.data(), src.data(), n);
    for (const TrvfCpuLevel level : runnableLevels())
    {
        trvfInit (level);
        std::vector<float> sine (src.size()), cosine (src.size());
        trvfSinCos (sine.data(), cosine.data(), src.data(), n);
        int far = 0;
        for (std::size_t i = 0; i < src.size(); ++i)
            if ((ulpsApart (sine[i], genericSine[i]) > 2 || ulpsApart (cosine[i], genericCosine[i]) > 2) && ++far <= 3)
                ADD_FAILURE() << "level " << level << ": " << src[i] << " gives " << sine[i] << ", " << cosine[i] << ", the generic "
                              << genericSine[i] << ", " << genericCosine[i];
        EXPECT_EQ (far, 0) << "level " << level;
    }
}

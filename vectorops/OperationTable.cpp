/*
 * Defines the process-wide operation slots, the replaceable aligned-allocation hooks with their
 * throwing wrappers, and the processor detection that decides which binding set fills the slots.
 * trvfInit reads processor facts through a swappable query, passes them to trvfSelectLevel, and
 * installs the generic set before the chosen level's set. A namespace-scope initialiser makes the
 * first trvfInit call during static initialisation. Allocation goes through the hook pointers,
 * which default to posix_memalign, realloc and free.
 */
#include "vectorops/OperationTable.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorLevels.h"

#include "primitives/CpuFeatures.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Every slot stays null until trvfInit binds it; a level's installer overwrites only the slots it
// implements.
TrvfAllocateFn trvfAllocate = nullptr;
TrvfFreeFn trvfFree = nullptr;
TrvfUnaryFn trvfZero = nullptr;
TrvfExtremumFn trvfMaxIndex = nullptr;
TrvfExtremumFn trvfMinIndex = nullptr;
TrvfReductionFn trvfMean = nullptr;
TrvfReductionFn trvfStdDev = nullptr;
TrvfReductionFn trvfRms = nullptr;
TrvfBinaryFn trvfMaxEvery = nullptr;
TrvfBinaryFn trvfAdd = nullptr;
TrvfConstantFn trvfAddConst = nullptr;
TrvfBinaryFn trvfSub = nullptr;
TrvfBinaryFn trvfMul = nullptr;
TrvfConstantFn trvfMulConst = nullptr;
TrvfBinaryFn trvfDiv = nullptr;
TrvfAddProductFn trvfAddProduct = nullptr;
TrvfUnaryFn trvfAbs = nullptr;
TrvfUnaryFn trvfExp = nullptr;
TrvfUnaryFn trvfSqrt = nullptr;
TrvfLogFloorFn trvfLogFloor = nullptr;
TrvfDotProductFn trvfDotProduct = nullptr;
TrvfThresholdFn trvfThresholdBelow = nullptr;
TrvfThresholdFn trvfThresholdAbove = nullptr;
TrvfSplitToPackedFn trvfSplitToPacked = nullptr;
TrvfPackedToSplitFn trvfPackedToSplit = nullptr;
TrvfBinaryFn trvfComplexAdd = nullptr;
TrvfBinaryFn trvfMulPacked = nullptr;
TrvfReservedFn trvfReserved = nullptr;
TrvfPackedSourceFn trvfPhasePacked = nullptr;
TrvfMulAddPackedFn trvfMulAddPacked = nullptr;
TrvfPackedSourceFn trvfMagnitudePacked = nullptr;
TrvfUnaryFn trvfConjugatePacked = nullptr;
TrvfBinaryFn trvfWrapPhase = nullptr;
TrvfSinCosFn trvfSinCos = nullptr;
TrvfLengthFn trvfComplexLength = nullptr;
TrvfLengthFn trvfComplexLengthPlusOne = nullptr;
TrvfCreateFftFn trvfCreateFft = nullptr;
TrvfDestroyFftFn trvfDestroyFft = nullptr;

bool trvfInitialised = false;
TrvfCpuLevel trvfCurrentLevel = -1;

//==============================================================================
namespace
{
// posix_memalign needs an alignment that is a multiple of sizeof (void*), so smaller requests are
// raised; with 8-byte pointers, alignment 4 becomes 8. A zero-byte request asks for 1 byte, so
// success always returns a pointer that can be freed.
void* defaultAlignedMalloc (std::size_t bytes, int alignment)
{
    void* pointer = nullptr;
    const auto align = alignment < static_cast<int> (sizeof (void*)) ? sizeof (void*)
                                                                     : static_cast<std::size_t> (alignment);
    if (posix_memalign (&pointer, align, bytes == 0 ? 1 : bytes) != 0)
        return nullptr;
    return pointer;
}

// Memory from posix_memalign is released with plain free, which the realloc path also relies on.
void defaultAlignedFree (void* pointer)
{
    std::free (pointer);
}

// posix_memalign has no reallocation: allocate anew and move the content. The
// old size is not known here, so the content is carried with realloc first
// (which keeps it) and only re-homed when realloc broke the alignment.
void* defaultAlignedRealloc (void* pointer, std::size_t bytes, int alignment)
{
    if (pointer == nullptr)
        return defaultAlignedMalloc (bytes, alignment);

    void* moved = std::realloc (pointer, bytes == 0 ? 1 : bytes);
    if (moved == nullptr)
        return nullptr;

    // An alignment below 1 counts as 1, so any address passes and realloc's block is kept.
    const auto align = alignment < 1 ? 1u : static_cast<std::uintptr_t> (alignment);
    if (reinterpret_cast<std::uintptr_t> (moved) % align == 0)
        return moved;

    void* aligned = defaultAlignedMalloc (bytes, alignment);
    if (aligned == nullptr)
    {
        std::free (moved);
        return nullptr;
    }
    // After realloc, moved holds at least bytes bytes, so copying the new size stays inside both
    // blocks.
    std::memcpy (aligned, moved, bytes);
    std::free (moved);
    return aligned;
}

int complexLength (int n)
{
    return 2 * n;
}

int complexLengthPlusOne (int n)
{
    return 2 * n + 1;
}

// trvfInit reads the processor only through this pointer, so a replaced query decides the
// installed level.
TrvfProcessorQuery processorQuery = &trvfQueryProcessor;

constexpr bool bit (std::uint64_t value, int index)
{
    return ((value >> index) & 1u) != 0;
}
} // namespace

// These defaults can be overwritten before allocation; trvfAllocateBytes, trvfReallocateBytes and
// trvfFreeRaw read the current hook on each call.
TrvfMallocHook trvfMallocHook = &defaultAlignedMalloc;
TrvfReallocHook trvfReallocHook = &defaultAlignedRealloc;
TrvfFreeHook trvfFreeHook = &defaultAlignedFree;

void* trvfAllocateBytes (std::size_t bytes, std::size_t alignment)
{
    // The alignment is narrowed to int for the hook signature.
    void* pointer = trvfMallocHook (bytes, static_cast<int> (alignment));
    if (pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}

void* trvfReallocateBytes (void* pointer, std::size_t bytes, std::size_t alignment)
{
    void* moved = trvfReallocHook (pointer, bytes, static_cast<int> (alignment));
    if (moved == nullptr)
        throw std::bad_alloc();
    return moved;
}

void trvfFreeRaw (void* pointer)
{
    trvfFreeHook (pointer);
}

//==============================================================================
TrvfProcessorInfo trvfQueryProcessor()
{
    TrvfProcessorInfo info;
    std::int32_t leaf1[4];
    // Leaf 1's ecx and edx carry the SSE2, SSE3, SSE4.2, AVX and OSXSAVE bits that trvfSelectLevel
    // tests.
    primCpuid (leaf1, 1, 0);
    info.leaf1Ecx = static_cast<std::uint32_t> (leaf1[2]);
    info.leaf1Edx = static_cast<std::uint32_t> (leaf1[3]);

    PrimCpuFeature mask = 0;
    std::int32_t record[4] = {};
    primGetCpuFeatures (&mask, record); // a zero mask simply rules out AVX
    info.featureMask = mask;

    // XGETBV faults unless the operating system reports OSXSAVE.
    if (bit (info.leaf1Ecx, 27))
        info.xcr0 = cpuReadXcr0();
    return info;
}

void trvfSetProcessorQuery (TrvfProcessorQuery query)
{
    processorQuery = query != nullptr ? query : &trvfQueryProcessor;
}

TrvfCpuLevel trvfSelectLevel (const TrvfProcessorInfo& processor, int effectiveMaximum)
{
    // AVX counts only when the library reports it, ecx bits 28 (AVX) and 27 (OSXSAVE) are set, and
    // XCR0 bits 1 and 2 show that the operating system saves SSE and AVX state.
    const bool avxReported = (processor.featureMask & (primCpuAvx | primCpuAvxEnabled)) != 0;
    const bool avxUsable = avxReported && bit (processor.leaf1Ecx, 28) && bit (processor.leaf1Ecx, 27)
                           && (processor.xcr0 & 0x6u) == 0x6u;
    const bool sse42 = bit (processor.leaf1Ecx, 20);
    const bool sse3 = bit (processor.leaf1Ecx, 0);
    const bool sse2 = bit (processor.leaf1Edx, 26);

    // Levels are tried from the highest down; the first that the processor supports and
    // effectiveMaximum allows wins. With maximum 4 on an AVX machine the result is Sse3 (4).
    if (avxUsable && effectiveMaximum >= trvfLevelAvx)
        return trvfLevelAvx;
    if (sse42 && effectiveMaximum >= trvfLevelSse4)
        return trvfLevelSse4;
    if (sse3 && effectiveMaximum >= trvfLevelSse3)
        return trvfLevelSse3;
    // Level 3 runs the SSE3 set, so it needs SSE3 as well; without it the
    // generic set is the only safe one.
    if (sse2 && sse3 && effectiveMaximum >= trvfLevelSse2)
        return trvfLevelSse2;
    return trvfLevelGeneric;
}

void trvfInit (TrvfCpuLevel maxLevel)
{
    // Re-initialisation happens only when a lower maximum than the current level is asked for.
    // With current level 6, trvfInit (4) reinstalls at most level 4. With current level 4, a call
    // with 6 or -1 returns early, so the level is never raised again.
    if (trvfInitialised && (maxLevel == trvfLevelBest || trvfCurrentLevel <= maxLevel))
        return;

    // A negative request means no limit, which is AVX (6).
    const int effectiveMaximum = maxLevel < 0 ? trvfLevelAvx : maxLevel;

    trvfComplexLength = &complexLength;
    trvfComplexLengthPlusOne = &complexLengthPlusOne;
    trvfInitialised = true;

    // Installing the generic set first leaves generic bindings in slots the chosen level does not
    // implement, and makes the generic level the result when no level is selected.
    trvfCurrentLevel = trvfInstallGeneric();

    switch (trvfSelectLevel (processorQuery(), effectiveMaximum))
    {
        case trvfLevelAvx: trvfCurrentLevel = trvfInstallAvx(); break;
        case trvfLevelSse4: trvfCurrentLevel = trvfInstallSse4(); break;
        case trvfLevelSse3: trvfCurrentLevel = trvfInstallSse3(); break;
        case trvfLevelSse2: trvfCurrentLevel = trvfInstallSse2(); break;
        default: break; // the generic set stays
    }
}

namespace
{
// Binds the table before anything else in the program can use it.
const bool tableBoundAtStartUp = (trvfInit (trvfLevelBest), true);
} // namespace

#pragma once

#include <cstdint>

/** Where every processor-identification (cpuid) and extended-control-register
    (xgetbv) read of the project comes from: the feature mask, the cache-size
    queries, the cpu routines, the SSE zero kernel and the operation table's
    processor query all go through it. Tests replace it to play processors this
    machine is not. */
struct PrimProcessorSource
{
    /** Stores eax, ebx, ecx, edx of leaf `leaf`, sub-leaf `subLeaf` into record. */
    void (*cpuid) (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf);
    /** Extended control register `index`; only asked when leaf 1 reports OSXSAVE. */
    std::uint64_t (*xgetbv) (std::uint32_t index);
};

/** The processor this program runs on. */
extern const PrimProcessorSource primRealProcessor;

/** For tests only: answer every later query from source (null: the real
    processor again). The cached feature mask and cache size stay as they are
    until primResetProcessorCaches. Not thread-safe. */
void primSetProcessorSource (const PrimProcessorSource* source);

/** For tests only: forget the cached feature mask and largest cache size, so
    that the next queries ask the source again. Not thread-safe. */
void primResetProcessorCaches();

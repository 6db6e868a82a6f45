#pragma once

#include <cstdint>

//==============================================================================
// The primitive library's own allocator, for the real FFT's temporary buffers:
// 32-byte-aligned blocks carved from blocks of the allocator hooks. Separate
// from the operation table's allocator: a block from one is never released
// through the other.

/** The allocator hooks, in this order; initially the runtime library's malloc,
    calloc, realloc and free. Only allocate and release are called. */
struct PrimMallocHook
{
    void* (*allocate) (std::uint64_t bytes);
    void* (*allocateZeroed) (std::uint64_t count, std::uint64_t size);
    void* (*reallocate) (void* block, std::uint64_t bytes);
    void (*release) (void* block);
};

/** Read on every call without synchronisation: replace them before any thread allocates. */
extern PrimMallocHook primMallocHook;

/** A 32-byte-aligned block of at least size bytes, contents undefined; null when
    size <= 0 (no hook is called) or when the allocate hook returns null. */
void* primMalloc (std::int32_t size);

/** Releases a block from primMalloc through the release hook; null does nothing. */
void primFree (void* block);

/** For tests only: installs hooks and returns the ones they replace. */
PrimMallocHook primSetMallocHook (const PrimMallocHook& hooks);

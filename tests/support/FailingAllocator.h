#pragma once

#include "vectorops/OperationTable.h"

#include <cstddef>

namespace testsupport
{
/** While it lives, the operation table's allocation hooks let the first
    `succeeding` allocations through and fail every later one, and count the
    blocks allocated and not yet released. One at a time. */
class FailingAllocator
{
public:
    explicit FailingAllocator (int succeeding)
        : originalMalloc (trvfMallocHook), originalFree (trvfFreeHook)
    {
        state() = { succeeding, 0, originalMalloc, originalFree };
        trvfMallocHook = &allocate;
        trvfFreeHook = &release;
    }

    ~FailingAllocator()
    {
        trvfMallocHook = originalMalloc;
        trvfFreeHook = originalFree;
    }

    FailingAllocator (const FailingAllocator&) = delete;
    FailingAllocator& operator= (const FailingAllocator&) = delete;

    /** Blocks allocated through the hook and not released. */
    int live() const { return state().live; }

private:
    struct State
    {
        int allocationsLeft;
        int live;
        TrvfMallocHook malloc;
        TrvfFreeHook free;
    };

    static State& state()
    {
        static State current {};
        return current;
    }

    static void* allocate (std::size_t bytes, int alignment)
    {
        if (state().allocationsLeft-- <= 0)
            return nullptr;
        ++state().live;
        return state().malloc (bytes, alignment);
    }

    static void release (void* pointer)
    {
        if (pointer != nullptr)
            --state().live;
        state().free (pointer);
    }

    TrvfMallocHook originalMalloc;
    TrvfFreeHook originalFree;
};
} // namespace testsupport

/*
 * Tests primMalloc and primFree against replacement hooks installed through primSetMallocHook. The
 * hooks record each request and each block handed out or released. This lets the tests check three
 * things: blocks are 32-byte aligned, they sit 8 to 39 bytes above the raw block, and primFree
 * hands the raw block back. InstallHooks puts the hooks in for one test and its destructor
 * restores the previous set. The counters are static and are reset each time InstallHooks is
 * constructed, so it must exist before the first primMalloc of a test.
 */
#include "primitives/Allocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
/** Hooks that count their calls and remember the raw blocks. */
struct CountingHooks
{
    // Static so that the plain function pointers passed as hooks can reach them; InstallHooks
    // clears all three.
    static inline int allocations = 0;
    static inline std::vector<void*> handedOut;
    static inline std::vector<void*> released;

    // Counts the call, takes the block from malloc and records the raw address, so a test can
    // compare it with the aligned block primMalloc returns.
    static void* allocate (std::uint64_t bytes)
    {
        ++allocations;
        void* raw = std::malloc (bytes);
        handedOut.push_back (raw);
        return raw;
    }
    // Counts the call like allocate but fails, so a test can see primMalloc pass the failure on as
    // null.
    static void* refuse (std::uint64_t)
    {
        ++allocations;
        return nullptr;
    }
    // Fill the two remaining hook slots; both return null without allocating.
    static void* unused (void*, std::uint64_t) { return nullptr; }
    static void* unusedZeroed (std::uint64_t, std::uint64_t) { return nullptr; }
    // Records the address before freeing it, so the tests can check that primFree passes back the
    // raw malloc block and not the aligned one.
    static void release (void* raw)
    {
        released.push_back (raw);
        std::free (raw);
    }
};

/** Installs the counting hooks for one test and puts the runtime's back. */
struct InstallHooks
{
    // Only the allocation hook varies (refuse, or a lambda that records the size); release is
    // always the counting one. The hooks that primSetMallocHook returns are kept in replaced for
    // the destructor.
    explicit InstallHooks (void* (*allocate) (std::uint64_t) = &CountingHooks::allocate)
        : replaced (primSetMallocHook ({ allocate, &CountingHooks::unusedZeroed, &CountingHooks::unused, &CountingHooks::release }))
    {
        CountingHooks::allocations = 0;
        CountingHooks::handedOut.clear();
        CountingHooks::released.clear();
    }
    ~InstallHooks() { primSetMallocHook (replaced); }
    PrimMallocHook replaced;
};
} // namespace

TEST (PrimMalloc, BlocksAre32ByteAlignedAndTheReleaseGetsTheRawBlock)
{
    InstallHooks hooks;
    // Sizes 1 to 100 cover every remainder modulo 32.
    for (std::int32_t size = 1; size <= 100; ++size)
    {
        auto* block = static_cast<unsigned char*> (primMalloc (size));
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % 32, 0u) << size << " bytes";
        auto* raw = static_cast<unsigned char*> (CountingHooks::handedOut.back());
        // The upper bound of 39 is the 8 bytes below the block plus up to 31 bytes of alignment
        // padding.
        EXPECT_GE (block - raw, 8) << "room for the raw address below the block";
        EXPECT_LE (block - raw, 39);
        std::memset (block, 0xAB, static_cast<std::size_t> (size)); // AddressSanitizer checks the block fits
        primFree (block);
        EXPECT_EQ (CountingHooks::released.back(), raw) << size << " bytes";
    }
    // One hook call per size, and none from primFree.
    EXPECT_EQ (CountingHooks::allocations, 100);
}

TEST (PrimMalloc, NothingToAllocateCallsNoHook)
{
    InstallHooks hooks;
    EXPECT_EQ (primMalloc (0), nullptr);
    // Negative sizes, down to INT32_MIN, are handled like zero: null, with no hook called and
    // nothing released.
    EXPECT_EQ (primMalloc (-1), nullptr);
    EXPECT_EQ (primMalloc (INT32_MIN), nullptr);
    primFree (nullptr);
    EXPECT_EQ (CountingHooks::allocations, 0);
    EXPECT_TRUE (CountingHooks::released.empty());
}

TEST (PrimMalloc, ARefusedAllocationGivesNull)
{
    InstallHooks hooks (&CountingHooks::refuse);
    EXPECT_EQ (primMalloc (64), nullptr);
    EXPECT_EQ (CountingHooks::allocations, 1);
}

TEST (PrimMalloc, TheLargestSizeAsksForItPlus40BytesWithoutOverflow)
{
    static std::uint64_t asked = 0;
    InstallHooks hooks (+[] (std::uint64_t bytes) -> void* {
        asked = bytes;
        return nullptr;
    });
    EXPECT_EQ (primMalloc (INT32_MAX), nullptr);
    // INT32_MAX + 40 exceeds the int32 range, so the expected value is computed in 64 bits; the
    // hook must see the exact sum, not a wrapped one.
    EXPECT_EQ (asked, static_cast<std::uint64_t> (INT32_MAX) + 40);
}

TEST (PrimMalloc, DefaultHooksAreTheRuntimeAllocator)
{
    // No InstallHooks here, so this runs on the default hooks. The memset over all 1000 bytes lets
    // AddressSanitizer catch a block that is too short.
    void* block = primMalloc (1000);
    ASSERT_NE (block, nullptr);
    std::memset (block, 0, 1000);
    primFree (block);
}

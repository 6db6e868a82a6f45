#include "primitives/Allocation.h"

#include <cstdlib>
#include <cstring>

PrimMallocHook primMallocHook { &std::malloc, &std::calloc, &std::realloc, &std::free };

// The hook's raw block holds size + 40 bytes; the block handed out starts at
// raw + 39 rounded down to a multiple of 32, 8 to 39 bytes in, and the 8 bytes
// just below it keep the raw address.
void* primMalloc (std::int32_t size)
{
    if (size <= 0)
        return nullptr;
    auto* raw = static_cast<unsigned char*> (primMallocHook.allocate (static_cast<std::uint64_t> (size) + 40));
    if (raw == nullptr)
        return nullptr;
    const auto aligned = (reinterpret_cast<std::uintptr_t> (raw) + 39) & ~static_cast<std::uintptr_t> (31);
    auto* block = raw + (aligned - reinterpret_cast<std::uintptr_t> (raw));
    std::memcpy (block - 8, &raw, sizeof raw);
    return block;
}

void primFree (void* block)
{
    if (block == nullptr)
        return;
    void* raw = nullptr;
    std::memcpy (&raw, static_cast<unsigned char*> (block) - 8, sizeof raw);
    primMallocHook.release (raw);
}

PrimMallocHook primSetMallocHook (const PrimMallocHook& hooks)
{
    const PrimMallocHook replaced = primMallocHook;
    primMallocHook = hooks;
    return replaced;
}

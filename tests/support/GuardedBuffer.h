/*
 * Holds count floats padded on both sides with sentinel floats, so a test can place data at a
 * chosen distance past a 32-byte boundary and afterwards check that nothing was written outside
 * it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport
{
/** count floats with `guard` floats of sentinel on both sides, starting
    `shift` floats (0 .. 16) past a 32-byte boundary. */
class GuardedBuffer
{
public:
    GuardedBuffer (std::size_t countToUse, int shift = 0) : count (countToUse), storage (count + 2 * guard + 16, sentinel)
    {
        // Storage is count + 48 floats. Rounding up adds at most 7 floats and shift at most 16, so
        // data starts at least guard floats in and ends at least 9 floats before the end.
        const auto address = reinterpret_cast<std::uintptr_t> (storage.data() + guard);
        data = reinterpret_cast<float*> ((address + 31u) & ~std::uintptr_t { 31 }) + shift;
    }

    // Compares bit for bit, so a NaN, -0 or any other bit pattern is still caught as a change.
    bool guardsIntact() const
    {
        for (const float* p = storage.data(); p < data; ++p)
            if (std::memcmp (p, &sentinel, sizeof sentinel) != 0)
                return false;
        for (const float* p = data + count; p < storage.data() + storage.size(); ++p)
            if (std::memcmp (p, &sentinel, sizeof sentinel) != 0)
                return false;
        return true;
    }

    std::vector<float> values() const { return { data, data + count }; }

    static constexpr std::size_t guard = 16;
    static constexpr float sentinel = -987.0f;
    std::size_t count;
    std::vector<float> storage;
    float* data = nullptr;
};
} // namespace testsupport

// The bits of floats and doubles, read and written without aliasing. Baseline
// code, included before a target region: the region's kernels inline it.

#pragma once

#include <cstdint>
#include <cstring>

namespace prim
{
inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline double doubleWithBits (std::uint64_t bits)
{
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}
} // namespace prim

#pragma once

#include "primitives/kit/Arrays.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kit
{
// Arrays of any element type in a case's placed memory, read and written at
// any address (arrays may start on any byte).

template <class T>
T* placed (kit::CaseArrays& arrays, int k, std::int64_t count)
{
    return reinterpret_cast<T*> (arrays.bytes (k, static_cast<std::size_t> (count) * sizeof (T)));
}

template <class T>
void put (T* array, std::int64_t i, T value)
{
    std::memcpy (array + i, &value, sizeof value);
}

template <class T>
T read (const T* array, std::int64_t i = 0)
{
    T value;
    std::memcpy (&value, array + i, sizeof value);
    return value;
}

/** Room for count elements of T in buffer, starting `offset` bytes past a
    16-byte boundary; the buffer is cleared. */
template <class T>
T* placeInBuffer (std::vector<unsigned char>& buffer, std::size_t count, int offset)
{
    buffer.assign (count * sizeof (T) + 48, 0);
    const auto start = (reinterpret_cast<std::uintptr_t> (buffer.data()) + 15) / 16 * 16 + static_cast<std::uintptr_t> (offset);
    return reinterpret_cast<T*> (start);
}

/** The bits of a float or double, to compare results exactly. */
template <class T>
auto bitsOf (T value)
{
    using Bits = std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint32_t>;
    Bits bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace kit

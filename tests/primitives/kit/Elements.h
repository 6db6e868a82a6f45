#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kit
{
/** Element i of an array of T at any address (test arrays may start on any byte). */
template <class T>
T getAt (const void* array, std::ptrdiff_t i)
{
    T value;
    std::memcpy (&value, static_cast<const unsigned char*> (array) + i * static_cast<std::ptrdiff_t> (sizeof (T)), sizeof value);
    return value;
}

template <class T>
void setAt (void* array, std::ptrdiff_t i, T value)
{
    std::memcpy (static_cast<unsigned char*> (array) + i * static_cast<std::ptrdiff_t> (sizeof (T)), &value, sizeof value);
}

/** The bit pattern of a float or double, zero-extended. */
template <class T>
std::uint64_t bitPattern (T value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof value);
    return bits;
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
} // namespace kit

#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kit
{
/** Guard bytes on each side of a guarded array. */
constexpr int guardBytes = 64;
/** A new array's contents before the test fills it, so that unwritten output shows. */
constexpr unsigned char poisonByte = 0xCD;

/** A float at any address: test arrays may start on any byte. */
inline float get (const float* array, std::ptrdiff_t i)
{
    float value;
    std::memcpy (&value, reinterpret_cast<const unsigned char*> (array) + i * 4, sizeof value);
    return value;
}

inline void set (float* array, std::ptrdiff_t i, float value)
{
    std::memcpy (reinterpret_cast<unsigned char*> (array) + i * 4, &value, sizeof value);
}

inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

enum class Placement
{
    Guarded,   ///< each array starts at its offset past a 64-byte boundary, guard bytes around it
    AtPageEnd, ///< each array's last byte is the last one before an inaccessible page
};

/** The arrays of one case of a sweep (up to three). Each call of bytes or floats
    places array k anew, filled with poisonByte. */
class CaseArrays
{
public:
    explicit CaseArrays (Placement placement = Placement::Guarded);
    ~CaseArrays();
    CaseArrays (const CaseArrays&) = delete;
    CaseArrays& operator= (const CaseArrays&) = delete;

    /** The case: its count (for the description) and each array's start offset. */
    void setCase (std::int64_t n, std::vector<int> offsets);

    unsigned char* bytes (int k, std::size_t size);
    float* floats (int k, std::size_t count) { return reinterpret_cast<float*> (bytes (k, count * sizeof (float))); }

    /** Empty when every guard byte of every placed array is intact; else where they were overwritten. */
    std::string damagedGuards() const;
    /** "n 13, offsets 3 17" or "n 13, arrays at page ends", for failure messages. */
    std::string describe() const;

private:
    struct Slot
    {
        std::vector<unsigned char> storage;
        unsigned char* mapping = nullptr;
        std::size_t mappingSize = 0;
        unsigned char* start = nullptr;
        std::size_t size = 0;
        bool placed = false;
    };

    unsigned char* placeGuarded (Slot& slot, std::size_t size, int offset);
    unsigned char* placeAtPageEnd (Slot& slot, std::size_t size);

    Placement placement;
    std::int64_t n = 0;
    std::vector<int> offsets;
    Slot slots[3];
};

/** The start offsets each case of a sweep of `arrays` arrays takes: every
    combination of 0 .. offsetCount - 1; under the emulator, three arrays take
    each one's offsets against 0, 4 and 1 of the others. */
std::vector<std::vector<int>> offsetCombinations (int arrays, int offsetCount);

inline std::vector<std::int64_t> lengths (std::int64_t first, std::int64_t last)
{
    std::vector<std::int64_t> all;
    for (auto n = first; n <= last; ++n)
        all.push_back (n);
    return all;
}

struct Sweep
{
    int arrays = 1;
    std::vector<std::int64_t> counts = lengths (1, 70);
    int offsets = 32; ///< start offsets 0 .. offsets - 1 bytes past a 64-byte boundary
};

namespace detail
{
/** Counts a sweep's failing cases; the sweep stops after a few, since the first ones tell the story. */
class FailingCases
{
public:
    FailingCases();
    /** Call after each case: true when enough cases failed. */
    bool enough();

private:
    int partsSeen;
    int failing = 0;
};
} // namespace detail

/** Runs body (n, arrays) for every count with every combination of start
    offsets; the body places its arrays with arrays.floats (k, count) or
    arrays.bytes (k, size), calls the kernel and checks the results. Afterwards
    the sweep checks every guard byte.

        kit::sweepLengthsAndOffsets ({ 2 }, [&] (std::int64_t n, kit::CaseArrays& arrays) { ... });
*/
template <class Body>
void sweepLengthsAndOffsets (const Sweep& sweep, Body&& body)
{
    CaseArrays arrays (Placement::Guarded);
    detail::FailingCases failingCases;
    for (const auto& offsets : offsetCombinations (sweep.arrays, sweep.offsets))
        for (const std::int64_t n : sweep.counts)
        {
            arrays.setCase (n, offsets);
            body (n, arrays);
            const std::string damaged = arrays.damagedGuards();
            EXPECT_TRUE (damaged.empty()) << "wrote outside its arrays: " << damaged << " (" << arrays.describe() << ")";
            if (failingCases.enough())
                return;
        }
}

/** Runs body (n, arrays) for every count with each array ending against an
    inaccessible page, so that reading or writing past an end faults. A masked
    AVX load that ends there faults under QEMU 7.2 though not on a processor:
    skip such variants under the emulator (underEmulator()). */
template <class Body>
void sweepPageEnds (const std::vector<std::int64_t>& counts, Body&& body)
{
    CaseArrays arrays (Placement::AtPageEnd);
    detail::FailingCases failingCases;
    for (const std::int64_t n : counts)
    {
        arrays.setCase (n, {});
        body (n, arrays);
        if (failingCases.enough())
            return;
    }
}

/** Runs body (n, arrays) for counts below 1, which a kernel must take as
    nothing to do (among them INT_MIN + 1, whose double wraps to 2 in 32 bits),
    with `arrays` arrays of no elements (arrays.bytes (k, 0)): among guard bytes
    at every offset 0 .. 15, where a write shows, and at page ends, where a read
    or a write faults. */
template <class Body>
void sweepCountsBelowOne (int arrays, Body&& body)
{
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    const std::vector<std::int64_t> counts = { 0, -1, -7, -8, lowest + 1, lowest };
    sweepLengthsAndOffsets ({ arrays, counts, 16 }, body);
    sweepPageEnds (counts, body);
}
} // namespace kit

#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace kit
{
/** eax, ebx, ecx, edx of one identification query. */
struct Registers
{
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

/** A processor played through the library's processor source: every cpuid and
    xgetbv of the project asks it while it lives. Leaves it was not told answer
    all zeros. Construction and destruction forget the library's cached feature
    mask and cache size, so each test starts from a processor nobody asked yet.
    One at a time.

        kit::FakeProcessor intel;
        intel.vendor ("GenuineIntel").maxLeaf (2).leaf (2, 0, { 0x01, 0, 0, 0x002C307D });
*/
class FakeProcessor
{
public:
    FakeProcessor();
    ~FakeProcessor();
    FakeProcessor (const FakeProcessor&) = delete;
    FakeProcessor& operator= (const FakeProcessor&) = delete;

    FakeProcessor& leaf (std::uint32_t leaf, std::uint32_t subLeaf, Registers registers);
    /** Leaf 0's vendor string (twelve characters), keeping its maximum leaf. */
    FakeProcessor& vendor (const char* twelveCharacters);
    /** Leaf 0's eax. */
    FakeProcessor& maxLeaf (std::uint32_t highest);
    /** Leaf 1: the signature in eax and the feature bits of ecx and edx. */
    FakeProcessor& leaf1 (std::uint32_t eax, std::uint32_t ecx, std::uint32_t edx);
    FakeProcessor& xcr0 (std::uint64_t value);

    /** How often leaf (any sub-leaf) was asked since construction or forgetQueries. */
    int queries (std::uint32_t leaf) const;
    int allQueries() const;
    int xgetbvQueries() const { return xgetbvCount; }
    void forgetQueries();

private:
    static void cpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf);
    static std::uint64_t xgetbv (std::uint32_t index);

    std::map<std::pair<std::uint32_t, std::uint32_t>, Registers> leaves;
    std::map<std::uint32_t, int> queryCounts;
    std::uint64_t xcr0Value = 0;
    int xgetbvCount = 0;
};

// Leaf-1 feature bits, for building processors.
namespace leaf1
{
constexpr std::uint32_t sse3 = 1u << 0;   // ecx
constexpr std::uint32_t ssse3 = 1u << 9;  // ecx
constexpr std::uint32_t sse41 = 1u << 19; // ecx
constexpr std::uint32_t sse42 = 1u << 20; // ecx
constexpr std::uint32_t osxsave = 1u << 27;
constexpr std::uint32_t avx = 1u << 28;
constexpr std::uint32_t sse = 1u << 25;  // edx
constexpr std::uint32_t sse2 = 1u << 26; // edx
} // namespace leaf1
} // namespace kit

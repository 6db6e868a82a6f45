/*
 * Lets a test script the answers to cpuid and xgetbv. The constructor installs a static source
 * whose two functions reach the single live instance through a file-level pointer, and the
 * destructor removes that source. Setters fill a map keyed by leaf and sub-leaf; cpuid answers
 * from this map while counting queries per leaf, and xgetbv returns the stored XCR0 value. The
 * library's cached processor results are reset on both sides, so code under test queries this fake
 * afresh and later tests do not inherit its answers.
 */
#include "primitives/kit/FakeProcessor.h"

#include "primitives/ProcessorSource.h"

#include <cstdlib>
#include <cstring>

namespace kit
{
namespace
{
FakeProcessor* current = nullptr;
} // namespace

FakeProcessor::FakeProcessor()
{
    if (current != nullptr)
        std::abort(); // one fake at a time
    current = this;
    // Static, so the pointer installed stays valid after the constructor returns.
    static const PrimProcessorSource source { &FakeProcessor::cpuid, &FakeProcessor::xgetbv };
    // Caches are dropped before the new source goes in, so nothing computed from the previous
    // source survives.
    primResetProcessorCaches();
    primSetProcessorSource (&source);
}

FakeProcessor::~FakeProcessor()
{
    primSetProcessorSource (nullptr);
    primResetProcessorCaches();
    current = nullptr;
}

FakeProcessor& FakeProcessor::leaf (std::uint32_t leaf, std::uint32_t subLeaf, Registers registers)
{
    leaves[{ leaf, subLeaf }] = registers;
    return *this;
}

FakeProcessor& FakeProcessor::vendor (const char* twelveCharacters)
{
    // Leaf 0 spells the vendor in ebx, edx, ecx order, so GenuineIntel becomes Genu, ineI, ntel;
    // operator[] keeps any eax already set by maxLeaf.
    Registers& leaf0 = leaves[{ 0, 0 }];
    std::memcpy (&leaf0.ebx, twelveCharacters, 4);
    std::memcpy (&leaf0.edx, twelveCharacters + 4, 4);
    std::memcpy (&leaf0.ecx, twelveCharacters + 8, 4);
    return *this;
}

FakeProcessor& FakeProcessor::maxLeaf (std::uint32_t highest)
{
    leaves[{ 0, 0 }].eax = highest;
    return *this;
}

FakeProcessor& FakeProcessor::leaf1 (std::uint32_t eax, std::uint32_t ecx, std::uint32_t edx)
{
    Registers& registers = leaves[{ 1, 0 }];
    registers.eax = eax;
    registers.ecx = ecx;
    registers.edx = edx;
    return *this;
}

FakeProcessor& FakeProcessor::xcr0 (std::uint64_t value)
{
    xcr0Value = value;
    return *this;
}

int FakeProcessor::queries (std::uint32_t leaf) const
{
    const auto found = queryCounts.find (leaf);
    return found == queryCounts.end() ? 0 : found->second;
}

int FakeProcessor::allQueries() const
{
    int total = 0;
    for (const auto& entry : queryCounts)
        total += entry.second;
    return total;
}

void FakeProcessor::forgetQueries()
{
    queryCounts.clear();
    xgetbvCount = 0;
}

void FakeProcessor::cpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf)
{
    const auto key = std::make_pair (static_cast<std::uint32_t> (leaf), static_cast<std::uint32_t> (subLeaf));
    // Queries are counted by leaf alone, so queries (leaf) sums every sub-leaf.
    ++current->queryCounts[key.first];
    const auto found = current->leaves.find (key);
    const Registers registers = found == current->leaves.end() ? Registers {} : found->second;
    record[0] = static_cast<std::int32_t> (registers.eax);
    record[1] = static_cast<std::int32_t> (registers.ebx);
    record[2] = static_cast<std::int32_t> (registers.ecx);
    record[3] = static_cast<std::int32_t> (registers.edx);
}

std::uint64_t FakeProcessor::xgetbv (std::uint32_t)
{
    ++current->xgetbvCount;
    return current->xcr0Value;
}
} // namespace kit

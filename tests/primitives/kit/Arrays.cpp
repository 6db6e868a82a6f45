/*
 * Places up to three test arrays per case, either in a heap buffer between guard bytes at a chosen
 * offset past a 64-byte boundary, or flush against an inaccessible page, and then checks the
 * guards. A sweep calls setCase, lets the test body place each array through bytes, which poisons
 * it, and then reads damagedGuards and describe for its failure message. Each slot keeps its
 * buffer or mapping across cases and grows it only when a larger array needs more room.
 * offsetCombinations lists the start-offset tuples a sweep visits, and FailingCases ends a sweep
 * after its third failing case.
 */
#include "primitives/kit/Arrays.h"

#include "primitives/kit/Variants.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace kit
{
namespace
{
// The value varies with position and side, so each guard byte has its own expected value, written
// by placeGuarded and recomputed by damagedGuards.
unsigned char guardByte (std::size_t index, bool after)
{
    return static_cast<unsigned char> (0xA5 ^ (index * 7) ^ (after ? 0x5A : 0));
}

// Queried once and then cached for the rest of the process.
std::size_t pageSize()
{
    static const auto size = static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
    return size;
}
} // namespace

CaseArrays::CaseArrays (Placement placementToUse) : placement (placementToUse) {}

// Only page-end placement maps memory; the vectors of guarded slots free themselves.
CaseArrays::~CaseArrays()
{
    for (Slot& slot : slots)
        if (slot.mapping != nullptr)
            munmap (slot.mapping, slot.mappingSize);
}

// Every slot is marked unplaced so that damagedGuards skips arrays this case does not place;
// buffers and mappings stay for reuse.
void CaseArrays::setCase (std::int64_t count, std::vector<int> startOffsets)
{
    n = count;
    offsets = std::move (startOffsets);
    for (Slot& slot : slots)
        slot.placed = false;
}

unsigned char* CaseArrays::bytes (int k, std::size_t size)
{
    Slot& slot = slots[k];
    // Arrays beyond the given offsets start at offset 0; page-end cases pass no offsets, and
    // placeAtPageEnd ignores the offset anyway.
    const int offset = k < static_cast<int> (offsets.size()) ? offsets[static_cast<std::size_t> (k)] : 0;
    unsigned char* start = placement == Placement::Guarded ? placeGuarded (slot, size, offset) : placeAtPageEnd (slot, size);
    std::memset (start, poisonByte, size);
    slot.start = start;
    slot.size = size;
    slot.placed = true;
    return start;
}

unsigned char* CaseArrays::placeGuarded (Slot& slot, std::size_t size, int offset)
{
    // This leaves room for 64 guard bytes on each side plus up to 63 bytes lost to alignment: with
    // size 40 and offset 3, needed is 299, start lies at most at data + 130, and its trailing
    // guard ends by data + 234.
    const std::size_t needed = size + static_cast<std::size_t> (offset) + 4 * guardBytes;
    if (slot.storage.size() < needed)
        slot.storage.resize (needed);
    // Skipping guardBytes first keeps the leading guard, start - 64 .. start - 1, inside storage
    // even at offset 0.
    const auto base = reinterpret_cast<std::uintptr_t> (slot.storage.data()) + guardBytes;
    const auto boundary = (base + 63) & ~static_cast<std::uintptr_t> (63);
    auto* start = reinterpret_cast<unsigned char*> (boundary) + offset;
    for (std::size_t i = 0; i < guardBytes; ++i)
    {
        start[-static_cast<std::ptrdiff_t> (guardBytes) + static_cast<std::ptrdiff_t> (i)] = guardByte (i, false);
        start[size + i] = guardByte (i, true);
    }
    return start;
}

unsigned char* CaseArrays::placeAtPageEnd (Slot& slot, std::size_t size)
{
    const std::size_t page = pageSize();
    // With a 4096-byte page and size 100, accessible is 4096 and the mapping is 8192 bytes; the
    // last page becomes PROT_NONE and the array starts at mapping + 3996, so byte 100 faults. Size
    // 0 maps a single, fully protected page and returns its start.
    const std::size_t accessible = (size + page - 1) / page * page;
    // A mapping that is already large enough is kept; a smaller later array simply starts nearer
    // its end.
    if (slot.mapping == nullptr || slot.mappingSize < accessible + page)
    {
        if (slot.mapping != nullptr)
            munmap (slot.mapping, slot.mappingSize);
        slot.mappingSize = accessible + page;
        void* mapping = mmap (nullptr, slot.mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            std::abort();
        slot.mapping = static_cast<unsigned char*> (mapping);
        mprotect (slot.mapping + slot.mappingSize - page, page, PROT_NONE);
    }
    return slot.mapping + slot.mappingSize - page - size;
}

// Leading damage is reported at positions -64 .. -1 and trailing damage at size .. size + 63;
// page-end placement has no guards and reports nothing.
std::string CaseArrays::damagedGuards() const
{
    if (placement != Placement::Guarded)
        return {};
    std::ostringstream damaged;
    for (int k = 0; k < 3; ++k)
    {
        const Slot& slot = slots[k];
        if (! slot.placed)
            continue;
        for (std::size_t i = 0; i < guardBytes; ++i)
        {
            if (slot.start[-static_cast<std::ptrdiff_t> (guardBytes) + static_cast<std::ptrdiff_t> (i)] != guardByte (i, false))
                damaged << "array " << k << " byte " << static_cast<std::ptrdiff_t> (i) - guardBytes << "; ";
            if (slot.start[slot.size + i] != guardByte (i, true))
                damaged << "array " << k << " byte " << slot.size + i << "; ";
        }
    }
    return damaged.str();
}

std::string CaseArrays::describe() const
{
    std::ostringstream text;
    text << "n " << n;
    if (placement == Placement::AtPageEnd)
    {
        text << ", arrays at page ends";
    }
    else
    {
        text << ", offsets";
        for (int offset : offsets)
            text << ' ' << offset;
    }
    return text.str();
}

std::vector<std::vector<int>> offsetCombinations (int arrays, int offsetCount)
{
    std::vector<std::vector<int>> all;
    // Under the emulator, one array runs through every offset while the other two each take 0, 4
    // or 1, at most 864 tuples for 32 offsets instead of 32768; the set drops tuples that repeat
    // when a different array is the varied one.
    if (arrays == 3 && underEmulator())
    {
        std::set<std::vector<int>> distinct;
        for (int varied = 0; varied < 3; ++varied)
            for (int offset = 0; offset < offsetCount; ++offset)
                for (int first : { 0, 4, 1 })
                    for (int second : { 0, 4, 1 })
                    {
                        std::vector<int> combination (3);
                        combination[static_cast<std::size_t> (varied)] = offset;
                        combination[static_cast<std::size_t> ((varied + 1) % 3)] = first;
                        combination[static_cast<std::size_t> ((varied + 2) % 3)] = second;
                        if (distinct.insert (combination).second)
                            all.push_back (combination);
                    }
        return all;
    }

    // Otherwise this counts like an odometer, first entry fastest: arrays 2 with offsetCount 2
    // gives {0,0} {1,0} {0,1} {1,1}, and the carry running off the last entry ends the list.
    std::vector<int> combination (static_cast<std::size_t> (arrays), 0);
    while (true)
    {
        all.push_back (combination);
        int k = 0;
        while (k < arrays && ++combination[static_cast<std::size_t> (k)] == offsetCount)
            combination[static_cast<std::size_t> (k++)] = 0;
        if (k == arrays)
            return all;
    }
}

namespace detail
{
namespace
{
// Returns the number of test-part results gtest has recorded so far for the running test, so it
// must be called inside a test.
int failureParts()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}
} // namespace

FailingCases::FailingCases() : partsSeen (failureParts()) {}

// Each call that sees new results counts as one failing case, however many expectations failed;
// the result is true from the third such case on.
bool FailingCases::enough()
{
    const int parts = failureParts();
    if (parts > partsSeen)
    {
        partsSeen = parts;
        ++failing;
    }
    return failing >= 3;
}
} // namespace detail
} // namespace kit

/*
 * Rounds the buffer's range inward to whole 2 MB boundaries and, on Linux, advises the kernel to
 * back only those pages with large pages; elsewhere it does nothing.
 */
#include "analysis/LargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvo
{
void adviseLargePages (void* data, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t largePage = std::uintptr_t { 2 } << 20;
    const auto start = reinterpret_cast<std::uintptr_t> (data);
    // Begin rounds up and end rounds down, e.g. start 0x1F0000 with 5 MB gives 0x200000 to
    // 0x600000, two whole pages.
    const auto begin = (start + largePage - 1) & ~(largePage - 1);
    const auto end = (start + bytes) & ~(largePage - 1);
    // A range holding no whole large page gives end <= begin and is skipped.
    if (data != nullptr && end > begin)
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE);
#else
    (void) data;
    (void) bytes;
#endif
}
} // namespace tarvo

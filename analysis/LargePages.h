#pragma once

#include <cstddef>

namespace tarvo
{
/** Asks the system to back a large buffer that is about to be written with
    large pages (2 MB) where it can. The analysis writes its biggest buffers
    (the features, the network's layers, the decoder's back-pointers) once,
    front to back, and with 4 KB pages every few frames cost a page fault.
    Only the whole large pages inside the range are affected; nothing is
    committed before it is written, and a refusal changes nothing. */
void adviseLargePages (void* data, std::size_t bytes) noexcept;
} // namespace tarvo

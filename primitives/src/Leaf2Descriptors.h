#pragma once

#include <cstdint>

/** Gathers the cache descriptor bytes of identification leaf 2 into descriptors
    (at most 15) and returns their count, or -1 when the leaf must be queried more
    than once (its count byte is not 1). A register with bit 31 set holds none. */
int primLeaf2Descriptors (std::uint8_t descriptors[15]);

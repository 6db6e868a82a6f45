#pragma once

#include <cstdint>
#include <vector>

namespace reference
{
/** The level-2/3 complex magnitude of n interleaved values written to
    dstAddress: single values while the destination's address modulo 16 is 4 or
    more (estimate when r >= FLT_MIN and finite), then groups of eight (the last
    one partial) that all take the estimate only when every r of the group lies
    in (FLT_MIN, +inf). */
std::vector<float> complexMagnitudeLevel23 (const float* src, std::uintptr_t dstAddress, int n);
} // namespace reference

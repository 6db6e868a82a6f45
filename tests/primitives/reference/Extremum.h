#pragma once

namespace reference
{
/** The extreme of n floats at any address and the index of its first
    occurrence, by the one rule of every path: start from src[0]; an element
    replaces the running value only when it compares greater (greatest) or less. */
struct Extreme
{
    float value;
    int index;
};
Extreme extreme (const float* src, int n, bool greatest);
} // namespace reference

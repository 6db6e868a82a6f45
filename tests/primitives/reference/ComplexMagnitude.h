#pragma once

#include <cstdint>
#include <vector>

namespace reference
{
/** The magnitude the estimate path gives for a squared magnitude r: the
    processor's reciprocal-square-root estimate (asked at run time), then
    t = r y, u = y t, v = t (-0.5), v (u - 3), each rounded to float. */
float magnitudeFromEstimate (float r);

/** The exact path: the correctly rounded square root of r; a square that
    overflowed or fell below FLT_MIN, of finite parts, in double precision instead. */
float exactMagnitude (float re, float im);

/** The complex magnitude of n interleaved values written to dstAddress: single
    elements until the destination is 16-byte aligned take the estimate when
    r >= FLT_MIN; then groups of eight (the last one partial) all take the
    estimate only when every r of the group lies in (FLT_MIN, +inf). */
std::vector<float> complexMagnitude (const float* src, std::uintptr_t dstAddress, int n);
} // namespace reference

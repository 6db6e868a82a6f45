#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>
#include <vector>

namespace reference
{
/** exp by the stated arithmetic: k = x log2e rounded (through 1.5 * 2^23),
    r = (x - k 0.693359375) + k 0.000212194442, the Pade [3/3] quotient with the
    processor's reciprocal estimate (asked at run time) and one Newton step,
    times 2^k; +0 at and below -87.336502, +inf above 88.7228317, 0x7FC00000
    for a positive NaN. */
float exponential (float x);

/** ln by the stated arithmetic, s = (m - 1) / (m + 1) by one division. */
float lnFourWide (float x);

/** ln of x in the eight-wide path, whose partner is the element four places
    away in the other half of its group of eight (x in the low half: lowHalf). */
float lnEightWide (float x, float partner, bool lowHalf);

struct Logarithms
{
    std::vector<float> values;
    PrimStatus status = primOk;
};

/** What primLn writes over x at address, chunk by chunk (256 elements): in a
    chunk of 32 or more at a 4-byte-aligned address, the aligned run after the
    elements before the 16-byte boundary takes the eight-wide form. */
Logarithms ln (const std::vector<float>& x, std::uintptr_t address);

/** The error of value in units in the last place of the float nearest exact. */
double ulpError (float value, double exact);
} // namespace reference

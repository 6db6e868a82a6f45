#pragma once

#include <cstdint>

namespace reference
{
struct SinCos
{
    float sine, cosine;
};

/** The Sse members' vector path for one lane: k = x 0.636619747 + 12582912 - 12582912
    in float, r = (x - k 1.5707963267923333) - k 2.563344151594519e-12 in double,
    the two polynomials, each rounded to float, then placed and signed by the
    quadrant k mod 4. */
SinCos sseVectorLane (float x);

/** One of the last n mod 8 elements of an Sse member: the vector lane on |x|,
    the sine negated for negative x (so sin (-0) = -0). */
SinCos sseTailElement (float x);

/** The Avx members' vector path for one lane: k = round (x / pi) in float,
    r = (x - k 3.1415926535846666) - k 5.126688303189038e-12, sin r = P (r),
    cos r = P (r + pi/2) for r <= -0 and -P (r - pi/2) for r >= +0, each rounded
    to float, both negated for odd k. */
SinCos avxVectorLane (float x);

/** Whether a group of eight goes to the slow path: an Sse group when the bit
    pattern of any |x| exceeds 0x461C4000 (NaN and infinities included), an Avx
    group when any |x| > 10000 (NaN excluded). */
bool sseTakesSlowPath (float x);
bool avxTakesSlowPath (float x);
} // namespace reference

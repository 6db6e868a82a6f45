#pragma once

#include <cstdint>
#include <vector>

namespace reference
{
//==============================================================================
// Division: q = q0 + ((e q0) + q0) e with r the processor's reciprocal estimate
// of the divisor d (asked at run time), e = 1 - d r and q0 = x r.

float estimatedQuotient (float divisor, float dividend);

/** A lane the estimate cannot serve: a zero divisor, an estimate of 0 or
    infinity, or an infinite x r. */
bool quotientUntrusted (float divisor, float dividend);

/** The exact lane: the correctly rounded quotient; 0x7FC00000 for a NaN
    divisor; for a zero divisor an infinity with the dividend's sign, or
    0x7FC00000 for a zero or NaN dividend. */
float exactQuotient (float divisor, float dividend);

enum class DivisionGroups
{
    Sse, ///< groups of 4 (1 and 2 padded) and, aligned, of 8: one untrusted lane makes the group exact
    Avx, ///< lane by lane: untrusted lanes exact, the others the estimate
};

struct Quotients
{
    std::vector<float> values;
    bool zeroDivisor = false;
};

/** What the division writes to dst, from the operands' values (read before the
    call) and the start addresses of the three arrays. */
Quotients division (DivisionGroups groups, const std::vector<float>& divisor, const std::vector<float>& dividend,
                    std::uintptr_t divisorAddress, std::uintptr_t dividendAddress, std::uintptr_t dstAddress);

//==============================================================================
// Square root: y the processor's reciprocal-square-root estimate of x (asked at
// run time), t = x y, u = y t, v = t (-0.5), (u - 3) v.

float estimatedRoot (float x);

/** v is infinite or NaN. */
bool rootUntrusted (float x);

/** The correctly rounded square root (0xFFC00000 for a negative x). */
float exactRoot (float x);

/** What the square root writes to dst at dstAddress: exact single elements up
    to its alignBytes boundary (none when dst is not 4-byte aligned), groups of
    groupSize that take the estimate unless one of them is untrusted, an exact tail. */
std::vector<float> squareRoot (const std::vector<float>& x, std::uintptr_t dstAddress, int alignBytes, int groupSize);
} // namespace reference

/*
 * Models the division and square-root kernels. Each lane takes either a refined hardware estimate
 * or the exact result. A lane is exact when any lane of its group is untrusted, and the group
 * sizes follow from the addresses of the arrays.
 */
#include "primitives/reference/DivSqrt.h"

#include <xmmintrin.h>

#include <cmath>

namespace reference
{
namespace
{
float reciprocalEstimate (float d)
{
    return _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (d)));
}

float reciprocalRootEstimate (float x)
{
    return _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (x)));
}
} // namespace

float estimatedQuotient (float divisor, float dividend)
{
    const float r = reciprocalEstimate (divisor);
    // e is the relative error of the estimate, so q0 + ((e q0) + q0) e expands to q0 (1 + e + e
    // e), rounded in this order.
    const float e = 1.0f - divisor * r;
    const float q0 = dividend * r;
    const float eq0 = e * q0;
    const float correction = (eq0 + q0) * e;
    return q0 + correction;
}

bool quotientUntrusted (float divisor, float dividend)
{
    const float r = reciprocalEstimate (divisor);
    // Any of these makes the lane, or its whole group, fall back to the exact quotient.
    return divisor == 0.0f || r == 0.0f || std::isinf (r) || std::isinf (dividend * r);
}

float exactQuotient (float divisor, float dividend)
{
    if (divisor == 0.0f)
    {
        if (dividend > 0.0f)
            return INFINITY;
        if (dividend < 0.0f)
            return -INFINITY;
        // Both 0 / 0 and NaN / 0 reach this point, since NaN compares false with zero, and return
        // the default quiet NaN rather than the operand's NaN.
        return __builtin_nanf ("");
    }
    if (std::isnan (divisor))
        return __builtin_nanf ("");
    return dividend / divisor;
}

Quotients division (DivisionGroups groups, const std::vector<float>& divisor, const std::vector<float>& dividend,
                    std::uintptr_t divisorAddress, std::uintptr_t dividendAddress, std::uintptr_t dstAddress)
{
    const int n = static_cast<int> (divisor.size());
    Quotients out;
    out.values.resize (divisor.size());
    for (int k = 0; k < n; ++k)
        out.zeroDivisor = out.zeroDivisor || divisor[static_cast<std::size_t> (k)] == 0.0f;

    const auto lane = [&] (int k, bool exact) {
        const auto at = static_cast<std::size_t> (k);
        out.values[at] = exact ? exactQuotient (divisor[at], dividend[at]) : estimatedQuotient (divisor[at], dividend[at]);
    };

    if (groups == DivisionGroups::Avx)
    {
        // Avx lanes stand alone, so the addresses play no part.
        for (int k = 0; k < n; ++k)
            lane (k, quotientUntrusted (divisor[static_cast<std::size_t> (k)], dividend[static_cast<std::size_t> (k)]));
        return out;
    }

    int i = 0;
    const auto group = [&] (int count) {
        bool exact = false;
        for (int k = i; k < i + count; ++k)
            exact = exact || quotientUntrusted (divisor[static_cast<std::size_t> (k)], dividend[static_cast<std::size_t> (k)]);
        for (int k = i; k < i + count; ++k)
            lane (k, exact);
        i += count;
    };
    // Only with all three arrays 4-byte aligned is dst stepped to a 16-byte boundary before groups
    // of eight. E.g. dst at 4 mod 16 takes one lane, lands on 8 mod 16 and takes two, which ends
    // at the boundary.
    if (((divisorAddress | dividendAddress | dstAddress) & 3) == 0)
    {
        if ((dstAddress & 4) != 0)
            group (1);
        if (((dstAddress + 4 * static_cast<std::uintptr_t> (i)) & 8) != 0 && n - i >= 2)
            group (2);
        while (n - i >= 8)
            group (8);
    }
    // Unaligned arrays, or what the eights leave, go in fours, then at most one pair and one
    // single.
    while (n - i >= 4)
        group (4);
    for (const int count : { 2, 1 })
        if (n - i >= count)
            group (count);
    return out;
}

float estimatedRoot (float x)
{
    const float y = reciprocalRootEstimate (x);
    const float t = x * y;
    const float u = y * t;
    const float v = t * -0.5f;
    return (u - 3.0f) * v;
}

bool rootUntrusted (float x)
{
    const float y = reciprocalRootEstimate (x);
    // Only v is checked. x = 0 gives an infinite estimate and 0 times infinity is NaN; an
    // infinite, negative or NaN x also makes v non-finite.
    const float v = (x * y) * -0.5f;
    return ! std::isfinite (v);
}

float exactRoot (float x)
{
    return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x)));
}

std::vector<float> squareRoot (const std::vector<float>& x, std::uintptr_t dstAddress, int alignBytes, int groupSize)
{
    const int n = static_cast<int> (x.size());
    std::vector<float> out (x.size());
    int head = 0;
    if (dstAddress % 4 == 0)
        head = static_cast<int> ((alignBytes - dstAddress % static_cast<std::uintptr_t> (alignBytes)) % static_cast<std::uintptr_t> (alignBytes) / 4);
    head = head < n ? head : n;

    int i = 0;
    for (; i < head; ++i)
        out[static_cast<std::size_t> (i)] = exactRoot (x[static_cast<std::size_t> (i)]);
    for (; n - i >= groupSize; i += groupSize)
    {
        bool exact = false;
        for (int k = i; k < i + groupSize; ++k)
            exact = exact || rootUntrusted (x[static_cast<std::size_t> (k)]);
        for (int k = i; k < i + groupSize; ++k)
        {
            const float value = x[static_cast<std::size_t> (k)];
            out[static_cast<std::size_t> (k)] = exact ? exactRoot (value) : estimatedRoot (value);
        }
    }
    // The tail shorter than one group always takes the exact root.
    for (; i < n; ++i)
        out[static_cast<std::size_t> (i)] = exactRoot (x[static_cast<std::size_t> (i)]);
    return out;
}
} // namespace reference

/*
 * Reference dot product, sum of squares and packed multiply that repeat the kernels' accumulation
 * orders. dotProduct chooses its path from n and both arrays' alignment. Short inputs use two
 * scalar sums, and two 16-byte-aligned arrays go straight to blocks of sixteen. Otherwise a scalar
 * head runs until one array reaches a boundary, then blocks follow. Accumulators holds sixteen
 * partial sums, and finish adds the remaining elements and folds everything in a fixed order.
 */
#include "primitives/reference/Products.h"

#include "primitives/kit/Arrays.h"

#include <cstdint>
#include <utility>

namespace reference
{
namespace
{
std::uintptr_t addressOf (const float* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

bool onBoundary (const float* p)
{
    return addressOf (p) % 16 == 0;
}

/** Four accumulators of four lanes over the products of the two arrays. */
struct Accumulators
{
    const float* first;
    const float* second;
    float lanes[4][4] = {};

    float product (int i) const { return kit::get (first, i) * kit::get (second, i); }
    void four (int k, int i)
    {
        for (int lane = 0; lane < 4; ++lane)
            lanes[k][lane] += product (i + lane);
    }
    // Leftover pairs go into lanes[0][0] and lanes[0][1], and a last single element goes into
    // lanes[0][0], before the fixed-order fold.
    float finish (int i, int n)
    {
        for (; n - i >= 2; i += 2)
        {
            lanes[0][0] += product (i);
            lanes[0][1] += product (i + 1);
        }
        if (i < n)
            lanes[0][0] += product (i);
        float folded[4];
        for (int lane = 0; lane < 4; ++lane)
            folded[lane] = (lanes[0][lane] + lanes[1][lane]) + (lanes[2][lane] + lanes[3][lane]);
        return (folded[1] + folded[3]) + (folded[0] + folded[2]);
    }
    void sixteens (int& i, int n)
    {
        // Each block of sixteen feeds accumulators 0 to 3 with four consecutive products each.
        for (; n - i >= 16; i += 16)
            for (int k = 0; k < 4; ++k)
                four (k, i + 4 * k);
    }
};
} // namespace

float dotProduct (DotScheme scheme, const float* a, const float* b, int n)
{
    // For n = 3: even = a0 b0 and odd = a1 b1 + a2 b2, because the odd last element joins odd.
    if (n <= 15)
    {
        float even = 0.0f, odd = 0.0f;
        for (int i = 0; i + 1 < n; i += 2)
        {
            even += kit::get (a, i) * kit::get (b, i);
            odd += kit::get (a, i + 1) * kit::get (b, i + 1);
        }
        if (n % 2 == 1)
            odd += kit::get (a, n - 1) * kit::get (b, n - 1);
        return odd + even;
    }

    Accumulators sums { a, b };
    int i = 0;
    if (onBoundary (a) && onBoundary (b))
    {
        sums.sixteens (i, n);
        return sums.finish (i, n);
    }
    if (scheme == DotScheme::ShiftedBlocks)
    {
        if (addressOf (a) % 4 != 0 || addressOf (b) % 4 != 0)
            return sums.finish (0, n);
        if (onBoundary (a))
            std::swap (sums.first, sums.second);
    }
    else if (addressOf (b) % 4 != 0 && addressOf (a) % 4 == 0)
    {
        // Without this swap, a b that is not 4-aligned would never reach a boundary, and the head
        // would consume the whole input.
        std::swap (sums.first, sums.second);
    }

    // Head products all go into lanes[0][0].
    for (; i < n && ! onBoundary (sums.second + i); ++i)
        sums.lanes[0][0] += sums.product (i);
    if (i < n && onBoundary (sums.first + i))
    {
        sums.sixteens (i, n);
        return sums.finish (i, n);
    }
    if (i == n)
        return sums.finish (i, n);

    // ShiftedBlocks puts one block of four into accumulator 0, then blocks of twelve into
    // accumulators 0 to 2 while at least sixteen elements remain.
    if (scheme == DotScheme::ShiftedBlocks)
    {
        sums.four (0, i);
        for (i += 4; n - i >= 16; i += 12)
            for (int k = 0; k < 3; ++k)
                sums.four (k, i + 4 * k);
    }
    else
    {
        sums.sixteens (i, n);
    }
    return sums.finish (i, n);
}

float sumOfSquares (const float* src, int n)
{
    float lanes[2][4] = {};
    const auto square = [&] (int k, int lane, int i) { lanes[k][lane] += kit::get (src, i) * kit::get (src, i); };
    int i = 0;
    if (addressOf (src) % 4 == 0)
    {
        // Address 0x1004 gives before = 3: elements 0 and 1 go into lanes 0 and 1, then element 2
        // into lane 0, and only when n > 3.
        const int before = static_cast<int> ((16 - addressOf (src) % 16) % 16 / 4);
        if (before > 0 && n > before)
        {
            if (before >= 2)
            {
                square (0, 0, 0);
                square (0, 1, 1);
                i = 2;
            }
            if (before % 2 == 1)
                square (0, 0, i++);
        }
    }
    for (; n - i >= 8; i += 8)
        for (int lane = 0; lane < 4; ++lane)
        {
            square (0, lane, i + lane);
            square (1, lane, i + 4 + lane);
        }
    for (int piece = 4; piece >= 1; piece /= 2)
        if (n - i >= piece)
        {
            for (int lane = 0; lane < piece; ++lane)
                square (0, lane, i + lane);
            i += piece;
        }
    float both[4];
    for (int lane = 0; lane < 4; ++lane)
        both[lane] = lanes[0][lane] + lanes[1][lane];
    // Lanes fold (0 with 2) + (1 with 3), a fixed order that the result's rounding depends on.
    return (both[0] + both[2]) + (both[1] + both[3]);
}

void mulPacked (const float* src, float* srcDst, int n)
{
    // Element 0, and element 1 when n is even, are multiplied as reals and the rest as complex
    // pairs: n = 6 gives reals 0 and 1 and pairs (2,3), (4,5); n = 5 gives real 0 and pairs (1,2),
    // (3,4).
    kit::set (srcDst, 0, kit::get (srcDst, 0) * kit::get (src, 0));
    int first = 1;
    if (n % 2 == 0)
    {
        kit::set (srcDst, 1, kit::get (srcDst, 1) * kit::get (src, 1));
        first = 2;
    }
    for (int k = first; k + 1 < n; k += 2)
    {
        const float aRe = kit::get (src, k), aIm = kit::get (src, k + 1);
        const float bRe = kit::get (srcDst, k), bIm = kit::get (srcDst, k + 1);
        // All four inputs are read before either write, so overwriting k does not affect k + 1.
        kit::set (srcDst, k, aRe * bRe - aIm * bIm);
        kit::set (srcDst, k + 1, aIm * bRe + aRe * bIm);
    }
}
} // namespace reference

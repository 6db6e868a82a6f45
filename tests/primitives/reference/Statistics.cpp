/*
 * Models how the kernels' two statistics schemes, Avx and Sse, accumulate a float array's sum or
 * its deviation sums (sum and sum of squares). Each scheme has a fast path for a hint of 1 and an
 * accurate path otherwise, and the model copies each path's order of additions and the precision
 * of each accumulator, both of which follow the source address. sum and deviationSums choose the
 * path; meanFromSum and deviationFromSums turn the totals into results. The fast deviation works
 * on distances from the first element, which leave the deviation unchanged while keeping the float
 * sums small.
 */
#include "primitives/reference/Statistics.h"

#include "primitives/kit/Arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reference
{
namespace
{
std::uintptr_t addressOf (const float* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** Elements from src to the next multiple of bytes. */
int before (const float* src, int bytes)
{
    // Example: an address ending in 0x04 with bytes 32 gives (32 - 4) % 32 / 4 = 7 elements; an
    // address that is already aligned gives 0, not 8, because of the outer modulo.
    return static_cast<int> ((bytes - addressOf (src) % static_cast<std::uintptr_t> (bytes)) % static_cast<std::uintptr_t> (bytes) / 4);
}

/** The elements as the sums see them: themselves, or in the fast deviation
    their distances from the first (in float or in double, as the path adds). */
struct Source
{
    const float* src;
    bool shifted;

    // The shift is subtracted in the same precision as the path adds: in float here and in double
    // in atDouble, so the two can round differently.
    float at (int i) const { return shifted ? kit::get (src, i) - kit::get (src, 0) : kit::get (src, i); }
    double atDouble (int i) const
    {
        return shifted ? static_cast<double> (kit::get (src, i)) - static_cast<double> (kit::get (src, 0)) : kit::get (src, i);
    }
};

// Plain double accumulation in index order; start lets a peeled prefix or earlier totals carry on.
Sums inOrder (const Source& source, int from, int to, Sums start = { 0.0, 0.0 })
{
    for (int i = from; i < to; ++i)
    {
        const double x = source.atDouble (i);
        start.sum += x;
        start.squares += x * x;
    }
    return start;
}

//==============================================================================
// Avx.

Sums avxFast (const Source& source, int n)
{
    // An address that is not a multiple of 4 cannot reach a 32-byte boundary by whole elements, so
    // the whole array is added in order.
    if (addressOf (source.src) % 4 != 0)
        return inOrder (source, 0, n);

    double sum[4] = {}, squares[4] = {};
    int i = 0;
    // The head up to the 32-byte boundary is added in float and only then widened into lane 0.
    if (addressOf (source.src) % 32 != 0)
    {
        const int head = std::min (n, before (source.src, 32));
        float headSum = 0.0f, headSquares = 0.0f;
        for (; i < head; ++i)
        {
            headSum += source.at (i);
            headSquares += source.at (i) * source.at (i);
        }
        sum[0] = headSum;
        squares[0] = headSquares;
    }

    // One block uses four float accumulators of eight lanes each, so float rounding is limited to
    // a block of at most 8192 elements before the lanes are widened to double.
    const auto block = [&] (int start, int count) {
        float lanes[4][8] = {}, laneSquares[4][8] = {};
        const auto add = [&] (int k, int lane, float x) {
            lanes[k][lane] += x;
            laneSquares[k][lane] += x * x;
        };
        int j = 0;
        for (; count - j >= 32; j += 32)
            for (int k = 0; k < 4; ++k)
                for (int lane = 0; lane < 8; ++lane)
                    add (k, lane, source.at (start + j + 8 * k + lane));
        // After the 32-element loop, accumulators 2 and 3 fold into 0 and 1 before any 16-element
        // step, which sets the rounding order.
        for (int lane = 0; lane < 8; ++lane)
        {
            lanes[0][lane] += lanes[2][lane];
            lanes[1][lane] += lanes[3][lane];
            laneSquares[0][lane] += laneSquares[2][lane];
            laneSquares[1][lane] += laneSquares[3][lane];
        }
        if (count - j >= 16)
        {
            for (int lane = 0; lane < 8; ++lane)
            {
                add (0, lane, source.at (start + j + lane));
                add (1, lane, source.at (start + j + 8 + lane));
            }
            j += 16;
        }
        for (int lane = 0; lane < 8; ++lane)
        {
            lanes[0][lane] += lanes[1][lane];
            laneSquares[0][lane] += laneSquares[1][lane];
        }
        // Remainders of 8, 4, 2 and 1 go into the low lanes of accumulator 0. Example: 13 left
        // adds 8 values to lanes 0-7, then 4 to lanes 0-3, then 1 to lane 0.
        for (int piece = 8; piece >= 1; piece /= 2)
            if (count - j >= piece)
            {
                for (int lane = 0; lane < piece; ++lane)
                    add (0, lane, source.at (start + j + lane));
                j += piece;
            }
        // Lanes k and k + 4 are widened and added pairwise into the four double totals.
        for (int lane = 0; lane < 4; ++lane)
        {
            sum[lane] += static_cast<double> (lanes[0][lane]) + static_cast<double> (lanes[0][lane + 4]);
            squares[lane] += static_cast<double> (laneSquares[0][lane]) + static_cast<double> (laneSquares[0][lane + 4]);
        }
    };
    for (; n - i >= 8192; i += 8192)
        block (i, 8192);
    // Also runs with a count of 0, which adds only zeros.
    block (i, n - i);
    // The four double lanes are combined as (0 + 1) + (2 + 3).
    return { (sum[0] + sum[1]) + (sum[2] + sum[3]), (squares[0] + squares[1]) + (squares[2] + squares[3]) };
}

double avxAccurateSum (const Source& source, int n)
{
    const int peel = before (source.src, 32);
    // Too short to fill a single eight-element step after the peel, or unaligned: falls back to
    // the in-order sum.
    if (addressOf (source.src) % 4 != 0 || n < peel + 8)
        return inOrder (source, 0, n).sum;
    double lanes[2][4] = {};
    lanes[0][0] = inOrder (source, 0, peel).sum;
    int i = peel;
    for (const int end = peel + (n - peel) / 8 * 8; i < end; i += 8)
        for (int lane = 0; lane < 4; ++lane)
        {
            lanes[0][lane] += source.atDouble (i + lane);
            lanes[1][lane] += source.atDouble (i + 4 + lane);
        }
    double both[4];
    for (int lane = 0; lane < 4; ++lane)
        both[lane] = lanes[0][lane] + lanes[1][lane];
    // The remaining elements of the tail are added one by one to the already combined total, not
    // to the lanes.
    double sum = (both[0] + both[2]) + (both[1] + both[3]);
    for (; i < n; ++i)
        sum += source.atDouble (i);
    return sum;
}

Sums avxAccurateDeviation (const Source& source, int n)
{
    if (addressOf (source.src) % 4 != 0)
        return inOrder (source, 0, n);
    // This path peels only to a 16-byte boundary, capped at n.
    const int peel = std::min (n, before (source.src, 16));
    double sum[4][4] = {}, squares[4][4] = {};
    const Sums peelSums = inOrder (source, 0, peel);
    sum[0][0] = peelSums.sum;
    squares[0][0] = peelSums.squares;
    const auto group = [&] (int k, int from, int count) {
        for (int lane = 0; lane < count; ++lane)
        {
            const double x = source.atDouble (from + lane);
            sum[k][lane] += x;
            squares[k][lane] += x * x;
        }
    };
    const auto combine = [&] (int into, int from) {
        for (int lane = 0; lane < 4; ++lane)
        {
            sum[into][lane] += sum[from][lane];
            squares[into][lane] += squares[from][lane];
        }
    };
    int i = peel;
    for (; n - i >= 16; i += 16)
        for (int k = 0; k < 4; ++k)
            group (k, i + 4 * k, 4);
    // The 16-element accumulators fold 2 into 0 and 3 into 1, and after an optional 8-element step
    // 1 folds into 0, matching the kernel's narrowing.
    combine (0, 2);
    combine (1, 3);
    if (n - i >= 8)
    {
        group (0, i, 4);
        group (1, i + 4, 4);
        i += 8;
    }
    combine (0, 1);
    for (int piece = 4; piece >= 1; piece /= 2)
        if (n - i >= piece)
        {
            group (0, i, piece);
            i += piece;
        }
    return { (sum[0][0] + sum[0][1]) + (sum[0][2] + sum[0][3]), (squares[0][0] + squares[0][1]) + (squares[0][2] + squares[0][3]) };
}

//==============================================================================
// Sse.

bool bits2Or3 (const float* p)
{
    // Bits 2 and 3 of the address: for 4-aligned elements, whether the address is still short of a
    // 16-byte boundary.
    return (addressOf (p) & 12) != 0;
}

/** The block sum's two results: lanes 0 + 2 and 1 + 3 after its fold. */
void blockSum (const Source& source, int start, int count, float out[2])
{
    // Four float accumulators of four lanes; the folds and the final 0 + 2, 1 + 3 pairing fix the
    // rounding order.
    float lanes[4][4] = {};
    int j = 0;
    for (; count - j >= 16; j += 16)
        for (int k = 0; k < 4; ++k)
            for (int lane = 0; lane < 4; ++lane)
                lanes[k][lane] += source.at (start + j + 4 * k + lane);
    float folded[4];
    for (int lane = 0; lane < 4; ++lane)
        folded[lane] = (lanes[0][lane] + lanes[2][lane]) + (lanes[1][lane] + lanes[3][lane]);
    for (; count - j >= 4; j += 4)
        for (int lane = 0; lane < 4; ++lane)
            folded[lane] += source.at (start + j + lane);
    for (int piece = 2; piece >= 1; piece /= 2)
        if (count - j >= piece)
        {
            for (int lane = 0; lane < piece; ++lane)
                folded[lane] += source.at (start + j + lane);
            j += piece;
        }
    out[0] = folded[0] + folded[2];
    out[1] = folded[1] + folded[3];
}

double sseFastSum (const Source& source, int n)
{
    double lanes[2] = {};
    int i = 0;
    // The head up to the 16-byte boundary is added in double into lane 0, before any float block.
    for (; i < n && bits2Or3 (source.src + i); ++i)
        lanes[0] += source.atDouble (i);
    const auto block = [&] (int count) {
        float sums[2];
        blockSum (source, i, count, sums);
        lanes[0] += sums[0];
        lanes[1] += sums[1];
    };
    // Float block sums are widened every 32768 elements; the last call may have a count of 0.
    for (; n - i >= 32768; i += 32768)
        block (32768);
    block (n - i);
    return lanes[0] + lanes[1];
}

double sseAccurateSum (const Source& source, int n)
{
    double lanes[4][2] = {};
    int i = 0;
    // An address at 4 mod 8 peels one element so that the pairs that follow start 8-byte aligned.
    if (addressOf (source.src) % 8 == 4)
        lanes[0][0] = source.atDouble (i++);
    const auto pair = [&] (int k, int from, int count) {
        for (int lane = 0; lane < count; ++lane)
            lanes[k][lane] += source.atDouble (from + lane);
    };
    for (; n - i >= 8; i += 8)
        for (int k = 0; k < 4; ++k)
            pair (k, i + 2 * k, 2);
    for (int lane = 0; lane < 2; ++lane)
    {
        lanes[0][lane] += lanes[2][lane];
        lanes[1][lane] += lanes[3][lane];
    }
    if (n - i >= 4)
    {
        pair (0, i, 2);
        pair (1, i + 2, 2);
        i += 4;
    }
    if (n - i >= 2)
    {
        pair (0, i, 2);
        i += 2;
    }
    if (n - i >= 1)
        pair (0, i, 1);
    return (lanes[0][0] + lanes[1][0]) + (lanes[0][1] + lanes[1][1]);
}

Sums sseFastDeviation (const Source& source, int n)
{
    double sum[2] = {}, squares[2] = {};
    int i = 0;
    for (; i < n && bits2Or3 (source.src + i); ++i)
    {
        const double x = source.atDouble (i);
        sum[0] += x;
        squares[0] += x * x;
    }
    // Still unaligned after the head means the address is not a multiple of 4; the in-order sum
    // starts again from 0, discarding the head.
    if (i < n && addressOf (source.src + i) % 16 != 0)
        return inOrder (source, 0, n);

    float lanes[2][4] = {}, laneSquares[2][4] = {};
    const auto add = [&] (int k, int from, int count) {
        for (int lane = 0; lane < count; ++lane)
        {
            const float x = source.at (from + lane);
            lanes[k][lane] += x;
            laneSquares[k][lane] += x * x;
        }
    };
    // Adds each float accumulator into its double total and resets it, so float rounding spans at
    // most 1024 elements between folds.
    const auto fold = [&] {
        for (int k = 0; k < 2; ++k)
        {
            sum[k] += (lanes[k][0] + lanes[k][1]) + (lanes[k][2] + lanes[k][3]);
            squares[k] += (laneSquares[k][0] + laneSquares[k][1]) + (laneSquares[k][2] + laneSquares[k][3]);
            for (int lane = 0; lane < 4; ++lane)
                lanes[k][lane] = laneSquares[k][lane] = 0.0f;
        }
    };
    for (; n - i >= 1024; fold())
        for (const int end = i + 1024; i < end; i += 8)
        {
            add (0, i, 4);
            add (1, i + 4, 4);
        }
    for (; n - i >= 8; i += 8)
    {
        add (0, i, 4);
        add (1, i + 4, 4);
    }
    for (int piece = 4; piece >= 1; piece /= 2)
        if (n - i >= piece)
        {
            add (0, i, piece);
            i += piece;
        }
    fold();
    return { sum[0] + sum[1], squares[0] + squares[1] };
}

Sums sseAccurateDeviation (const Source& source, int n)
{
    double sum[2][2] = {}, squares[2][2] = {};
    const auto add = [&] (int k, int from, int count) {
        for (int lane = 0; lane < count; ++lane)
        {
            const double x = source.atDouble (from + lane);
            sum[k][lane] += x;
            squares[k][lane] += x * x;
        }
    };
    int i = 0;
    if (addressOf (source.src) % 8 == 4)
        add (0, i++, 1);
    for (; n - i >= 4; i += 4)
    {
        add (0, i, 2);
        add (1, i + 2, 2);
    }
    for (int lane = 0; lane < 2; ++lane)
    {
        sum[0][lane] += sum[1][lane];
        squares[0][lane] += squares[1][lane];
    }
    for (int piece = 2; piece >= 1; piece /= 2)
        if (n - i >= piece)
        {
            add (0, i, piece);
            i += piece;
        }
    return { sum[0][0] + sum[0][1], squares[0][0] + squares[0][1] };
}
} // namespace

double sum (StatisticsScheme scheme, const float* src, int n, int hint)
{
    // Plain sums never shift; only the fast deviation works on distances from the first element.
    const Source source { src, false };
    if (scheme == StatisticsScheme::Avx)
        return hint == 1 ? avxFast (source, n).sum : avxAccurateSum (source, n);
    return hint == 1 ? sseFastSum (source, n) : sseAccurateSum (source, n);
}

Sums deviationSums (StatisticsScheme scheme, const float* src, int n, int hint)
{
    const bool fast = hint == 1;
    // The accurate deviation paths add the raw values in double.
    const Source source { src, fast };
    if (scheme == StatisticsScheme::Avx)
        return fast ? avxFast (source, n) : avxAccurateDeviation (source, n);
    return fast ? sseFastDeviation (source, n) : sseAccurateDeviation (source, n);
}

float meanFromSum (double sum, int n)
{
    // The double sum is first rounded to float and the quotient is formed from that rounded value.
    const auto rounded = static_cast<float> (sum);
    // A finite sum beyond float range rounds to infinity; that case divides the double sum
    // instead, so the mean can still be finite.
    if (std::isinf (rounded) && std::isfinite (sum))
        return static_cast<float> (sum / n);
    return static_cast<float> (static_cast<double> (rounded) / n);
}

float deviationFromSums (Sums sums, int n)
{
    // n times the sum of squares minus the squared sum; a shift by the first element leaves this
    // unchanged in exact arithmetic. With n of 1 both terms are the same double product, giving 0.
    const double numerator = n * sums.squares - sums.sum * sums.sum;
    // A zero, negative (from rounding) or NaN numerator returns 0, which also avoids dividing by n
    // - 1 = 0.
    if (! (numerator > 0.0))
        return 0.0f;
    return static_cast<float> (std::sqrt (numerator / ((n - 1.0) * n)));
}
} // namespace reference

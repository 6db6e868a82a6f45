/*
 * Models how float, double and int16 norm kernels accumulate, so results can match theirs bit for
 * bit. Elements maps an index to |x| or x^2 of src1 or of src1 - src2, and step folds a group into
 * the lanes of a vector accumulator. floatNorm and doubleNorm follow the peel before src1's
 * 16-byte boundary, the main loop over two accumulators, the tail groups and a fixed final fold.
 * int16Norm sums in 64-bit integers except in the L1 forms, which keep 32-bit wrap-around.
 */
#include "primitives/reference/NormKernelsModel.h"

#include <cstring>
#include <initializer_list>

namespace reference
{
namespace
{
template <class T>
T valueAt (const T* p, std::int64_t i)
{
    T value;
    // memcpy reads the element without assuming the pointer's alignment.
    std::memcpy (&value, p + i, sizeof value);
    return value;
}

template <class T>
T magnitude (T x)
{
    // The sign bit cleared: -0 gives +0, a NaN stays a NaN.
    if constexpr (sizeof (T) == 4)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, 4);
        bits &= 0x7FFFFFFFu;
        std::memcpy (&x, &bits, 4);
    }
    else
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, 8);
        bits &= 0x7FFFFFFFFFFFFFFFu;
        std::memcpy (&x, &bits, 8);
    }
    return x;
}

template <class T>
T fold (Norm norm, T accumulator, T v)
{
    // In the Inf form, a NaN v is returned and so carried on, but a NaN already held in the
    // accumulator is replaced by the next v, because NaN > v is false.
    return norm == Norm::Inf ? (accumulator > v ? accumulator : v) : accumulator + v;
}

template <class T>
struct Elements
{
    Norm norm;
    const T* src1;
    const T* src2;

    T value (std::int64_t i) const
    {
        const T x = src2 == nullptr ? valueAt (src1, i) : valueAt (src1, i) - valueAt (src2, i);
        // Squaring makes the sign irrelevant for L2, so only Inf and L1 clear the sign bit.
        return norm == Norm::L2 ? x * x : magnitude (x);
    }

    /** A step of `count` elements from i into lanes 0 .. count - 1; the other
        lanes of the `width`-lane vector take +0. */
    void step (T* lanes, int width, std::int64_t i, int count) const
    {
        // Lanes beyond count fold +0, which leaves a sum or a maximum of non-negative values
        // unchanged.
        for (int lane = 0; lane < width; ++lane)
            lanes[lane] = fold (norm, lanes[lane], lane < count ? value (i + lane) : T (0));
    }
};
} // namespace

float floatNorm (Norm norm, const float* src1, const float* src2, std::uint32_t count)
{
    const Elements<float> elements { norm, src1, src2 };
    const auto n = static_cast<std::int64_t> (count);
    float a[4] = {}, b[4] = {};
    std::int64_t i = 0;
    const auto address = reinterpret_cast<std::uintptr_t> (src1);
    // For address 0x1004, p = 3: a step of two into lanes 0 and 1, then one into lane 0. The peel
    // happens only when n > p, and never when src1 is not 4-aligned.
    if (address % 4 == 0 && address % 16 != 0)
    {
        const auto p = static_cast<std::int64_t> ((16 - address % 16) / 4);
        if (n > p)
        {
            if (p >= 2)
            {
                elements.step (a, 4, i, 2);
                i += 2;
            }
            if (p % 2 == 1)
            {
                elements.step (a, 4, i, 1);
                i += 1;
            }
        }
    }
    for (; n - i >= 8; i += 8)
    {
        elements.step (a, 4, i, 4);
        elements.step (b, 4, i + 4, 4);
    }
    // Fewer than eight elements remain here, and groups of 4, 2 and 1, each taken at most once,
    // cover any remainder from 0 to 7.
    for (const int group : { 4, 2, 1 })
        if (n - i >= group)
        {
            elements.step (a, 4, i, group);
            i += group;
        }
    float t[4];
    for (int j = 0; j < 4; ++j)
        t[j] = fold (norm, a[j], b[j]);
    // The fold order is fixed (lanes 0 with 2, 1 with 3, then u1 before u0), since a different
    // order rounds differently.
    const float u0 = fold (norm, t[0], t[2]);
    const float u1 = fold (norm, t[1], t[3]);
    return fold (norm, u1, u0);
}

double doubleNorm (Norm norm, const double* src1, const double* src2, std::uint32_t count)
{
    const Elements<double> elements { norm, src1, src2 };
    const auto n = static_cast<std::int64_t> (count);
    double a[2] = {}, b[2] = {};
    std::int64_t i = 0;
    // At an address 8 past a boundary, one element is peeled into lane 0 so the pairs that follow
    // are aligned.
    if (reinterpret_cast<std::uintptr_t> (src1) % 16 == 8 && n >= 1)
    {
        elements.step (a, 2, 0, 1);
        i = 1;
    }
    for (; n - i >= 4; i += 4)
    {
        elements.step (a, 2, i, 2);
        elements.step (b, 2, i + 2, 2);
    }
    for (const int group : { 2, 1 })
        if (n - i >= group)
        {
            elements.step (a, 2, i, group);
            i += group;
        }
    return fold (norm, fold (norm, a[0], b[0]), fold (norm, a[1], b[1]));
}

std::int64_t int16Norm (Norm norm, const std::int16_t* src1, const std::int16_t* src2, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    const auto difference = [&] (std::int64_t i) {
        const std::int64_t x = valueAt (src1, i);
        return src2 == nullptr ? x : x - valueAt (src2, i);
    };
    if (norm == Norm::Inf)
    {
        std::int64_t largest = 0;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const std::int64_t d = difference (i);
            // largest starts at 0 and takes the larger of -d and d.
            largest = d < 0 && -d > largest ? -d : d > largest ? d : largest;
        }
        return largest; // 0 for no elements
    }
    if (norm == Norm::L2)
    {
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < n; ++i)
            sum += difference (i) * difference (i);
        return sum;
    }
    if (src2 == nullptr)
    {
        std::uint32_t sum = 0;
        for (std::int64_t i = 0; i < n; ++i)
            sum += static_cast<std::uint32_t> (difference (i) < 0 ? -difference (i) : difference (i));
        // The sum wraps modulo 2^32 and is read back as signed 32 bits, so a total of 2^31 or more
        // comes back negative.
        return static_cast<std::int32_t> (sum);
    }

    // The L1 norm of a difference: the elements before src1's 16-byte boundary
    // and those after the blocks of eight exactly, the blocks in four wrapping
    // 32-bit partial sums.
    const auto address = reinterpret_cast<std::uintptr_t> (src1);
    std::int64_t peel = 0;
    // For address 0x100A, three 2-byte elements come before the boundary, and they are peeled only
    // when n > 3.
    if (address % 2 == 0 && address % 16 != 0 && n > static_cast<std::int64_t> ((16 - address % 16) / 2))
        peel = static_cast<std::int64_t> ((16 - address % 16) / 2);
    const std::int64_t blocksEnd = peel + (n - peel) / 8 * 8;
    std::int64_t sum = 0;
    std::uint32_t partial[4] = {};
    for (std::int64_t i = 0; i < n; ++i)
    {
        const std::int64_t d = difference (i) < 0 ? -difference (i) : difference (i);
        if (i >= peel && i < blocksEnd)
            partial[(i - peel) % 4] += static_cast<std::uint32_t> (d);
        else
            sum += d;
    }
    for (const std::uint32_t p : partial)
        sum += p;
    return sum;
}
} // namespace reference

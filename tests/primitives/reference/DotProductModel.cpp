/*
 * Models the float, double and scaled integer dot products by spreading each element's products
 * over several accumulators in a fixed order, then adding the accumulators in a fixed tree. The
 * arrays' addresses modulo 16 choose the group size and how many accumulators are used. Float
 * addition is not associative, so the result depends on this order as well as on the values. Every
 * element is read through at, so the arrays need no alignment. The scaled integer versions add
 * double products the same way and finish in saturatedNearest.
 */
#include "primitives/reference/DotProductModel.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace reference
{
namespace
{
// Reads element i by memcpy, so p may be misaligned for T without undefined behaviour.
template <class T>
T at (const T* p, std::int64_t i)
{
    T value;
    std::memcpy (&value, p + i, sizeof value);
    return value;
}

std::uintptr_t mod16 (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p) % 16;
}

/** (sum ar br - sum ai bi, sum ar bi + sum ai br) in double, value by value:
    the complex double and scaled 32-bit kernels' sums. */
template <class T>
Complex<double> complexSumsInDouble (const T* a, const T* b, std::int64_t n)
{
    // Four separate sums are combined only at the end, which rounds differently from accumulating
    // each complex product.
    double rr = 0.0, ri = 0.0, ir = 0.0, ii = 0.0;
    for (std::int64_t k = 0; k < n; ++k)
    {
        const double ar = at (a, 2 * k), ai = at (a, 2 * k + 1), br = at (b, 2 * k), bi = at (b, 2 * k + 1);
        rr += ar * br;
        ri += ar * bi;
        ir += ai * br;
        ii += ai * bi;
    }
    return { rr - ii, ri + ir };
}

/** Two complex float slots (lanes 0-1 and 2-3 of a vector accumulator). */
struct FloatSlots
{
    float lane[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
};
} // namespace

Complex<float> dotRealComplex (const float* a, const float* b, std::int64_t n)
{
    FloatSlots acc[2];
    // Value i times a[i] into slot `slot` of accumulator `which`.
    const auto add = [&] (int which, int slot, std::int64_t i) {
        acc[which].lane[2 * slot] += at (a, i) * at (b, 2 * i);
        acc[which].lane[2 * slot + 1] += at (a, i) * at (b, 2 * i + 1);
    };
    std::int64_t i = 0;
    // With b at 8 modulo 16, element 0 goes alone and the twelve-element groups then need a at a
    // multiple of 4. Otherwise they need b at a multiple of 16.
    bool twelve = mod16 (b) == 0;
    if (mod16 (b) == 8)
    {
        add (0, 0, 0);
        i = 1;
        twelve = reinterpret_cast<std::uintptr_t> (a) % 4 == 0;
    }
    if (twelve)
        for (; n - i >= 12; i += 12)
            for (int p = 0; p < 6; ++p)
            {
                // Pair p of a twelve-element group goes to accumulator p % 2, its first element to
                // slot 0 and its second to slot 1.
                add (p % 2, 0, i + 2 * p);
                add (p % 2, 1, i + 2 * p + 1);
            }
    else
        for (; n - i >= 6; i += 6)
            for (int p = 0; p < 3; ++p)
            {
                // In six-element groups, pairs 0 and 2 go to accumulator 0 and pair 1 to
                // accumulator 1.
                add (p == 1 ? 1 : 0, 0, i + 2 * p);
                add (p == 1 ? 1 : 0, 1, i + 2 * p + 1);
            }
    // Elements left over after the groups go to slot 0 of accumulator 0. For example, n = 5 with b
    // on a 16-byte boundary sends every element here.
    for (; i < n; ++i)
        add (0, 0, i);
    // The accumulators are added lane by lane first, then slot 1 is added to slot 0 for each part.
    float s[4];
    for (int lane = 0; lane < 4; ++lane)
        s[lane] = acc[0].lane[lane] + acc[1].lane[lane];
    return { s[0] + s[2], s[1] + s[3] };
}

Complex<float> dotComplex (const float* a, const float* b, std::int64_t n)
{
    // Per slot: sums of ar br, ar bi, ai br, ai bi.
    float rr[2] = {}, ri[2] = {}, ir[2] = {}, ii[2] = {};
    const auto add = [&] (int slot, std::int64_t k) {
        const float ar = at (a, 2 * k), ai = at (a, 2 * k + 1), br = at (b, 2 * k), bi = at (b, 2 * k + 1);
        rr[slot] += ar * br;
        ri[slot] += ar * bi;
        ir[slot] += ai * br;
        ii[slot] += ai * bi;
    };
    std::int64_t first = 0;
    // Element 0 is taken alone only when both arrays are off 16-byte boundaries and one is at 8
    // modulo 16. Slots then alternate from element 1, so elements 0 and 1 both land in slot 0.
    if (mod16 (a) != 0 && mod16 (b) != 0 && (mod16 (a) == 8 || mod16 (b) == 8))
    {
        add (0, 0);
        first = 1;
    }
    for (std::int64_t k = first; k < n; ++k)
        add (static_cast<int> ((k - first) % 2), k);
    // Each slot's real and imaginary parts are formed before the two slots are added.
    const float r0 = rr[0] - ii[0], r1 = ri[0] + ir[0], r2 = rr[1] - ii[1], r3 = ri[1] + ir[1];
    return { r0 + r2, r1 + r3 };
}

double dotFloat64 (const double* a, const double* b, std::int64_t n)
{
    double acc[4][2] = {};
    std::int64_t i = 0;
    const auto pairInto = [&] (int k, std::int64_t at0) {
        acc[k][0] += at (a, at0) * at (b, at0);
        acc[k][1] += at (a, at0 + 1) * at (b, at0 + 1);
    };
    const auto one = [&] {
        acc[0][0] += at (a, i) * at (b, i);
        ++i;
    };
    const auto eights = [&] {
        for (; n - i >= 8; i += 8)
            for (int k = 0; k < 4; ++k)
                pairInto (k, i + 2 * k);
        for (; n - i >= 2; i += 2)
            pairInto (0, i);
        if (i < n)
            one();
    };
    if (mod16 (a) == 0 && mod16 (b) == 0)
        eights();
    else
    {
        // Products commute, so the swap changes no product. It makes b the array on an 8-byte
        // multiple where one is, since an address off a multiple of 8 never reaches a 16-byte
        // boundary in 8-byte steps. When neither array is, the loop below takes every element
        // singly into acc[0][0].
        if (reinterpret_cast<std::uintptr_t> (b) % 8 != 0 && reinterpret_cast<std::uintptr_t> (a) % 8 == 0)
            std::swap (a, b);
        while (i < n && mod16 (b + i) != 0)
            one();
        if (mod16 (a + i) == 0)
            eights();
        else
        {
            // While a is still off its boundary, groups of six are spread over three accumulators
            // and the rest are taken singly.
            for (; n - i >= 6; i += 6)
                for (int k = 0; k < 3; ++k)
                    pairInto (k, i + 2 * k);
            while (i < n)
                one();
        }
    }
    double lanes[2];
    for (int lane = 0; lane < 2; ++lane)
        lanes[lane] = (acc[0][lane] + acc[1][lane]) + (acc[2][lane] + acc[3][lane]);
    return lanes[0] + lanes[1];
}

Complex<double> dotFloat64RealComplex (const double* a, const double* b, std::int64_t n)
{
    Complex<double> acc[4] = {};
    const auto add = [&] (int k, std::int64_t i) {
        acc[k].re += at (a, i) * at (b, 2 * i);
        acc[k].im += at (a, i) * at (b, 2 * i + 1);
    };
    std::int64_t i = 0;
    // On the aligned path, element k of each group of four goes to accumulator k. Otherwise, in
    // groups of three, elements 0 and 2 go to accumulator 2 and element 1 to accumulator 3.
    if (mod16 (b) == 0)
        for (; n - i >= 4; i += 4)
            for (int k = 0; k < 4; ++k)
                add (k, i + k);
    else
        for (; n - i >= 3; i += 3)
        {
            add (2, i);
            add (3, i + 1);
            add (2, i + 2);
        }
    for (; i < n; ++i)
        add (0, i);
    return { (acc[0].re + acc[1].re) + (acc[2].re + acc[3].re), (acc[0].im + acc[1].im) + (acc[2].im + acc[3].im) };
}

Complex<double> dotFloat64Complex (const double* a, const double* b, std::int64_t n)
{
    return complexSumsInDouble (a, b, n);
}

std::int32_t saturatedNearest (double v)
{
    // NaN and values below -2^31 give INT_MIN, and values above 2^31 - 1 give INT_MAX, so the cast
    // below stays in range.
    if (std::isnan (v) || v < -2147483648.0)
        return INT_MIN;
    if (v > 2147483647.0)
        return INT_MAX;
    // Ties to even, independent of the current rounding mode.
    const double floor = std::floor (v), fraction = v - floor;
    double rounded = fraction > 0.5 ? floor + 1.0 : floor;
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while -2.5 has floor -3, fmod
    // -1, and gives -2.
    if (fraction == 0.5)
        rounded = std::fmod (floor, 2.0) == 0.0 ? floor : floor + 1.0;
    return static_cast<std::int32_t> (rounded);
}

std::int32_t dotInt32Scaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, double multiplier)
{
    double first[2] = {}, second[2] = {};
    const auto product = [&] (std::int64_t i) { return static_cast<double> (at (a, i)) * static_cast<double> (at (b, i)); };
    std::int64_t i = 0;
    // Groups advance by six but run only while twelve elements remain. For n >= 12 the last 6 to
    // 11 products therefore go singly to first[0]; for example, n = 12 runs one group and leaves
    // elements 6 to 11.
    for (; n - i >= 12; i += 6)
        for (int lane = 0; lane < 2; ++lane)
        {
            // In lane l, elements l and 4 + l go to first and element 2 + l goes to second.
            first[lane] += product (i + lane);
            second[lane] += product (i + 2 + lane);
            first[lane] += product (i + 4 + lane);
        }
    for (; i < n; ++i)
        first[0] += product (i);
    return saturatedNearest (((first[0] + second[0]) + (first[1] + second[1])) * multiplier);
}

Complex<std::int32_t> dotInt32RealComplexScaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, double multiplier)
{
    Complex<double> acc[2] = {};
    const auto add = [&] (int k, std::int64_t i) {
        acc[k].re += static_cast<double> (at (a, i)) * at (b, 2 * i);
        acc[k].im += static_cast<double> (at (a, i)) * at (b, 2 * i + 1);
    };
    std::int64_t i = 0;
    // Steps of four run while eight elements remain, alternating accumulators by j % 2. For n >= 8
    // the last 4 to 7 elements go to acc[0].
    for (; n - i >= 8; i += 4)
        for (int j = 0; j < 4; ++j)
            add (j % 2, i + j);
    for (; i < n; ++i)
        add (0, i);
    return { saturatedNearest ((acc[0].re + acc[1].re) * multiplier), saturatedNearest ((acc[0].im + acc[1].im) * multiplier) };
}

Complex<std::int32_t> dotInt32ComplexScaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, double multiplier)
{
    const Complex<double> sums = complexSumsInDouble (a, b, n);
    return { saturatedNearest (sums.re * multiplier), saturatedNearest (sums.im * multiplier) };
}

std::int32_t dotInt16Int32Scaled (const std::int16_t* a, const std::int32_t* b, std::int64_t n, double multiplier)
{
    double first[2] = {}, second[2] = {};
    const auto product = [&] (std::int64_t i) { return static_cast<double> (at (a, i)) * static_cast<double> (at (b, i)); };
    std::int64_t i = 0;
    // Elements are taken singly until a + i is on a 16-byte boundary. An odd address never gets
    // there, so then every product is added singly.
    while (i < n && mod16 (a + i) != 0)
        first[0] += product (i++);
    // Groups of eight: in lane l, elements l and 4 + l go to first, and elements 2 + l and 6 + l
    // go to second.
    for (; n - i >= 8; i += 8)
        for (int lane = 0; lane < 2; ++lane)
        {
            first[lane] += product (i + lane);
            second[lane] += product (i + 2 + lane);
            first[lane] += product (i + 4 + lane);
            second[lane] += product (i + 6 + lane);
        }
    while (i < n)
        first[0] += product (i++);
    return saturatedNearest (((first[0] + second[0]) + (first[1] + second[1])) * multiplier);
}
} // namespace reference

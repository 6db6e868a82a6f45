#pragma once

#include "RealFftReference.h"

#include <cstdint>
#include <vector>

// Scalar models of the large-order passes, written from their stated
// arithmetic on complex values in natural position order (the tests convert
// the kernels' split blocks): radix-8 and radix-4 column passes, the
// completing radix-4 pass, and the leaf kernel (its untwiddled first pass, then
// the passes of its plan with the same arithmetic).
namespace reference
{
/** a w, with the conjugate of w in the inverse: (a.re w.re - a.im w.im, a.re w.im + a.im w.re). */
inline Complex times (Complex a, Complex w, bool inverse)
{
    if (inverse)
        w.im = -w.im;
    return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
}

/** -i v forward, +i v inverse: exact. */
inline Complex minusI (Complex v, bool inverse)
{
    return inverse ? Complex { -v.im, v.re } : Complex { v.im, -v.re };
}

inline int reverseBits (int value, int bits)
{
    int result = 0;
    for (int b = 0; b < bits; ++b)
        result |= ((value >> b) & 1) << (bits - 1 - b);
    return result;
}

/** Split blocks of `block` values (block reals, then block imaginaries) and
    natural order. */
inline std::vector<Complex> fromSplit (const float* data, std::int64_t count, int block)
{
    std::vector<Complex> values (static_cast<std::size_t> (count));
    for (std::int64_t p = 0; p < count; ++p)
    {
        const std::int64_t at = (p / block) * 2 * block + p % block;
        values[static_cast<std::size_t> (p)] = { data[at], data[at + block] };
    }
    return values;
}

inline std::vector<float> toSplit (const std::vector<Complex>& values, int block)
{
    std::vector<float> data (2 * values.size());
    for (std::size_t p = 0; p < values.size(); ++p)
    {
        const std::size_t at = (p / block) * 2 * block + p % block;
        data[at] = values[p].re;
        data[at + block] = values[p].im;
    }
    return data;
}

/** Factor `power` (1-based) of position p in a table of runs of `lanes`
    positions holding `perRun` factors each (W cosines, then W negated sines). */
inline Complex tableFactor (const float* table, std::int64_t p, int power, int perRun, int lanes)
{
    const std::int64_t at = ((p / lanes) * perRun + (power - 1)) * 2 * lanes + p % lanes;
    return { table[at], table[at + lanes] };
}

/** The 4-point transform of inputs in bit-reversed order (y0, y1, y2, y3):
    (y0 + y1) + (y2 + y3), (y0 - y1) - i (y2 - y3), (y0 + y1) - (y2 + y3),
    (y0 - y1) + i (y2 - y3). */
inline void fourPoint (const Complex* y, Complex* out, bool inverse)
{
    const Complex sum01 = y[0] + y[1], diff01 = y[0] - y[1], sum23 = y[2] + y[3], diff23 = y[2] - y[3];
    out[0] = sum01 + sum23;
    out[1] = diff01 + minusI (diff23, inverse);
    out[2] = sum01 - sum23;
    out[3] = diff01 - minusI (diff23, inverse);
}

/** One radix-8 or radix-4 pass over g groups of r rows of h positions, position
    p of every group taking the table's factors of p (runs of `lanes`): row u
    times the factor of exponent rev (u); a radix-4 butterfly, or two radix-4
    halves E, O combined with w^t = ((1 - i) sqrt (1/2))^t. */
inline void columnPass (std::vector<Complex>& x, std::int64_t h, std::int64_t g, int radix, const float* table,
                        int lanes, bool inverse)
{
    const float h2 = 0.70710677f;
    const int bits = radix == 8 ? 3 : 2;
    for (std::int64_t q = 0; q < g; ++q)
        for (std::int64_t p = 0; p < h; ++p)
        {
            Complex y[8];
            for (int u = 0; u < radix; ++u)
            {
                const Complex value = x[static_cast<std::size_t> ((radix * q + u) * h + p)];
                const int power = reverseBits (u, bits);
                y[u] = power == 0 ? value : times (value, tableFactor (table, p, power, radix - 1, lanes), inverse);
            }
            Complex out[8];
            if (radix == 4)
            {
                fourPoint (y, out, inverse);
            }
            else
            {
                Complex e[4], o[4];
                fourPoint (y, e, inverse);
                fourPoint (y + 4, o, inverse);
                const Complex wo[4] = { o[0], times (o[1], { h2, -h2 }, inverse), minusI (o[2], inverse),
                                        times (o[3], { -h2, -h2 }, inverse) };
                for (int t = 0; t < 4; ++t)
                {
                    out[t] = e[t] + wo[t];
                    out[t + 4] = e[t] - wo[t];
                }
            }
            for (int u = 0; u < radix; ++u)
                x[static_cast<std::size_t> ((radix * q + u) * h + p)] = out[u];
        }
}

/** The completing radix-4 pass over one group: a, b = x0 +- F1 x1; c, e = x2
    +- F1 x3; rows 0, 2 = a +- F0 c; rows 1, 3 = b -+ i F0 e; for p >= h/2 the
    factors of p - h/2 with F1 times -i and F0 times (1 - i) sqrt (1/2). */
inline void completingPass (std::vector<Complex>& x, std::int64_t h, const float* table, int lanes, bool inverse)
{
    const float h2 = 0.70710677f;
    for (std::int64_t p = 0; p < h; ++p)
    {
        const std::int64_t stored = p < h / 2 ? p : p - h / 2;
        Complex f0 = tableFactor (table, stored, 1, 2, lanes), f1 = tableFactor (table, stored, 2, 2, lanes);
        if (p >= h / 2)
        {
            f1 = minusI (f1, false);
            f0 = times (f0, { h2, -h2 }, false);
        }
        const auto at = [&] (int row) -> Complex& { return x[static_cast<std::size_t> (row * h + p)]; };
        const Complex y1 = times (at (1), f1, inverse), y3 = times (at (3), f1, inverse);
        const Complex a = at (0) + y1, b = at (0) - y1, c = at (2) + y3, e = at (2) - y3;
        const Complex z = times (c, f0, inverse), v = times (e, f0, inverse);
        at (0) = a + z;
        at (2) = a - z;
        at (1) = b + minusI (v, inverse);
        at (3) = b - minusI (v, inverse);
    }
}

/** The leaf kernel on d values in bit-reversed order: each run of 4 through
    the 4-point transform, then the plan's passes over spans 4, 4 r1, ...,
    reading the twiddle table pass after pass (runs of min (lanes, span)). */
inline std::vector<Complex> leafKernel (std::vector<Complex> x, const std::vector<int>& plan, const float* twiddles,
                                        int lanes, bool inverse)
{
    const std::int64_t d = static_cast<std::int64_t> (x.size());
    for (std::int64_t j = 0; j < d; j += 4)
    {
        Complex out[4];
        fourPoint (&x[static_cast<std::size_t> (j)], out, inverse);
        for (int u = 0; u < 4; ++u)
            x[static_cast<std::size_t> (j + u)] = out[u];
    }
    const float* table = twiddles;
    std::int64_t h = 4;
    for (const int radix : plan)
    {
        columnPass (x, h, d / (radix * h), radix, table, h < lanes ? static_cast<int> (h) : lanes, inverse);
        table += 2 * (radix - 1) * h;
        h *= radix;
    }
    return x;
}
} // namespace reference

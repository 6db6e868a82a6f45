#pragma once

#include "primitives/reference/RealFftReference.h"

#include <cstdint>
#include <vector>

// Scalar models of the split complex FFTs' own steps, written from their
// stated arithmetic (each product and sum rounded to float on its own). The
// passes they share with the real FFT's mid-order kernel are modelled by
// reference::midOrderKernel.
namespace reference
{
/** 8 points without tables: E and O the four-point DFTs of the even and odd
    values (from a_j = x_j + x_(j+4), b_j = x_j - x_(j+4)), t_k = O_k times the
    stored (cos, -sin) of W_8^k, products by 1 and 0 included; X_k = E_k + t_k,
    X_(k+4) = E_k - t_k. */
inline std::vector<Complex> splitDirect8 (const std::vector<Complex>& x, float h, bool inverse)
{
    Complex a[4], b[4];
    for (int j = 0; j < 4; ++j)
    {
        a[j] = x[j] + x[j + 4];
        b[j] = x[j] - x[j + 4];
    }
    const Complex even[4] = { a[0] + a[2], minusIForward (b[0], b[2], inverse), a[0] - a[2],
                              minusIForward (b[0], b[2], ! inverse) };
    const Complex odd[4] = { a[1] + a[3], minusIForward (b[1], b[3], inverse), a[1] - a[3],
                             minusIForward (b[1], b[3], ! inverse) };
    const float c[4] = { 1.0f, h, 0.0f, 0.0f - h };
    const float v[4] = { 0.0f, 0.0f - h, -1.0f, 0.0f - h };
    std::vector<Complex> out (8);
    for (int k = 0; k < 4; ++k)
    {
        const Complex o = odd[k];
        const Complex t = inverse ? Complex { c[k] * o.re + v[k] * o.im, c[k] * o.im - v[k] * o.re }
                                  : Complex { c[k] * o.re - v[k] * o.im, c[k] * o.im + v[k] * o.re };
        out[k] = even[k] + t;
        out[k + 4] = even[k] - t;
    }
    return out;
}

/** The last radix-8 pass of an N = 8a point FFT for j = 0 .. count - 1: y holds
    the eight sub-transforms one after another (Y_m[j] = y[m a + j]); t_m =
    Y_m[j] times (cos, -sin) of 2 pi m j / N from the sine table of order T; the
    radix-8 butterfly of t_0 .. t_7 gives X_k at position j + k a. Positions
    with j >= count keep the values of `untouched`. */
inline std::vector<Complex> finalRadix8 (const std::vector<Complex>& y, std::int64_t count, const std::vector<float>& t,
                                         int T, float h, bool inverse, std::vector<Complex> untouched)
{
    const std::int64_t a = static_cast<std::int64_t> (y.size()) / 8;
    for (std::int64_t j = 0; j < count; ++j)
    {
        Complex b[8];
        for (int m = 0; m < 8; ++m)
        {
            const Complex v = y[static_cast<std::size_t> (m * a + j)];
            const Complex w = twiddle (t, T, 8 * a, m * j);
            b[m] = m == 0 ? v
                 : inverse ? Complex { w.re * v.re + w.im * v.im, w.re * v.im - w.im * v.re }
                           : Complex { w.re * v.re - w.im * v.im, w.re * v.im + w.im * v.re };
        }
        Complex out[8];
        butterfly (b, out, 8, h, inverse);
        for (int k = 0; k < 8; ++k)
            untouched[static_cast<std::size_t> (j + k * a)] = out[k];
    }
    return untouched;
}
} // namespace reference

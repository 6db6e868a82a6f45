#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Scalar models of the real FFT's kernels, written from the stated arithmetic
// of each step (every product, sum and difference rounded to float on its own),
// never from the kernels: the tests compare the kernels with them bit for bit.
namespace reference
{
struct Complex
{
    float re = 0.0f, im = 0.0f;
};

inline Complex operator+ (Complex a, Complex b) { return { a.re + b.re, a.im + b.im }; }
inline Complex operator- (Complex a, Complex b) { return { a.re - b.re, a.im - b.im }; }
inline Complex conj (Complex a) { return { a.re, -a.im }; }
inline Complex scaled (Complex a, float s) { return { a.re * s, a.im * s }; }

/** -i v (forward) or +i v (inverse). */
inline Complex rot (Complex v, bool inverse) { return inverse ? Complex { -v.im, v.re } : Complex { v.im, -v.re }; }

/** a - i b (forward) or a + i b (inverse), as the sums of parts a kernel forms. */
inline Complex minusIForward (Complex a, Complex b, bool inverse)
{
    return inverse ? Complex { a.re - b.im, a.im + b.re } : Complex { a.re + b.im, a.im - b.re };
}

inline std::vector<Complex> toComplex (const std::vector<float>& interleaved)
{
    std::vector<Complex> z (interleaved.size() / 2);
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = { interleaved[2 * i], interleaved[2 * i + 1] };
    return z;
}

inline std::vector<float> toFloats (const std::vector<Complex>& z)
{
    std::vector<float> out (2 * z.size());
    for (std::size_t i = 0; i < z.size(); ++i)
    {
        out[2 * i] = z[i].re;
        out[2 * i + 1] = z[i].im;
    }
    return out;
}

//==============================================================================
/** The quarter-wave sine table of order q: sin (2 pi i / 2^q) for i <= 2^q/8
    from the sine, above from the cosine of the complementary angle, in double
    and rounded to float. (Order 10 is the static table.) */
inline std::vector<float> sineTable (int q)
{
    const std::int64_t n = std::int64_t { 1 } << q;
    const double step = 6.283185307179586 / static_cast<double> (n);
    std::vector<float> t (static_cast<std::size_t> (n / 4 + 1));
    for (std::int64_t i = 0; i <= n / 4; ++i)
        t[i] = static_cast<float> (i <= n / 8 ? std::sin (step * i) : std::cos (step * (n / 4 - i)));
    return t;
}

/** cos and -sin of 2 pi q / L from the sine table t of order T, by quadrant;
    a negated value is 0 - t[i]. */
inline Complex twiddle (const std::vector<float>& t, int T, std::int64_t L, std::int64_t q)
{
    const std::int64_t u = (std::int64_t { 1 } << T) / L;
    const auto at = [&] (std::int64_t i) { return t[static_cast<std::size_t> (i * u)]; };
    const auto negated = [&] (std::int64_t i) { return 0.0f - at (i); };
    q %= L;
    const std::int64_t quarter = L / 4;
    const double angle = static_cast<double> (q) / static_cast<double> (L);
    if (angle <= 0.25)
        return { at (quarter - q), negated (q) };
    if (angle <= 0.5)
        return { negated (q - quarter), negated (2 * quarter - q) };
    if (angle <= 0.75)
        return { negated (3 * quarter - q), at (q - 2 * quarter) };
    return { at (q - 3 * quarter), at (L - q) };
}

//==============================================================================
// Half-size complex kernels: d = rows x radix points, n = r + rows s; a
// radix-point transform over s for every r; bin k of row r times
// W_d^(r k) for k >= 1 (Y c + swap (Y) (s, -s), c and s the floats nearest cos
// and sin); a rows-point transform over r whose bin j is X[k + radix j].

enum class ScalePoint
{
    none,
    results,
    finalButterflyOperands,
    inputs
};

inline void transform4 (const Complex* a, Complex* bins, bool inverse, bool scaleOperands, float scale)
{
    Complex A = a[0] + a[2], B = a[0] - a[2], U = a[1] + a[3], rotV = rot (a[1] - a[3], inverse);
    if (scaleOperands)
    {
        A = scaled (A, scale);
        B = scaled (B, scale);
        U = scaled (U, scale);
        rotV = scaled (rotV, scale);
    }
    bins[0] = A + U;
    bins[1] = B + rotV;
    bins[2] = A - U;
    bins[3] = B - rotV;
}

inline void transform8 (const Complex* t, Complex* bins, bool inverse)
{
    const float h = 0.70710677f;
    Complex a[4];
    for (int r = 0; r < 4; ++r)
        a[r] = t[r] + t[r + 4];
    const Complex e0 = t[0] - t[4], e2 = t[6] - t[2];
    const Complex p = scaled (t[7] - t[3], h), q = scaled (t[1] - t[5], h);
    const Complex m = p + q, n = p - q;
    const Complex A0 = a[0] + a[2], A1 = a[3] + a[1], B0 = a[0] - a[2], B1 = a[3] - a[1];
    bins[0] = A0 + A1;
    bins[4] = A0 - A1;
    bins[2] = B0 - rot (B1, inverse);
    bins[6] = B0 + rot (B1, inverse);
    bins[1] = (e0 + m) - rot (e2 + n, inverse);
    bins[7] = (e0 + m) + rot (e2 + n, inverse);
    bins[3] = (e0 - m) - rot (n - e2, inverse);
    bins[5] = (e0 - m) + rot (n - e2, inverse);
}

inline std::vector<Complex> halfSizeKernel (std::vector<Complex> z, int rows, int radix, bool inverse,
                                            ScalePoint point, float scale)
{
    const int d = rows * radix;
    if (point == ScalePoint::inputs)
        for (auto& v : z)
            v = scaled (v, scale);

    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<Complex> rowBins (static_cast<std::size_t> (d)); // [r * radix + k]
    for (int r = 0; r < rows; ++r)
    {
        Complex in[8], out[8];
        for (int s = 0; s < radix; ++s)
            in[s] = z[r + rows * s];
        radix == 4 ? transform4 (in, out, inverse, false, 1.0f) : transform8 (in, out, inverse);
        for (int k = 0; k < radix; ++k)
        {
            Complex y = out[k];
            if (k >= 1)
            {
                const float c = static_cast<float> (std::cos (twoPi * r * k / d));
                const float s = static_cast<float> (std::sin (twoPi * r * k / d));
                // Forward y e^(-it): (re c + im s, im c - re s); inverse: (re c - im s, im c + re s).
                y = inverse ? Complex { y.re * c - y.im * s, y.im * c + y.re * s }
                            : Complex { y.re * c + y.im * s, y.im * c - y.re * s };
            }
            rowBins[r * radix + k] = y;
        }
    }

    std::vector<Complex> x (static_cast<std::size_t> (d));
    for (int k = 0; k < radix; ++k)
    {
        Complex in[8], out[8];
        for (int r = 0; r < rows; ++r)
            in[r] = rowBins[r * radix + k];
        if (rows == 4)
            transform4 (in, out, inverse, point == ScalePoint::finalButterflyOperands, scale);
        else
            transform8 (in, out, inverse);
        for (int j = 0; j < rows; ++j)
            x[k + radix * j] = point == ScalePoint::results ? scaled (out[j], scale) : out[j];
    }
    return x;
}

//==============================================================================
/** The factors of bin k of the recombination of order b from its sine table:
    forward direct (0.5 cos, 0.5 - 0.5 sin in double), inverse direct and the
    two-level parts (cos, 0 - sin). */
inline Complex recombinationFactor (const std::vector<float>& t, int T, int b, std::int64_t k, bool forwardDirect)
{
    const std::int64_t stride = std::int64_t { 1 } << (T - b);
    const std::int64_t quarter = (std::int64_t { 1 } << b) / 4;
    const float sine = t[static_cast<std::size_t> (k * stride)];
    const float cosine = t[static_cast<std::size_t> ((quarter - k) * stride)];
    if (forwardDirect)
        return { 0.5f * cosine, static_cast<float> (0.5 - 0.5 * static_cast<double> (sine)) };
    return { cosine, 0.0f - sine };
}

/** Forward recombination (in place on d slots, slot 0 untouched) or inverse
    pre-pass (src into dst, slots 1 .. d-1) of order b = log2 (2d). */
inline std::vector<Complex> recombination (const std::vector<Complex>& z, const std::vector<float>& t, int T, int b,
                                           bool forward, bool twoLevel)
{
    const std::int64_t d = static_cast<std::int64_t> (z.size());
    std::vector<Complex> out = z;
    for (std::int64_t k = 1; k <= d / 2; ++k)
    {
        const std::int64_t j = d - k;
        const Complex zk = z[k], zj = z[j];
        Complex low, mirror;
        if (! twoLevel)
        {
            const Complex f = recombinationFactor (t, T, b, k, forward);
            const float A = f.re, B = f.im;
            const Complex D = zk - conj (zj);
            if (forward)
            {
                const Complex W { B * D.re + A * D.im, B * D.im - A * D.re };
                low = conj (zj) + W;
                mirror = { zk.re - W.re, W.im - zk.im };
            }
            else
            {
                const Complex S = zk + conj (zj);
                const Complex V { B * D.re - A * D.im, B * D.im + A * D.re };
                low = S + V;
                mirror = { S.re - V.re, V.im - S.im };
            }
        }
        else
        {
            const std::int64_t block = (k - 1) / 1024;
            const Complex c = recombinationFactor (t, T, b, 1024 * block, false);
            const Complex f = recombinationFactor (t, T, b, k - 1024 * block, false);
            const Complex tw { c.re * f.re - c.im * f.im, c.re * f.im + c.im * f.re };
            if (forward)
            {
                const Complex E = scaled (zk + conj (zj), 0.5f);
                const Complex H = scaled (zk - conj (zj), 0.5f);
                const Complex W { tw.im * H.re + tw.re * H.im, tw.im * H.im - tw.re * H.re };
                low = E + W;
                mirror = { E.re - W.re, W.im - E.im };
            }
            else
            {
                const Complex D = zk - conj (zj);
                const Complex S = zk + conj (zj);
                const Complex V { tw.im * D.re - tw.re * D.im, tw.im * D.im + tw.re * D.re };
                low = S + V;
                mirror = { S.re - V.re, V.im - S.im };
            }
        }
        out[k] = low;
        out[j] = mirror; // for k = d/2 the mirrored result is the one that stays
    }
    return out;
}

//==============================================================================
/** The radix-4 or radix-8 butterfly of the rotated residues b into out[q]. */
inline void butterfly (const Complex* b, Complex* out, int radix, float h, bool inverse)
{
    if (radix == 4)
    {
        out[0] = (b[0] + b[2]) + (b[1] + b[3]);
        out[2] = (b[0] + b[2]) - (b[1] + b[3]);
        out[1] = minusIForward (b[0] - b[2], b[1] - b[3], inverse);
        out[3] = minusIForward (b[0] - b[2], b[1] - b[3], ! inverse);
    }
    else
    {
        const Complex e0 = b[0] + b[4], e1 = b[0] - b[4], e2 = b[2] + b[6], e3 = b[2] - b[6];
        const Complex o0 = b[1] + b[5], o1 = b[1] - b[5], o2 = b[3] + b[7], o3 = b[3] - b[7];
        out[0] = (e0 + e2) + (o0 + o2);
        out[4] = (e0 + e2) - (o0 + o2);
        out[2] = minusIForward (e0 - e2, o0 - o2, inverse);
        out[6] = minusIForward (e0 - e2, o0 - o2, ! inverse);
        // Forward: P = h (1 - i) (o1 - i o3), Q = -h (1 + i) (o1 + i o3); inverse conjugated.
        const float minusH = 0.0f - h;
        Complex P, Q;
        if (! inverse)
        {
            const float pa = h * (o1.re + o3.im), pb = h * (o1.im - o3.re);
            const float qa = minusH * (o1.re - o3.im), qb = minusH * (o1.im + o3.re);
            P = { pa + pb, pb - pa };
            Q = { qa - qb, qa + qb };
        }
        else
        {
            const float pa = h * (o1.re - o3.im), pb = h * (o1.im + o3.re);
            const float qa = minusH * (o1.re + o3.im), qb = minusH * (o1.im - o3.re);
            P = { pa - pb, pa + pb };
            Q = { qa + qb, qb - qa };
        }
        const Complex towards1 = minusIForward (e1, e3, inverse);
        const Complex towards3 = minusIForward (e1, e3, ! inverse);
        out[1] = towards1 + P;
        out[5] = towards1 - P;
        out[3] = towards3 + Q;
        out[7] = towards3 - Q;
    }
}

/** The mid-order kernel's general scheme for n points: the radix-4 first pass
    over the bit-reversed input, then the twiddled passes of the plan (radix 4
    or 8, W^(rho k) from the sine table of order T, butterflies with h); 8
    points by one radix-8 butterfly. */
inline std::vector<Complex> midOrderKernel (const std::vector<Complex>& x, const std::vector<int>& plan,
                                            const std::vector<float>& t, int T, float h, bool inverse)
{
    const std::int64_t n = static_cast<std::int64_t> (x.size());
    if (n == 8)
    {
        // Computed directly: the radix-8 butterfly of the inputs in natural order.
        std::vector<Complex> out (8);
        butterfly (x.data(), out.data(), 8, h, inverse);
        return out;
    }
    int e = 0;
    while ((std::int64_t { 1 } << e) < n)
        ++e;
    const auto reverse = [] (std::int64_t value, int bits) {
        std::int64_t reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((value >> b) & 1) << (bits - 1 - b);
        return reversed;
    };

    std::vector<Complex> work (static_cast<std::size_t> (n));
    for (std::int64_t B = 0; B < n / 4; ++B)
    {
        const Complex a = x[B], b = x[B + n / 2], c = x[B + n / 4], d = x[B + 3 * n / 4];
        const std::int64_t at = 4 * reverse (B, e - 2);
        work[at] = (a + b) + (c + d);
        work[at + 1] = minusIForward (a - b, c - d, inverse);
        work[at + 2] = (a + b) - (c + d);
        work[at + 3] = minusIForward (a - b, c - d, ! inverse);
    }

    const auto rotateBy = [inverse] (Complex a, Complex w) {
        return inverse ? Complex { w.re * a.re + w.im * a.im, w.re * a.im - w.im * a.re }
                       : Complex { w.re * a.re - w.im * a.im, w.re * a.im + w.im * a.re };
    };

    std::int64_t M = 4;
    for (const int radix : plan)
    {
        const std::int64_t L = radix * M;
        for (std::int64_t stretch = 0; stretch < n; stretch += L)
            for (std::int64_t k = 0; k < M; ++k)
            {
                Complex b[8];
                for (int s = 0; s < radix; ++s)
                {
                    const int rho = static_cast<int> (reverse (s, radix == 4 ? 2 : 3));
                    const Complex a = work[stretch + s * M + k];
                    b[rho] = rho == 0 ? a : rotateBy (a, twiddle (t, T, L, rho * k));
                }
                Complex out[8];
                butterfly (b, out, radix, h, inverse);
                for (int q = 0; q < radix; ++q)
                    work[stretch + q * M + k] = out[q];
            }
        M = L;
    }
    return work;
}
} // namespace reference

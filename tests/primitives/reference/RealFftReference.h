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
// Direct real kernels of orders 2 to 4: N = 4, 8, 16 real floats to the packed
// spectrum (X0, X(N/2), Re X1, Im X1, ...) and back, unnormalised. Each value
// below is one rounded float operation in the stated grouping; a scaled member
// multiplies exactly its first-stage values by s, nothing else.

struct DirectConstants
{
    static constexpr float h = 0.70710677f;  ///< 0x3F3504F3
    static constexpr float r2 = 1.4142135f;  ///< 0x3FB504F3
    static constexpr float w1 = 0.9238795f;  ///< cos (pi / 8)
    static constexpr float w3 = 0.38268343f; ///< sin (pi / 8)
};

/** Orders 2 to 4: the forward (or inverse) direct kernel's outputs for x;
    scaled: times s at the first stage. */
inline std::vector<float> directKernel (const std::vector<float>& x, bool inverse, bool scaled, float s)
{
    using C = DirectConstants;
    const float h = C::h, minusH = -C::h, r2 = C::r2, minusR2 = -C::r2;
    const float w1 = C::w1, w3 = C::w3, minusW1 = -C::w1, minusW3 = -C::w3;
    const auto first = [&] (float value) { return scaled ? value * s : value; };
    std::vector<float> y (x.size());
    const auto& p = x;

    if (x.size() == 4 && ! inverse)
    {
        const float a0 = first (x[0] + x[2]), a1 = first (x[1] + x[3]);
        const float b0 = first (x[0] - x[2]), b1 = first (x[3] - x[1]);
        y = { a0 + a1, a0 - a1, b0, b1 };
    }
    else if (x.size() == 4)
    {
        const float u = first (p[0] + p[1]), v = first (p[0] - p[1]), e = first (p[2] + p[2]), f = first (p[3] + p[3]);
        y = { u + e, v - f, u - e, v + f };
    }
    else if (x.size() == 8 && ! inverse)
    {
        float a[4], b[4];
        for (int j = 0; j < 4; ++j)
        {
            a[j] = first (x[j] + x[j + 4]);
            b[j] = first (x[j] - x[j + 4]);
        }
        const float t = (b[1] - b[3]) * h, w = (b[1] + b[3]) * minusH;
        y = { (a[0] + a[2]) + (a[1] + a[3]), (a[0] + a[2]) - (a[1] + a[3]), b[0] + t, w - b[2],
              a[0] - a[2], 0.0f - (a[1] - a[3]), b[0] - t, b[2] + w };
    }
    else if (x.size() == 8)
    {
        const float u = first (p[0] + p[1]), v = first (p[0] - p[1]), e = first (p[4] + p[4]), f = first (p[5] + p[5]);
        const float G = first (p[2] + p[6]), Q = first (p[2] - p[6]), L = first (p[3] + p[7]), Z = first (p[3] - p[7]);
        y[0] = (u + e) + (G + G);
        y[4] = (u + e) - (G + G);
        y[2] = (u - e) - (Z + Z);
        y[6] = (u - e) + (Z + Z);
        y[1] = (v - f) + (Q - L) * r2;
        y[5] = (v - f) - (Q - L) * r2;
        y[3] = (v + f) + (Q + L) * minusR2;
        y[7] = (v + f) - (Q + L) * minusR2;
    }
    else if (x.size() == 16 && ! inverse)
    {
        float a[8], b[4], n[8];
        for (int j = 0; j < 8; ++j)
            a[j] = first (x[j] + x[j + 8]);
        for (int j = 0; j < 4; ++j)
            b[j] = first (x[j] - x[j + 8]);
        for (int j = 4; j < 8; ++j)
            n[j] = first (x[j + 8] - x[j]);

        float A[4], B[4];
        for (int j = 0; j < 4; ++j)
        {
            A[j] = a[j] + a[j + 4];
            B[j] = a[j] - a[j + 4];
        }
        const float H1 = B[1] * h + B[3] * minusH, H2 = B[3] * minusH - B[1] * h;
        y[0] = (A[0] + A[2]) + (A[1] + A[3]);
        y[1] = (A[0] + A[2]) - (A[1] + A[3]);
        y[8] = A[0] - A[2];
        y[9] = A[3] - A[1];
        y[4] = H1 + B[0];
        y[5] = H2 - B[2];
        y[12] = B[0] - H1;
        y[13] = H2 + B[2];

        const Complex c0 { b[0], n[4] };
        const Complex c2 { (b[2] + n[6]) * h, (n[6] - b[2]) * h };
        const Complex c1 { w1 * b[1] - minusW3 * n[5], b[1] * minusW3 + n[5] * w1 };
        const Complex c3 { w3 * b[3] - minusW1 * n[7], b[3] * minusW1 + n[7] * w3 };
        y[2] = (c0.re + c2.re) + (c1.re + c3.re);
        y[3] = (c0.im + c2.im) + (c1.im + c3.im);
        y[6] = (c0.re - c2.re) - (c1.im - c3.im);
        y[7] = (c3.re - c1.re) - (c0.im - c2.im);
        y[10] = (c0.re - c2.re) + (c1.im - c3.im);
        y[11] = (c3.re - c1.re) + (c0.im - c2.im);
        y[14] = (c0.re + c2.re) - (c1.re + c3.re);
        y[15] = (c1.im + c3.im) - (c0.im + c2.im);
    }
    else if (x.size() == 16)
    {
        const float u = first (p[0] + p[1]), v = first (p[0] - p[1]), e = first (p[8] + p[8]), f = first (p[9] + p[9]);
        const float G2 = first (p[4] + p[12]), Q2 = first (p[4] - p[12]), L2 = first (p[5] + p[13]), Z2 = first (p[5] - p[13]);
        const float G1 = first (p[2] + p[14]), Q1 = first (p[2] - p[14]), L1 = first (p[3] + p[15]), Z1 = first (p[3] - p[15]);
        const float G3 = first (p[10] + p[6]), Q3 = first (p[10] - p[6]), L3 = first (p[11] + p[7]), Z3 = first (p[11] - p[7]);

        const float E0 = (u + e) + (G2 + G2), O0 = (G1 + G3) + (G1 + G3);
        y[0] = E0 + O0;
        y[8] = E0 - O0;
        const float E4 = (u + e) - (G2 + G2), O4 = (Z1 + Z3) + (Z1 + Z3);
        y[4] = E4 - O4;
        y[12] = E4 + O4;
        const float E2 = (u - e) - (Z2 + Z2), m2 = ((G1 - G3) - (Z1 - Z3)) * h, O2 = m2 + m2;
        y[2] = E2 + O2;
        y[10] = E2 - O2;
        const float E6 = (u - e) + (Z2 + Z2), m6 = ((G1 - G3) + (Z1 - Z3)) * h, O6 = m6 + m6;
        y[6] = E6 - O6;
        y[14] = E6 + O6;
        const float E1 = (v - f) + (Q2 - L2) * r2, k1 = (Q1 - L3) * w1 + (L1 + Q3) * minusW3, O1 = k1 + k1;
        y[1] = E1 + O1;
        y[9] = E1 - O1;
        const float E5 = (v - f) - (Q2 - L2) * r2, k5 = (L1 + Q3) * w1 - (Q1 - L3) * minusW3, O5 = k5 + k5;
        y[5] = E5 - O5;
        y[13] = E5 + O5;
        const float E3 = (v + f) + (Q2 + L2) * minusR2, k3 = (Q1 + L3) * w3 + (L1 - Q3) * minusW1, O3 = k3 + k3;
        y[3] = E3 + O3;
        y[11] = E3 - O3;
        const float E7 = (v + f) - (Q2 + L2) * minusR2, k7 = (L1 - Q3) * w3 - (Q1 + L3) * minusW1, O7 = k7 + k7;
        y[7] = E7 - O7;
        y[15] = E7 + O7;
    }
    return y;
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

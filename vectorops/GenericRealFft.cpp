#include "vectorops/GenericRealFft.h"

#include <cmath>
#include <utility>

// The real transform of n samples runs as a complex transform of m = n/2 values
// z[j] = x[2j] + i x[2j + 1] followed by a split pass that separates the spectra
// of the even and odd samples.
//
// The complex transform takes its input in bit-reversed order and leaves its
// output in natural order. Each radix-2 step of span s pairs the positions
// b + 2sq and b + 2sq + s (b < s) and multiplies the difference by one factor
// per group q: omega^rev(q), omega = e^(+2 pi i / m), rev reversing q over
// log2 (m/2) bits. Because that factor depends on q alone, the factors are kept
// in one table in bit-reversed order and every stage reads it from its start;
// the same table also serves every smaller transform. Two radix-2 steps are
// fused into one radix-4 stage whose group g needs w1 = omega^rev4(g) (the
// table's entry g, rev4 reversing over log2 (m/4) bits) and its square and cube.
//
// The complex transform uses the exponent sign +; the split pass stores
// conjugated imaginary parts, which turns the result into the e^(-i) spectrum.

namespace
{
struct Complex
{
    float re;
    float im;
};

inline Complex operator+ (Complex a, Complex b) { return { a.re + b.re, a.im + b.im }; }
inline Complex operator- (Complex a, Complex b) { return { a.re - b.re, a.im - b.im }; }
inline Complex operator* (Complex a, Complex b) { return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re }; }
inline Complex timesI (Complex a) { return { -a.im, a.re }; }
inline Complex conjugate (Complex a) { return { a.re, -a.im }; }

inline Complex load (const float* a, int index) { return { a[2 * index], a[2 * index + 1] }; }

inline void store (float* a, int index, Complex value)
{
    a[2 * index] = value.re;
    a[2 * index + 1] = value.im;
}

int log2Exact (int powerOfTwo)
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
}

/** Puts the numValues complex values of a into bit-reversed order. The index is
    split into a high part, an optional middle bit and a low part; workArea
    receives the reversal table of the low part (at most sqrt (numValues) ints). */
void genBitReverse (int numValues, int* workArea, float* a)
{
    const int bits = log2Exact (numValues);
    const int lowBits = bits / 2;
    const int middleBits = bits - 2 * lowBits;
    const int partSize = 1 << lowBits;

    int* reversed = workArea;
    reversed[0] = 0;
    for (int t = 1; t < partSize; ++t)
        reversed[t] = (reversed[t >> 1] >> 1) | ((t & 1) << (lowBits - 1));

    for (int high = 0; high < partSize; ++high)
        for (int middle = 0; middle < (1 << middleBits); ++middle)
            for (int low = 0; low < partSize; ++low)
            {
                const int index = (high << (lowBits + middleBits)) | (middle << lowBits) | low;
                const int target = (reversed[low] << (lowBits + middleBits)) | (middle << lowBits) | reversed[high];
                if (index < target)
                {
                    std::swap (a[2 * index], a[2 * target]);
                    std::swap (a[2 * index + 1], a[2 * target + 1]);
                }
            }
}

/** Twiddle table of nw floats: the nw/2 factors e^(+2 pi i c / (2 nw)), c < nw/2,
    in bit-reversed order. */
void genMakeTwiddles (int nw, int* ip, float* w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;

    const int nwh = nw / 2;
    const float delta = std::atan (1.0f) / static_cast<float> (nwh);
    w[0] = 1.0f;
    w[1] = 0.0f;
    w[nwh] = std::cos (delta * static_cast<float> (nwh));
    w[nwh + 1] = w[nwh];
    // The second eighth of the circle mirrors the first.
    for (int j = 2; j < nwh; j += 2)
    {
        const float x = std::cos (delta * static_cast<float> (j));
        const float y = std::sin (delta * static_cast<float> (j));
        w[j] = x;
        w[j + 1] = y;
        w[nw - j] = y;
        w[nw - j + 1] = x;
    }
    genBitReverse (nw / 2, ip + 2, w);
}

/** Cosine table of the split pass: c[j] = cos (j pi / (2 nc)) / 2 and
    c[nc - j] = sin (j pi / (2 nc)) / 2 for 0 < j < nc/2. */
void genMakeCosTable (int nc, int* ip, float* c)
{
    ip[1] = nc;
    if (nc <= 1)
        return;

    const int nch = nc / 2;
    const float delta = std::atan (1.0f) / static_cast<float> (nch);
    c[0] = std::cos (delta * static_cast<float> (nch));
    c[nch] = 0.5f * c[0];
    for (int j = 1; j < nch; ++j)
    {
        c[j] = 0.5f * std::cos (delta * static_cast<float> (j));
        c[nc - j] = 0.5f * std::sin (delta * static_cast<float> (j));
    }
}

//==============================================================================
struct GroupTwiddles
{
    Complex w1;
    Complex w2;
    Complex w3;
};

/** Factors of radix-4 group g (g > 0). w2 = w1^2 is the table's entry g/2, turned
    by a quarter for odd g; w3 = w1^3 follows from cos 3t = cos t - 2 sin 2t sin t
    and sin 3t = 2 sin 2t cos t - sin t. */
inline GroupTwiddles groupTwiddles (const float* w, int g)
{
    const Complex w1 = load (w, g);
    const Complex half = load (w, g / 2);
    const Complex w2 = (g % 2 == 0) ? half : timesI (half);
    const Complex w3 { w1.re - 2.0f * w2.im * w1.im, 2.0f * w2.im * w1.re - w1.im };
    return { w1, w2, w3 };
}

/** The first half of a radix-4 butterfly over the positions p, p + span, p + 2 span,
    p + 3 span: the sums and differences of its two pairs. */
struct ButterflyHalf
{
    Complex x0; // a0 + a1
    Complex x1; // a0 - a1
    Complex x2; // a2 + a3
    Complex x3; // a2 - a3
};

inline ButterflyHalf firstHalf (const float* a, int p, int span)
{
    const Complex a0 = load (a, p);
    const Complex a1 = load (a, p + span);
    const Complex a2 = load (a, p + 2 * span);
    const Complex a3 = load (a, p + 3 * span);
    return { a0 + a1, a0 - a1, a2 + a3, a2 - a3 };
}

/** Radix-4 butterfly over the positions p, p + span, p + 2 span, p + 3 span; the
    outputs 1, 2 and 3 are multiplied by w1, w2 and w3. */
inline void butterfly (float* a, int p, int span, const GroupTwiddles& t)
{
    const auto [x0, x1, x2, x3] = firstHalf (a, p, span);
    store (a, p, x0 + x2);
    store (a, p + span, t.w1 * (x1 + timesI (x3)));
    store (a, p + 2 * span, t.w2 * (x0 - x2));
    store (a, p + 3 * span, t.w3 * (x1 - timesI (x3)));
}

/** The butterfly of group 1, whose factors are e^(i pi/4), i and e^(3i pi/4).
    With c = cos (pi/4) from the table (entry 1 is (c, c)) the products take the
    published form c (re - im), c (re + im) rather than a general complex
    multiply; the two round differently, and this one fixes the result bits. */
inline void butterflyEighthTurn (float* a, int p, int span, float c)
{
    const auto [x0, x1, x2, x3] = firstHalf (a, p, span);
    store (a, p, x0 + x2);
    store (a, p + 2 * span, { x2.im - x0.im, x0.re - x2.re });
    const Complex u { x1.re - x3.im, x1.im + x3.re };
    store (a, p + span, { c * (u.re - u.im), c * (u.im + u.re) });
    const Complex v { x3.im + x1.re, x3.re - x1.im };
    store (a, p + 3 * span, { c * (v.im - v.re), c * (v.im + v.re) });
}

/** The butterfly of group 0, whose factors are all 1; the last stage can
    conjugate its outputs. */
inline void butterflyUntwiddled (float* a, int p, int span, bool conjugateOutput)
{
    const auto [x0, x1, x2, x3] = firstHalf (a, p, span);
    Complex y[4] = { x0 + x2, x1 + timesI (x3), x0 - x2, x1 - timesI (x3) };
    for (int i = 0; i < 4; ++i)
        store (a, p + i * span, conjugateOutput ? conjugate (y[i]) : y[i]);
}

/** First radix-4 stage (span 1) over the m complex values (m >= 8): one butterfly per group. */
void genComplexFirstStage (int m, float* a, const float* w)
{
    butterflyUntwiddled (a, 0, 1, false);
    butterflyEighthTurn (a, 4, 1, w[2]);
    for (int g = 2; g < m / 4; ++g)
        butterfly (a, 4 * g, 1, groupTwiddles (w, g));
}

/** Radix-4 stage of the given span over the m complex values: groups of 4 x span values. */
void genComplexMiddleStage (int m, int span, float* a, const float* w)
{
    for (int j = 0; j < span; ++j)
        butterflyUntwiddled (a, j, span, false);

    for (int j = 0; j < span; ++j)
        butterflyEighthTurn (a, 4 * span + j, span, w[2]);

    for (int g = 2; g < m / (4 * span); ++g)
    {
        const GroupTwiddles twiddles = groupTwiddles (w, g);
        const int groupStart = 4 * span * g;
        for (int j = 0; j < span; ++j)
            butterfly (a, groupStart + j, span, twiddles);
    }
}

/** The stages of the complex transform of n floats (m = n/2 complex values, input
    bit-reversed). The last stage is a single group without factors: radix 4 when
    4 x span = m, radix 2 otherwise. Conjugating its outputs gives the transform
    with exponent sign - of conjugated input. */
void genComplexTransform (int n, float* a, const float* w, bool conjugateOutput)
{
    const int m = n / 2;
    int span = 1;
    if (m > 4)
    {
        genComplexFirstStage (m, a, w);
        span = 4;
        while (4 * span < m)
        {
            genComplexMiddleStage (m, span, a, w);
            span *= 4;
        }
    }

    if (4 * span == m)
    {
        for (int j = 0; j < span; ++j)
            butterflyUntwiddled (a, j, span, conjugateOutput);
        return;
    }

    for (int j = 0; j < span; ++j)
    {
        const Complex a0 = load (a, j);
        const Complex a1 = load (a, j + span);
        store (a, j, conjugateOutput ? conjugate (a0 + a1) : a0 + a1);
        store (a, j + span, conjugateOutput ? conjugate (a0 - a1) : a0 - a1);
    }
}

/** Z[k] = sum of z[j] e^(+2 pi i j k / m), natural order out. */
void genComplexForward (int n, float* a, const float* w)
{
    genComplexTransform (n, a, w, false);
}

/** conj (sum of z[j] e^(+2 pi i j k / m)): with conjugated input, the transform
    with exponent sign -. */
void genComplexBackward (int n, float* a, const float* w)
{
    genComplexTransform (n, a, w, true);
}

//==============================================================================
/** Splits the complex spectrum Z of the m = n/2 values into the real spectrum:
    bins k and m - k for 0 < k < m/2. G_k = wkr + i wki = (1 + i e^(2 pi i k / n)) / 2
    comes from the cosine table; the stored imaginary parts are conjugated. */
void genRealPostPass (int n, float* a, int nc, const float* c)
{
    const int m = n / 2;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const float wkr = 0.5f - c[nc - kk];
        const float wki = c[kk];
        const float xr = a[j] - a[k];
        const float xi = a[j + 1] + a[k + 1];
        const float yr = wkr * xr - wki * xi;
        const float yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] = yi - a[j + 1];
        a[k] += yr;
        a[k + 1] = yi - a[k + 1];
    }
}

/** Inverse of the post-pass: rebuilds the conjugated half-size spectrum conj (Z)
    from the real spectrum, bin 0 and bin m/2 included. */
void genRealPrePass (int n, float* a, int nc, const float* c)
{
    const int m = n / 2;
    const int ks = 2 * nc / m;
    int kk = 0;
    a[1] = -a[1];
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const float wkr = 0.5f - c[nc - kk];
        const float wki = c[kk];
        const float xr = a[j] - a[k];
        const float xi = a[j + 1] + a[k + 1];
        const float yr = wkr * xr - wki * xi;
        const float yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
    a[m + 1] = -a[m + 1];
}
} // namespace

//==============================================================================
// For n = 4 the bit reversal, the split passes and the complex stages reduce
// to one 2-point butterfly, so one path serves every size.
void genRealFft (int n, int direction, float* a, int* ip, float* w)
{
    int nw = ip[0];
    if (n > 4 * nw)
    {
        nw = n / 4;
        genMakeTwiddles (nw, ip, w);
    }

    int nc = ip[1];
    if (n > 4 * nc)
    {
        nc = n / 4;
        genMakeCosTable (nc, ip, w + nw);
    }

    const int quarterBin = n / 2 + 1; // imaginary part of bin n/4, which the split passes skip

    if (direction >= 0)
    {
        genBitReverse (n / 2, ip + 2, a);
        genComplexForward (n, a, w);
        genRealPostPass (n, a, nc, w + nw);

        // Z[0] = X[0]/2 + X[n/2]/2 + i (X[0]/2 - X[n/2]/2) for real input.
        const float difference = a[0] - a[1];
        a[0] += a[1];
        a[1] = difference;
        a[quarterBin] = -a[quarterBin];
        return;
    }

    a[quarterBin] = -a[quarterBin];
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    genRealPrePass (n, a, nc, w + nw);
    genBitReverse (n / 2, ip + 2, a);
    genComplexBackward (n, a, w);
}

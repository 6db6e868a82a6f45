// The direct real kernels: fixed scalar transforms of N = 1 .. 32 real floats
// straight into the packed spectrum, and back. Every variant compiles the same
// expressions in the same order, so all give the same bits. A scaled member
// multiplies its first-stage values by the scale, nothing else; src may equal
// dst (every input is read before the first output is written).
//
// A target header (see simd/Sse2Ops.h): included inside a variant's region and
// namespace, after <cstring>.

namespace direct
{
// The float nearest to each value.
constexpr float h = 0.70710677f;   // sqrt (1/2), bits 0x3F3504F3
constexpr float r2 = 1.4142135f;   // sqrt (2), bits 0x3FB504F3
constexpr float cos1 = 0.98078525f; // cos (t pi / 16), t = 1 .. 7
constexpr float cos2 = 0.9238795f;
constexpr float cos3 = 0.8314696f;
constexpr float cos5 = 0.55557024f;
constexpr float cos6 = 0.38268343f;
constexpr float cos7 = 0.19509032f;

template <bool scaled>
inline float scaleIf (float value, float scale)
{
    if constexpr (scaled)
        return value * scale;
    else
        return value;
}

/** A complex value of the odd-bin paths. */
struct Pair
{
    float re, im;
};

//==============================================================================
template <bool scaled>
inline void forward2 (const float* x, float* y, float s)
{
    const float a0 = scaleIf<scaled> (x[0] + x[2], s);
    const float a1 = scaleIf<scaled> (x[1] + x[3], s);
    const float b0 = scaleIf<scaled> (x[0] - x[2], s);
    const float b1 = scaleIf<scaled> (x[3] - x[1], s);
    y[0] = a0 + a1;
    y[1] = a0 - a1;
    y[2] = b0;
    y[3] = b1;
}

template <bool scaled>
inline void inverse2 (const float* p, float* y, float s)
{
    const float u = scaleIf<scaled> (p[0] + p[1], s);
    const float v = scaleIf<scaled> (p[0] - p[1], s);
    const float e = scaleIf<scaled> (p[2] + p[2], s);
    const float f = scaleIf<scaled> (p[3] + p[3], s);
    y[0] = u + e;
    y[1] = v - f;
    y[2] = u - e;
    y[3] = v + f;
}

template <bool scaled>
inline void forward3 (const float* x, float* y, float s)
{
    float a[4], b[4];
    for (int j = 0; j < 4; ++j)
    {
        a[j] = scaleIf<scaled> (x[j] + x[j + 4], s);
        b[j] = scaleIf<scaled> (x[j] - x[j + 4], s);
    }
    const float t = (b[1] - b[3]) * h;
    const float w = (b[1] + b[3]) * -h;
    y[0] = (a[0] + a[2]) + (a[1] + a[3]);
    y[1] = (a[0] + a[2]) - (a[1] + a[3]);
    y[2] = b[0] + t;
    y[3] = w - b[2];
    y[4] = a[0] - a[2];
    y[5] = 0.0f - (a[1] - a[3]);
    y[6] = b[0] - t;
    y[7] = b[2] + w;
}

template <bool scaled>
inline void inverse3 (const float* p, float* y, float s)
{
    const float u = scaleIf<scaled> (p[0] + p[1], s);
    const float v = scaleIf<scaled> (p[0] - p[1], s);
    const float e = scaleIf<scaled> (p[4] + p[4], s);
    const float f = scaleIf<scaled> (p[5] + p[5], s);
    const float G = scaleIf<scaled> (p[2] + p[6], s);
    const float Q = scaleIf<scaled> (p[2] - p[6], s);
    const float L = scaleIf<scaled> (p[3] + p[7], s);
    const float Z = scaleIf<scaled> (p[3] - p[7], s);
    const float y0 = (u + e) + (G + G);
    const float y4 = (u + e) - (G + G);
    const float y2 = (u - e) - (Z + Z);
    const float y6 = (u - e) + (Z + Z);
    const float y1 = (v - f) + (Q - L) * r2;
    const float y5 = (v - f) - (Q - L) * r2;
    const float y3 = (v + f) + (Q + L) * -r2;
    const float y7 = (v + f) - (Q + L) * -r2;
    y[0] = y0;
    y[1] = y1;
    y[2] = y2;
    y[3] = y3;
    y[4] = y4;
    y[5] = y5;
    y[6] = y6;
    y[7] = y7;
}

//==============================================================================
/** The order-4 forward transform after its first stage: a[0 .. 7] the sums
    x[j] + x[j+8], b[0 .. 3] the differences x[j] - x[j+8], n[4 .. 7] the
    differences x[j+8] - x[j]. */
inline void forward4Rest (const float* a, const float* b, const float* n, float* y)
{
    float A[4], B[4];
    for (int j = 0; j < 4; ++j)
    {
        A[j] = a[j] + a[j + 4];
        B[j] = a[j] - a[j + 4];
    }
    const float H1 = B[1] * h + B[3] * -h;
    const float H2 = B[3] * -h - B[1] * h;

    const Pair c0 { b[0], n[4] };
    const Pair c2 { (b[2] + n[6]) * h, (n[6] - b[2]) * h };
    const Pair c1 { cos2 * b[1] - -cos6 * n[5], b[1] * -cos6 + n[5] * cos2 };
    const Pair c3 { cos6 * b[3] - -cos2 * n[7], b[3] * -cos2 + n[7] * cos6 };

    y[0] = (A[0] + A[2]) + (A[1] + A[3]);
    y[1] = (A[0] + A[2]) - (A[1] + A[3]);
    y[8] = A[0] - A[2];
    y[9] = A[3] - A[1];
    y[4] = H1 + B[0];
    y[5] = H2 - B[2];
    y[12] = B[0] - H1;
    y[13] = H2 + B[2];

    y[2] = (c0.re + c2.re) + (c1.re + c3.re);
    y[3] = (c0.im + c2.im) + (c1.im + c3.im);
    y[6] = (c0.re - c2.re) - (c1.im - c3.im);
    y[7] = (c3.re - c1.re) - (c0.im - c2.im);
    y[10] = (c0.re - c2.re) + (c1.im - c3.im);
    y[11] = (c3.re - c1.re) + (c0.im - c2.im);
    y[14] = (c0.re + c2.re) - (c1.re + c3.re);
    y[15] = (c1.im + c3.im) - (c0.im + c2.im);
}

template <bool scaled>
inline void forward4 (const float* x, float* y, float s)
{
    float a[8], b[4], n[8];
    for (int j = 0; j < 8; ++j)
        a[j] = scaleIf<scaled> (x[j] + x[j + 8], s);
    for (int j = 0; j < 4; ++j)
        b[j] = scaleIf<scaled> (x[j] - x[j + 8], s);
    for (int j = 4; j < 8; ++j)
        n[j] = scaleIf<scaled> (x[j + 8] - x[j], s);
    forward4Rest (a, b, n, y);
}

/** The first-stage values of the order-4 inverse, in the order
    u, v, e, f, G2, Q2, L2, Z2, G1, Q1, L1, Z1, G3, Q3, L3, Z3. */
struct Inverse4Stage
{
    float u, v, e, f;
    float G2, Q2, L2, Z2;
    float G1, Q1, L1, Z1;
    float G3, Q3, L3, Z3;
};

/** The order-4 inverse after its first stage; writes y[0 .. 15]. */
inline void inverse4Rest (const Inverse4Stage& t, float* y)
{
    const float E0 = (t.u + t.e) + (t.G2 + t.G2);
    const float O0 = (t.G1 + t.G3) + (t.G1 + t.G3);
    const float E4 = (t.u + t.e) - (t.G2 + t.G2);
    const float O4 = (t.Z1 + t.Z3) + (t.Z1 + t.Z3);
    const float E2 = (t.u - t.e) - (t.Z2 + t.Z2);
    const float m2 = ((t.G1 - t.G3) - (t.Z1 - t.Z3)) * h;
    const float O2 = m2 + m2;
    const float E6 = (t.u - t.e) + (t.Z2 + t.Z2);
    const float m6 = ((t.G1 - t.G3) + (t.Z1 - t.Z3)) * h;
    const float O6 = m6 + m6;
    const float E1 = (t.v - t.f) + (t.Q2 - t.L2) * r2;
    const float k1 = (t.Q1 - t.L3) * cos2 + (t.L1 + t.Q3) * -cos6;
    const float O1 = k1 + k1;
    const float E5 = (t.v - t.f) - (t.Q2 - t.L2) * r2;
    const float k5 = (t.L1 + t.Q3) * cos2 - (t.Q1 - t.L3) * -cos6;
    const float O5 = k5 + k5;
    const float E3 = (t.v + t.f) + (t.Q2 + t.L2) * -r2;
    const float k3 = (t.Q1 + t.L3) * cos6 + (t.L1 - t.Q3) * -cos2;
    const float O3 = k3 + k3;
    const float E7 = (t.v + t.f) - (t.Q2 + t.L2) * -r2;
    const float k7 = (t.L1 - t.Q3) * cos6 - (t.Q1 + t.L3) * -cos2;
    const float O7 = k7 + k7;

    y[0] = E0 + O0;
    y[8] = E0 - O0;
    y[4] = E4 - O4;
    y[12] = E4 + O4;
    y[2] = E2 + O2;
    y[10] = E2 - O2;
    y[6] = E6 - O6;
    y[14] = E6 + O6;
    y[1] = E1 + O1;
    y[9] = E1 - O1;
    y[5] = E5 - O5;
    y[13] = E5 + O5;
    y[3] = E3 + O3;
    y[11] = E3 - O3;
    y[7] = E7 - O7;
    y[15] = E7 + O7;
}

template <bool scaled>
inline void inverse4 (const float* p, float* y, float s)
{
    const Inverse4Stage t {
        scaleIf<scaled> (p[0] + p[1], s),   scaleIf<scaled> (p[0] - p[1], s),
        scaleIf<scaled> (p[8] + p[8], s),   scaleIf<scaled> (p[9] + p[9], s),
        scaleIf<scaled> (p[4] + p[12], s),  scaleIf<scaled> (p[4] - p[12], s),
        scaleIf<scaled> (p[5] + p[13], s),  scaleIf<scaled> (p[5] - p[13], s),
        scaleIf<scaled> (p[2] + p[14], s),  scaleIf<scaled> (p[2] - p[14], s),
        scaleIf<scaled> (p[3] + p[15], s),  scaleIf<scaled> (p[3] - p[15], s),
        scaleIf<scaled> (p[10] + p[6], s),  scaleIf<scaled> (p[10] - p[6], s),
        scaleIf<scaled> (p[11] + p[7], s),  scaleIf<scaled> (p[11] - p[7], s),
    };
    inverse4Rest (t, y);
}

//==============================================================================
// Order 5 (no caller reaches it; the entry points take the half-size route).
// Forward, by decimation in frequency: the even bins are the order-4 transform
// of the sums a[j] = x[j] + x[j+16]; the odd bins come from the eight complex
// values (b[j], n[j+8]) = (x[j] - x[j+16], x[j+24] - x[j+8]) rotated by
// e^(-2 pi i j / 32) and combined by an 8-point transform: its bin l is
// X[4l + 1], which for l >= 4 is the conjugate of the stored bin 31 - 4l.

/** (re, im) times e^(-i t pi / 16) for t = 0 .. 7. */
inline Pair rotateForward (Pair c, int t)
{
    static constexpr float cosines[8] = { 1.0f, cos1, cos2, cos3, h, cos5, cos6, cos7 };
    if (t == 0)
        return c;
    if (t == 4)
        return { (c.re + c.im) * h, (c.im - c.re) * h };
    const float cosine = cosines[t];
    const float negSine = -cosines[8 - t];
    return { cosine * c.re - negSine * c.im, c.re * negSine + c.im * cosine };
}

/** (re, im) times e^(+i t pi / 16). */
inline Pair rotateInverse (Pair c, int t)
{
    static constexpr float cosines[8] = { 1.0f, cos1, cos2, cos3, h, cos5, cos6, cos7 };
    if (t == 0)
        return c;
    if (t == 4)
        return { (c.re - c.im) * h, (c.re + c.im) * h };
    const float cosine = cosines[t];
    const float negSine = -cosines[8 - t];
    return { cosine * c.re + negSine * c.im, c.im * cosine - c.re * negSine };
}

inline Pair operator+ (Pair a, Pair b) { return { a.re + b.re, a.im + b.im }; }
inline Pair operator- (Pair a, Pair b) { return { a.re - b.re, a.im - b.im }; }
inline Pair timesH (Pair a) { return { a.re * h, a.im * h }; }
/** -i v (forward) or +i v (inverse), exact. */
template <bool inverse>
inline Pair rot (Pair v)
{
    if constexpr (inverse)
        return { -v.im, v.re };
    else
        return { v.im, -v.re };
}

/** The 8-point transform of t[0 .. 7] into bins[0 .. 7] (the half-size
    kernels' S8). */
template <bool inverse>
inline void transform8 (const Pair* t, Pair* bins)
{
    Pair a[4];
    for (int r = 0; r < 4; ++r)
        a[r] = t[r] + t[r + 4];
    const Pair e0 = t[0] - t[4];
    const Pair e2 = t[6] - t[2];
    const Pair p = timesH (t[7] - t[3]);
    const Pair q = timesH (t[1] - t[5]);
    const Pair m = p + q;
    const Pair n = p - q;
    const Pair A0 = a[0] + a[2];
    const Pair A1 = a[3] + a[1];
    const Pair B0 = a[0] - a[2];
    const Pair B1 = a[3] - a[1];
    bins[0] = A0 + A1;
    bins[4] = A0 - A1;
    bins[2] = B0 - rot<inverse> (B1);
    bins[6] = B0 + rot<inverse> (B1);
    bins[1] = (e0 + m) - rot<inverse> (e2 + n);
    bins[7] = (e0 + m) + rot<inverse> (e2 + n);
    bins[3] = (e0 - m) - rot<inverse> (n - e2);
    bins[5] = (e0 - m) + rot<inverse> (n - e2);
}

template <bool scaled>
inline void forward5 (const float* x, float* y, float s)
{
    float a[16], b[8], n[8];
    for (int j = 0; j < 16; ++j)
        a[j] = scaleIf<scaled> (x[j] + x[j + 16], s);
    for (int j = 0; j < 8; ++j)
    {
        b[j] = scaleIf<scaled> (x[j] - x[j + 16], s);
        n[j] = scaleIf<scaled> (x[j + 24] - x[j + 8], s);
    }

    Pair rotated[8];
    for (int j = 0; j < 8; ++j)
        rotated[j] = rotateForward ({ b[j], n[j] }, j);
    Pair odd[8];
    transform8<false> (rotated, odd);

    // The even bins: the order-4 transform of a, whose bin k is X[2k].
    float even[16];
    {
        float sums[8], differences[4], negated[8];
        for (int j = 0; j < 8; ++j)
            sums[j] = a[j] + a[j + 8];
        for (int j = 0; j < 4; ++j)
            differences[j] = a[j] - a[j + 8];
        for (int j = 4; j < 8; ++j)
            negated[j] = a[j + 8] - a[j];
        forward4Rest (sums, differences, negated, even);
    }

    y[0] = even[0];
    y[1] = even[1];
    for (int k = 1; k < 8; ++k)
    {
        y[4 * k] = even[2 * k];
        y[4 * k + 1] = even[2 * k + 1];
    }
    for (int l = 0; l < 4; ++l)
    {
        y[8 * l + 2] = odd[l].re;
        y[8 * l + 3] = odd[l].im;
        const int mirrored = 31 - 4 * (l + 4); // 15, 11, 7, 3
        y[2 * mirrored] = odd[l + 4].re;
        y[2 * mirrored + 1] = 0.0f - odd[l + 4].im;
    }
}

// Inverse: the first stage pairs every bin k = 1 .. 7 with its mirror 16 - k.
// The even bins give 16 a[n] through the order-4 inverse; the odd ones, as
// D[l] = X[4l + 1] (conjugates of the stored bins from l = 4), give the 8-point
// inverse V, and 16 b[j] = 2 Re (V[j] e^(2 pi i j / 32)), 16 b[j+8] = -2 Im.
// Then y[n] = 16 a[n] + 16 b[n] and y[n + 16] = 16 a[n] - 16 b[n].
template <bool scaled>
inline void inverse5 (const float* p, float* y, float s)
{
    const auto re = [p] (int k) { return p[2 * k]; };
    const auto im = [p] (int k) { return p[2 * k + 1]; };

    const float u = scaleIf<scaled> (p[0] + p[1], s);
    const float v = scaleIf<scaled> (p[0] - p[1], s);
    const float e = scaleIf<scaled> (p[16] + p[16], s);
    const float f = scaleIf<scaled> (p[17] + p[17], s);
    float SR[8], DR[8], SI[8], DI[8];
    for (int k = 1; k < 8; ++k)
    {
        SR[k] = scaleIf<scaled> (re (k) + re (16 - k), s);
        DR[k] = scaleIf<scaled> (re (k) - re (16 - k), s);
        SI[k] = scaleIf<scaled> (im (k) + im (16 - k), s);
        DI[k] = scaleIf<scaled> (im (k) - im (16 - k), s);
    }

    // Even part: bins 2k of the order-5 spectrum are bins k of an order-4 one;
    // its pair (5, 3) is our pair (10, 6), taken mirror first.
    float even[16];
    inverse4Rest ({ u, v, e, f, SR[4], DR[4], SI[4], DI[4], SR[2], DR[2], SI[2], DI[2], SR[6], -DR[6], SI[6], -DI[6] },
                  even);

    // Odd part: the first radix-2 stage of the 8-point inverse, D[l] +- D[l + 4].
    const Pair F[4] = { { SR[1], DI[1] }, { SR[5], DI[5] }, { SR[7], -DI[7] }, { SR[3], -DI[3] } };
    const Pair G[4] = { { DR[1], SI[1] }, { DR[5], SI[5] }, { -DR[7], SI[7] }, { -DR[3], SI[3] } };
    const Pair G1 { (G[1].re - G[1].im) * h, (G[1].re + G[1].im) * h };
    const Pair G2 = rot<true> (G[2]);
    const Pair G3 { (G[3].re + G[3].im) * -h, (G[3].re - G[3].im) * h };

    Pair V[8];
    V[0] = (F[0] + F[2]) + (F[1] + F[3]);
    V[4] = (F[0] + F[2]) - (F[1] + F[3]);
    V[2] = (F[0] - F[2]) + rot<true> (F[1] - F[3]);
    V[6] = (F[0] - F[2]) - rot<true> (F[1] - F[3]);
    V[1] = (G[0] + G2) + (G1 + G3);
    V[5] = (G[0] + G2) - (G1 + G3);
    V[3] = (G[0] - G2) + rot<true> (G1 - G3);
    V[7] = (G[0] - G2) - rot<true> (G1 - G3);

    float odd[16];
    for (int j = 0; j < 8; ++j)
    {
        const Pair r = rotateInverse (V[j], j);
        odd[j] = r.re + r.re;
        odd[j + 8] = 0.0f - (r.im + r.im);
    }

    for (int k = 0; k < 16; ++k)
    {
        const float sum = even[k] + odd[k];
        const float difference = even[k] - odd[k];
        y[k] = sum;
        y[k + 16] = difference;
    }
}

//==============================================================================
// The members as the kernel table holds them.

inline void copy0 (const float* src, float* dst) { std::memcpy (dst, src, sizeof (float)); }
inline void scaled0 (const float* src, float* dst, float s) { dst[0] = src[0] * s; }

inline void both1 (const float* src, float* dst)
{
    const float x0 = src[0], x1 = src[1];
    dst[0] = x0 + x1;
    dst[1] = x0 - x1;
}

inline void scaledBoth1 (const float* src, float* dst, float s)
{
    const float x0 = src[0], x1 = src[1];
    dst[0] = (x0 + x1) * s;
    dst[1] = (x0 - x1) * s;
}

template <void (*kernel) (const float*, float*, float)>
inline void unscaled (const float* src, float* dst)
{
    kernel (src, dst, 1.0f);
}
} // namespace direct

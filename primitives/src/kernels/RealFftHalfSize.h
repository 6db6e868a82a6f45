// The half-size complex kernels: fixed, fully unrolled complex DFTs of
// d = 1 .. 64 points in natural order, the complex FFT inside the real FFT of
// orders 1 .. 7. The order of the arithmetic fixes the result bits; the
// register organisation does not (the 128-bit and 256-bit members of one size
// give the same values, up to the sign of a zero).
//
// A target header (see simd/Sse2Ops.h); needs kernels/RealFftOps.h. The
// members of 1 to 8 points are in kernels/RealFftSmallComplex.h.

namespace halfsize
{
/** Where a scaled member applies its scale. */
enum class ScalePoint
{
    none,                   ///< the unscaled member
    results,                ///< each finished result, just before it is stored
    finalButterflyOperands, ///< A, U, B and rot (V) of each final 4-point butterfly
    inputs                  ///< each input value as it is loaded
};

/** cos (2 pi e / 64) for e = 0 .. 16, the floats nearest (exactly 1 and 0 at the ends). */
constexpr float cosines64[17] = { 1.0f,          0.99518472f, 0.98078525f, 0.95694035f, 0.92387950f, 0.88192129f,
                                  0.83146960f,   0.77301043f, 0.70710677f, 0.63439327f, 0.55557024f, 0.47139674f,
                                  0.38268343f,   0.29028466f, 0.19509032f, 0.09801714f, 0.0f };

/** cos and sin of 2 pi e / 64, by quadrant. */
constexpr float cosine64 (int e)
{
    e &= 63;
    if (e <= 16)
        return cosines64[e];
    if (e <= 32)
        return 0.0f - cosines64[32 - e];
    if (e <= 48)
        return 0.0f - cosines64[e - 32];
    return cosines64[64 - e];
}

constexpr float sine64 (int e)
{
    return cosine64 (e - 16);
}

//==============================================================================
template <class CV>
struct Butterflies
{
    using Vec = typename CV::Vec;

    /** -i v (forward) or +i v (inverse) in every complex lane: exact. */
    template <bool inverse>
    static Vec rot (Vec v)
    {
        constexpr float minusZero = -0.0f;
        const Vec signs = inverse ? signMask (minusZero, 0.0f) : signMask (0.0f, minusZero);
        return CV::bitXor (CV::swapParts (v), signs);
    }

    static Vec signMask (float reSign, float imSign)
    {
        if constexpr (CV::complexLanes == 2)
            return CV::set (reSign, imSign, reSign, imSign);
        else
            return CV::set (reSign, imSign, reSign, imSign, reSign, imSign, reSign, imSign);
    }

    /** The twiddle vectors of W_d^e for the exponent e[l] of each complex lane l:
        (c, c) and (s, -s), c and s the cosine and sine (no zero stored negative). */
    static void twiddleVectors (const int* exponents, int d, Vec& cv, Vec& sv)
    {
        float c[4] = {}, s[4] = {};
        for (int l = 0; l < CV::complexLanes; ++l)
        {
            const int e = exponents[l] * (64 / d);
            c[l] = cosine64 (e);
            s[l] = sine64 (e);
        }
        if constexpr (CV::complexLanes == 2)
        {
            cv = CV::set (c[0], c[0], c[1], c[1]);
            sv = CV::set (s[0], 0.0f - s[0], s[1], 0.0f - s[1]);
        }
        else
        {
            cv = CV::set (c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]);
            sv = CV::set (s[0], 0.0f - s[0], s[1], 0.0f - s[1], s[2], 0.0f - s[2], s[3], 0.0f - s[3]);
        }
    }

    /** Y e^(-i t) (forward) or Y e^(+i t) (inverse) as Y cv +- swap (Y) sv. */
    template <bool inverse>
    static Vec twiddle (Vec y, Vec cv, Vec sv)
    {
        const Vec direct = CV::mul (y, cv);
        const Vec crossed = CV::mul (CV::swapParts (y), sv);
        return inverse ? CV::sub (direct, crossed) : CV::add (direct, crossed);
    }

    /** B4: bins 0 .. 3 of a0 .. a3, each operand of the final sums times scale
        when scaleOperands. */
    template <bool inverse, bool scaleOperands = false>
    static void transform4 (const Vec* a, Vec* bins, Vec scale = Vec {})
    {
        Vec A = CV::add (a[0], a[2]);
        Vec B = CV::sub (a[0], a[2]);
        Vec U = CV::add (a[1], a[3]);
        Vec rotV = rot<inverse> (CV::sub (a[1], a[3]));
        if constexpr (scaleOperands)
        {
            A = CV::mul (A, scale);
            B = CV::mul (B, scale);
            U = CV::mul (U, scale);
            rotV = CV::mul (rotV, scale);
        }
        bins[0] = CV::add (A, U);
        bins[1] = CV::add (B, rotV);
        bins[2] = CV::sub (A, U);
        bins[3] = CV::sub (B, rotV);
    }

    /** S8: bins 0 .. 7 of t0 .. t7. */
    template <bool inverse>
    static void transform8 (const Vec* t, Vec* bins)
    {
        const Vec h = CV::set1 (0.70710677f);
        Vec a[4];
        for (int r = 0; r < 4; ++r)
            a[r] = CV::add (t[r], t[r + 4]);
        const Vec e0 = CV::sub (t[0], t[4]);
        const Vec e2 = CV::sub (t[6], t[2]);
        const Vec p = CV::mul (h, CV::sub (t[7], t[3]));
        const Vec q = CV::mul (h, CV::sub (t[1], t[5]));
        const Vec m = CV::add (p, q);
        const Vec n = CV::sub (p, q);
        const Vec A0 = CV::add (a[0], a[2]);
        const Vec A1 = CV::add (a[3], a[1]);
        const Vec B0 = CV::sub (a[0], a[2]);
        const Vec B1 = rot<inverse> (CV::sub (a[3], a[1]));
        const Vec E = CV::add (e0, m);
        const Vec F = CV::sub (e0, m);
        const Vec G = rot<inverse> (CV::add (e2, n));
        const Vec H = rot<inverse> (CV::sub (n, e2));
        bins[0] = CV::add (A0, A1);
        bins[4] = CV::sub (A0, A1);
        bins[2] = CV::sub (B0, B1);
        bins[6] = CV::add (B0, B1);
        bins[1] = CV::sub (E, G);
        bins[7] = CV::add (E, G);
        bins[3] = CV::sub (F, H);
        bins[5] = CV::add (F, H);
    }

    template <int radix, bool inverse>
    static void transform (const Vec* in, Vec* bins)
    {
        if constexpr (radix == 4)
            transform4<inverse> (in, bins);
        else
            transform8<inverse> (in, bins);
    }
};

//==============================================================================
/** The d = rows x radix point DFT, z[n] read as n = r + rows s: (a) a radix-point
    transform over s for every r, (b) the value of bin k of row r times
    W_d^(r k) for every k >= 1 (k = 0 passes unchanged), (c) a rows-point
    transform over r for every k, whose bin j is X[k + radix j]. Complex lanes
    hold consecutive r in (a) and (b), consecutive k after the transposition. */
template <class CV, int rows, int radix, bool inverse, ScalePoint scalePoint>
void transformRowsByRadix (const float* src, float* dst, float scale)
{
    using Ops = Butterflies<CV>;
    using Vec = typename CV::Vec;
    constexpr int lanes = CV::complexLanes;
    constexpr int d = rows * radix;
    constexpr int groups = rows / lanes;
    constexpr int columnBlocks = radix / lanes;
    static_assert (groups >= 1 && columnBlocks >= 1, "a register holds consecutive rows, then consecutive bins");

    const Vec scaleVector = CV::set1 (scale);

    // Every input is loaded before the first store, so src may overlap dst.
    Vec z[d / lanes];
    for (int i = 0; i < d / lanes; ++i)
    {
        z[i] = CV::loadu (src + 2 * lanes * i);
        if constexpr (scalePoint == ScalePoint::inputs)
            z[i] = CV::mul (z[i], scaleVector);
    }

    // (a) and (b): register group g holds the rows r = lanes g + l.
    Vec rowBins[groups][radix];
    for (int g = 0; g < groups; ++g)
    {
        Vec in[radix];
        for (int s = 0; s < radix; ++s)
            in[s] = z[g + groups * s];
        Ops::template transform<radix, inverse> (in, rowBins[g]);

        for (int k = 1; k < radix; ++k)
        {
            int exponents[lanes];
            for (int l = 0; l < lanes; ++l)
                exponents[l] = (lanes * g + l) * k;
            Vec cv, sv;
            Ops::twiddleVectors (exponents, d, cv, sv);
            rowBins[g][k] = Ops::template twiddle<inverse> (rowBins[g][k], cv, sv);
        }
    }

    // (c): transpose lanes x lanes blocks so that a register holds one row and
    // the consecutive bins k = lanes b + l.
    Vec columns[rows][columnBlocks];
    for (int g = 0; g < groups; ++g)
        for (int b = 0; b < columnBlocks; ++b)
        {
            Vec block[lanes];
            for (int l = 0; l < lanes; ++l)
                block[l] = rowBins[g][lanes * b + l];
            CV::transposeComplex (block);
            for (int l = 0; l < lanes; ++l)
                columns[lanes * g + l][b] = block[l];
        }

    for (int b = 0; b < columnBlocks; ++b)
    {
        Vec in[rows], bins[rows];
        for (int r = 0; r < rows; ++r)
            in[r] = columns[r][b];

        if constexpr (scalePoint == ScalePoint::finalButterflyOperands)
        {
            static_assert (rows == 4, "only the 4-point final butterfly scales its operands");
            Ops::template transform4<inverse, true> (in, bins, scaleVector);
        }
        else
        {
            Ops::template transform<rows, inverse> (in, bins);
        }

        for (int j = 0; j < rows; ++j)
        {
            Vec out = bins[j];
            if constexpr (scalePoint == ScalePoint::results)
                out = CV::mul (out, scaleVector);
            CV::storeu (dst + 2 * (radix * j + lanes * b), out);
        }
    }
}
} // namespace halfsize

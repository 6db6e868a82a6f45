// The half-size complex kernels of 1 to 8 points (real orders 1 to 4), in
// scalar arithmetic: no entry point calls them; they fill their kernel-table
// entries. Every input is read before the first output is written, except in
// the 2-point members, which store X1 first and read z0 again for X0 (correct
// in place as well).
//
// A target header (see simd/Sse2Ops.h); needs kernels/RealFftDirect.h (Pair, rot)
// and <cstring>.

namespace halfsize
{
using direct::Pair;

template <bool inverse>
inline void butterfly4 (const Pair* a, Pair* bins)
{
    const Pair A = a[0] + a[2];
    const Pair B = a[0] - a[2];
    const Pair U = a[1] + a[3];
    const Pair rotV = direct::rot<inverse> (a[1] - a[3]);
    bins[0] = A + U;
    bins[1] = B + rotV;
    bins[2] = A - U;
    bins[3] = B - rotV;
}

inline Pair times (Pair a, float scale) { return { a.re * scale, a.im * scale }; }

/** 1 point, results times the scale. */
inline void scaled1 (const float* src, float* dst, float scale)
{
    const float re = src[0], im = src[1];
    dst[0] = re * scale;
    dst[1] = im * scale;
}

/** 1 point: a bit-for-bit copy. */
inline void copy1 (const float* src, float* dst) { std::memcpy (dst, src, 2 * sizeof (float)); }

/** 2 points; X1 is stored first and z0 read again for X0, so src may be dst. */
template <bool scaled>
inline void points2 (const float* src, float* dst, float scale)
{
    float x1re = src[0] - src[2];
    float x1im = src[1] - src[3];
    if constexpr (scaled)
    {
        x1re *= scale;
        x1im *= scale;
    }
    const float z1re = src[2], z1im = src[3];
    dst[2] = x1re;
    dst[3] = x1im;
    float x0re = src[0] + z1re;
    float x0im = src[1] + z1im;
    if constexpr (scaled)
    {
        x0re *= scale;
        x0im *= scale;
    }
    dst[0] = x0re;
    dst[1] = x0im;
}

template <bool inverse, bool scaled>
inline void points4 (const float* src, float* dst, float scale)
{
    const Pair z[4] = { { src[0], src[1] }, { src[2], src[3] }, { src[4], src[5] }, { src[6], src[7] } };
    Pair bins[4];
    butterfly4<inverse> (z, bins);
    for (int k = 0; k < 4; ++k)
    {
        const Pair out = scaled ? times (bins[k], scale) : bins[k];
        dst[2 * k] = out.re;
        dst[2 * k + 1] = out.im;
    }
}

template <bool inverse, bool scaled>
inline void points8 (const float* src, float* dst, float scale)
{
    constexpr float h = 0.70710677f;
    Pair z[8];
    for (int i = 0; i < 8; ++i)
        z[i] = { src[2 * i], src[2 * i + 1] };
    const Pair evenIn[4] = { z[0], z[2], z[4], z[6] };
    const Pair oddIn[4] = { z[1], z[3], z[5], z[7] };
    Pair E[4], O[4];
    butterfly4<inverse> (evenIn, E);
    butterfly4<inverse> (oddIn, O);

    Pair T[4];
    T[0] = O[0];
    T[2] = direct::rot<inverse> (O[2]);
    if constexpr (inverse)
    {
        T[1] = { (O[1].re - O[1].im) * h, (O[1].im + O[1].re) * h };
        T[3] = { (O[3].re + O[3].im) * -h, (O[3].im - O[3].re) * -h };
    }
    else
    {
        T[1] = { (O[1].re + O[1].im) * h, (O[1].im - O[1].re) * h };
        T[3] = { (O[3].re - O[3].im) * -h, (O[3].im + O[3].re) * -h };
    }

    for (int k = 0; k < 4; ++k)
    {
        Pair low = E[k] + T[k];
        Pair high = E[k] - T[k];
        if constexpr (scaled)
        {
            low = times (low, scale);
            high = times (high, scale);
        }
        dst[2 * k] = low.re;
        dst[2 * k + 1] = low.im;
        dst[2 * (k + 4)] = high.re;
        dst[2 * (k + 4) + 1] = high.im;
    }
}
} // namespace halfsize

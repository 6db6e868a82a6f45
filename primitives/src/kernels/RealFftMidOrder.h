// The mid-order complex kernels: the n-point complex DFT (n = 2^e, natural
// order in and out, unnormalised) inside the real FFT's mid band, by
// decimation in time.
//
// 1. The first pass gathers the input in bit-reversed order through the
//    bit-reversal table and does the untwiddled radix-4 stage: group B takes
//    a = x[B], b = x[B + n/2], c = x[B + n/4], d = x[B + 3n/4] and writes
//    U0 = (a + b) + (c + d), U1 = (a - b) -+ i (c - d), U2 = (a + b) - (c + d),
//    U3 = (a - b) +- i (c - d) as the four values of split block rev (B).
// 2. Each twiddled pass of the plan (radix 4 or 8) combines `radix` sub-
//    transforms of M points: in every stretch of radix M positions, position
//    s M + k holds the residue rho (s) (s bit-reversed), is rotated by
//    W^(rho (s) k) (W = e^(-+2 pi i / (radix M)), the pair (c, -s) from the
//    twiddle table, run k / lanes, power rho (s)) and enters a radix-point
//    butterfly whose output q goes to position q M + k.
// 3. The last pass writes interleaved complex values in natural order to dst.
//
// Between passes the data are split blocks: `block` consecutive positions as
// their real parts, then their imaginary parts, in the bytes that interleaved
// storage would use. A pass of `lanes` lanes handles `lanes` consecutive k at
// once; the 128-bit kernels use blocks of 4 throughout, the 256-bit kernel
// blocks of 8 after its first twiddled pass (which, having only 4 positions
// per sub-transform, runs on 128-bit lanes and converts the blocks).
//
// The passes run in the work buffer, or in dst when dst differs from src and
// is aligned for the wide lanes; only the last pass writes dst otherwise.
//
// A target header (see simd/Sse2Ops.h); needs kernels/RealFftOps.h.

namespace midorder
{
/** The complex part of one or `lanes` positions: re + i im. */
template <class Ops>
struct Parts
{
    typename Ops::Vec re, im;
};

template <class Ops>
inline Parts<Ops> operator+ (Parts<Ops> a, Parts<Ops> b) { return { Ops::add (a.re, b.re), Ops::add (a.im, b.im) }; }
template <class Ops>
inline Parts<Ops> operator- (Parts<Ops> a, Parts<Ops> b) { return { Ops::sub (a.re, b.re), Ops::sub (a.im, b.im) }; }

/** a + i b (plus) or a - i b, exactly as the sums and differences of their parts. */
template <class Ops, bool plus>
inline Parts<Ops> addTimesI (Parts<Ops> a, Parts<Ops> b)
{
    if constexpr (plus)
        return { Ops::sub (a.re, b.im), Ops::add (a.im, b.re) };
    else
        return { Ops::add (a.re, b.im), Ops::sub (a.im, b.re) };
}

/** v W (forward) or v conj (W) (inverse) for W = (c, s) read from the table:
    (c re - s im, c im + s re) or (c re + s im, c im - s re). */
template <class Ops, bool inverse>
inline Parts<Ops> rotate (Parts<Ops> v, typename Ops::Vec c, typename Ops::Vec s)
{
    if constexpr (inverse)
        return { Ops::add (Ops::mul (c, v.re), Ops::mul (s, v.im)), Ops::sub (Ops::mul (c, v.im), Ops::mul (s, v.re)) };
    else
        return { Ops::sub (Ops::mul (c, v.re), Ops::mul (s, v.im)), Ops::add (Ops::mul (c, v.im), Ops::mul (s, v.re)) };
}

/** The radix-4 butterfly of b[0 .. 3] (b[r] the rotated residue r) into out[q]. */
template <class Ops, bool inverse>
inline void butterfly4 (const Parts<Ops>* b, Parts<Ops>* out)
{
    const Parts<Ops> sum02 = b[0] + b[2];
    const Parts<Ops> diff02 = b[0] - b[2];
    const Parts<Ops> sum13 = b[1] + b[3];
    const Parts<Ops> diff13 = b[1] - b[3];
    out[0] = sum02 + sum13;
    out[2] = sum02 - sum13;
    out[1] = addTimesI<Ops, inverse> (diff02, diff13);
    out[3] = addTimesI<Ops, ! inverse> (diff02, diff13);
}

/** The radix-8 butterfly of b[0 .. 7] into out[q]; sqrtHalf is the square
    root of one half as the variant holds it. (A float, not a vector: a function
    with a 256-bit argument could not clear the upper register halves.) */
template <class Ops, bool inverse>
inline void butterfly8 (const Parts<Ops>* b, Parts<Ops>* out, float sqrtHalf)
{
    using P = Parts<Ops>;
    const typename Ops::Vec h = Ops::set1 (sqrtHalf);
    const P e0 = b[0] + b[4], e1 = b[0] - b[4], e2 = b[2] + b[6], e3 = b[2] - b[6];
    const P o0 = b[1] + b[5], o1 = b[1] - b[5], o2 = b[3] + b[7], o3 = b[3] - b[7];
    const typename Ops::Vec minusH = Ops::sub (Ops::zero(), h);

    out[0] = (e0 + e2) + (o0 + o2);
    out[4] = (e0 + e2) - (o0 + o2);
    out[2] = addTimesI<Ops, inverse> (e0 - e2, o0 - o2);
    out[6] = addTimesI<Ops, ! inverse> (e0 - e2, o0 - o2);

    // P and Q: o1 and o3 combined and rotated by the odd powers of e^(-+i pi/4).
    const auto re1PlusIm3 = Ops::add (o1.re, o3.im);
    const auto im1MinusRe3 = Ops::sub (o1.im, o3.re);
    const auto re1MinusIm3 = Ops::sub (o1.re, o3.im);
    const auto im1PlusRe3 = Ops::add (o1.im, o3.re);
    P p, q;
    if constexpr (inverse)
    {
        const auto pa = Ops::mul (h, re1MinusIm3), pb = Ops::mul (h, im1PlusRe3);
        const auto qa = Ops::mul (minusH, re1PlusIm3), qb = Ops::mul (minusH, im1MinusRe3);
        p = { Ops::sub (pa, pb), Ops::add (pa, pb) };
        q = { Ops::add (qa, qb), Ops::sub (qb, qa) };
    }
    else
    {
        const auto pa = Ops::mul (h, re1PlusIm3), pb = Ops::mul (h, im1MinusRe3);
        const auto qa = Ops::mul (minusH, re1MinusIm3), qb = Ops::mul (minusH, im1PlusRe3);
        p = { Ops::add (pa, pb), Ops::sub (pb, pa) };
        q = { Ops::sub (qa, qb), Ops::add (qa, qb) };
    }
    const P towards1 = addTimesI<Ops, inverse> (e1, e3); // e1 -+ i e3
    const P towards3 = addTimesI<Ops, ! inverse> (e1, e3);
    out[1] = towards1 + p;
    out[5] = towards1 - p;
    out[3] = towards3 + q;
    out[7] = towards3 - q;
}

/** The float index of position p's real part in split blocks of `block`
    positions (its imaginary part is `block` floats further on). */
template <int block>
inline std::int64_t splitIndex (std::int64_t p)
{
    return (p / block) * (2 * block) + p % block;
}

/** Residue rho (s) of the sub-transform at eighth (or quarter) s. */
template <int radix>
constexpr int residueAt (int s)
{
    return radix == 4 ? ((s & 1) << 1 | (s >> 1)) : ((s & 1) << 2 | (s & 2) | (s >> 2));
}

/** One twiddled pass over n points of sub-transforms of M points. inBlock is
    the split block of the input; outBlock that of the output, 0 for
    interleaved complex values (the last pass). in and out may be the same
    memory: a butterfly reads all its positions before it writes them. */
template <class Ops, int radix, bool inverse, int inBlock, int outBlock>
void twiddledPass (const float* in, float* out, std::int64_t n, std::int64_t M, const float* twiddles, float sqrtHalf)
{
    using Vec = typename Ops::Vec;
    constexpr int lanes = Ops::lanes;
    static_assert (inBlock % lanes == 0 && (outBlock == 0 || outBlock % lanes == 0), "a vector stays in one block");

    const float* run = twiddles;
    for (std::int64_t k = 0; k < M; k += lanes, run += 2 * lanes * (radix - 1))
    {
        Vec c[radix], s[radix];
        for (int power = 1; power < radix; ++power)
        {
            c[power] = Ops::loadu (run + 2 * lanes * (power - 1));
            s[power] = Ops::loadu (run + 2 * lanes * (power - 1) + lanes);
        }

        for (std::int64_t stretch = 0; stretch < n; stretch += radix * M)
        {
            Parts<Ops> b[radix];
            for (int slot = 0; slot < radix; ++slot)
            {
                const std::int64_t at = splitIndex<inBlock> (stretch + slot * M + k);
                const Parts<Ops> a { Ops::load (in + at), Ops::load (in + at + inBlock) };
                const int residue = residueAt<radix> (slot);
                b[residue] = residue == 0 ? a : rotate<Ops, inverse> (a, c[residue], s[residue]);
            }

            Parts<Ops> result[radix];
            if constexpr (radix == 4)
                butterfly4<Ops, inverse> (b, result);
            else
                butterfly8<Ops, inverse> (b, result, sqrtHalf);

            for (int q = 0; q < radix; ++q)
            {
                const std::int64_t position = stretch + q * M + k;
                if constexpr (outBlock == 0)
                {
                    Vec first, second;
                    Ops::interleave (result[q].re, result[q].im, first, second);
                    Ops::storeu (out + 2 * position, first);
                    Ops::storeu (out + 2 * position + lanes, second);
                }
                else
                {
                    // A leaf kernel's last pass may write split blocks to any address.
                    const std::int64_t at = splitIndex<outBlock> (position);
                    Ops::storeu (out + at, result[q].re);
                    Ops::storeu (out + at + outBlock, result[q].im);
                }
            }
        }
    }
}

/** The untwiddled radix-4 first pass on 128-bit lanes: four groups per step,
    B, B + 1, B + n/8, B + n/8 + 1 with B from table entry 4t, into the split
    blocks 2t, 2t + n/8, 2t + 1, 2t + n/8 + 1. Stops at the table's closing 0. */
template <class Ops, bool inverse>
void firstPass (const float* src, float* out, std::int64_t n, const std::int32_t* bitReversal)
{
    using Vec = typename Ops::Vec;
    using P = Parts<Ops>;
    const std::int64_t eighth = n / 8;

    for (std::int64_t t = 0;; ++t)
    {
        const std::int64_t B = bitReversal[4 * t];
        if (t > 0 && B == 0)
            break;

        // Lanes: the groups B, B + 1, B + n/8, B + n/8 + 1.
        const auto gather = [&] (std::int64_t offset) {
            const Vec first = Ops::loadu (src + 2 * (B + offset));
            const Vec second = Ops::loadu (src + 2 * (B + eighth + offset));
            return P { Ops::evenLanes (first, second), Ops::oddLanes (first, second) };
        };
        const P a = gather (0), b = gather (n / 2), c = gather (n / 4), d = gather (3 * n / 4);

        const P sumAB = a + b, diffAB = a - b, sumCD = c + d, diffCD = c - d;
        P u[4] = { sumAB + sumCD, addTimesI<Ops, inverse> (diffAB, diffCD), sumAB - sumCD,
                   addTimesI<Ops, ! inverse> (diffAB, diffCD) };

        Ops::transpose4 (u[0].re, u[1].re, u[2].re, u[3].re);
        Ops::transpose4 (u[0].im, u[1].im, u[2].im, u[3].im);
        const std::int64_t blocks[4] = { 2 * t, 2 * t + eighth, 2 * t + 1, 2 * t + eighth + 1 };
        for (int lane = 0; lane < 4; ++lane)
        {
            Ops::store (out + 8 * blocks[lane], u[lane].re);
            Ops::store (out + 8 * blocks[lane] + 4, u[lane].im);
        }
    }
}

//==============================================================================
/** Scalar parts, for the direct transforms of 8 and 16 points. */
struct ScalarOps
{
    using Vec = float;
    static float add (float a, float b) { return a + b; }
    static float sub (float a, float b) { return a - b; }
    static float mul (float a, float b) { return a * b; }
    static float zero() { return 0.0f; }
    static float set1 (float value) { return value; }
};

/** 8 points: the radix-8 butterfly with b[j] = x[j]. */
template <bool inverse>
void direct8 (const float* src, float* dst, float h)
{
    Parts<ScalarOps> x[8], y[8];
    for (int j = 0; j < 8; ++j)
        x[j] = { src[2 * j], src[2 * j + 1] };
    butterfly8<ScalarOps, inverse> (x, y, h);
    for (int q = 0; q < 8; ++q)
    {
        dst[2 * q] = y[q].re;
        dst[2 * q + 1] = y[q].im;
    }
}

/** 16 points (the Sse3 kernel): radix-4 butterflies of x[j], x[j+4], x[j+8],
    x[j+12], their bins k rotated by W^(j k) from the table's first section,
    then radix-4 butterflies over j. The bits of the general scheme. */
template <bool inverse>
void direct16 (const float* src, float* dst, const float* twiddles)
{
    using P = Parts<ScalarOps>;
    P rows[4][4];
    for (int j = 0; j < 4; ++j)
    {
        const P in[4] = { { src[2 * j], src[2 * j + 1] },
                          { src[2 * (j + 4)], src[2 * (j + 4) + 1] },
                          { src[2 * (j + 8)], src[2 * (j + 8) + 1] },
                          { src[2 * (j + 12)], src[2 * (j + 12) + 1] } };
        butterfly4<ScalarOps, inverse> (in, rows[j]);
        for (int k = 0; j > 0 && k < 4; ++k)
            rows[j][k] = rotate<ScalarOps, inverse> (rows[j][k], twiddles[8 * (j - 1) + k], twiddles[8 * (j - 1) + 4 + k]);
    }
    for (int k = 0; k < 4; ++k)
    {
        const P column[4] = { rows[0][k], rows[1][k], rows[2][k], rows[3][k] };
        P out[4];
        butterfly4<ScalarOps, inverse> (column, out);
        for (int q = 0; q < 4; ++q)
        {
            dst[2 * (k + 4 * q)] = out[q].re;
            dst[2 * (k + 4 * q) + 1] = out[q].im;
        }
    }
}

//==============================================================================
/** The twiddled passes of a plan over n points in split blocks of 4 in buffer
    (after an untwiddled radix-4 first pass), in place but for the last, which
    writes dst: interleaved values (lastBlock 0) or split blocks of lastBlock.
    Wide the ops of the passes, Narrow the 128-bit ops of a pass over
    sub-transforms shorter than the wide lanes. */
template <class Wide, class Narrow, bool inverse, int lastBlock>
void passes (float* buffer, float* dst, std::int64_t n, const float* twiddles, const PrimRealFftPassPlan& plan, float h)
{
    constexpr int wide = Wide::lanes;
    const float* table = twiddles;
    std::int64_t M = 4;
    for (std::int32_t i = 0; i < plan.count; ++i)
    {
        const bool last = i == plan.count - 1;
        const bool eight = plan.radix[i] == 8;
        if (M < wide)
        {
            // Sub-transforms of 4 points: 128-bit lanes, blocks of 4 in.
            if (last)
                eight ? twiddledPass<Narrow, 8, inverse, 4, lastBlock> (buffer, dst, n, M, table, h)
                      : twiddledPass<Narrow, 4, inverse, 4, lastBlock> (buffer, dst, n, M, table, h);
            else
                eight ? twiddledPass<Narrow, 8, inverse, 4, wide> (buffer, buffer, n, M, table, h)
                      : twiddledPass<Narrow, 4, inverse, 4, wide> (buffer, buffer, n, M, table, h);
        }
        else if (last)
        {
            eight ? twiddledPass<Wide, 8, inverse, wide, lastBlock> (buffer, dst, n, M, table, h)
                  : twiddledPass<Wide, 4, inverse, wide, lastBlock> (buffer, dst, n, M, table, h);
        }
        else
        {
            eight ? twiddledPass<Wide, 8, inverse, wide, wide> (buffer, buffer, n, M, table, h)
                  : twiddledPass<Wide, 4, inverse, wide, wide> (buffer, buffer, n, M, table, h);
        }
        table += 2 * M * (plan.radix[i] - 1);
        M *= plan.radix[i];
    }
}

//==============================================================================
/** What sets a variant's mid-order kernel apart. */
struct KernelShape
{
    /** The plan of the variant's table builder for complex order m. */
    PrimRealFftPassPlan (*plan) (std::int32_t m);
    /** sqrt (1/2) of the radix-8 butterflies. */
    float h;
    /** The Sse3 kernel computes 16 points directly. */
    bool direct16;
};

/** The kernel: Wide the ops of the twiddled passes (4 or 8 lanes), Narrow the
    128-bit ops of the first pass. */
template <class Wide, class Narrow, bool inverse>
void run (const float* src, float* dst, std::int64_t n, const float* twiddles, const std::int32_t* bitReversal,
          float* work, const KernelShape& shape)
{
    if (n == 8)
        return direct8<inverse> (src, dst, shape.h);
    if (n == 16 && shape.direct16)
        return direct16<inverse> (src, dst, twiddles);

    const bool dstAligned = (reinterpret_cast<std::uintptr_t> (dst) % Wide::vectorBytes) == 0;
    float* buffer = src != dst && dstAligned ? dst : work;
    firstPass<Narrow, inverse> (src, buffer, n, bitReversal);

    std::int32_t m = 0;
    while ((std::int64_t { 1 } << m) < n)
        ++m;
    passes<Wide, Narrow, inverse, 0> (buffer, dst, n, twiddles, shape.plan (m), shape.h);
}
} // namespace midorder

// The complex FFTs of split data (real parts and imaginary parts in two float
// arrays) and the two pieces of a large complex FFT built from them. They run
// the decimation-in-time scheme of the real FFT's mid-order kernel
// (kernels/RealFftMidOrder.h, whose butterflies and rotation they share, so
// the grouping of every sum and the rounding of every product are the same):
//
// 1. an untwiddled radix-4 first pass over the input in bit-reversed order
//    (gathered through the bit-reversal table, or read in address order when
//    the caller has permuted the data), into quad blocks of the work buffer:
//    four real parts, then their four imaginary parts;
// 2. the twiddled radix-4 and radix-8 passes of the variant's plan (the plan
//    its twiddle table was built for), reading the table front to back; the
//    Avx kernels turn the quad blocks into octet blocks in their span-16 pass;
// 3. the last pass of the plan, which writes the natural-order result (two
//    float arrays, or quad blocks of a caller's buffer).
//
// Every radix-8 butterfly uses 0.70710683 (0x3F3504F4) for sqrt (1/2).
//
// A target header (see simd/Sse2Ops.h); needs kernels/RealFftMidOrder.h and
// RealFftTables.h's PrimRealFftPassPlan.

namespace splitfft
{
using midorder::Parts;

constexpr float sqrtHalf = 0.70710683f;

/** Stores of a pass's results into split blocks of `block` positions (the
    work buffer: aligned; a caller's buffer of quad blocks: any address). */
template <int block, bool aligned>
struct BlockSink
{
    float* base;

    template <class Ops>
    void put (std::int64_t position, const Parts<Ops>& value) const
    {
        const std::int64_t at = midorder::splitIndex<block> (position);
        if constexpr (aligned)
        {
            Ops::store (base + at, value.re);
            Ops::store (base + at + block, value.im);
        }
        else
        {
            Ops::storeu (base + at, value.re);
            Ops::storeu (base + at + block, value.im);
        }
    }
};

/** Stores of the last pass into two float arrays at any address. */
struct SplitSink
{
    float* re;
    float* im;

    template <class Ops>
    void put (std::int64_t position, const Parts<Ops>& value) const
    {
        Ops::storeu (re + position, value.re);
        Ops::storeu (im + position, value.im);
    }
};

/** One radix-R pass from span s to R s over the positions begin .. end - 1 (a
    whole number of stretches of R s) of `in`, split blocks of inBlock. The
    twiddle groups of Ops::lanes positions j hold, for b = 1 .. R - 1, the
    cosines then the negated sines of 2 pi b j / (R s). Butterfly (g, j) reads
    all its positions before it hands its results to the sink, so the sink may
    write `in` (the same bytes, in another block size). */
template <class Ops, int radix, bool inverse, int inBlock, class Sink>
void twiddledPass (const float* in, std::int64_t begin, std::int64_t end, std::int64_t span, const float* twiddles,
                   const Sink& sink)
{
    using Vec = typename Ops::Vec;
    constexpr int lanes = Ops::lanes;
    static_assert (inBlock % lanes == 0, "a vector stays in one block");

    const float* group = twiddles;
    for (std::int64_t j = 0; j < span; j += lanes, group += 2 * lanes * (radix - 1))
    {
        Vec c[radix], s[radix];
        for (int power = 1; power < radix; ++power)
        {
            c[power] = Ops::load (group + 2 * lanes * (power - 1));
            s[power] = Ops::load (group + 2 * lanes * (power - 1) + lanes);
        }

        for (std::int64_t stretch = begin; stretch < end; stretch += radix * span)
        {
            Parts<Ops> b[radix];
            for (int q = 0; q < radix; ++q)
            {
                const std::int64_t at = midorder::splitIndex<inBlock> (stretch + q * span + j);
                const Parts<Ops> a { Ops::load (in + at), Ops::load (in + at + inBlock) };
                const int residue = midorder::residueAt<radix> (q);
                b[residue] = residue == 0 ? a : midorder::rotate<Ops, inverse> (a, c[residue], s[residue]);
            }

            Parts<Ops> out[radix];
            if constexpr (radix == 4)
                midorder::butterfly4<Ops, inverse> (b, out);
            else
                midorder::butterfly8<Ops, inverse> (b, out, sqrtHalf);

            for (int k = 0; k < radix; ++k)
                sink.template put<Ops> (stretch + k * span + j, out[k]);
        }
    }
}

/** Stores of four consecutive results as interleaved (re, im) pairs at any
    address (128-bit ops). */
struct InterleavedSink
{
    float* dst;

    template <class Ops>
    void put (std::int64_t position, const Parts<Ops>& value) const
    {
        Ops::storeu (dst + 2 * position, Ops::interleaveLow (value.re, value.im));
        Ops::storeu (dst + 2 * position + 4, Ops::interleaveHigh (value.re, value.im));
    }
};

//==============================================================================
/** The radix-4 butterflies of the first pass, lane by lane, on (t0, t1, t2, t3)
    = (x_m, x_(m + n/2), x_(m + n/4), x_(m + 3n/4)). */
template <class Ops, bool inverse>
inline void firstButterfly (const Parts<Ops>& t0, const Parts<Ops>& t1, const Parts<Ops>& t2, const Parts<Ops>& t3,
                            Parts<Ops>* u)
{
    const Parts<Ops> p = t0 + t1, m = t0 - t1, q = t2 + t3, r = t2 - t3;
    u[0] = p + q;
    u[1] = midorder::addTimesI<Ops, inverse> (m, r);
    u[2] = p - q;
    u[3] = midorder::addTimesI<Ops, ! inverse> (m, r);
}

/** Stores the four values u[0 .. 3] of each of four 128-bit lanes as one quad
    block: lane l at quad group groups[l] of out (aligned). */
template <class Narrow>
inline void storeLaneQuads (typename Narrow::Vec re[4], typename Narrow::Vec im[4], float* out, const std::int64_t* groups)
{
    _MM_TRANSPOSE4_PS (re[0], re[1], re[2], re[3]);
    _MM_TRANSPOSE4_PS (im[0], im[1], im[2], im[3]);
    for (int lane = 0; lane < 4; ++lane)
    {
        Narrow::store (out + 8 * groups[lane], re[lane]);
        Narrow::store (out + 8 * groups[lane] + 4, im[lane]);
    }
}

/** The bits of a lane number below `lanes` in reverse order. */
constexpr int reverseLane (int lane, int lanes)
{
    int reversed = 0;
    for (int bit = 1, mirror = lanes / 2; bit < lanes; bit *= 2, mirror /= 2)
        if ((lane & bit) != 0)
            reversed |= mirror;
    return reversed;
}

/** The first pass with the bit reversal fused in, G = Ops::lanes inputs of each
    quarter per round: round k takes base G rev (k) from table entry G k (entry
    v: float offset v G / 2), and lane l's four results become quad group
    rev_log2G (l) n / (4G) + k. Stops at the table's closing 0. */
template <class Ops, class Narrow, bool inverse>
void gatherFirstPass (const float* srcRe, const float* srcIm, float* work, std::int64_t n,
                      const std::int32_t* bitReversal)
{
    constexpr int G = Ops::lanes;
    const std::int64_t rounds = n / (4 * G);
    for (std::int64_t k = 0;; ++k)
    {
        const std::int32_t entry = bitReversal[G * k];
        if (k > 0 && entry == 0)
            break;
        const std::int64_t base = std::int64_t { entry } * G / 2;
        const auto quarter = [&] (std::int64_t offset) {
            return Parts<Ops> { Ops::loadu (srcRe + base + offset), Ops::loadu (srcIm + base + offset) };
        };
        Parts<Ops> u[4];
        firstButterfly<Ops, inverse> (quarter (0), quarter (n / 2), quarter (n / 4), quarter (3 * n / 4), u);

        for (int half = 0; half < G / 4; ++half)
        {
            typename Narrow::Vec re[4], im[4];
            for (int q = 0; q < 4; ++q)
            {
                if constexpr (G == 4)
                {
                    re[q] = u[q].re;
                    im[q] = u[q].im;
                }
                else
                {
                    re[q] = half == 0 ? Ops::lowHalf (u[q].re) : Ops::highHalf (u[q].re);
                    im[q] = half == 0 ? Ops::lowHalf (u[q].im) : Ops::highHalf (u[q].im);
                }
            }
            std::int64_t groups[4];
            for (int lane = 0; lane < 4; ++lane)
                groups[lane] = reverseLane (4 * half + lane, G) * rounds + k;
            storeLaneQuads<Narrow> (re, im, work, groups);
        }
    }
}

/** The first pass over data already in bit-reversed order: groups g of four
    consecutive positions from firstGroup, four groups per step, into quad
    groups g of the work buffer. prefetchBytes ahead in both arrays (0: none). */
template <class Narrow, bool inverse, int prefetchBytes>
void firstPassInOrder (const float* re, const float* im, float* work, std::int64_t firstGroup, std::int64_t groups)
{
    using Vec = typename Narrow::Vec;
    for (std::int64_t g = firstGroup; g < firstGroup + groups; g += 4)
    {
        const float* r = re + 4 * g;
        const float* i = im + 4 * g;
        if constexpr (prefetchBytes > 0)
        {
            Narrow::prefetch (r + prefetchBytes / 4);
            Narrow::prefetch (i + prefetchBytes / 4);
        }
        // Rows: the four groups; after the transposition, lane l of t[q] is t_q of group g + l.
        Vec tr[4], ti[4];
        for (int row = 0; row < 4; ++row)
        {
            tr[row] = Narrow::loadu (r + 4 * row);
            ti[row] = Narrow::loadu (i + 4 * row);
        }
        _MM_TRANSPOSE4_PS (tr[0], tr[1], tr[2], tr[3]);
        _MM_TRANSPOSE4_PS (ti[0], ti[1], ti[2], ti[3]);

        Parts<Narrow> u[4];
        firstButterfly<Narrow, inverse> ({ tr[0], ti[0] }, { tr[1], ti[1] }, { tr[2], ti[2] }, { tr[3], ti[3] }, u);
        Vec ur[4] = { u[0].re, u[1].re, u[2].re, u[3].re };
        Vec ui[4] = { u[0].im, u[1].im, u[2].im, u[3].im };
        const std::int64_t quads[4] = { g, g + 1, g + 2, g + 3 };
        storeLaneQuads<Narrow> (ur, ui, work, quads);
    }
}

//==============================================================================
/** The twiddled passes of a plan, as the kernels run them. Wide: the ops of
    passes over sub-transforms of at least Wide::lanes positions, in blocks of
    Wide::lanes; Narrow: the 128-bit ops of the span-16 pass, which reads quad
    blocks and writes blocks of Wide::lanes. */
template <class Wide, class Narrow, bool inverse>
struct Passes
{
    static constexpr int wide = Wide::lanes;

    const PrimRealFftPassPlan& plan;
    /** The table position of each pass, and its span before it. */
    const float* twiddles[16] = {};
    std::int64_t span[16] = {};

    Passes (const PrimRealFftPassPlan& passPlan, const float* table) : plan (passPlan)
    {
        std::int64_t s = 4;
        for (std::int32_t i = 0; i < plan.count; ++i)
        {
            twiddles[i] = table;
            span[i] = s;
            table += 2 * s * (plan.radix[i] - 1);
            s *= plan.radix[i];
        }
    }

    /** Pass i over positions begin .. end - 1 of the work buffer, in place. */
    void runInPlace (std::int32_t i, float* work, std::int64_t begin, std::int64_t end) const
    {
        if (span[i] < wide)
            run<Narrow, 4> (i, work, begin, end, BlockSink<wide, true> { work });
        else
            run<Wide, wide> (i, work, begin, end, BlockSink<wide, true> { work });
    }

    /** Pass i over positions begin .. end - 1, its results to the sink. */
    template <class Sink>
    void runInto (std::int32_t i, const float* work, std::int64_t begin, std::int64_t end, const Sink& sink) const
    {
        if (span[i] < wide)
            run<Narrow, 4> (i, work, begin, end, sink);
        else
            run<Wide, wide> (i, work, begin, end, sink);
    }

    /** Every pass but the last in place over begin .. end - 1, the last into the sink. */
    template <class Sink>
    void runAll (float* work, std::int64_t begin, std::int64_t end, const Sink& sink) const
    {
        for (std::int32_t i = 0; i + 1 < plan.count; ++i)
            runInPlace (i, work, begin, end);
        runInto (plan.count - 1, work, begin, end, sink);
    }

private:
    template <class Ops, int inBlock, class Sink>
    void run (std::int32_t i, const float* work, std::int64_t begin, std::int64_t end, const Sink& sink) const
    {
        if (plan.radix[i] == 8)
            twiddledPass<Ops, 8, inverse, inBlock> (work, begin, end, span[i], twiddles[i], sink);
        else
            twiddledPass<Ops, 4, inverse, inBlock> (work, begin, end, span[i], twiddles[i], sink);
    }
};

/** The complex order of n = 2^e. */
inline std::int32_t orderOf (std::int64_t n)
{
    std::int32_t e = 0;
    while ((std::int64_t { 1 } << e) < n)
        ++e;
    return e;
}

//==============================================================================
/** Positions a block of the Avx kernels covers above 2048 points: the passes
    up to span 2048 run block by block while their data stay in the cache. */
constexpr std::int64_t cacheBlockPositions = 2048;

/** What sets a variant's split kernels apart. */
struct Shape
{
    PrimRealFftPassPlan (*plan) (std::int32_t e);
    /** Sizes above which the early passes run block by block (0: never). */
    std::int64_t blockedAbove;
    /** The 8-point transform without tables (the 128-bit variants). */
    bool direct8;
};

/** 8 points straight from the arrays: the four-point DFTs E of the even and O
    of the odd values, O_k times the stored W_8^k (products by 1 and 0 included),
    X_k = E_k + t_k, X_(k+4) = E_k - t_k. */
template <bool inverse>
void direct8 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm)
{
    using S = midorder::ScalarOps;
    using P = Parts<S>;
    P x[8];
    for (int j = 0; j < 8; ++j)
        x[j] = { srcRe[j], srcIm[j] };
    P a[4], b[4];
    for (int j = 0; j < 4; ++j)
    {
        a[j] = x[j] + x[j + 4];
        b[j] = x[j] - x[j + 4];
    }
    const P even[4] = { a[0] + a[2], midorder::addTimesI<S, inverse> (b[0], b[2]), a[0] - a[2],
                        midorder::addTimesI<S, ! inverse> (b[0], b[2]) };
    const P odd[4] = { a[1] + a[3], midorder::addTimesI<S, inverse> (b[1], b[3]), a[1] - a[3],
                       midorder::addTimesI<S, ! inverse> (b[1], b[3]) };
    const float minusH = 0.0f - sqrtHalf;
    const float cosine[4] = { 1.0f, sqrtHalf, 0.0f, minusH };
    const float negSine[4] = { 0.0f, minusH, -1.0f, minusH };
    for (int k = 0; k < 4; ++k)
    {
        const P t = midorder::rotate<S, inverse> (odd[k], cosine[k], negSine[k]);
        const P sum = even[k] + t, difference = even[k] - t;
        dstRe[k] = sum.re;
        dstIm[k] = sum.im;
        dstRe[k + 4] = difference.re;
        dstIm[k + 4] = difference.im;
    }
}

/** The passes of a plan above cacheBlockPositions points: for each block of
    that many positions, in address order, blockStart (block) and the passes up
    to span cacheBlockPositions over the block (each block reads the same
    leading twiddles); then the other passes over the whole buffer, the last
    into the sink. Only the order of the butterflies differs from runAll. */
template <class Passes, class Sink, class BlockStart>
void runBlocked (const Passes& passes, float* work, std::int64_t n, const Sink& sink, BlockStart blockStart)
{
    const PrimRealFftPassPlan& plan = passes.plan;
    std::int32_t early = 0;
    while (passes.span[early] * plan.radix[early] <= cacheBlockPositions)
        ++early;
    for (std::int64_t block = 0; block < n; block += cacheBlockPositions)
    {
        blockStart (block);
        for (std::int32_t i = 0; i < early; ++i)
            passes.runInPlace (i, work, block, block + cacheBlockPositions);
    }
    for (std::int32_t i = early; i + 1 < plan.count; ++i)
        passes.runInPlace (i, work, 0, n);
    passes.runInto (plan.count - 1, work, 0, n, sink);
}

/** Natural order in (the two source arrays), natural order out (the two
    destination arrays, which may be the sources). */
template <class Wide, class Narrow, bool inverse>
void transform (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int64_t n,
                const float* twiddles, const std::int32_t* bitReversal, float* work, const Shape& shape)
{
    if (n == 8 && shape.direct8)
        return direct8<inverse> (srcRe, srcIm, dstRe, dstIm);
    // The first pass gathers whole rounds of Wide::lanes values from each
    // quarter, before it reads the table's closing 0: a smaller n (a count
    // below 1 among them) would read and write past the arrays, so it touches
    // nothing.
    if (n < 4 * Wide::lanes)
        return;

    gatherFirstPass<Wide, Narrow, inverse> (srcRe, srcIm, work, n, bitReversal);
    const PrimRealFftPassPlan plan = shape.plan (orderOf (n));
    const Passes<Wide, Narrow, inverse> passes (plan, twiddles);
    const SplitSink sink { dstRe, dstIm };
    if (shape.blockedAbove == 0 || n <= shape.blockedAbove)
        passes.runAll (work, 0, n, sink);
    else
        runBlocked (passes, work, n, sink, [] (std::int64_t) {});
}

/** Bit-reversed order in, natural order out, in place in the two arrays. With
    blocking (Avx), each block runs its own first pass before its early passes. */
template <class Wide, class Narrow, bool inverse, int prefetchBytes>
void transformBitReversed (float* re, float* im, std::int64_t n, const float* twiddles, float* work, const Shape& shape)
{
    // The first pass takes four groups of four positions a step: fewer than 16
    // points (a count below 1 among them) touch nothing.
    if (n < 16)
        return;

    const PrimRealFftPassPlan plan = shape.plan (orderOf (n));
    const Passes<Wide, Narrow, inverse> passes (plan, twiddles);
    const SplitSink sink { re, im };
    if (shape.blockedAbove == 0 || n <= shape.blockedAbove)
    {
        firstPassInOrder<Narrow, inverse, prefetchBytes> (re, im, work, 0, n / 4);
        return passes.runAll (work, 0, n, sink);
    }

    runBlocked (passes, work, n, sink, [&] (std::int64_t block) {
        firstPassInOrder<Narrow, inverse, prefetchBytes> (re, im, work, block / 4, cacheBlockPositions / 4);
    });
}

//==============================================================================
// The pieces of a complex FFT of N = 8c points (128-bit ops, the Sse42 plan).

/** Four consecutive interleaved complex values from position p on, as parts. */
template <class Ops>
inline Parts<Ops> loadInterleaved (const float* src, std::int64_t p)
{
    const auto first = Ops::loadu (src + 2 * p);
    const auto second = Ops::loadu (src + 2 * p + 4);
    return { Ops::evenLanes (first, second), Ops::oddLanes (first, second) };
}

/** The c-point DFTs of the polyphase components x_(8t + l), l = 0 .. 3, into
    sub-arrays l (c positions each, quad blocks) of dst, through buffer (dst
    itself or a work buffer; 16-byte aligned). load (p) gives the four source
    values from position p on. The gather pass does the first pass of all four
    sub-arrays at once: step i (index table entry i, v = 0 for step 0) takes
    m = 4v and, lane by lane, (x_(m+l), x_(m+l+4c), x_(m+l+2c), x_(m+l+6c)) into
    quad group i of sub-array l; it stops at the table's closing 0. */
template <class Ops, bool inverse, class Load>
void polyphase (const Load& load, float* buffer, float* dst, std::int64_t c, const float* twiddles,
                const std::int32_t* indexTable)
{
    // The gather pass runs its first step before it reads the table, and the
    // passes after it need 16 points or more: a smaller c (a count below 1
    // among them) touches nothing.
    if (c < 16)
        return;

    std::int32_t entry = 0;
    for (std::int64_t i = 0;;)
    {
        const std::int64_t m = 4 * std::int64_t { entry };
        Parts<Ops> u[4];
        firstButterfly<Ops, inverse> (load (m), load (m + 4 * c), load (m + 2 * c), load (m + 6 * c), u);
        typename Ops::Vec re[4] = { u[0].re, u[1].re, u[2].re, u[3].re };
        typename Ops::Vec im[4] = { u[0].im, u[1].im, u[2].im, u[3].im };
        const std::int64_t groups[4] = { i, c / 4 + i, c / 2 + i, 3 * c / 4 + i };
        storeLaneQuads<Ops> (re, im, buffer, groups);

        entry = indexTable[++i];
        if (entry == 0)
            break;
    }

    const PrimRealFftPassPlan plan = primRealFftPassPlanSse42 (orderOf (c));
    const Passes<Ops, Ops, inverse> passes (plan, twiddles);
    for (std::int64_t l = 0; l < 4; ++l)
        passes.runAll (buffer + 2 * c * l, 0, c, BlockSink<4, false> { dst + 2 * c * l });
}

/** The last pass of an N = 8a point FFT over positions j = 0 .. count - 1:
    Y_m[j] (sub-array m of src, quad blocks) times the twiddle block m of its
    group, the radix-8 butterfly over m, X_k to position j + k a. A group reads
    its eight quad blocks before it stores, so the sink may write src. */
template <class Ops, bool inverse, class Sink>
void finalRadix8 (const float* src, std::int64_t a, std::int64_t count, const float* twiddles, const Sink& sink)
{
    for (std::int64_t g = 0; g < count / 4; ++g)
    {
        const float* group = twiddles + 56 * g;
        Parts<Ops> b[8];
        for (int m = 0; m < 8; ++m)
        {
            const float* quad = src + 2 * a * m + 8 * g;
            const Parts<Ops> y { Ops::load (quad), Ops::load (quad + 4) };
            b[m] = m == 0 ? y
                          : midorder::rotate<Ops, inverse> (y, Ops::load (group + 8 * (m - 1)),
                                                            Ops::load (group + 8 * (m - 1) + 4));
        }
        Parts<Ops> out[8];
        midorder::butterfly8<Ops, inverse> (b, out, sqrtHalf);
        for (int k = 0; k < 8; ++k)
            sink.template put<Ops> (4 * g + k * a, out[k]);
    }
}

//==============================================================================
// Packing rows of two float arrays into a block buffer and back: per row, per
// group of 8 floats, A[0..3], B[0..3], A[4..7], B[4..7]; the groups and rows
// follow each other in the buffer without gaps. Exactly `width` floats of each
// row are copied: a row's last group may hold fewer than 8, and its slots in
// the buffer then keep what was there. Nothing is copied for rows or width
// below 1.

/** Calls copyGroup (array offset, buffer offset, floats), in floats, for every
    group of every row, in buffer order; floats is 8 but in a row's last group,
    which takes what its width leaves (1 .. 8). */
template <class CopyGroup>
void forEachRowGroup (std::int64_t stride, int rows, int width, const CopyGroup& copyGroup)
{
    std::int64_t row = 0, buffer = 0;
    for (int r = 0; r < rows; ++r, row += stride)
        for (std::int64_t column = 0; column < width; column += 8, buffer += 16)
            copyGroup (row + column, buffer, static_cast<int> (width - column < 8 ? width - column : 8));
}

/** Copies the four floats of a chunk from `from` to `to` through a register
    (load, store), or the first `floats` of them (fewer than 4) one by one; for
    floats below 1 nothing, and no address is formed. */
template <class Ops, class Load, class Store>
inline void copyChunk (const float* from, std::int64_t fromAt, float* to, std::int64_t toAt, int floats,
                       const Load& load, const Store& store)
{
    if (floats >= 4)
        store (to + toAt, load (from + fromAt));
    else
        for (int i = 0; i < floats; ++i)
            Ops::storeOne (to + toAt + i, Ops::loadOne (from + fromAt + i));
}

/** Rows of a and b (stride floats apart) into buffer (16-byte aligned);
    aligned loads when every row of both arrays is 16-byte aligned. */
template <class Ops, bool aligned>
void packRows (const float* a, const float* b, float* buffer, std::int64_t stride, int rows, int width)
{
    const auto load = [] (const float* p) { return aligned ? Ops::load (p) : Ops::loadu (p); };
    const auto store = [] (float* p, typename Ops::Vec v) { Ops::store (p, v); };
    forEachRowGroup (stride, rows, width, [&] (std::int64_t at, std::int64_t out, int floats) {
        copyChunk<Ops> (a, at, buffer, out, floats, load, store);
        copyChunk<Ops> (b, at, buffer, out + 4, floats, load, store);
        copyChunk<Ops> (a, at + 4, buffer, out + 8, floats - 4, load, store);
        copyChunk<Ops> (b, at + 4, buffer, out + 12, floats - 4, load, store);
    });
}

/** The inverse copy; unaligned rows are written as 8-byte halves. */
template <class Ops, bool aligned>
void unpackRows (float* a, float* b, const float* buffer, std::int64_t stride, int rows, int width)
{
    const auto load = [] (const float* p) { return Ops::load (p); };
    const auto store = [] (float* p, typename Ops::Vec v) {
        if constexpr (aligned)
            Ops::store (p, v);
        else
        {
            Ops::storePair (p, v);
            Ops::storePair (p + 2, Ops::highPair (v));
        }
    };
    forEachRowGroup (stride, rows, width, [&] (std::int64_t at, std::int64_t in, int floats) {
        copyChunk<Ops> (buffer, in, a, at, floats, load, store);
        copyChunk<Ops> (buffer, in + 4, b, at, floats, load, store);
        copyChunk<Ops> (buffer, in + 8, a, at + 4, floats - 4, load, store);
        copyChunk<Ops> (buffer, in + 12, b, at + 4, floats - 4, load, store);
    });
}
} // namespace splitfft

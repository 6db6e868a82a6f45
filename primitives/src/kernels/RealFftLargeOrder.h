// The large-order transform (see src/RealFftLargeOrder.h): row gathers and
// scatters, column passes, leaf kernels, the recursion step and the drivers,
// written once over a variant that describes itself with a struct:
//
//     struct Large
//     {
//         using Wide = ...;    // Complex128<...> or Complex256<...>: W = Wide::lanes
//         using Narrow = ...;  // Complex128 of the region
//         static const PrimRealFftLargeOrderShape& shape();
//         static PrimRealFftPassPlan leafPlan (std::int32_t m);  // the mid-order plan
//         static constexpr int gatherStep;                      // values per gather step
//         static constexpr bool rowsAtLeastOnce;                // 128-bit row copies
//         static constexpr bool interleaveAnyNonZero;           // Avx scatters and leaves
//         static constexpr std::int32_t gatherRouteBelow;       // m of the out-of-place gather route
//         static constexpr std::int32_t copyThenReverseFrom;    // Sse3: m 18 and 19 copy first
//         static constexpr std::int64_t copyChunkBytes;
//         static PrimStatus copy (const void* src, void* dst, std::int32_t bytes);
//         static void multiply (float* data, std::int64_t count, float factor);
//     };
//
// The passes keep the operation order of their scalar models
// (tests/primitives/reference/RealFftLargeReference.h). A target header (see
// simd/Sse2Ops.h); needs simd/LoopShape.h, kernels/RealFftOps.h, RealFftMidOrder.h
// and RealFftPermute.h.

namespace largeorder
{
/** sqrt (1/2) of the radix-8 butterflies and the completing pass: 0x3F3504F3. */
constexpr float sqrtHalf = 0.70710677f;

inline bool alignedTo (const void* p, std::uintptr_t bytes)
{
    return reinterpret_cast<std::uintptr_t> (p) % bytes == 0;
}

//==============================================================================
// Rows of a column block.

/** rows x cols interleaved values, row r from src + r stride (complex values),
    into work densely; `step` values per step. The rows are loaded unaligned
    whatever their address (the same cost on an aligned one; see simd/LoopShape.h). */
template <class Ops, int step, bool atLeastOnce>
void gatherRows (const float* src, float* work, std::int64_t stride, std::int64_t rows, std::int64_t cols)
{
    if (! atLeastOnce && (rows < 1 || cols < 1))
        return;
    std::int64_t r = 0;
    do
    {
        const float* from = src + 2 * r * stride;
        float* to = work + 2 * r * cols;
        std::int64_t c = 0;
        do
        {
            for (int v = 0; v < 2 * step; v += Ops::lanes)
                Ops::store (to + 2 * c + v, Ops::loadu (from + 2 * c + v));
            c += step;
        } while (c < cols);
        ++r;
    } while (r < rows);
}

/** The reverse copy, 64 bytes (8 values) at a time; convert turns each unit
    from split blocks of Ops::lanes into interleaved values. */
template <class Ops, bool atLeastOnce, bool alignedStores>
void scatterRowsTo (float* dst, const float* work, std::int64_t stride, std::int64_t rows, std::int64_t cols, bool convert)
{
    constexpr int lanes = Ops::lanes;
    std::int64_t r = 0;
    do
    {
        float* to = dst + 2 * r * stride;
        const float* from = work + 2 * r * cols;
        std::int64_t c = 0;
        do
        {
            for (int b = 0; b < 8 / lanes; ++b)
            {
                const float* unit = from + 2 * c + 2 * lanes * b;
                float* out = to + 2 * c + 2 * lanes * b;
                typename Ops::Vec first = Ops::load (unit), second = Ops::load (unit + lanes);
                if (convert)
                    Ops::interleave (first, second, first, second);
                storeTo<Ops, alignedStores> (out, first);
                storeTo<Ops, alignedStores> (out + lanes, second);
            }
            c += 8;
        } while (c < cols);
        ++r;
    } while (r < rows);
}

/** Aligned stores when dst is aligned for the vectors, else unaligned ones. */
template <class Ops, bool atLeastOnce>
void scatterRows (float* dst, const float* work, std::int64_t stride, std::int64_t rows, std::int64_t cols, bool convert)
{
    if (! atLeastOnce && (rows < 1 || cols < 1))
        return;
    if (alignedTo (dst, Ops::vectorBytes))
        scatterRowsTo<Ops, atLeastOnce, true> (dst, work, stride, rows, cols, convert);
    else
        scatterRowsTo<Ops, atLeastOnce, false> (dst, work, stride, rows, cols, convert);
}

/** Planar rows (real parts at re + r stride, imaginary parts at im + r stride,
    stride in floats) into split blocks of 4 in work, 8 values a step, at least
    one row and one step. */
template <class Ops>
void gatherPlanarRows (const float* re, const float* im, float* work, std::int64_t stride, std::int64_t rows,
                       std::int64_t cols)
{
    std::int64_t r = 0;
    do
    {
        std::int64_t c = 0;
        do
        {
            float* to = work + 2 * (r * cols + c);
            const float* realParts = re + r * stride + c;
            const float* imaginaryParts = im + r * stride + c;
            Ops::store (to, Ops::loadu (realParts));
            Ops::store (to + 4, Ops::loadu (imaginaryParts));
            Ops::store (to + 8, Ops::loadu (realParts + 4));
            Ops::store (to + 12, Ops::loadu (imaginaryParts + 4));
            c += 8;
        } while (c < cols);
        ++r;
    } while (r < rows);
}

template <class Ops, bool alignedStores>
void scatterPlanarRowsTo (float* re, float* im, const float* work, std::int64_t stride, std::int64_t rows,
                          std::int64_t cols)
{
    std::int64_t r = 0;
    do
    {
        std::int64_t c = 0;
        do
        {
            const float* from = work + 2 * (r * cols + c);
            float* realParts = re + r * stride + c;
            float* imaginaryParts = im + r * stride + c;
            storeTo<Ops, alignedStores> (realParts, Ops::load (from));
            storeTo<Ops, alignedStores> (imaginaryParts, Ops::load (from + 4));
            storeTo<Ops, alignedStores> (realParts + 4, Ops::load (from + 8));
            storeTo<Ops, alignedStores> (imaginaryParts + 4, Ops::load (from + 12));
            c += 8;
        } while (c < cols);
        ++r;
    } while (r < rows);
}

/** Aligned stores only when both arrays are 16-byte aligned. */
template <class Ops>
void scatterPlanarRows (float* re, float* im, const float* work, std::int64_t stride, std::int64_t rows,
                        std::int64_t cols)
{
    if (alignedTo (re, 16) && alignedTo (im, 16))
        scatterPlanarRowsTo<Ops, true> (re, im, work, stride, rows, cols);
    else
        scatterPlanarRowsTo<Ops, false> (re, im, work, stride, rows, cols);
}

//==============================================================================
// Column passes. Radix 8 and radix 4 over several groups are the mid-order
// kernel's twiddled passes with the factors of each position run read afresh
// for every group; the completing radix-4 pass is two radix-2 stages.

template <class Ops, int radix, bool inverse>
void columnPass (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    constexpr int lanes = Ops::lanes;
    midorder::twiddledPass<Ops, radix, inverse, lanes, lanes> (buffer, buffer, g * radix * h, h, twiddles, sqrtHalf);
}

/** -v, exactly (the sign bit flipped). */
template <class Ops>
inline typename Ops::Vec negated (typename Ops::Vec v)
{
    return Ops::bitXor (v, Ops::set1 (-0.0f));
}

/** The completing radix-4 pass over one group of 4 rows of h positions:
    a, b = x0 +- F1 x1; c, e = x2 +- F1 x3; rows 0, 2 = a +- F0 c; rows 1, 3 =
    b -+ i F0 e. The table holds F0 and F1 of the first h/2 positions; position
    p + h/2 takes -i F1 and F0 (1 - i) sqrt (1/2) of position p. */
template <class Ops, bool inverse>
void completingPass (float* buffer, std::int64_t h, const float* factors)
{
    using P = midorder::Parts<Ops>;
    using Vec = typename Ops::Vec;
    constexpr int lanes = Ops::lanes;

    const Vec h2 = Ops::set1 (sqrtHalf);
    const std::int64_t half = h / 2;
    for (std::int64_t p = 0; p < half; p += lanes, factors += 4 * lanes)
    {
        const Vec c0 = Ops::loadu (factors), s0 = Ops::loadu (factors + lanes);
        const Vec c1 = Ops::loadu (factors + 2 * lanes), s1 = Ops::loadu (factors + 3 * lanes);
        // Position p + h/2: F0 (h - i h) = (c0 h + s0 h, s0 h - c0 h) and -i F1 = (s1, -c1).
        const Vec c0h = Ops::mul (c0, h2), s0h = Ops::mul (s0, h2);
        const Vec f0Re[2] = { c0, Ops::add (c0h, s0h) }, f0Im[2] = { s0, Ops::sub (s0h, c0h) };
        const Vec f1Re[2] = { c1, s1 }, f1Im[2] = { s1, negated<Ops> (c1) };

        for (int second = 0; second < 2; ++second)
        {
            float* rows[4];
            for (int u = 0; u < 4; ++u)
                rows[u] = buffer + midorder::splitIndex<lanes> (u * h + p + second * half);
            P x[4];
            for (int u = 0; u < 4; ++u)
                x[u] = { Ops::load (rows[u]), Ops::load (rows[u] + lanes) };
            const P x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];

            const P y1 = midorder::rotate<Ops, inverse> (x1, f1Re[second], f1Im[second]);
            const P y3 = midorder::rotate<Ops, inverse> (x3, f1Re[second], f1Im[second]);
            const P a = x0 + y1, b = x0 - y1, c = x2 + y3, e = x2 - y3;
            const P z = midorder::rotate<Ops, inverse> (c, f0Re[second], f0Im[second]);
            const P v = midorder::rotate<Ops, inverse> (e, f0Re[second], f0Im[second]);
            const P out[4] = { a + z, midorder::addTimesI<Ops, inverse> (b, v), a - z,
                               midorder::addTimesI<Ops, ! inverse> (b, v) };
            for (int u = 0; u < 4; ++u)
            {
                Ops::store (rows[u], out[u].re);
                Ops::store (rows[u] + lanes, out[u].im);
            }
        }
    }
}

template <class Ops, bool inverse>
void radix4Pass (float* buffer, std::int64_t h, std::int64_t g, const float* twiddles)
{
    if (g == 1)
        completingPass<Ops, inverse> (buffer, h, twiddles);
    else
        columnPass<Ops, 4, inverse> (buffer, h, g, twiddles);
}

/** Radix-2 stages over interleaved values: blocks of L = block, 2 block, ...
    merged pairwise into 2L; position j of a pair: A, B := A +- t B, t the
    table's factor j total / (2L) (times -i from j = L/2 on; conjugated in the
    inverse). */
template <bool inverse>
void radix2Stages (float* data, std::int64_t total, std::int64_t block, const float* table, std::int32_t chunk)
{
    if (total / block <= 1 || chunk <= 0)
        return;
    for (std::int64_t L = block; L < total; L *= 2)
    {
        const std::int64_t stride = total / (2 * L);
        for (std::int64_t first = 0; first < total; first += 2 * L)
            for (std::int64_t j = 0; j < L; ++j)
            {
                const std::int64_t at = j < L / 2 ? j : j - L / 2;
                float tRe = table[2 * at * stride], tIm = table[2 * at * stride + 1];
                if (j >= L / 2)
                {
                    const float re = tRe;
                    tRe = tIm;
                    tIm = -re;
                }
                if (inverse)
                    tIm = -tIm;
                float* a = data + 2 * (first + j);
                float* b = data + 2 * (first + L + j);
                const float productRe = b[0] * tRe - b[1] * tIm;
                const float productIm = b[0] * tIm + b[1] * tRe;
                const float aRe = a[0], aIm = a[1];
                a[0] = aRe + productRe;
                a[1] = aIm + productIm;
                b[0] = aRe - productRe;
                b[1] = aIm - productIm;
            }
    }
}

//==============================================================================
// Leaves.

/** The untwiddled radix-4 first pass of a leaf: each run of 4 values (in
    bit-reversed order) becomes one split block of 4, four runs per step. */
template <class Ops, bool inverse>
void leafFirstPass (const float* in, float* out, std::int64_t d)
{
    using P = midorder::Parts<Ops>;
    using Vec = typename Ops::Vec;
    for (std::int64_t j = 0; j < d; j += 16)
    {
        Vec re[4], im[4];
        for (int run = 0; run < 4; ++run)
        {
            const Vec first = Ops::loadu (in + 2 * (j + 4 * run));
            const Vec second = Ops::loadu (in + 2 * (j + 4 * run) + 4);
            re[run] = Ops::evenLanes (first, second);
            im[run] = Ops::oddLanes (first, second);
        }
        // Lanes across the four runs.
        Ops::transpose4 (re[0], re[1], re[2], re[3]);
        Ops::transpose4 (im[0], im[1], im[2], im[3]);
        const P s0 { re[0], im[0] }, s1 { re[1], im[1] }, s2 { re[2], im[2] }, s3 { re[3], im[3] };
        const P sum01 = s0 + s1, diff01 = s0 - s1, sum23 = s2 + s3, diff23 = s2 - s3;
        P x[4] = { sum01 + sum23, midorder::addTimesI<Ops, inverse> (diff01, diff23), sum01 - sum23,
                   midorder::addTimesI<Ops, ! inverse> (diff01, diff23) };
        Ops::transpose4 (x[0].re, x[1].re, x[2].re, x[3].re);
        Ops::transpose4 (x[0].im, x[1].im, x[2].im, x[3].im);
        for (int run = 0; run < 4; ++run)
        {
            Ops::store (out + 2 * (j + 4 * run), x[run].re);
            Ops::store (out + 2 * (j + 4 * run) + 4, x[run].im);
        }
    }
}

template <class Large, bool inverse>
void leaf (float* data, std::int64_t d, const float* twiddles, float* work, std::int32_t interleave)
{
    using Wide = typename Large::Wide;
    using Narrow = typename Large::Narrow;
    constexpr int wide = Wide::lanes;
    const bool interleaved = Large::interleaveAnyNonZero ? interleave != 0 : interleave == 1;

    float* buffer = alignedTo (data, Wide::vectorBytes) ? data : work;
    leafFirstPass<Narrow, inverse> (data, buffer, d);

    std::int32_t m = 0;
    while ((std::int64_t { 1 } << m) < d)
        ++m;
    const PrimRealFftPassPlan plan = Large::leafPlan (m);
    if (interleaved)
        midorder::passes<Wide, Narrow, inverse, 0> (buffer, data, d, twiddles, plan, sqrtHalf);
    else
        midorder::passes<Wide, Narrow, inverse, wide> (buffer, data, d, twiddles, plan, sqrtHalf);
}

//==============================================================================
// The permutations of complex values, over 128-bit ops: aligned and unaligned
// paths give the same result.

template <class Ops>
void bitReverseInPlace (float* data, std::int64_t M, const std::int32_t* table)
{
    auto* bytes = reinterpret_cast<unsigned char*> (data);
    if (alignedTo (data, 16))
        permute::reverseByTiles<permute::ComplexTiles<Ops, true>> (bytes, M, table);
    else
        permute::reverseByTiles<permute::ComplexTiles<Ops, false>> (bytes, M, table);
}

/** Up to 65536 values the source is walked sequentially, above the destination. */
template <class Ops>
void bitReverse (const float* src, float* dst, std::int64_t M, const std::int32_t* table)
{
    constexpr std::int64_t sequentialSourceUpTo = 65536;
    const auto* from = reinterpret_cast<const unsigned char*> (src);
    auto* to = reinterpret_cast<unsigned char*> (dst);
    if (alignedTo (src, 16) && alignedTo (dst, 16))
        permute::reverseByTilesInto<permute::ComplexTiles<Ops, true>> (from, to, M, table, sequentialSourceUpTo);
    else
        permute::reverseByTilesInto<permute::ComplexTiles<Ops, false>> (from, to, M, table, sequentialSourceUpTo);
}

/** 16-byte aligned: pairs of complex values in registers; else value by value. */
template <class Ops>
void blockReverse (float* block, std::int64_t count, const std::int32_t* swapList)
{
    auto* bytes = reinterpret_cast<unsigned char*> (block);
    if (alignedTo (block, 16))
        permute::reverseBySwapList<permute::ComplexPairs<Ops, true>> (bytes, count, swapList);
    else
        permute::reverseBySwapList<permute::ElementPairs<8>> (bytes, count, swapList);
}

/** Pairs of complex values in registers at any alignment (aligned or unaligned moves). */
template <class Ops>
void blockReverseByPairs (void* block, std::int64_t count, const std::int32_t* swapList)
{
    auto* bytes = static_cast<unsigned char*> (block);
    if (alignedTo (block, 16))
        permute::reverseBySwapList<permute::ComplexPairs<Ops, true>> (bytes, count, swapList);
    else
        permute::reverseBySwapList<permute::ComplexPairs<Ops, false>> (bytes, count, swapList);
}

//==============================================================================
// Levels and drivers.

template <class Large>
void gather (const float* src, float* work, std::int64_t stride, std::int64_t rows, std::int64_t cols)
{
    gatherRows<typename Large::Wide, Large::gatherStep, Large::rowsAtLeastOnce> (src, work, stride, rows, cols);
}

template <class Large>
void scatter (float* dst, const float* work, std::int64_t stride, std::int64_t rows, std::int64_t cols,
              std::int32_t interleave)
{
    const bool convert = Large::interleaveAnyNonZero ? interleave != 0 : interleave == 1;
    scatterRows<typename Large::Wide, Large::rowsAtLeastOnce> (dst, work, stride, rows, cols, convert);
}

/** The column transforms of a level of order m: column block after column
    block, gathered, passed over its splitBits bits (radix 4 when 2, 4 or 6
    bits are left, else 8), scattered; the table read on without a restart. */
template <class Large, bool inverse>
void levelColumns (float* data, std::int32_t m, const float* table, float* work, std::int32_t interleave)
{
    using Wide = typename Large::Wide;
    const PrimRealFftSplit split = Large::shape().split (m);
    const std::int32_t k = split.splitBits;
    const std::int64_t rows = std::int64_t { 1 } << k;
    const std::int64_t rowLength = std::int64_t { 1 } << (m - k);
    const std::int64_t blockColumns = std::int64_t { 1 } << (split.blockBits - k);

    for (std::int64_t first = 0; first < rowLength; first += blockColumns)
    {
        gather<Large> (data + 2 * first, work, rowLength, rows, blockColumns);
        std::int64_t h = blockColumns, groups = rows;
        for (std::int32_t done = 0; done < k;)
        {
            const std::int32_t left = k - done;
            if (left == 2 || left == 4 || left == 6)
            {
                groups /= 4;
                radix4Pass<Wide, inverse> (work, h, groups, table);
                table += 2 * (groups == 1 ? h : 3 * h);
                done += 2;
                h *= 4;
            }
            else
            {
                groups /= 8;
                columnPass<Wide, 8, inverse> (work, h, groups, table);
                table += 2 * 7 * h;
                done += 3;
                h *= 8;
            }
        }
        scatter<Large> (data + 2 * first, work, rowLength, rows, blockColumns, interleave);
    }
}

/** A level of order m on data in the bit-reversed order of its m bits: its rows
    by leaves (scaled) or by the next level, then its columns; split format out
    below the top level (depth 0), interleaved values at the top. (The factor
    tables give at most primRealFftLevels levels; the bound keeps to the
    record's table pointers whatever they say.) */
template <class Large, bool inverse>
void step (const PrimRealFftSpec* spec, float* data, std::int32_t m, std::int32_t depth, float* work)
{
    const PrimRealFftSplit split = Large::shape().split (m);
    const std::int32_t rowBits = m - split.splitBits;
    const std::int64_t rowLength = std::int64_t { 1 } << rowBits;
    const bool scaled = (inverse ? spec->inverseScaled : spec->forwardScaled) != 0;

    for (std::int64_t row = 0; row < (std::int64_t { 1 } << split.splitBits); ++row)
    {
        float* values = data + 2 * row * rowLength;
        if (rowBits > Large::shape().leafLimit && depth + 1 < primRealFftLevels)
        {
            step<Large, inverse> (spec, values, rowBits, depth + 1, work);
        }
        else
        {
            leaf<Large, inverse> (values, rowLength, spec->twiddles, work, 0);
            if (scaled)
                Large::multiply (values, 2 * rowLength, spec->scale);
        }
    }
    levelColumns<Large, inverse> (data, m, spec->levelTwiddles[depth], work, depth == 0 ? 1 : 0);
}

/** bytes from src to dst in the variant's copy calls of copyChunkBytes. */
template <class Large>
void copyInChunks (const float* src, float* dst, std::int64_t bytes)
{
    const auto* from = reinterpret_cast<const unsigned char*> (src);
    auto* to = reinterpret_cast<unsigned char*> (dst);
    for (std::int64_t done = 0; done < bytes; done += Large::copyChunkBytes)
    {
        const std::int64_t piece = bytes - done < Large::copyChunkBytes ? bytes - done : Large::copyChunkBytes;
        Large::copy (from + done, to + done, static_cast<std::int32_t> (piece));
    }
}

/** The bit reversal of M = 2^m values into dst: the whole array below the
    block threshold, else 64 x 64 blocks moved through the two 32 KB halves of
    the work buffer, each pair of blocks in one visit. */
template <class Large>
void permute (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work)
{
    const std::int64_t M = std::int64_t { 1 } << m;
    const std::int32_t* table = spec->bitReversal;
    const bool inPlace = src == dst;
    if (m < Large::shape().blockedFrom)
    {
        if (! inPlace && m >= Large::copyThenReverseFrom)
            copyInChunks<Large> (src, dst, 8 * M);
        if (inPlace || m >= Large::copyThenReverseFrom)
            bitReverseInPlace<typename Large::Narrow> (dst, M, table);
        else
            bitReverse<typename Large::Narrow> (src, dst, M, table);
        return;
    }

    constexpr std::int64_t blockValues = 4096;
    const std::int64_t blocks = M / blockValues;
    const std::int64_t stride = M / 64;
    const std::int32_t* swapList = table + blocks;
    float* const first = work;
    float* const second = work + 2 * blockValues;

    if (! inPlace && m < Large::gatherRouteBelow)
    {
        for (std::int64_t i = 0; i < blocks; ++i)
        {
            gather<Large> (src + 2 * std::int64_t { table[i] }, first, stride, 64, 64);
            blockReverse<typename Large::Narrow> (first, blockValues, swapList);
            scatter<Large> (dst + 2 * 64 * i, first, stride, 64, 64, 0);
        }
        return;
    }
    if (! inPlace)
        copyInChunks<Large> (src, dst, 8 * M);

    for (std::int64_t i = 0; i < blocks; ++i)
    {
        const std::int64_t here = 64 * i, partner = table[i];
        if (here > partner)
            continue;
        gather<Large> (dst + 2 * here, first, stride, 64, 64);
        blockReverse<typename Large::Narrow> (first, blockValues, swapList);
        if (here == partner)
        {
            scatter<Large> (dst + 2 * here, first, stride, 64, 64, 0);
            continue;
        }
        gather<Large> (dst + 2 * partner, second, stride, 64, 64);
        blockReverse<typename Large::Narrow> (second, blockValues, swapList);
        scatter<Large> (dst + 2 * partner, first, stride, 64, 64, 0);
        scatter<Large> (dst + 2 * here, second, stride, 64, 64, 0);
    }
}

template <class Large, bool inverse>
void driver (const PrimRealFftSpec* spec, const float* src, float* dst, std::int32_t m, float* work)
{
    permute<Large> (spec, src, dst, m, work);
    step<Large, inverse> (spec, dst, m, 0, work);
}
} // namespace largeorder

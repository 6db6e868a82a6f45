/*
 * Builds the tables that the real-FFT set-up lays into the caller's memory: sine tables,
 * recombination tables in direct or two-level form, the first pass's bit-reversal index and the
 * per-pass twiddles of the mid-order kernels. It also holds the pass plans those twiddles follow
 * and the variants' header-zeroing entries. Every twiddle and recombination value derives from one
 * quarter-wave sine table, read at a stride that lets a table of higher order serve a lower one.
 * Each builder returns the 32-byte-rounded end of what it wrote, so the set-up chains them back to
 * back. The per-variant entry points only pass their arrangement, two-level order, plan and lane
 * group to shared builders.
 */
#include "primitives/src/RealFftTables.h"

#include "primitives/Zero.h"
#include "primitives/src/EntryChecks.h"

#include <algorithm>
#include <cmath>

// The sine table of order 10, written out so that it lives in read-only data.
// It was generated with the formula of primRealFftComputeTwiddles, and a test
// keeps the two equal.
const float primRealFftStaticTwiddles[257] = {
    0.0f, 0x1.921f1p-8f, 0x1.921d2p-7f, 0x1.2d936cp-6f,
    0x1.92156p-6f, 0x1.f69374p-6f, 0x1.2d8658p-5f, 0x1.5fc00ep-5f,
    0x1.91f66p-5f, 0x1.c428d2p-5f, 0x1.f656e8p-5f, 0x1.144014p-4f,
    0x1.2d520ap-4f, 0x1.466118p-4f, 0x1.5f6dp-4f, 0x1.787586p-4f,
    0x1.917a6cp-4f, 0x1.aa7b72p-4f, 0x1.c3785cp-4f, 0x1.dc70ecp-4f,
    0x1.f564e6p-4f, 0x1.072a04p-3f, 0x1.139f0cp-3f, 0x1.20116ep-3f,
    0x1.2c8106p-3f, 0x1.38edbcp-3f, 0x1.45576cp-3f, 0x1.51bdf8p-3f,
    0x1.5e2144p-3f, 0x1.6a813p-3f, 0x1.76dd9ep-3f, 0x1.83366ep-3f,
    0x1.8f8b84p-3f, 0x1.9bdccp-3f, 0x1.a82a02p-3f, 0x1.b4732ep-3f,
    0x1.c0b826p-3f, 0x1.ccf8ccp-3f, 0x1.d934fep-3f, 0x1.e56ca2p-3f,
    0x1.f19f98p-3f, 0x1.fdcdc2p-3f, 0x1.04fb8p-2f, 0x1.0b0d9cp-2f,
    0x1.111d26p-2f, 0x1.172a0ep-2f, 0x1.1d3444p-2f, 0x1.233bbap-2f,
    0x1.294062p-2f, 0x1.2f422ep-2f, 0x1.35410cp-2f, 0x1.3b3cfp-2f,
    0x1.4135cap-2f, 0x1.472b8ap-2f, 0x1.4d1e24p-2f, 0x1.530d88p-2f,
    0x1.58f9a8p-2f, 0x1.5ee274p-2f, 0x1.64c7dep-2f, 0x1.6aa9d8p-2f,
    0x1.708854p-2f, 0x1.76634p-2f, 0x1.7c3a94p-2f, 0x1.820e3cp-2f,
    0x1.87de2ap-2f, 0x1.8daa52p-2f, 0x1.9372a6p-2f, 0x1.993716p-2f,
    0x1.9ef794p-2f, 0x1.a4b412p-2f, 0x1.aa6c82p-2f, 0x1.b020d6p-2f,
    0x1.b5d1p-2f, 0x1.bb7cf2p-2f, 0x1.c1249ep-2f, 0x1.c6c7f4p-2f,
    0x1.cc66eap-2f, 0x1.d2016ep-2f, 0x1.d79776p-2f, 0x1.dd28f2p-2f,
    0x1.e2b5d4p-2f, 0x1.e83e0ep-2f, 0x1.edc196p-2f, 0x1.f3405ap-2f,
    0x1.f8ba4ep-2f, 0x1.fe2f64p-2f, 0x1.01cfc8p-1f, 0x1.048562p-1f,
    0x1.07387ap-1f, 0x1.09e908p-1f, 0x1.0c9704p-1f, 0x1.0f426cp-1f,
    0x1.11eb36p-1f, 0x1.14915ap-1f, 0x1.1734d6p-1f, 0x1.19d5ap-1f,
    0x1.1c73b4p-1f, 0x1.1f0f08p-1f, 0x1.21a79ap-1f, 0x1.243d6p-1f,
    0x1.26d054p-1f, 0x1.296072p-1f, 0x1.2bedb2p-1f, 0x1.2e780ep-1f,
    0x1.30ff8p-1f, 0x1.3384p-1f, 0x1.36058cp-1f, 0x1.388418p-1f,
    0x1.3affa2p-1f, 0x1.3d7824p-1f, 0x1.3fed96p-1f, 0x1.425ff2p-1f,
    0x1.44cf32p-1f, 0x1.473b52p-1f, 0x1.49a44ap-1f, 0x1.4c0a14p-1f,
    0x1.4e6cacp-1f, 0x1.50cc0ap-1f, 0x1.53282ap-1f, 0x1.558104p-1f,
    0x1.57d694p-1f, 0x1.5a28d2p-1f, 0x1.5c77bcp-1f, 0x1.5ec34ap-1f,
    0x1.610b76p-1f, 0x1.63503ap-1f, 0x1.659192p-1f, 0x1.67cf78p-1f,
    0x1.6a09e6p-1f, 0x1.6c40d8p-1f, 0x1.6e7446p-1f, 0x1.70a42cp-1f,
    0x1.72d084p-1f, 0x1.74f948p-1f, 0x1.771e76p-1f, 0x1.794006p-1f,
    0x1.7b5df2p-1f, 0x1.7d7836p-1f, 0x1.7f8ecep-1f, 0x1.81a1b4p-1f,
    0x1.83b0ep-1f, 0x1.85bc52p-1f, 0x1.87c4p-1f, 0x1.89c7eap-1f,
    0x1.8bc806p-1f, 0x1.8dc454p-1f, 0x1.8fbccap-1f, 0x1.91b166p-1f,
    0x1.93a224p-1f, 0x1.958efep-1f, 0x1.9777fp-1f, 0x1.995cf2p-1f,
    0x1.9b3e04p-1f, 0x1.9d1b2p-1f, 0x1.9ef43ep-1f, 0x1.a0c95ep-1f,
    0x1.a29a7ap-1f, 0x1.a4678cp-1f, 0x1.a63092p-1f, 0x1.a7f586p-1f,
    0x1.a9b662p-1f, 0x1.ab7326p-1f, 0x1.ad2bcap-1f, 0x1.aee04cp-1f,
    0x1.b090a6p-1f, 0x1.b23cd4p-1f, 0x1.b3e4d4p-1f, 0x1.b588ap-1f,
    0x1.b72834p-1f, 0x1.b8c38ep-1f, 0x1.ba5aa6p-1f, 0x1.bbed7cp-1f,
    0x1.bd7c0ap-1f, 0x1.bf064ep-1f, 0x1.c08c42p-1f, 0x1.c20de4p-1f,
    0x1.c38b3p-1f, 0x1.c5042p-1f, 0x1.c678b4p-1f, 0x1.c7e8e6p-1f,
    0x1.c954b2p-1f, 0x1.cabc16p-1f, 0x1.cc1f1p-1f, 0x1.cd7d98p-1f,
    0x1.ced7bp-1f, 0x1.d02d5p-1f, 0x1.d17e78p-1f, 0x1.d2cb22p-1f,
    0x1.d4134ep-1f, 0x1.d556f6p-1f, 0x1.d69618p-1f, 0x1.d7d0bp-1f,
    0x1.d906bcp-1f, 0x1.da383ap-1f, 0x1.db6526p-1f, 0x1.dc8d7cp-1f,
    0x1.ddb13cp-1f, 0x1.ded06p-1f, 0x1.dfeae6p-1f, 0x1.e100ccp-1f,
    0x1.e2121p-1f, 0x1.e31eaep-1f, 0x1.e426a4p-1f, 0x1.e529fp-1f,
    0x1.e6288ep-1f, 0x1.e7227ep-1f, 0x1.e817bap-1f, 0x1.e90844p-1f,
    0x1.e9f416p-1f, 0x1.eadb2ep-1f, 0x1.ebbd8cp-1f, 0x1.ec9b2ep-1f,
    0x1.ed740ep-1f, 0x1.ee482ep-1f, 0x1.ef178ap-1f, 0x1.efe22p-1f,
    0x1.f0a7fp-1f, 0x1.f168f6p-1f, 0x1.f2253p-1f, 0x1.f2dc9cp-1f,
    0x1.f38f3ap-1f, 0x1.f43d08p-1f, 0x1.f4e604p-1f, 0x1.f58a2cp-1f,
    0x1.f6297cp-1f, 0x1.f6c3f8p-1f, 0x1.f7599ap-1f, 0x1.f7ea62p-1f,
    0x1.f8765p-1f, 0x1.f8fd6p-1f, 0x1.f97f92p-1f, 0x1.f9fce6p-1f,
    0x1.fa7558p-1f, 0x1.fae8e8p-1f, 0x1.fb5798p-1f, 0x1.fbc162p-1f,
    0x1.fc2648p-1f, 0x1.fc8646p-1f, 0x1.fce16p-1f, 0x1.fd3792p-1f,
    0x1.fd88dap-1f, 0x1.fdd53ap-1f, 0x1.fe1cbp-1f, 0x1.fe5f3ap-1f,
    0x1.fe9cdap-1f, 0x1.fed58ep-1f, 0x1.ff0956p-1f, 0x1.ff383p-1f,
    0x1.ff621ep-1f, 0x1.ff871ep-1f, 0x1.ffa72ep-1f, 0x1.ffc252p-1f,
    0x1.ffd886p-1f, 0x1.ffe9ccp-1f, 0x1.fff622p-1f, 0x1.fffd88p-1f,
    0x1p0f,
};

namespace
{
using Twiddle = PrimRealFftTwiddle;

float negate (float value)
{
    // 0 - x rather than -x: a stored zero is never negative.
    return 0.0f - value;
}

enum class Arrangement
{
    interleavedPairs, // (A, B) pairs (Avx, Sse42)
    splitBlocks       // per four stored entries, four A then four B (Sse3)
};

enum class Direction
{
    forward,
    inverse
};

/** Writes the entries of the bins 1 .. count in the stored order 2, 1, 4, 3, ...
    entryOf (k) gives the pair (A, B) of bin k. Returns the end of the entries. */
template <typename EntryOf>
float* writeSwappedEntries (float* out, std::int64_t count, Arrangement arrangement, EntryOf entryOf)
{
    // Each step writes two bins as four floats, the even bin first, so a count of 4 stores bins 2,
    // 1, 4, 3. Count is N/4 or 1024 here, a power of two of at least 8, so both count / 2 and
    // count / 4 leave no bin out.
    if (arrangement == Arrangement::interleavedPairs)
    {
        for (std::int64_t u = 0; u < count / 2; ++u)
        {
            const Twiddle even = entryOf (2 * u + 2);
            const Twiddle odd = entryOf (2 * u + 1);
            out[4 * u + 0] = even.cosine;
            out[4 * u + 1] = even.negSine;
            out[4 * u + 2] = odd.cosine;
            out[4 * u + 3] = odd.negSine;
        }
        return out + 2 * count;
    }

    for (std::int64_t g = 0; g < count / 4; ++g)
    {
        // Group g holds bins 4g + 1 .. 4g + 4 in eight floats. For g = 0 these are the cosines of
        // bins 2, 1, 4, 3, then their negated sines in the same order.
        const std::int64_t bins[4] = { 4 * g + 2, 4 * g + 1, 4 * g + 4, 4 * g + 3 };
        for (int lane = 0; lane < 4; ++lane)
        {
            const Twiddle entry = entryOf (bins[lane]);
            out[8 * g + lane] = entry.cosine;
            out[8 * g + 4 + lane] = entry.negSine;
        }
    }
    return out + 2 * count;
}

float* buildRecombination (std::int32_t order, const float* t, std::int32_t T, float* out, Direction direction,
                           Arrangement arrangement, std::int32_t twoLevelOrder)
{
    const std::int64_t quarter = (std::int64_t { 1 } << order) / 4;
    // A table of order T holds every 2^(T - order)-th angle of the given order's table, so order 8
    // built from the static table reads t[4 k] = sin (2 pi k / 256).
    const std::int64_t stride = std::int64_t { 1 } << (T - order);

    // The inverse pair of bin k, also the fine and coarse pairs of the two-level form.
    const auto inverseEntry = [=] (std::int64_t k) {
        // cos theta is read as the sine of the complementary angle, at index quarter - k. At k =
        // N/4 the pair is (0, -1).
        return Twiddle { t[(quarter - k) * stride], negate (t[k * stride]) };
    };

    // From the two-level order on, both tables are the same inverse-form table whatever the
    // direction. For order 20 that is 1024 fine bins and then 256 coarse pairs, and coarse j = 0
    // gives (1, 0).
    if (order >= twoLevelOrder)
    {
        float* coarse = writeSwappedEntries (out, primRealFftFineBins, arrangement, inverseEntry);
        const std::int64_t coarseCount = quarter / primRealFftFineBins;
        for (std::int64_t j = 0; j < coarseCount; ++j)
        {
            const Twiddle entry = inverseEntry (primRealFftFineBins * j);
            coarse[2 * j] = entry.cosine;
            coarse[2 * j + 1] = entry.negSine;
        }
        // The coarse pairs are interleaved whatever the arrangement of the fine part.
        return primRoundUp32 (coarse + 2 * coarseCount);
    }

    if (direction == Direction::inverse)
        return primRoundUp32 (writeSwappedEntries (out, quarter, arrangement, inverseEntry));

    const auto forwardEntry = [=] (std::int64_t k) {
        const float sine = t[k * stride];
        // 0.5 - 0.5 sin is formed in double and rounded once. At k = N/4, where the sine is 1, the
        // pair is (0, 0).
        return Twiddle { 0.5f * t[(quarter - k) * stride], static_cast<float> (0.5 - 0.5 * static_cast<double> (sine)) };
    };
    return primRoundUp32 (writeSwappedEntries (out, quarter, arrangement, forwardEntry));
}
} // namespace

//==============================================================================
PrimRealFftTwiddle primRealFftTwiddleOf (const float* t, std::int32_t T, std::int64_t L, std::int64_t q)
{
    // u is the stride from table order T down to length L, and the four branches fold q into the
    // first quadrant. For L = 16 and q = 6 (135 degrees), the second branch gives (-t[2u],
    // -t[2u]), both -sin 45 degrees; q = 0 gives (1, 0).
    const std::int64_t u = (std::int64_t { 1 } << T) / L;
    const std::int64_t quarter = L / 4;
    if (q <= quarter)
        return { t[(quarter - q) * u], negate (t[q * u]) };
    if (q <= 2 * quarter)
        return { negate (t[(q - quarter) * u]), negate (t[(2 * quarter - q) * u]) };
    if (q <= 3 * quarter)
        return { negate (t[(3 * quarter - q) * u]), t[(q - 2 * quarter) * u] };
    return { t[(q - 3 * quarter) * u], t[(L - q) * u] };
}

//==============================================================================
float* primRealFftComputeTwiddles (std::int32_t order, float* t)
{
    const std::int64_t n = std::int64_t { 1 } << order;
    const double step = 6.283185307179586 / static_cast<double> (n);
    // For order 11, the sine fills indices 0 .. 256 and the cosine of (n/4 - i) fills indices 257
    // .. 512, which equals sin (step i). The table ends after 513 floats, and the returned end is
    // rounded up to 32 bytes.
    for (std::int64_t i = 0; i <= n / 8; ++i)
        t[i] = static_cast<float> (std::sin (step * static_cast<double> (i)));
    for (std::int64_t i = n / 8 + 1; i <= n / 4; ++i)
        t[i] = static_cast<float> (std::cos (step * static_cast<double> (n / 4 - i)));
    return primRoundUp32 (t + n / 4 + 1);
}

std::int32_t* primRealFftBitReversalTable (std::int32_t m, std::int32_t* out)
{
    if (m < 2)
        return out;

    // A counter incremented in reversed bit order: each step clears the leading
    // one bits and sets the first zero bit from the top.
    const std::int64_t count = std::int64_t { 1 } << (m - 2);
    std::int64_t reversed = 0;
    out[0] = 0;
    // For m = 5, count is 8 and reversed runs 0, 4, 2, 6, 1, 5, 3, 7, so out holds 0, 8, 4, 12, 2,
    // 10, 6, 14 and then the closing 0. For m = 2, count is 1 and only the two zeros are written.
    for (std::int64_t i = 1; i < count; ++i)
    {
        std::int64_t bit = count / 2;
        while (bit <= reversed)
        {
            reversed -= bit;
            bit /= 2;
        }
        reversed += bit;
        out[i] = static_cast<std::int32_t> (2 * reversed);
    }
    out[count] = 0; // the first pass stops when it reads this mark
    return primRoundUp32 (out + count + 1);
}

// The six recombination entry points differ only in direction, arrangement and two-level order;
// Avx and Sse42 share the interleaved arrangement.
float* primRealFftRecombineTableForwardAvx (std::int32_t order, const float* t, std::int32_t T, float* out)
{
    return buildRecombination (order, t, T, out, Direction::forward, Arrangement::interleavedPairs,
                               primRealFftTwoLevelOrderAvx);
}

float* primRealFftRecombineTableInverseAvx (std::int32_t order, const float* t, std::int32_t T, float* out)
{
    return buildRecombination (order, t, T, out, Direction::inverse, Arrangement::interleavedPairs,
                               primRealFftTwoLevelOrderAvx);
}

float* primRealFftBuildForwardRecombinationSse42 (std::int32_t order, const float* t, std::int32_t T, float* out)
{
    return buildRecombination (order, t, T, out, Direction::forward, Arrangement::interleavedPairs,
                               primRealFftTwoLevelOrderSse42);
}

float* primRealFftBuildInverseRecombinationSse42 (std::int32_t order, const float* t, std::int32_t T, float* out)
{
    return buildRecombination (order, t, T, out, Direction::inverse, Arrangement::interleavedPairs,
                               primRealFftTwoLevelOrderSse42);
}

float* primRealFftBuildForwardRecombinationSse3 (std::int32_t order, const float* t, std::int32_t T, float* out)
{
    return buildRecombination (order, t, T, out, Direction::forward, Arrangement::splitBlocks,
                               primRealFftTwoLevelOrderSse3);
}

float* primRealFftBuildInverseRecombinationSse3 (std::int32_t order, const float* t, std::int32_t T, float* out)
{
    return buildRecombination (order, t, T, out, Direction::inverse, Arrangement::splitBlocks,
                               primRealFftTwoLevelOrderSse3);
}

//==============================================================================
PrimRealFftPassPlan primRealFftPassPlanAvx (std::int32_t m)
{
    PrimRealFftPassPlan plan;
    const bool odd = (m & 1) != 0;
    // done counts the finished bits, starting at 2 for the untwiddled radix-4 first pass. A
    // radix-8 pass finishes 3 bits and a radix-4 pass 2, and the loop stops once done reaches or
    // passes m. For m = 9: 7 bits left right after the first pass gives 4, 5 left with m <= 11
    // gives 8, and 2 left with done at 7 gives 4, so the plan is 4, 8, 4.
    for (std::int32_t done = 2; done < m;)
    {
        const std::int32_t left = m - done;
        std::int32_t radix = 4;
        if (left == 3)
            radix = 8;
        else if (left <= 4)
            radix = (done == 4 && odd) ? 8 : 4;
        else if (done == 2)
            radix = 4;
        else if (m <= 11)
            radix = 8;
        else
            radix = (done == 4 && odd) ? 8 : 4;

        plan.radix[plan.count++] = radix;
        done += radix == 8 ? 3 : 2;
    }
    return plan;
}

PrimRealFftPassPlan primRealFftPassPlanSse42 (std::int32_t m)
{
    PrimRealFftPassPlan plan;
    // For m = 10, left runs 8, 6, 3: radix 4 because 8 is not a multiple of 3, then 8, then 8,
    // finishing 2 + 3 + 3 bits.
    for (std::int32_t left = m - 2; left > 0;)
    {
        const std::int32_t radix = left % 3 == 0 ? 8 : 4;
        plan.radix[plan.count++] = radix;
        left -= radix == 8 ? 3 : 2;
    }
    return plan;
}

PrimRealFftPassPlan primRealFftPassPlanSse3 (std::int32_t m)
{
    PrimRealFftPassPlan plan;
    // For m = 7, 5 bits left in the first twiddled pass takes 8 through this list, then 2 left
    // takes 4. For m = 8, 6, 4 and 2 left each take 4, since 4 left is not more than 4.
    const bool eightFirst = m == 7 || m == 10 || m == 11 || m == 13 || m == 14;
    for (std::int32_t left = m - 2; left > 0;)
    {
        const bool first = plan.count == 0;
        const bool eight = left == 3 || (left > 4 && ! first) || (first && eightFirst);
        plan.radix[plan.count++] = eight ? 8 : 4;
        left -= eight ? 3 : 2;
    }
    return plan;
}

float* primRealFftBuildPlanTwiddles (const PrimRealFftPassPlan& plan, std::int32_t m, std::int32_t laneGroup,
                                     const float* t, std::int32_t T, float* out)
{
    // Eight points or fewer take no twiddled pass (the split FFTs compute 8
    // directly), so nothing is written: a plan's pass for 8 points would not
    // even fit their 8 M bytes.
    if (m <= 3)
        return out;

    float* w = out;
    // span is the sub-transform length L before each pass. positions are the L/R twiddle indices k
    // of the pass, and the group never exceeds them, so a 4-position pass with a lane group of 8
    // writes runs of 4.
    std::int64_t span = 4; // after the untwiddled first pass
    for (std::int32_t pass = 0; pass < plan.count; ++pass)
    {
        const std::int64_t radix = plan.radix[pass];
        const std::int64_t positions = span;
        span *= radix;
        const std::int64_t group = positions < laneGroup ? positions : laneGroup;

        for (std::int64_t k0 = 0; k0 < positions; k0 += group)
            for (std::int64_t power = 1; power < radix; ++power)
            {
                for (std::int64_t lane = 0; lane < group; ++lane)
                {
                    // Each group and power writes group cosines, then group negated sines. For Avx
                    // at m = 5 with plan {8}, there are 4 positions and powers 1 .. 7, giving 56
                    // floats = 2 (M - 4); then come 8 zeros, 256 bytes = 8 M in all.
                    const Twiddle w0 = primRealFftTwiddleOf (t, T, span, power * (k0 + lane));
                    w[lane] = w0.cosine;
                    w[group + lane] = w0.negSine;
                }
                w += 2 * group;
            }
    }
    // The M - 4 factors fill all but the last 32 bytes of the 8 M; the table
    // ends with those 32 bytes zeroed.
    std::fill (w, w + 8, 0.0f);
    return primRoundUp32 (out + 2 * (std::int64_t { 1 } << m));
}

float* primRealFftComplexTwiddleTableAvx (std::int32_t m, const float* t, std::int32_t T, float* out)
{
    return primRealFftBuildPlanTwiddles (primRealFftPassPlanAvx (m), m, 8, t, T, out);
}

float* primRealFftBuildMidOrderTwiddlesSse42 (std::int32_t m, const float* t, std::int32_t T, float* out)
{
    return primRealFftBuildPlanTwiddles (primRealFftPassPlanSse42 (m), m, 4, t, T, out);
}

float* primRealFftBuildMidOrderTwiddlesSse3 (std::int32_t m, const float* t, std::int32_t T, float* out)
{
    return primRealFftBuildPlanTwiddles (primRealFftPassPlanSse3 (m), m, 4, t, T, out);
}

//==============================================================================
namespace
{
PrimStatus zeroWith (void* (*kernel) (void*, std::int64_t), std::uint8_t* p, std::int32_t length)
{
    // A failing entry check returns its status before the kernel runs, so nothing is cleared for a
    // null pointer or a non-positive length.
    if (const PrimStatus status = primCheckEntry (length, p); status != primOk)
        return status;
    kernel (p, length);
    return primOk;
}
} // namespace

PrimStatus primZeroBytesAvx (std::uint8_t* p, std::int32_t length)
{
    // Lengths above primZeroAvxStreamThreshold go through the streaming kernel, and shorter ones
    // through the ordinary kernel.
    return zeroWith (length > primZeroAvxStreamThreshold ? &primZeroStreamKernelAvx : &primZeroKernelAvx, p, length);
}

PrimStatus primZeroBytesSse42 (std::uint8_t* p, std::int32_t length)
{
    return zeroWith (&primZeroKernelSse42, p, length);
}

PrimStatus primZeroBytesSse3 (std::uint8_t* p, std::int32_t length)
{
    return zeroWith (&primZeroKernelSse3, p, length);
}

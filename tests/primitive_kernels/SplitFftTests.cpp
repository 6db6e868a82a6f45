// The split complex FFTs and the pieces of a large complex FFT against the
// scalar models of their arithmetic (bit for bit) and against the double-
// precision DFT (closely), with the real FFT's own tables.

#include "primitives/SplitFft.h"
#include "primitives/kit/Variants.h"
#include "primitives/src/RealFftTables.h"
#include "primitives/reference/RealFftReference.h"
#include "primitives/reference/SplitFftModel.h"
#include "support/GuardedBuffer.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using reference::Complex;
using testsupport::GuardedBuffer;

namespace
{
// Every model call below takes this constant, so the model's radix-8 rotation multiplies by the
// same float the variants use; the bit-for-bit comparisons depend on that.
constexpr float sqrtHalf = 0.70710683f; // 0x3F3504F4, every variant's radix-8 constant

using TwiddleBuilder = float* (*) (std::int32_t, const float*, std::int32_t, float*);
using PlanFn = PrimRealFftPassPlan (*) (std::int32_t);

// Copies the first plan.count entries of plan.radix, in order, into a vector that can be compared
// with a list or handed to the models; for example, the Avx plan for e = 7 gives { 4, 8 }.
std::vector<int> radices (const PrimRealFftPassPlan& plan)
{
    return { plan.radix, plan.radix + plan.count };
}

/** The tables the real FFT's set-up builds for complex order e, as it builds
    them: the sine table of order 10 up to real order 10, else of the real order. */
struct Tables
{
    // The real order is one above the complex order, with a floor of 10: e = 6 gives T = 10 and e
    // = 12 gives T = 13. The bit-reversal table starts as 2^e / 4 + 16 entries of -1. The twiddle
    // table holds 2 * 2^e floats in a guarded buffer.
    Tables (TwiddleBuilder builder, int e)
        : T (std::max (10, e + 1)), sine (reference::sineTable (T)),
          bitReversal (static_cast<std::size_t> ((std::int64_t { 1 } << e) / 4 + 16), -1),
          twiddles (static_cast<std::size_t> (2 * (std::int64_t { 1 } << e)))
    {
        // The library's sine table gets 8 floats of slack beyond the model's sine table, so the
        // set-up routines have room past the model's length.
        std::vector<float> libraryTable (sine.size() + 8);
        // At T == 10 the 257 floats come from the static table; any larger order computes its
        // table with primRealFftComputeTwiddles.
        if (T == 10)
            std::copy (primRealFftStaticTwiddles, primRealFftStaticTwiddles + 257, libraryTable.begin());
        else
            primRealFftComputeTwiddles (T, libraryTable.data());
        // The bit-reversal table depends only on e, and the natural-order kernels take it along
        // with the twiddles.
        primRealFftBitReversalTable (e, bitReversal.data());
        // This step has to come after the library table is filled, because the variant's builder
        // derives the complex twiddles from that table.
        builder (e, libraryTable.data(), T, twiddles.data);
    }

    // The order that both sine tables were made for, which the model also takes so that its
    // twiddles match.
    int T;
    std::vector<float> sine; ///< the model's copy
    // Entries that primRealFftBitReversalTable leaves unwritten keep their -1.
    std::vector<std::int32_t> bitReversal;
    // Kept in a guarded buffer so the tests can check that no kernel writes past the twiddle
    // table.
    GuardedBuffer twiddles;
};

// The real and imaginary parts come from separate noise streams, with seeds seed and seed + 1000,
// so they differ; the same seed always rebuilds the same input.
std::vector<Complex> randomComplex (std::size_t n, unsigned seed)
{
    const auto re = testsupport::noise (n, seed), im = testsupport::noise (n, seed + 1000u);
    std::vector<Complex> z (n);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = { re[i], im[i] };
    return z;
}

// Reverses the low `bits` bits of value, one bit at a time. With 3 bits, 1 (001) becomes 4 (100)
// and 6 (110) becomes 3 (011).
std::int64_t reverseBits (std::int64_t value, int bits)
{
    std::int64_t reversed = 0;
    for (int b = 0; b < bits; ++b)
        reversed |= ((value >> b) & 1) << (bits - 1 - b);
    return reversed;
}

// Returns the smallest e with 2^e >= n: 64 gives 6, 5 gives 3, and 0 or 1 gives 0. For the
// power-of-two sizes used here, this is the exact order.
int orderOf (std::size_t n)
{
    int e = 0;
    while ((std::size_t { 1 } << e) < n)
        ++e;
    return e;
}

/** The first position whose real or imaginary part differs in its bits from
    the model, or -1. */
long firstDifference (const float* re, const float* im, const std::vector<Complex>& model)
{
    // Compares 4 raw bytes per part instead of using float ==, so a NaN matches only the same NaN
    // bits, and -0 and +0 count as different.
    for (std::size_t k = 0; k < model.size(); ++k)
        if (std::memcmp (re + k, &model[k].re, 4) != 0 || std::memcmp (im + k, &model[k].im, 4) != 0)
            return static_cast<long> (k);
    return -1;
}

/** The relative RMS error of a result against the double-precision DFT of x. */
double dftError (const float* re, const float* im, const std::vector<Complex>& x, bool inverse)
{
    // Widens the input to double and runs the reference FFT, with exponent sign +1 for the inverse
    // and -1 for the forward. Expected and actual are then laid out the same way, re then im per
    // bin, so the relative RMS error pairs like with like.
    std::vector<std::complex<double>> z (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        z[i] = { x[i].re, x[i].im };
    // The bins come out in natural order, which matches the order of every kernel result passed in
    // here.
    const auto bins = testsupport::complexFft (z, inverse ? +1 : -1);
    std::vector<double> expected, actual;
    for (std::size_t k = 0; k < bins.size(); ++k)
    {
        expected.insert (expected.end(), { bins[k].real(), bins[k].imag() });
        actual.insert (actual.end(), { re[k], im[k] });
    }
    // The error is relative to the size of the expected spectrum, so a single tolerance serves
    // every n.
    return testsupport::relativeRmsError (actual, expected);
}

/** Float error of an FFT of n points stays far below this. */
constexpr double dftTolerance = 2e-6;

//==============================================================================
TEST (SplitFftPlans, AreThePlansOfEachVariantsTable)
{
    // n: the radices after the untwiddled first pass, as each variant's plan lists them.
    struct Case
    {
        // The variant's planner, called with the complex order e.
        PlanFn plan;
        const char* variant;
        int e;
        // The expected radices in pass order, compared in full, so both the count and the order of
        // passes must match.
        std::vector<int> after;
    };
    // The Sse3 and Sse42 lists begin at e = 4, and from e = 5 on the three variants split the same
    // order into different passes: at e = 7, Sse3 gives { 8, 4 } while Sse42 and Avx give { 4, 8
    // }.
    const Case cases[] = {
        { primRealFftPassPlanAvx, "Avx", 6, { 4, 4 } },            { primRealFftPassPlanAvx, "Avx", 7, { 4, 8 } },
        { primRealFftPassPlanAvx, "Avx", 8, { 4, 4, 4 } },         { primRealFftPassPlanAvx, "Avx", 9, { 4, 8, 4 } },
        { primRealFftPassPlanAvx, "Avx", 10, { 4, 8, 8 } },        { primRealFftPassPlanAvx, "Avx", 11, { 4, 8, 4, 4 } },
        { primRealFftPassPlanAvx, "Avx", 12, { 4, 4, 4, 4, 4 } },  { primRealFftPassPlanAvx, "Avx", 13, { 4, 8, 4, 4, 4 } },
        { primRealFftPassPlanAvx, "Avx", 14, { 4, 4, 4, 4, 4, 4 } },
        { primRealFftPassPlanAvx, "Avx", 15, { 4, 8, 4, 4, 4, 4 } },
        { primRealFftPassPlanSse3, "Sse3", 4, { 4 } },             { primRealFftPassPlanSse3, "Sse3", 5, { 8 } },
        { primRealFftPassPlanSse3, "Sse3", 6, { 4, 4 } },          { primRealFftPassPlanSse3, "Sse3", 7, { 8, 4 } },
        { primRealFftPassPlanSse3, "Sse3", 8, { 4, 4, 4 } },       { primRealFftPassPlanSse3, "Sse3", 9, { 4, 8, 4 } },
        { primRealFftPassPlanSse3, "Sse3", 10, { 8, 8, 4 } },      { primRealFftPassPlanSse3, "Sse3", 11, { 8, 8, 8 } },
        { primRealFftPassPlanSse3, "Sse3", 12, { 4, 8, 8, 4 } },   { primRealFftPassPlanSse3, "Sse3", 13, { 8, 8, 8, 4 } },
        { primRealFftPassPlanSse3, "Sse3", 14, { 8, 8, 8, 8 } },   { primRealFftPassPlanSse3, "Sse3", 15, { 4, 8, 8, 8, 4 } },
        { primRealFftPassPlanSse3, "Sse3", 16, { 4, 8, 8, 8, 8 } },
        { primRealFftPassPlanSse3, "Sse3", 17, { 4, 8, 8, 8, 4, 4 } },
        { primRealFftPassPlanSse42, "Sse42", 4, { 4 } },           { primRealFftPassPlanSse42, "Sse42", 5, { 8 } },
        { primRealFftPassPlanSse42, "Sse42", 6, { 4, 4 } },        { primRealFftPassPlanSse42, "Sse42", 7, { 4, 8 } },
        { primRealFftPassPlanSse42, "Sse42", 8, { 8, 8 } },        { primRealFftPassPlanSse42, "Sse42", 9, { 4, 4, 8 } },
        { primRealFftPassPlanSse42, "Sse42", 10, { 4, 8, 8 } },    { primRealFftPassPlanSse42, "Sse42", 11, { 8, 8, 8 } },
        { primRealFftPassPlanSse42, "Sse42", 12, { 4, 4, 8, 8 } }, { primRealFftPassPlanSse42, "Sse42", 13, { 4, 8, 8, 8 } },
        { primRealFftPassPlanSse42, "Sse42", 14, { 8, 8, 8, 8 } }, { primRealFftPassPlanSse42, "Sse42", 15, { 4, 4, 8, 8, 8 } },
        { primRealFftPassPlanSse42, "Sse42", 16, { 4, 8, 8, 8, 8 } },
        { primRealFftPassPlanSse42, "Sse42", 17, { 8, 8, 8, 8, 8 } },
    };
    // The variant name and order go into each failure message, so one wrong plan can be found in
    // the table.
    for (const Case& c : cases)
        EXPECT_EQ (radices (c.plan (c.e)), c.after) << c.variant << " n = 2^" << c.e;
}

//==============================================================================
using SplitFftFn = void (*) (const float*, const float*, float*, float*, int, const float*, const std::int32_t*, float*);
using BitReversedFn = void (*) (float*, float*, std::int64_t, const float*, float*);

/** A variant's members and what its tables and sizes are. */
struct SplitFftMembers
{
    // Natural-order kernels: separate real and imaginary source and destination arrays, a count,
    // the twiddle table, the bit-reversal table and a work buffer.
    SplitFftFn forward, inverse;
    // In-place kernels that take their input already in bit-reversed order, along with a 64-bit
    // count, the twiddles and a work buffer, but no bit-reversal table.
    BitReversedFn bitReversedForward, bitReversedInverse;
    // Builds this variant's complex twiddle table, which Tables then uses for every order.
    TwiddleBuilder twiddles;
    // This variant's pass planner, which the model follows so that its rounding matches.
    PlanFn plan;
    /** The orders tested: the smallest, the changes of plan form, the largest the test affords. */
    std::vector<int> orders;
    // Orders at which the bit-reversed kernels are checked against the model and the DFT.
    std::vector<int> bitReversedOrders;
    /** Sizes the natural-order first pass cannot take (it gathers whole rounds of 4 or 8 values a quarter). */
    std::vector<int> tooSmall;
};

// Avx is tested from order 6, its bit-reversed kernels only at orders 12 and 13, and its
// natural-order kernels must also leave n = 8 and 16 untouched.
const SplitFftMembers avxMembers { primComplexFftSplitForwardAvx,
                                   primComplexFftSplitInverseAvx,
                                   primComplexFftSplitBitReversedForwardAvx,
                                   primComplexFftSplitBitReversedInverseAvx,
                                   primRealFftComplexTwiddleTableAvx,
                                   primRealFftPassPlanAvx,
                                   { 6, 7, 8, 9, 10, 11, 12, 13, 14 },
                                   { 12, 13 },
                                   { -64, 0, 1, 2, 4, 8, 16 } };
// Sse42's orders reach 17, the largest tested; the two Sse variants leave n = 8 out of tooSmall
// because their eight-point path is checked separately.
const SplitFftMembers sse42Members { primComplexFftSplitForwardSse42,
                                     primComplexFftSplitInverseSse42,
                                     primComplexFftSplitBitReversedForwardSse42,
                                     primComplexFftSplitBitReversedInverseSse42,
                                     primRealFftBuildMidOrderTwiddlesSse42,
                                     primRealFftPassPlanSse42,
                                     { 4, 5, 6, 7, 8, 9, 10, 11, 12, 17 },
                                     { 6, 7, 8, 9, 11, 17 },
                                     { -64, 0, 1, 2, 4 } };
const SplitFftMembers sse3Members { primComplexFftSplitForwardSse3,
                                    primComplexFftSplitInverseSse3,
                                    primComplexFftSplitBitReversedForwardSse3,
                                    primComplexFftSplitBitReversedInverseSse3,
                                    primRealFftBuildMidOrderTwiddlesSse3,
                                    primRealFftPassPlanSse3,
                                    { 4, 5, 6, 7, 8, 10, 11, 14, 17 },
                                    { 6, 7, 11, 14, 17 },
                                    { -64, 0, 1, 2, 4 } };

// entry() returns the member set of the instantiated variant.
class SplitFfts : public kit::VariantTest<const SplitFftMembers*>
{
};

/** The model's result for x: natural order, the variant's plan, sqrt (1/2) 0x3F3504F4. */
std::vector<Complex> model (const SplitFftMembers& v, const std::vector<Complex>& x, const Tables& tables, bool inverse)
{
    // The radices come from the variant's own plan for the order of x, so the model makes the same
    // passes in the same sequence as the kernel under test.
    return reference::midOrderKernel (x, radices (v.plan (orderOf (x.size()))), tables.sine, tables.T, sqrtHalf, inverse);
}

TEST_P (SplitFfts, NaturalOrderMatchesTheModelAndTheDft)
{
    // Every order has its own tables and input, with the seed derived from e.
    const SplitFftMembers& v = *entry();
    for (const int e : v.orders)
    {
        const std::size_t n = std::size_t { 1 } << e;
        // Each order gets its own tables, built the way the real FFT's set-up builds them.
        const Tables tables (v.twiddles, e);
        const auto x = randomComplex (n, 7u + static_cast<unsigned> (e));
        // Arrays on a vector boundary, and 4 bytes past one (only the largest size aligned).
        for (const int shift : e < 15 ? std::vector<int> { 0, 1 } : std::vector<int> { 0 })
            for (const bool inverse : { false, true })
            {
                // The trace names the size, offset and direction, because one test body covers
                // them all.
                SCOPED_TRACE (testing::Message() << "n " << n << " shift " << shift << (inverse ? " inverse" : " forward"));
                // The work buffer holds 2n floats, like a real and an imaginary array of n values.
                GuardedBuffer srcRe (n, shift), srcIm (n, shift), dstRe (n, shift), dstIm (n, shift), work (2 * n);
                for (std::size_t i = 0; i < n; ++i)
                {
                    srcRe.data[i] = x[i].re;
                    srcIm.data[i] = x[i].im;
                }
                // A copy of the source taken before the call, used afterwards to check that the
                // kernel only read it.
                const auto sourceRe = srcRe.values(), sourceIm = srcIm.values();
                (inverse ? v.inverse : v.forward) (srcRe.data, srcIm.data, dstRe.data, dstIm.data, static_cast<int> (n),
                                                   tables.twiddles.data, tables.bitReversal.data(), work.data);

                // -1 means every real and imaginary part equals the model's bits exactly.
                EXPECT_EQ (firstDifference (dstRe.data, dstIm.data, model (v, x, tables, inverse)), -1);
                // The DFT check holds the model itself to the double-precision transform within
                // dftTolerance.
                EXPECT_LT (dftError (dstRe.data, dstIm.data, x, inverse), dftTolerance);
                EXPECT_TRUE (dstRe.guardsIntact() && dstIm.guardsIntact() && work.guardsIntact());
                EXPECT_TRUE (srcRe.values() == sourceRe && srcIm.values() == sourceIm) << "source changed";
                // The twiddle table is shared across iterations, so writing past it would spoil
                // every later call.
                EXPECT_TRUE (tables.twiddles.guardsIntact());
            }
    }
}

// Source and destination are the same arrays, offset by 4 bytes.
TEST_P (SplitFfts, InPlaceGivesTheBitsOfSeparateArrays)
{
    const SplitFftMembers& v = *entry();
    // The smallest order and order 12 are tested for every variant.
    for (const int e : { v.orders.front(), 12 })
    {
        const std::size_t n = std::size_t { 1 } << e;
        const Tables tables (v.twiddles, e);
        const auto x = randomComplex (n, 11u);
        GuardedBuffer re (n, 1), im (n, 1), work (2 * n);
        for (std::size_t i = 0; i < n; ++i)
        {
            re.data[i] = x[i].re;
            im.data[i] = x[i].im;
        }
        // The same pointers go in as both source and destination, so the kernel reads and writes
        // the same arrays.
        v.forward (re.data, im.data, re.data, im.data, static_cast<int> (n), tables.twiddles.data,
                   tables.bitReversal.data(), work.data);
        // Since the model comes from out-of-place reasoning, matching it here means in place gives
        // the same bits as separate arrays.
        EXPECT_EQ (firstDifference (re.data, im.data, model (v, x, tables, false)), -1) << "n " << n;
        EXPECT_TRUE (re.guardsIntact() && im.guardsIntact() && work.guardsIntact());
    }
}

// Each kernel reorders nothing itself: it takes bit-reversed input and leaves natural order behind
// in the same arrays.
TEST_P (SplitFfts, BitReversedInputInPlaceMatchesTheModelAndTheDft)
{
    const SplitFftMembers& v = *entry();
    for (const int e : v.bitReversedOrders)
    {
        const std::size_t n = std::size_t { 1 } << e;
        const Tables tables (v.twiddles, e);
        const auto x = randomComplex (n, 3u + static_cast<unsigned> (e));
        for (const int shift : e < 15 ? std::vector<int> { 0, 1 } : std::vector<int> { 0 })
            for (const bool inverse : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "n " << n << " shift " << shift << (inverse ? " inverse" : " forward"));
                // Every pass runs in these two arrays; the work buffer has the same 2n floats as
                // in the natural-order test.
                GuardedBuffer re (n, shift), im (n, shift), work (2 * n);
                for (std::size_t p = 0; p < n; ++p)
                {
                    // Position p holds x at the bit reversal of p (with e = 3, position 1 holds
                    // x[4]), so the natural-order output can be compared with the same
                    // natural-order model.
                    const auto& value = x[static_cast<std::size_t> (reverseBits (static_cast<std::int64_t> (p), e))];
                    re.data[p] = value.re;
                    im.data[p] = value.im;
                }
                (inverse ? v.bitReversedInverse : v.bitReversedForward) (re.data, im.data, static_cast<std::int64_t> (n),
                                                                         tables.twiddles.data, work.data);
                // The expected result is the same model as the natural-order test, so both entry
                // points must round identically for these orders.
                EXPECT_EQ (firstDifference (re.data, im.data, model (v, x, tables, inverse)), -1);
                EXPECT_LT (dftError (re.data, im.data, x, inverse), dftTolerance);
                EXPECT_TRUE (re.guardsIntact() && im.guardsIntact() && work.guardsIntact());
            }
    }
}

TEST_P (SplitFfts, SizesTheFirstPassCannotTakeTouchNothing)
{
    // Counts below 1 among them. The natural-order first pass ran a whole round
    // before it read the table's closing 0 (it gathered past the arrays, and
    // Avx n 8 wrote past them), the bit-reversed one took 16 points a step (n 8
    // wrote past them), and n 0 ran a pass before the plan's first.
    const SplitFftMembers& v = *entry();
    // Order-6 tables and 64-point arrays give every call a valid table and enough room, so only
    // the count decides whether the kernel runs.
    const Tables tables (v.twiddles, 6);
    const auto x = randomComplex (64, 9u);
    // Untouched means the guards hold and every value still equals the sentinel, meaning nothing
    // was written anywhere in the buffer.
    const auto untouched = [] (const GuardedBuffer& buffer) {
        // Comparing the whole vector catches a single stray write inside the buffer, which the
        // guard check would miss.
        return buffer.guardsIntact() && buffer.values() == std::vector<float> (buffer.count, GuardedBuffer::sentinel);
    };
    for (const bool inverse : { false, true })
    {
        for (const int n : v.tooSmall)
        {
            SCOPED_TRACE (testing::Message() << "natural order, n " << n << (inverse ? " inverse" : " forward"));
            // Destination and work buffers are fresh, so any write shows up as a lost sentinel.
            GuardedBuffer srcRe (64), srcIm (64), dstRe (64), dstIm (64), work (128);
            for (std::size_t i = 0; i < 64; ++i)
            {
                srcRe.data[i] = x[i].re;
                srcIm.data[i] = x[i].im;
            }
            (inverse ? v.inverse : v.forward) (srcRe.data, srcIm.data, dstRe.data, dstIm.data, n, tables.twiddles.data,
                                               tables.bitReversal.data(), work.data);
            // The source is not checked here; only the outputs and the work buffer must be left
            // alone.
            EXPECT_TRUE (untouched (dstRe) && untouched (dstIm) && untouched (work));
        }
        // This list is the same for every variant. It runs from a negative count up to 8, below
        // the 16 points a step that the comment above names.
        for (const std::int64_t n : { -16, 0, 1, 2, 4, 8 })
        {
            SCOPED_TRACE (testing::Message() << "bit-reversed order, n " << n << (inverse ? " inverse" : " forward"));
            GuardedBuffer re (64), im (64), work (128);
            for (std::size_t i = 0; i < 64; ++i)
            {
                re.data[i] = x[i].re;
                im.data[i] = x[i].im;
            }
            // The bit-reversed kernels work in place, so untouched here means equal to the input
            // values taken before the call.
            const auto beforeRe = re.values(), beforeIm = im.values();
            (inverse ? v.bitReversedInverse : v.bitReversedForward) (re.data, im.data, n, tables.twiddles.data, work.data);
            EXPECT_TRUE (re.values() == beforeRe && im.values() == beforeIm && re.guardsIntact() && im.guardsIntact());
            // The work buffer starts full of sentinels and must keep all of them.
            EXPECT_TRUE (untouched (work));
        }
    }
}

// Each variant runs every SplitFfts test with its own member set.
KIT_INSTANTIATE_VARIANTS (SplitFfts, { { "primComplexFftSplitForwardAvx", &avxMembers },
                                       { "primComplexFftSplitForwardSse42", &sse42Members },
                                       { "primComplexFftSplitForwardSse3", &sse3Members } });

/** The 128-bit variants compute 8 points straight from the arrays. */
class SplitFftsOfEightPoints : public kit::VariantTest<const SplitFftMembers*>
{
};

TEST_P (SplitFftsOfEightPoints, NeedNoTables)
{
    const SplitFftMembers& v = *entry();
    // Eight points, with seed 5, feed both the plain and the special run.
    const auto x = randomComplex (8, 5u);
    // An infinity shows the products by the stored 1 and 0 (0 times infinity is NaN).
    auto special = x;
    // Per the comment above, an infinity at point 1 turns any product by a stored 0 into NaN and
    // shows up in the bits.
    special[1].im = std::numeric_limits<float>::infinity();
    // A negative zero shows an added +0 through its sign bit, which firstDifference compares byte
    // for byte.
    special[6].re = -0.0f;
    for (const auto& input : { x, special })
        for (const bool inverse : { false, true })
        {
            GuardedBuffer re (8, 1), im (8, 1);
            for (int i = 0; i < 8; ++i)
            {
                re.data[i] = input[static_cast<std::size_t> (i)].re;
                im.data[i] = input[static_cast<std::size_t> (i)].im;
            }
            // In place, and with null tables and work buffer, which must not be read.
            (inverse ? v.inverse : v.forward) (re.data, im.data, re.data, im.data, 8, nullptr, nullptr, nullptr);
            // The model for eight points is splitDirect8, which takes only the input, sqrt(1/2)
            // and the direction; the comparison covers the infinite input too.
            EXPECT_EQ (firstDifference (re.data, im.data, reference::splitDirect8 (input, sqrtHalf, inverse)), -1) << inverse;
            if (&input == &x)
            {
                EXPECT_LT (dftError (re.data, im.data, x, inverse), dftTolerance);
            }
            EXPECT_TRUE (re.guardsIntact() && im.guardsIntact());
        }
}

// Only the two 128-bit variants take part, since Avx treats n = 8 as a size it does not run.
KIT_INSTANTIATE_VARIANTS (SplitFftsOfEightPoints, { { "primComplexFftSplitForwardSse42", &sse42Members },
                                                   { "primComplexFftSplitForwardSse3", &sse3Members } });

//==============================================================================
// An N = 8c point FFT from two polyphase calls and the final radix-8 pass.

using PolyphaseFn = void (*) (const float*, float*, std::int64_t, const float*, const std::int32_t*, float*);
using SplitPolyphaseFn = void (*) (const float*, const float*, float*, std::int64_t, const float*, const std::int32_t*);
using FinalFn = void (*) (const float*, float*, std::int64_t, std::int64_t, const float*);
using SplitFinalFn = void (*) (const float*, float*, float*, std::int64_t, std::int32_t, const float*);

// Each pair is indexed by the bool inverse, so false selects the forward member and true the
// inverse one.
struct LargeFftPieces
{
    PolyphaseFn polyphase[2];           ///< forward, inverse
    // Same as polyphase, but from separate real and imaginary arrays and with no work buffer.
    SplitPolyphaseFn splitPolyphase[2];
    // The final radix-8 pass takes a source of quad blocks, a destination, the sub-array length a,
    // a count and the final pass's twiddles.
    FinalFn final[2];
    // The same final pass, writing separate real and imaginary arrays and taking a 32-bit count.
    SplitFinalFn splitFinal[2];
};

// Only Sse42 supplies these pieces, which is why the models below use its planner and twiddle
// builder.
const LargeFftPieces sse42Pieces {
    { primComplexFftPolyphaseForwardSse42, primComplexFftPolyphaseInverseSse42 },
    { primComplexFftSplitPolyphaseForwardSse42, primComplexFftSplitPolyphaseInverseSse42 },
    { primComplexFftFinalRadix8ForwardSse42, primComplexFftFinalRadix8InverseSse42 },
    { primComplexFftFinalRadix8SplitForwardSse42, primComplexFftFinalRadix8SplitInverseSse42 },
};

// entry() returns the Sse42 piece set.
class LargeComplexFftPieces : public kit::VariantTest<const LargeFftPieces*>
{
};

/** Position p of sub-array r of c positions in quad blocks: its real part's float index. */
std::size_t quadIndex (std::int64_t c, std::int64_t r, std::int64_t p)
{
    // Each sub-array takes 2c floats, and each run of 4 positions is 4 reals followed by their 4
    // imaginaries. With c = 64, r = 1 and p = 5, the real part sits at 128 + 8 + 1 = 137 and the
    // imaginary part 4 floats later, at 141.
    return static_cast<std::size_t> (2 * c * r + (p / 4) * 8 + p % 4);
}

/** The sub-arrays r = 0 .. count - 1 of c positions each, read from quad blocks. */
std::vector<Complex> fromQuads (const float* quads, std::int64_t c, std::int64_t count)
{
    // The sub-arrays are returned back to back as ordinary complex values, ready for sameBits
    // against the model.
    std::vector<Complex> z (static_cast<std::size_t> (c * count));
    for (std::int64_t r = 0; r < count; ++r)
        for (std::int64_t p = 0; p < c; ++p)
            z[static_cast<std::size_t> (r * c + p)] = { quads[quadIndex (c, r, p)], quads[quadIndex (c, r, p) + 4] };
    return z;
}

/** The models of the c-point DFTs of x_(8t + r), r = first .. first + 3, one after another. */
std::vector<Complex> polyphaseModel (const std::vector<Complex>& x, int first, const Tables& tables, bool inverse)
{
    // N = 8c, so c = x.size() / 8. The component r holds every eighth point starting at r.
    const std::size_t c = x.size() / 8;
    std::vector<Complex> all;
    for (int r = first; r < first + 4; ++r)
    {
        std::vector<Complex> component (c);
        for (std::size_t t = 0; t < c; ++t)
            component[t] = x[8 * t + static_cast<std::size_t> (r)];
        // Each component goes through the mid-order model with Sse42's plan for the order of c (c
        // = 64 gives order 6), using the sub-transform's tables.
        const auto sub = reference::midOrderKernel (component, radices (primRealFftPassPlanSse42 (orderOf (c))),
                                                    tables.sine, tables.T, sqrtHalf, inverse);
        // The four c-point results are appended in order r = first, first + 1, first + 2, first +
        // 3, the same order that fromQuads reads them in.
        all.insert (all.end(), sub.begin(), sub.end());
    }
    return all;
}

bool sameBits (const std::vector<Complex>& a, const std::vector<Complex>& b)
{
    // A raw byte comparison of the whole vectors, so any NaN or signed zero must match bit for bit
    // as well.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Complex)) == 0;
}

TEST_P (LargeComplexFftPieces, PolyphaseSubTransformsMatchTheModelWhereverTheyAreWritten)
{
    const LargeFftPieces& pieces = *entry();
    // c = 64, 128, 256, 512: the span-16 pass then radix 4, then radix 8; radix 8 from span 4; two radix-4 passes.
    for (const int f : { 6, 7, 8, 9 })
    {
        // c runs over 64, 128, 256 and 512, with Tables of order f for the c-point sub-transforms.
        const std::int64_t c = std::int64_t { 1 } << f;
        const Tables tables (primRealFftBuildMidOrderTwiddlesSse42, f);
        // The input holds 8c complex points, which is 16c interleaved floats.
        auto x = randomComplex (static_cast<std::size_t> (8 * c), 17u + static_cast<unsigned> (f));
        // Components 4 .. 7 are the second call's: a first call that read them would spread the NaN.
        for (std::int64_t t = 0; t < c; ++t)
            for (int r = 4; r < 8; ++r)
                x[static_cast<std::size_t> (8 * t + r)] = { std::nanf (""), std::nanf ("") };

        for (const bool inverse : { false, true })
        {
            // The expected output covers the first four components only, which do not contain the
            // NaN points.
            const auto expected = polyphaseModel (x, 0, tables, inverse);
            // Interleaved source: dst apart and aligned (no work buffer), 4 or 8 bytes off,
            // or the source itself (aligned or not).
            struct Placement
            {
                // Each shift offsets a buffer by 4 bytes, so 2 puts the destination 8 bytes off.
                int srcShift, dstShift;
                // When true, the output goes over the source buffer itself, and dst stays unused.
                bool inPlace;
            };
            for (const Placement at : { Placement { 0, 0, false }, Placement { 1, 1, false }, Placement { 0, 2, false },
                                        Placement { 0, 0, true }, Placement { 1, 0, true } })
            {
                SCOPED_TRACE (testing::Message() << "c " << c << (inverse ? " inverse" : " forward") << " src shift "
                                                 << at.srcShift << " dst shift " << at.dstShift << (at.inPlace ? " in place" : ""));
                // The source holds 16c floats of interleaved input, the destination 8c floats for
                // four sub-arrays of c complex values, and the work buffer also 8c floats.
                GuardedBuffer src (static_cast<std::size_t> (16 * c), at.srcShift), dst (static_cast<std::size_t> (8 * c), at.dstShift),
                    work (static_cast<std::size_t> (8 * c));
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    src.data[2 * i] = x[i].re;
                    src.data[2 * i + 1] = x[i].im;
                }
                // In place, the results overwrite the start of the interleaved source.
                float* out = at.inPlace ? src.data : dst.data;
                // The bool inverse indexes the pair; the output is four sub-arrays in quad blocks.
                pieces.polyphase[inverse] (src.data, out, c, tables.twiddles.data, tables.bitReversal.data(), work.data);
                EXPECT_TRUE (sameBits (fromQuads (out, c, 4), expected));
                EXPECT_TRUE (src.guardsIntact() && dst.guardsIntact() && work.guardsIntact());
                // Only in place or with a shifted destination may the kernel use the work buffer.
                // With an aligned destination apart from the source, it must write straight to
                // dst.
                const bool workUsed = at.inPlace || at.dstShift != 0;
                if (! workUsed)
                {
                    EXPECT_TRUE (work.values() == std::vector<float> (work.count, GuardedBuffer::sentinel)) << "work buffer touched";
                }
            }

            // The split form reads separate real and imaginary arrays of 8c floats each, offset by
            // 0 or 4 bytes, and writes an aligned destination.
            for (const int shift : { 0, 1 })
            {
                GuardedBuffer srcRe (x.size(), shift), srcIm (x.size(), shift), dst (static_cast<std::size_t> (8 * c));
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    srcRe.data[i] = x[i].re;
                    srcIm.data[i] = x[i].im;
                }
                // No work buffer is passed; the tables are the same ones the interleaved form
                // uses.
                pieces.splitPolyphase[inverse] (srcRe.data, srcIm.data, dst.data, c, tables.twiddles.data,
                                                tables.bitReversal.data());
                EXPECT_TRUE (sameBits (fromQuads (dst.data, c, 4), expected)) << "split, source shift " << shift;
                EXPECT_TRUE (dst.guardsIntact());
            }
        }
    }
}

/** The Sse42 twiddle table of N points ends with the radix-8 pass over span N:
    14 a floats before its last 8. */
const float* finalPassTwiddles (const Tables& tables, std::int64_t N)
{
    // a = N / 8. For N = 512 the pass starts at 1024 - 8 - 14 * 64 = 120 floats into the
    // 1024-float table.
    return tables.twiddles.data + 2 * N - 8 - 14 * (N / 8);
}

TEST_P (LargeComplexFftPieces, FinalRadix8MatchesTheModelOverTheCountOnly)
{
    const LargeFftPieces& pieces = *entry();
    // a = 64 positions per sub-array gives N = 512 points, and the Tables are of order 9.
    const std::int64_t a = 64, N = 8 * a;
    const Tables tables (primRealFftBuildMidOrderTwiddlesSse42, orderOf (static_cast<std::size_t> (N)));
    const auto y = randomComplex (static_cast<std::size_t> (N), 23u);
    // The model puts sentinels at the positions past count, matching fresh destination buffers
    // that the pass must leave alone there.
    const std::vector<Complex> sentinels (y.size(), Complex { GuardedBuffer::sentinel, GuardedBuffer::sentinel });

    for (const bool inverse : { false, true })
        for (const std::int64_t count : { a, std::int64_t { 4 }, std::int64_t { 20 } })
        {
            const auto expected = reference::finalRadix8 (y, count, tables.sine, tables.T, sqrtHalf, inverse, sentinels);
            // Writes y as 8 sub-arrays of a positions in quad blocks, the layout the polyphase
            // calls produce.
            const auto quadsOfY = [&] (GuardedBuffer& buffer) {
                for (std::int64_t m = 0; m < 8; ++m)
                    for (std::int64_t j = 0; j < a; ++j)
                    {
                        buffer.data[quadIndex (a, m, j)] = y[static_cast<std::size_t> (m * a + j)].re;
                        buffer.data[quadIndex (a, m, j) + 4] = y[static_cast<std::size_t> (m * a + j)].im;
                    }
            };
            for (const int shift : { 0, 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << (inverse ? "inverse" : "forward") << " count " << count << " dst shift " << shift);
                // The source stays aligned while the destination is offset by 0, 4 or 8 bytes.
                GuardedBuffer src (static_cast<std::size_t> (2 * N)), dst (static_cast<std::size_t> (2 * N), shift);
                quadsOfY (src);
                pieces.final[inverse] (src.data, dst.data, a, count, finalPassTwiddles (tables, N));
                // The interleaved output is read back through reference::toComplex and must equal
                // the model everywhere, sentinels included.
                EXPECT_TRUE (sameBits (reference::toComplex (dst.values()), expected));
                EXPECT_TRUE (dst.guardsIntact());

                GuardedBuffer re (static_cast<std::size_t> (N), shift), im (static_cast<std::size_t> (N), shift);
                // The count is narrowed to int32, which matches the split form's parameter type.
                pieces.splitFinal[inverse] (src.data, re.data, im.data, a, static_cast<std::int32_t> (count),
                                            finalPassTwiddles (tables, N));
                EXPECT_EQ (firstDifference (re.data, im.data, expected), -1) << "split";
                EXPECT_TRUE (re.guardsIntact() && im.guardsIntact());
            }
            // In place is checked only at the full count; at a smaller count, the positions left
            // over would still hold y rather than the sentinels the model expects.
            if (count == a)
            {
                // In place: each group reads the 32-byte pieces its results take.
                GuardedBuffer data (static_cast<std::size_t> (2 * N));
                quadsOfY (data);
                pieces.final[inverse] (data.data, data.data, a, count, finalPassTwiddles (tables, N));
                EXPECT_TRUE (sameBits (reference::toComplex (data.values()), expected)) << "in place";
            }
        }
}

TEST_P (LargeComplexFftPieces, TwoPolyphaseCallsAndTheFinalPassAreTheWholeFft)
{
    const LargeFftPieces& pieces = *entry();
    for (const int f : { 6, 8 })
    {
        const std::int64_t c = std::int64_t { 1 } << f, N = 8 * c;
        // Sub-transforms use order-f tables, while the final pass uses order f + 3 tables for all
        // N points.
        const Tables sub (primRealFftBuildMidOrderTwiddlesSse42, f), whole (primRealFftBuildMidOrderTwiddlesSse42, f + 3);
        const auto x = randomComplex (static_cast<std::size_t> (N), 29u);
        for (const bool inverse : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "N " << N << (inverse ? " inverse" : " forward"));
            GuardedBuffer src (static_cast<std::size_t> (2 * N)), dst (static_cast<std::size_t> (2 * N)),
                work (static_cast<std::size_t> (8 * c));
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                src.data[2 * i] = x[i].re;
                src.data[2 * i + 1] = x[i].im;
            }
            // The first call reads the interleaved source from point 0 and fills the first 8c
            // floats of dst with components 0 to 3.
            pieces.polyphase[inverse] (src.data, dst.data, c, sub.twiddles.data, sub.bitReversal.data(), work.data);
            // Starting 8 floats, or 4 complex points, into the source makes the second call's
            // component r equal to x[8t + 4 + r]. It writes components 4 to 7 into the second half
            // of dst.
            pieces.polyphase[inverse] (src.data + 8, dst.data + 8 * c, c, sub.twiddles.data, sub.bitReversal.data(), work.data);
            // The sub-transforms are the model's, so the result is the model's final pass over them.
            auto y = polyphaseModel (x, 0, sub, inverse);
            // Components 4 to 7, appended after 0 to 3, give the eight sub-arrays in the order the
            // final pass reads them.
            const auto upper = polyphaseModel (x, 4, sub, inverse);
            y.insert (y.end(), upper.begin(), upper.end());
            // With count = c every position is computed, so the fill argument y is never copied
            // into the result.
            const auto expected = reference::finalRadix8 (y, c, whole.sine, whole.T, sqrtHalf, inverse, y);

            // The final pass runs in place over the polyphase output, with twiddles taken from the
            // whole-size table.
            pieces.final[inverse] (dst.data, dst.data, c, c, finalPassTwiddles (whole, N));
            const auto result = reference::toComplex (dst.values());
            EXPECT_TRUE (sameBits (result, expected));
            // The interleaved result is split into real and imaginary arrays, the form dftError
            // takes.
            std::vector<float> re, im;
            for (const Complex& value : result)
            {
                re.push_back (value.re);
                im.push_back (value.im);
            }
            // Beyond matching the model, the three calls together must give the N-point DFT of x.
            EXPECT_LT (dftError (re.data(), im.data(), x, inverse), dftTolerance);
        }
    }
}

TEST_P (LargeComplexFftPieces, CountsBelowTheirRangesTouchNothing)
{
    // The gather pass ran its first step before it read the table (c 0 wrote
    // past dst), and no plan of passes serves fewer than 16 points (c 8 read
    // past its sub-arrays, c 4 ran a pass before the plan's first). The final
    // pass of fewer than 4 positions has no group to run.
    const LargeFftPieces& pieces = *entry();
    // Order-6 tables and a source of 1024 floats are large enough for any call that wrongly ran,
    // so only the counts are under test.
    const Tables tables (primRealFftBuildMidOrderTwiddlesSse42, 6);
    // The source is just 1024 floats of noise, read as interleaved points or as two split halves
    // of 512.
    const auto x = testsupport::noise (1024, 31u);
    const auto untouched = [] (const GuardedBuffer& buffer) {
        return buffer.guardsIntact() && buffer.values() == std::vector<float> (buffer.count, GuardedBuffer::sentinel);
    };
    for (const bool inverse : { false, true })
    {
        // Counts from -64 up to 8, all below the 16-point least that a plan of passes serves, per
        // the comment above.
        for (const std::int64_t c : { -64, 0, 1, 4, 8 })
        {
            SCOPED_TRACE (testing::Message() << "c " << c << (inverse ? " inverse" : " forward"));
            // Fresh buffers, so a single write anywhere shows up as a lost sentinel.
            GuardedBuffer dst (256), work (256);
            pieces.polyphase[inverse] (x.data(), dst.data, c, tables.twiddles.data, tables.bitReversal.data(), work.data);
            EXPECT_TRUE (untouched (dst) && untouched (work));
            // The split form gets the two halves of the noise as its real and imaginary arrays.
            pieces.splitPolyphase[inverse] (x.data(), x.data() + 512, dst.data, c, tables.twiddles.data,
                                            tables.bitReversal.data());
            EXPECT_TRUE (untouched (dst)) << "split";
        }
        // Counts below 4, the size of one group of the final pass.
        for (const std::int64_t count : { -4, 0, 3 })
        {
            SCOPED_TRACE (testing::Message() << "count " << count << (inverse ? " inverse" : " forward"));
            GuardedBuffer dst (1024), re (512), im (512);
            // The table's start is passed in place of the final pass's offset.
            pieces.final[inverse] (x.data(), dst.data, 64, count, tables.twiddles.data);
            pieces.splitFinal[inverse] (x.data(), re.data, im.data, 64, static_cast<std::int32_t> (count), tables.twiddles.data);
            // Neither final form may write to its outputs at these counts.
            EXPECT_TRUE (untouched (dst) && untouched (re) && untouched (im));
        }
    }
}

// The large-FFT pieces are instantiated for Sse42 alone.
KIT_INSTANTIATE_VARIANTS (LargeComplexFftPieces, { { "primComplexFftPolyphaseForwardSse42", &sse42Pieces } });
} // namespace

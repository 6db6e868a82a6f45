// The real FFT's kernels against the scalar models of reference/RealFftReference.h:
// half-size kernels, recombination and pre-pass, mid-order kernels; and the
// direct kernels, which every variant computes with the same bits.

#include "RealFftVariants.h"
#include "reference/RealFftReference.h"
#include "support/GuardedBuffer.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace realfft;
using namespace testsupport;

namespace
{
class RealFftKernels : public ::testing::TestWithParam<Variant>
{
};

// Compares raw bytes rather than values, so +0 against -0, or two NaNs with different payloads,
// count as different; count is in floats, not bytes.
bool sameBits (const float* a, const float* b, std::size_t count)
{
    return std::memcmp (a, b, count * sizeof (float)) == 0;
}

/** The first index where a and b differ as values (+0 equals -0), or -1. */
long firstValueDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Walks a's length and indexes b at the same positions, so b must hold at least as many values
    // as a.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]) && ! (std::isnan (a[i]) && std::isnan (b[i])))
            return static_cast<long> (i);
    return -1;
}

// Each variant's table holds all forward members first and then all inverse ones,
// kernelsPerDirection apart, so position is the index within one direction; for example, the
// scaled forward direct kernel of order 3 is position 6 + 3 = 9.
const PrimRealFftKernelEntry& entry (const Variant& v, bool inverse, int position)
{
    return v.kernels[(inverse ? v.kernelsPerDirection : 0) + position];
}

} // namespace

//==============================================================================
TEST (RealFftDirectKernels, EveryVariantGivesTheSameBitsInPlaceOrNot)
{
    // Direct kernels exist for orders 0 to 5, that is n = 1 to 32 real values; positions 0 to 5
    // hold the unscaled ones and 6 to 11 the scaled ones.
    for (int order = 0; order <= 5; ++order)
        for (const bool inverse : { false, true })
            for (const bool scaled : { false, true })
            {
                SCOPED_TRACE (testing::Message () << "order " << order << (inverse ? " inverse" : " forward")
                                                  << (scaled ? " scaled" : ""));
                const std::size_t n = std::size_t { 1 } << order;
                // The seed depends on the order, so each order gets its own noise while every
                // variant at that order sees the same input.
                const auto x = noise (n, 3u + static_cast<unsigned> (order));
                const float scale = 0.37f;
                // Stays empty until the first variant that runs; its output then becomes the bit
                // pattern every later variant at this order, direction and scaling must reproduce.
                std::vector<float> first;
                for (const Variant& v : variants())
                {
                    // A variant the processor cannot execute is skipped, so the reference output
                    // comes from the first variant that does run, not necessarily from
                    // variants()[0].
                    if (! runs (v))
                        continue;
                    const auto& e = entry (v, inverse, scaled ? 6 + order : order);
                    std::vector<float> out (n), inPlace = x;
                    // The conditional operator only picks which of the two members to call; the
                    // scaled member takes the extra scale argument.
                    scaled ? e.scaled (x.data(), out.data(), scale) : e.unscaled (x.data(), out.data());
                    // The same member on one buffer as both source and destination must give
                    // exactly the bits of the out-of-place call, so no kernel may read a slot it
                    // has already overwritten.
                    scaled ? e.scaled (inPlace.data(), inPlace.data(), scale) : e.unscaled (inPlace.data(), inPlace.data());
                    EXPECT_TRUE (sameBits (out.data(), inPlace.data(), n)) << v.name << " in place";
                    if (first.empty())
                        first = out;
                    EXPECT_TRUE (sameBits (out.data(), first.data(), n)) << v.name;

                    // Against the double-precision transform (the inverse: the
                    // unnormalised inverse of a spectrum).
                    const auto exact = inverse ? packedInverseFft (x) : packedFft (x);
                    std::vector<double> expected (exact.begin(), exact.end());
                    for (auto& value : expected)
                        value *= scaled ? scale : 1.0f;
                    // The tolerance grows with the order because rounding accumulates over more
                    // stages; std::max keeps order 0 at 2e-7 instead of zero.
                    EXPECT_LE (relativeRmsError (out, expected), 2.0e-7 * std::max (1, order)) << v.name;
                }
            }
}

TEST (RealFftDirectKernels, OrdersTwoToFourFollowTheModelBitForBit)
{
    // Uniform noise, and values spread over eight binades, where another
    // grouping of a sum or scaling at another stage rounds differently; a
    // scale that is not a power of two.
    const float scale = 0.37f;
    // Only orders 2 to 4 have a scalar model to match bit for bit; orders 0, 1 and 5 are covered
    // by the other tests.
    for (int order = 2; order <= 4; ++order)
    {
        const std::size_t n = std::size_t { 1 } << order;
        auto spread = noise (n, 40u + static_cast<unsigned> (order));
        // The exponent (5 i) % 8 - 4 runs over -4 to 3, eight binades, so for i = 1 the value is
        // doubled and for i = 4 it is divided by 4; with magnitudes this far apart, a different
        // order of additions rounds to a different result.
        for (std::size_t i = 0; i < n; ++i)
            spread[i] = std::ldexp (spread[i], static_cast<int> ((5 * i) % 8) - 4);
        for (const auto& x : { noise (n, 20u + static_cast<unsigned> (order)), spread })
            for (const bool inverse : { false, true })
                for (const bool scaled : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << "order " << order << (inverse ? " inverse" : " forward")
                                                     << (scaled ? " scaled" : "") << (&x == &spread ? ", spread" : ""));
                    // The model computes in float with the same grouping of operations as the
                    // kernels, so its output is the bit pattern every variant must produce
                    // exactly.
                    const auto expected = reference::directKernel (x, inverse, scaled, scale);
                    auto exact = inverse ? packedInverseFft (x) : packedFft (x);
                    for (auto& value : exact)
                        value *= scaled ? scale : 1.0f;
                    // Checking the model against the double-precision transform first makes a
                    // mistake in the model itself show up here, and not as a mismatch blamed on
                    // every variant.
                    EXPECT_LE (relativeRmsError (expected, exact), 2.0e-7 * order) << "the model itself";

                    for (const Variant& v : variants())
                    {
                        if (! runs (v))
                            continue;
                        const auto& e = entry (v, inverse, scaled ? 6 + order : order);
                        std::vector<float> out (n);
                        scaled ? e.scaled (x.data(), out.data(), scale) : e.unscaled (x.data(), out.data());
                        // The kernels must agree with the model bit for bit, not merely within a
                        // tolerance.
                        EXPECT_TRUE (sameBits (out.data(), expected.data(), n)) << v.name;
                    }
                }
    }
}

TEST (RealFftDirectKernels, StatedDetails)
{
    for (const Variant& v : variants())
    {
        if (! runs (v))
            continue;
        SCOPED_TRACE (v.name);
        // Order 0 copies the bits, a NaN's payload and a negative zero included.
        const std::uint32_t payloadNan = 0x7FA12345u, minusZero = 0x80000000u;
        for (const std::uint32_t bits : { payloadNan, minusZero })
        {
            // out is preset to 1.0f so that a kernel that writes nothing cannot pass by accident
            // with a matching leftover value.
            float in, out = 1.0f;
            std::memcpy (&in, &bits, sizeof in);
            // Position 0 forward is the order-0 direct kernel; the test expects the input's exact
            // bit pattern back, so it must copy rather than compute.
            entry (v, false, 0).unscaled (&in, &out);
            std::uint32_t outBits;
            std::memcpy (&outBits, &out, sizeof out);
            EXPECT_EQ (outBits, bits);
        }

        // Orders 0 and 1: one member for both directions.
        EXPECT_EQ (entry (v, false, 1).unscaled, entry (v, true, 1).unscaled);
        const float pair[2] = { 3.0f, 5.0f };
        float result[2];
        // The two-point transform is the sum and the difference: 3 + 5 = 8 and 3 - 5 = -2, both
        // exact in float.
        entry (v, true, 1).unscaled (pair, result);
        EXPECT_EQ (result[0], 8.0f);
        EXPECT_EQ (result[1], -2.0f);

        // Order 3: y5 = 0 - (a1 - a3) is +0 when a1 = a3.
        const float flat[8] = { 1, 2, 3, 2, 1, 2, 3, 2 };
        float spectrum[8];
        entry (v, false, 3).unscaled (flat, spectrum);
        EXPECT_EQ (std::signbit (spectrum[5]), false);
    }
}

TEST (RealFftDirectKernels, OrderFiveAgreesWithTheHalfSizeRoute)
{
    for (const Variant& v : variants())
    {
        if (! runs (v))
            continue;
        SCOPED_TRACE (v.name);
        // The order-5 transform takes the half-size route (a 16-point complex kernel plus
        // recombination); the direct order-5 kernel must match it only within rounding, because
        // the two routes group the arithmetic differently.
        const Transform t (v, 5);
        const auto x = noise (32, 8u);
        std::vector<float> direct (32), directInverse (32);
        entry (v, false, 5).unscaled (x.data(), direct.data());
        entry (v, true, 5).unscaled (x.data(), directInverse.data());
        // The direct inverse is compared with the transform's inverse on the same noise, so the
        // input is treated as a packed spectrum.
        EXPECT_LE (relativeRmsError (direct, t.forward (x)), 3.0e-7);
        EXPECT_LE (relativeRmsError (directInverse, t.inverse (x)), 3.0e-7);
    }
}

TEST (RealFftKernelTables, SharedMembers)
{
    const auto& all = variants();
    // The copies of real order 0 and of the 1-point complex kernel are in every table.
    for (const Variant& v : all)
        for (const bool inverse : { false, true })
        {
            // Position 0 is real order 0 and position 12 is 11 + 1, the half-size kernel of order
            // 1, a single complex point; every table in both directions must point to
            // variants()[0]'s forward member.
            EXPECT_EQ (entry (v, inverse, 0).unscaled, entry (all[0], false, 0).unscaled) << v.name;
            EXPECT_EQ (entry (v, inverse, 12).unscaled, entry (all[0], false, 12).unscaled) << v.name;
        }
    // The 128-bit tables share the direct members of orders 0 to 2 and the half-size ones of 1 and 2.
    for (const int position : { 0, 1, 2, 6, 7, 8, 12, 13, 18, 19 })
        for (const bool inverse : { false, true })
        {
            const auto& a = entry (all[1], inverse, position);
            const auto& b = entry (all[2], inverse, position);
            EXPECT_EQ (a.unscaled, b.unscaled) << position;
            EXPECT_EQ (a.scaled, b.scaled) << position;
        }
    // At order 3 and above, variants()[1] and variants()[2] must hold different function pointers.
    EXPECT_NE (entry (all[1], false, 3).unscaled, entry (all[2], false, 3).unscaled) << "orders 3 to 5 are the variant's own";
}

//==============================================================================
TEST_P (RealFftKernels, HalfSizeKernelsFollowTheModel)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    const bool avx = std::string (v.name) == "Avx";
    using reference::ScalePoint;

    // Half-size order o transforms d = 2^(o-1) complex points held as 2d interleaved floats; order
    // 1 is a single point.
    for (int order = 1; order <= v.lastHalfSizeOrder; ++order)
        for (const bool inverse : { false, true })
            for (const bool scaled : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "order " << order << (inverse ? " inverse" : " forward")
                                                 << (scaled ? " scaled" : ""));
                const int d = 1 << (order - 1);
                const float scale = scaled ? 0.3f : 1.0f;
                const auto x = noise (static_cast<std::size_t> (2 * d), 50u + static_cast<unsigned> (order));
                // Unscaled half-size members sit at 11 + order; the scaled ones follow all of
                // them, at 11 + lastHalfSizeOrder + order.
                const auto& e = entry (v, inverse, scaled ? 11 + v.lastHalfSizeOrder + order : 11 + order);

                // The model of the 16, 32 and 64 points (rows x radix = 4 x 4, 8 x 4, 8 x 8),
                // with the scale where each member applies it.
                std::vector<float> expected;
                // A bit-exact model exists only for d = 16, 32 and 64; smaller sizes are checked
                // only against the double-precision DFT, and expected stays empty.
                if (d >= 16)
                {
                    // Where the scale is applied changes the rounding, so the model is told the
                    // stage at which each member applies it: on the results by default, on the
                    // inputs for Avx at order 6 and above (d of 32 or more), and on the operands
                    // of the final butterflies for the other variants at order 5 (d = 16).
                    ScalePoint point = scaled ? ScalePoint::results : ScalePoint::none;
                    if (scaled && avx && order >= 6)
                        point = ScalePoint::inputs;
                    if (scaled && ! avx && order == 5)
                        point = ScalePoint::finalButterflyOperands;
                    // Rows 4 for d = 16 and 8 otherwise, radix 8 only for d = 64: 4 x 4 = 16, 8 x
                    // 4 = 32 and 8 x 8 = 64.
                    expected = reference::toFloats (reference::halfSizeKernel (reference::toComplex (x), d == 16 ? 4 : 8,
                                                                               d == 64 ? 8 : 4, inverse, point, scale));
                }

                auto exact = interleavedFft (x, inverse);
                for (auto& value : exact)
                    value *= scale;

                // shift is in floats: 0 leaves the data at the buffer's own alignment, 2 moves it
                // 8 bytes off, which is why the messages print 4 * shift.
                for (const int shift : { 0, 2 })
                {
                    GuardedBuffer in (x.size(), shift), out (x.size(), shift);
                    std::copy (x.begin(), x.end(), in.data);
                    scaled ? e.scaled (in.data, out.data, scale) : e.unscaled (in.data, out.data);
                    // The guards around the output catch any write outside the 2d floats.
                    EXPECT_TRUE (out.guardsIntact());
                    if (! expected.empty())
                    {
                        // Compared as values rather than bits, so a zero whose sign differs from
                        // the model's still passes.
                        EXPECT_EQ (firstValueDifference (out.values(), expected), -1) << "shift " << 4 * shift;
                    }
                    EXPECT_LE (relativeRmsError (out.values(), exact), 3.0e-7);

                    // Runs in place on the unchanged input; the result must match the out-of-place
                    // output bit for bit.
                    scaled ? e.scaled (in.data, in.data, scale) : e.unscaled (in.data, in.data);
                    EXPECT_TRUE (sameBits (in.data, out.data, x.size())) << "in place, shift " << 4 * shift;
                }
            }
}

TEST_P (RealFftKernels, HalfSizeKernelsOnSpecialInputs)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 1; order <= v.lastHalfSizeOrder; ++order)
        for (const bool inverse : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "order " << order << (inverse ? " inverse" : " forward"));
            const std::size_t d = std::size_t { 1 } << (order - 1);
            const auto& plain = entry (v, inverse, 11 + order);
            const auto& scaled = entry (v, inverse, 11 + v.lastHalfSizeOrder + order);
            std::vector<float> out (2 * d);

            // Every point holds 0.75 - 1.5i, so the DFT is d times that value in bin 0 and zero in
            // every other bin; with d a power of two the products are exact, so the equalities can
            // be exact.
            std::vector<float> constant (2 * d);
            for (std::size_t i = 0; i < d; ++i)
            {
                constant[2 * i] = 0.75f;
                constant[2 * i + 1] = -1.5f;
            }
            plain.unscaled (constant.data(), out.data());
            EXPECT_EQ (out[0], 0.75f * static_cast<float> (d));
            EXPECT_EQ (out[1], -1.5f * static_cast<float> (d));
            for (std::size_t i = 2; i < 2 * d; ++i)
                EXPECT_EQ (out[i], 0.0f) << "float " << i << " of the bins of a constant";

            // A single nonzero point at index 0 has a flat spectrum: every bin equals 0.5 + 2i,
            // again exactly.
            std::vector<float> impulse (2 * d, 0.0f);
            impulse[0] = 0.5f;
            impulse[1] = 2.0f;
            plain.unscaled (impulse.data(), out.data());
            for (std::size_t k = 0; k < d; ++k)
            {
                EXPECT_EQ (out[2 * k], 0.5f) << "bin " << k;
                EXPECT_EQ (out[2 * k + 1], 2.0f) << "bin " << k;
            }

            const auto x = noise (2 * d, 90u);
            std::vector<float> unscaled (2 * d), ones (2 * d), zeros (2 * d);
            plain.unscaled (x.data(), unscaled.data());
            // Scale 1 must leave the unscaled bits unchanged, so a member that multiplies by the
            // scale must not disturb the rounding; scale 0 must give zeros by value, so either
            // sign of zero is accepted.
            scaled.scaled (x.data(), ones.data(), 1.0f);
            scaled.scaled (x.data(), zeros.data(), 0.0f);
            EXPECT_TRUE (sameBits (ones.data(), unscaled.data(), 2 * d)) << "scale 1 changes nothing";
            EXPECT_EQ (firstValueDifference (zeros, std::vector<float> (2 * d, 0.0f)), -1) << "scale 0 gives zeros";
        }
}

TEST (RealFftHalfSizeKernels, TheAvxAndTheSseMembersAgree)
{
    // variants()[0] is expected to be the Avx variant; its skip message names the missing feature.
    const Variant& avx = variants()[0];
    if (! runs (avx))
        GTEST_SKIP() << "the processor lacks AVX";
    // Equal values up to the sign of a zero: a trivial twiddle in a register
    // turns -0 into +0 in one organisation and not in the other.
    for (const Variant& v : { variants()[1], variants()[2] })
        for (int order = 1; order <= 6; ++order)
            for (const bool inverse : { false, true })
            {
                SCOPED_TRACE (testing::Message() << v.name << " order " << order << (inverse ? " inverse" : " forward"));
                const std::size_t d = std::size_t { 1 } << (order - 1);
                auto x = noise (2 * d, 61u);
                // A negative zero at the start of the input exposes the one allowed difference,
                // the sign of a zero, which the value comparison below then ignores.
                x[0] = -0.0f;
                std::vector<float> a (2 * d), b (2 * d);
                entry (avx, inverse, 11 + order).unscaled (x.data(), a.data());
                entry (v, inverse, 11 + order).unscaled (x.data(), b.data());
                EXPECT_EQ (firstValueDifference (a, b), -1);

                // The scaled members of 16 and 32 points scale at other points; with a power of
                // two as the scale that makes no difference.
                entry (avx, inverse, 18 + order).scaled (x.data(), a.data(), 0.125f);
                entry (v, inverse, 17 + order).scaled (x.data(), b.data(), 0.125f);
                EXPECT_EQ (firstValueDifference (a, b), -1) << "scaled";
            }
}

//==============================================================================
TEST_P (RealFftKernels, RecombinationAndPrepassFollowTheModelInBothForms)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // Every variant's own form threshold, both forms, up to d = 2^18, and the
    // Sse42 two-level form at its first order.
    std::vector<int> orders;
    // Orders 5 to 19 give d = 16 to 2^18, so each variant's threshold between the one-level and
    // two-level table forms falls inside the range and both forms are exercised.
    for (int order = 5; order <= 19; ++order)
        orders.push_back (order);
    if (v.twoLevelOrder > 19)
        orders.push_back (v.twoLevelOrder);

    for (const int order : orders)
    {
        SCOPED_TRACE (order);
        const std::int64_t d = std::int64_t { 1 } << (order - 1);
        // The sine table's order is at least 10, and equal to the order from 10 up.
        const int T = order <= 10 ? 10 : order;
        const auto sine = reference::sineTable (T);
        const bool twoLevel = order >= v.twoLevelOrder;
        // The two-level form holds 2 (1024 + d / 2048) floats and the one-level form d floats; for
        // d = 2^18 that is 2 (1024 + 128) = 2304 floats. The extra 16 floats leave room for
        // rounding the start up to alignment.
        const std::size_t tableFloats = static_cast<std::size_t> (twoLevel ? 2 * (1024 + d / 2048) : d) + 16;
        std::vector<float> forwardStorage (tableFloats), inverseStorage (tableFloats);
        float* forwardTable = primRoundUp32 (forwardStorage.data());
        float* inverseTable = primRoundUp32 (inverseStorage.data());
        // The forward and inverse recombinations use different tables, both built from the same
        // sine table.
        v.forwardRecombination (order, sine.data(), T, forwardTable);
        v.inverseRecombination (order, sine.data(), T, inverseTable);

        const auto z = noise (static_cast<std::size_t> (2 * d), 7u + static_cast<unsigned> (order));
        const auto complex = reference::toComplex (z);
        // The model is given the same one-level or two-level choice as the variant's tables, since
        // the two forms can round differently.
        const auto forwardExpected = reference::toFloats (reference::recombination (complex, sine, T, order, true, twoLevel));
        const auto inverseExpected = reference::toFloats (reference::recombination (complex, sine, T, order, false, twoLevel));

        // 16-byte aligned data, then data only 8-byte aligned.
        for (const int shift : { 0, 2 })
        {
            GuardedBuffer data (z.size(), shift);
            std::copy (z.begin(), z.end(), data.data);
            // Recombination works in place on the 2d floats of the half-size spectrum.
            v.recombine (data.data, static_cast<std::int32_t> (d), 1, forwardTable);
            EXPECT_TRUE (sameBits (data.data, forwardExpected.data(), z.size())) << "forward, shift " << 4 * shift;
            EXPECT_TRUE (data.guardsIntact());

            GuardedBuffer out (z.size(), shift);
            // out[0] and out[1] are preset to values the pre-pass cannot produce; the test then
            // requires out[0] to be left untouched and compares from float 2 on.
            out.data[0] = 11.0f;
            out.data[1] = 12.0f;
            // The direction argument is -1 here and 7 in the in-place call below; the expected
            // output is the same in both calls, so this argument must not change what the pre-pass
            // computes.
            v.inversePrepass (z.data(), out.data, static_cast<std::int32_t> (d), -1, inverseTable);
            EXPECT_EQ (out.data[0], 11.0f) << "slot 0 is the caller's";
            EXPECT_TRUE (sameBits (out.data + 2, inverseExpected.data() + 2, z.size() - 2)) << "inverse, shift " << 4 * shift;
            EXPECT_TRUE (out.guardsIntact());

            // The buffer is refilled because the forward recombination above overwrote it.
            std::copy (z.begin(), z.end(), data.data);
            v.inversePrepass (data.data, data.data, static_cast<std::int32_t> (d), 7, inverseTable);
            EXPECT_TRUE (sameBits (data.data + 2, inverseExpected.data() + 2, z.size() - 2)) << "in place, any direction";
        }
    }
}

// z[16] and z[17] are bin 8 of the 16 complex values; a fixed value there makes the expected
// results exact: conj (1.25 - 0.5i) = 1.25 + 0.5i, and twice that conjugate is 2.5 + 1i.
TEST (RealFftRecombination, TheMiddleBinKeepsItsMirroredResult)
{
    // d = 16: bin 8 is its own mirror. Forward direct: A = B = 0, so conj (Z[8]);
    // the inverse pre-pass gives 2 conj (X[8]).
    for (const Variant& v : variants())
    {
        if (! runs (v))
            continue;
        const Transform t (v, 5);
        auto z = noise (32, 3u);
        z[16] = 1.25f;
        z[17] = -0.5f;
        std::vector<float> data = z;
        // The tables come from the order-5 Transform's own spec, not from a separately built
        // table.
        v.recombine (data.data(), 16, 1, t.spec->recombineForward);
        EXPECT_EQ (data[16], 1.25f) << v.name;
        EXPECT_EQ (data[17], 0.5f) << v.name;
        std::vector<float> out (32);
        v.inversePrepass (z.data(), out.data(), 16, -1, t.spec->recombineInverse);
        EXPECT_EQ (out[16], 2.5f) << v.name;
        EXPECT_EQ (out[17], 1.0f) << v.name;
    }
}

//==============================================================================
TEST_P (RealFftKernels, MidOrderKernelsFollowTheModel)
{
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    // The model states the 128-bit arithmetic; the Avx kernel runs the same
    // butterflies over its own plan and its sqrt (1/2), from 64 points.
    const int firstM = std::string (v.name) == "Avx" ? 6 : 3;
    for (int m = firstM; m <= largestTestedMidOrder (v); ++m)
    {
        SCOPED_TRACE (testing::Message() << "n = " << (1 << m));
        const std::int64_t n = std::int64_t { 1 } << m;
        // T here is one more than m, with a minimum of 10, because the twiddles span a full turn
        // of n points.
        const int T = m + 1 <= 10 ? 10 : m + 1;
        const auto sine = reference::sineTable (T);
        // The bit-reversal table takes n / 4 entries plus room for alignment.
        std::vector<std::int32_t> bitReversalStorage (static_cast<std::size_t> (n / 4 + 16));
        std::vector<float> twiddleStorage (static_cast<std::size_t> (2 * n + 16));
        std::int32_t* bitReversal = primRoundUp32 (bitReversalStorage.data());
        float* twiddles = primRoundUp32 (twiddleStorage.data());
        primRealFftBitReversalTable (m, bitReversal);
        // No twiddle table is built for m = 3; the kernel there receives the unwritten buffer.
        if (m >= 4)
            v.midOrderTwiddles (m, sine.data(), T, twiddles);

        const PrimRealFftPassPlan plan = v.plan (m);
        // The pass plan's radices go to the model, so the model applies the same sequence of
        // passes as the kernel.
        const std::vector<int> radices (plan.radix, plan.radix + plan.count);
        const auto x = noise (static_cast<std::size_t> (2 * n), 17u + static_cast<unsigned> (m));
        GuardedBuffer work (static_cast<std::size_t> (2 * n));

        for (const bool inverse : { false, true })
        {
            SCOPED_TRACE (inverse ? "inverse" : "forward");
            const MidOrderFn kernel = inverse ? v.midOrderInverse : v.midOrder;
            const auto expected = reference::toFloats (
                reference::midOrderKernel (reference::toComplex (x), radices, sine, T, v.h, inverse));
            EXPECT_LE (relativeRmsError (expected, interleavedFft (x, inverse)), 1.0e-7 * m) << "the model itself";

            // Apart into aligned dst, apart into dst off by 8 bytes, in place; src off by 8 bytes.
            for (const int shift : { 0, 2 })
            {
                // The destination shift is 2 - shift, so one call has an aligned source with an
                // 8-byte-off destination and the other the reverse.
                GuardedBuffer in (x.size(), shift), out (x.size(), 2 - shift);
                std::copy (x.begin(), x.end(), in.data);
                kernel (in.data, out.data, n, twiddles, bitReversal, work.data);
                EXPECT_TRUE (sameBits (out.data, expected.data(), x.size())) << "apart, src shift " << 4 * shift;
                // An out-of-place call must leave the source untouched, even though it may use
                // work.data as scratch.
                EXPECT_TRUE (sameBits (in.data, x.data(), x.size())) << "src is left alone";
                EXPECT_TRUE (out.guardsIntact());

                // In place on the same source: the result must be the model's bits again.
                kernel (in.data, in.data, n, twiddles, bitReversal, work.data);
                EXPECT_TRUE (sameBits (in.data, expected.data(), x.size())) << "in place, shift " << 4 * shift;
                // The shared work buffer must stay within its 2n floats in every call.
                EXPECT_TRUE (work.guardsIntact());
            }
        }
    }
}

// Runs every TEST_P of this suite once per variant, with test names taken from nameOf.
INSTANTIATE_TEST_SUITE_P (Variants, RealFftKernels, ::testing::ValuesIn (variants()), nameOf);

// The large orders through the entry points: the routes of the permutation on
// both sides of the copy limit, and orders 17 to 20 (where every variant
// reaches its large-order machinery) under the emulator too. The orders up to
// 23 also run through every test of RealFftTests.cpp; orders 24 to 29 are the
// opt-in tests (tests/primitives/optin/).

#include "RealFftVariants.h"

#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace realfft;
using namespace testsupport;

namespace
{
class RealFftLargeOrders : public ::testing::TestWithParam<Variant>
{
};

bool sameBits (const std::vector<float>& a, const float* b)
{
    return std::memcmp (a.data(), b, a.size() * sizeof (float)) == 0;
}

/** src and dst apart (at the given float offsets from 32-byte boundaries), in
    place, and the in-place result, for forward and inverse: all the same bits,
    src left unchanged. */
void expectEveryRouteTheSame (const Transform& t, const std::vector<int>& shifts)
{
    const std::size_t n = t.size();
    const auto x = noise (n, 61u + static_cast<unsigned> (t.order));
    for (const bool forward : { true, false })
    {
        SCOPED_TRACE (forward ? "forward" : "inverse");
        const TransformFn transform = forward ? t.variant.forward : t.variant.inverse;
        std::vector<float> storage (n + 16);
        float* inPlace = primRoundUp32 (storage.data());
        std::copy (x.begin(), x.end(), inPlace);
        ASSERT_EQ (transform (inPlace, inPlace, t.spec, t.work()), primOk);
        const std::vector<float> expected (inPlace, inPlace + n);

        for (const int shift : shifts)
        {
            std::vector<float> a (n + 16), b (n + 16);
            float* src = primRoundUp32 (a.data()) + shift;
            float* dst = primRoundUp32 (b.data()) + (shift == 0 ? 0 : 3 - shift);
            std::copy (x.begin(), x.end(), src);
            ASSERT_EQ (transform (src, dst, t.spec, t.work()), primOk);
            EXPECT_TRUE (sameBits (expected, dst)) << "apart, src at +" << 4 * shift;
            EXPECT_TRUE (sameBits (x, src)) << "src is left unchanged";
            ASSERT_EQ (transform (src, src, t.spec, t.work()), primOk);
            EXPECT_TRUE (sameBits (expected, src)) << "in place at +" << 4 * shift;
        }
    }
}
} // namespace

TEST_P (RealFftLargeOrders, AcrossTheThresholds)
{
    // Sse3 17 (split band), 18 (whole-array bit reversal), 19 (its copy, then
    // the reversal in place); Sse42 19 (bit reversal, then blocked from 20);
    // Avx 20 (blocked, the gather route apart): all routes give one result,
    // which a round trip brings back.
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    for (int order = 17; order <= 20; ++order)
    {
        SCOPED_TRACE (order);
        const Transform t (v, order);
        expectEveryRouteTheSame (t, { 1 });

        const auto x = noise (t.size(), 70u);
        std::vector<double> nTimes (x.begin(), x.end());
        for (auto& value : nTimes)
            value *= static_cast<double> (t.size());
        EXPECT_LE (relativeRmsError (t.inverse (t.forward (x)), nTimes), 2.0e-7 * order);
    }
}

TEST_P (RealFftLargeOrders, TheCopyRouteGivesTheBitsOfTheOtherRoutes)
{
    // Out of place, Avx and Sse42 gather the blocks from src up to m = 22 and
    // copy src first from m = 23 (order 24); Sse3 always copies first.
    const Variant& v = GetParam();
    TRV_SKIP_UNLESS_RUNS (v);
    if (kit::underEmulator())
        GTEST_SKIP() << "orders 23 and 24: slow under the emulator";
    for (const int order : { 23, 24 })
    {
        SCOPED_TRACE (order);
        const Transform t (v, order);
        expectEveryRouteTheSame (t, { 2 });
    }
}

INSTANTIATE_TEST_SUITE_P (Variants, RealFftLargeOrders, ::testing::ValuesIn (variants()), nameOf);

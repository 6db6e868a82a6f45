/*
 * Tests the generic real FFT against a double-precision DFT, against its own inverse, against
 * hand-worked small spectra, against a published reference model bit for bit, and against pinned
 * bit patterns. GenericTransform owns the ip and w work areas that each genRealFft call needs. The
 * forward result is packed as bin 0, the Nyquist value, then the real and imaginary parts of bins
 * 1 to N/2 - 1. Error bounds grow with log2 of the size.
 */
#include "PublishedRealFftModel.h"

#include "vectorops/GenericRealFft.h"

#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace testsupport;

namespace
{
/** genRealFft with freshly allocated work areas of the documented sizes. */
struct GenericTransform
{
    // ip gets floor(sqrt(n / 2)) + 2 ints and w gets n / 2 floats, all zero-filled before the
    // first run builds the tables; for n = 256 that is 13 ints and 128 floats.
    explicit GenericTransform (int size)
        : n (size),
          ip (static_cast<std::size_t> (std::sqrt (size * 0.5)) + 2, 0),
          w (static_cast<std::size_t> (size / 2), 0.0f)
    {
    }

    void run (int direction, std::vector<float>& a) { genRealFft (n, direction, a.data(), ip.data(), w.data()); }

    int n;
    std::vector<int> ip;
    std::vector<float> w;
};

// The smallest exponent with 2^bits >= n: 4096 gives 12, so the forward bound there is 1.2e-6.
int log2Of (int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}
} // namespace

TEST (GenericRealFft, MatchesDoubleDftForEverySize)
{
    for (int n = 4; n <= 4096; n *= 2)
    {
        SCOPED_TRACE (n);
        GenericTransform transform (n);
        const auto x = noise (static_cast<std::size_t> (n), static_cast<unsigned> (n));
        auto a = x;
        transform.run (1, a);

        EXPECT_LT (relativeRmsError (a, packedDft (x)), 1.0e-7 * log2Of (n));
    }
}

TEST (GenericRealFft, InverseOfForwardIsHalfSizeTimesTheSignal)
{
    for (int n = 4; n <= 4096; n *= 2)
    {
        SCOPED_TRACE (n);
        GenericTransform transform (n);
        const auto x = noise (static_cast<std::size_t> (n), 7u + static_cast<unsigned> (n));
        auto a = x;
        transform.run (1, a);
        transform.run (-1, a);

        // A forward then an inverse transform scales the signal by N/2, so for n = 4 each sample
        // doubles.
        std::vector<double> expected (x.begin(), x.end());
        for (auto& value : expected)
            value *= n / 2;
        EXPECT_LT (relativeRmsError (a, expected), 2.0e-7 * log2Of (n));
    }
}

TEST (GenericRealFft, SmallCasesAreExact)
{
    struct Case
    {
        std::vector<float> input;
        std::vector<float> spectrum;
        const char* why;
    };
    const float h = std::sqrt (0.5f);
    // For 1, 2, 3, 4: X0 = 10, the Nyquist value is 1 - 2 + 3 - 4 = -2, and X1 = (1 - 3) + (4 -
    // 2)i = -2 + 2i, packed as 10, -2, -2, 2.
    const Case cases[] = {
        { { 1, 2, 3, 4 }, { 10, -2, -2, 2 }, "N = 4: X1 = -2 + 2i, the e^(-i) sign" },
        { { 1, 0, 0, 0 }, { 1, 1, 1, 0 }, "N = 4 impulse at 0" },
        { { 0, 1, 0, 0, 0, 0, 0, 0 }, { 1, -1, h, -h, 0, -1, -h, -h }, "N = 8 impulse at 1: negative imaginary parts" },
        { { 1, 1, 1, 1, 1, 1, 1, 1 }, { 8, 0, 0, 0, 0, 0, 0, 0 }, "N = 8 constant: DC only" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        GenericTransform transform (static_cast<int> (c.input.size()));
        auto a = c.input;
        transform.run (1, a);
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR (a[i], c.spectrum[i], 1.0e-6f) << "element " << i;
    }
}

TEST (GenericRealFft, TablesBuiltForALargerSizeServeSmallerSizes)
{
    // One 256-point run fills the tables and leaves 64 in ip[0]; the loop checks that this value
    // stays, so the smaller sizes run on the same tables without a rebuild.
    GenericTransform transform (256);
    auto large = noise (256, 1u);
    transform.run (1, large); // builds the tables for 256
    ASSERT_EQ (transform.ip[0], 64);

    for (int n : { 4, 8, 16, 32, 64, 128 })
    {
        SCOPED_TRACE (n);
        const auto x = noise (static_cast<std::size_t> (n), 3u);
        auto a = x;
        genRealFft (n, 1, a.data(), transform.ip.data(), transform.w.data());
        EXPECT_LT (relativeRmsError (a, packedDft (x)), 1.0e-7 * log2Of (n));
        EXPECT_EQ (transform.ip[0], 64) << "tables are not rebuilt for a smaller size";
    }
}

TEST (GenericRealFft, ForwardEqualsThePublishedFormBitForBit)
{
    for (int n = 4; n <= 4096; n *= 2)
        for (unsigned seed : { 1u, 2u })
        {
            SCOPED_TRACE (testing::Message() << "n " << n << ", seed " << seed);
            GenericTransform transform (n);
            const auto x = noise (static_cast<std::size_t> (n), seed);
            auto a = x;
            transform.run (1, a);
            // The reference output for the same size and input, compared with memcmp so that any
            // rounding difference counts.
            const auto expected = testing_fft::PublishedRealFftModel (n).forward (x);

            int numDifferent = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                numDifferent += std::memcmp (&a[i], &expected[i], sizeof (float)) != 0 ? 1 : 0;
            EXPECT_EQ (numDifferent, 0);
        }
}

TEST (GenericRealFft, PinnedOutputsOfASixteenPointRamp)
{
    // x[j] = (j + 1) / 10. The bits come from PublishedRealFftModel. Elements
    // 6, 7 and 10 pass through the factor e^(i pi/4) of the first stage, whose
    // published form c (re - im), c (re + im) rounds differently from a general
    // complex multiply: that form gave bf4ccccb, 3f9940a1 and bf4ccccd here.
    struct Case
    {
        std::size_t element;
        std::uint32_t bits;
        const char* why;
    };
    const Case cases[] = {
        { 3, 0x4080b32cu, "Im X1: no eighth-turn factor on its road" },
        { 6, 0xbf4ccccau, "Re X3: eighth-turn factor" },
        { 7, 0x3f99409fu, "Im X3: eighth-turn factor" },
        { 10, 0xbf4cccceu, "Re X5: eighth-turn factor" },
    };

    std::vector<float> a (16);
    for (std::size_t j = 0; j < a.size(); ++j)
        a[j] = static_cast<float> (j + 1) / 10.0f;
    GenericTransform (16).run (1, a);

    for (const auto& c : cases)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &a[c.element], sizeof bits);
        EXPECT_EQ (bits, c.bits) << "element " << c.element << ": " << c.why;
    }
}

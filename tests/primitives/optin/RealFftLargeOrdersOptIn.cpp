// Orders 24 to 29 of the real FFT, every variant, and an FFT object of 2^29
// points at every processor level: about 8 GB of memory a run, so not part of
// the default suite. Run serially, one test at a time:
//
//     ctest --test-dir build/release -C FftLarge -L fft-large
//
// Each test prints its times. The nested levels (orders 26 to 29, by variant)
// run only here; the release suite runs one of them, Sse3 order 26
// (RealFftTwoLevelOrder, at the end).

#include "primitives/kit/Variants.h"
#include "primitives/RealFft.h"
#include "support/ReferenceDft.h"
#include "vectorops/CtrvfFFTProcessor.h"
#include "vectorops/OperationTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr int firstOrder = 24;
constexpr int lastOrder = 29;

struct Variant
{
    const char* name;
    const char* entryName;
    PrimStatus (*getSize) (std::int32_t, PrimFftFlag, std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*);
    PrimStatus (*init) (PrimRealFftSpec**, std::int32_t, PrimFftFlag, std::int32_t, std::uint8_t*, std::uint8_t*);
    PrimStatus (*forward) (const float*, float*, const PrimRealFftSpec*, std::uint8_t*);
    PrimStatus (*inverse) (const float*, float*, const PrimRealFftSpec*, std::uint8_t*);
};

const Variant variants[] = {
    { "Avx", "primRealFftForwardAvx", primRealFftGetSizeAvx, primRealFftInitAvx, primRealFftForwardAvx, primRealFftInverseAvx },
    { "Sse42", "primRealFftForwardSse42", primRealFftGetSizeSse42, primRealFftInitSse42, primRealFftForwardSse42,
      primRealFftInverseSse42 },
    { "Sse3", "primRealFftForwardSse3", primRealFftGetSizeSse3, primRealFftInitSse3, primRealFftForwardSse3,
      primRealFftInverseSse3 },
};

bool runs (const Variant& v)
{
    return kit::missingFeatures (v.entryName).empty();
}

double errorBound (int order)
{
    return 1.0e-7 * order;
}

/** Seconds since construction, for the printed times. */
class Stopwatch
{
public:
    double seconds() const { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

/** A set-up record in memory of its own, 5 bytes past an allocation's start
    with guard bytes behind the reported size, which the set-up must leave
    alone; the init memory is released after the set-up. */
class Record
{
public:
    Record (const Variant& v, int order)
    {
        std::int32_t specBytes = 0, initBytes = 0, workBytes = 0;
        EXPECT_EQ (v.getSize (order, primFftNoScale, 1, &specBytes, &initBytes, &workBytes), primOk);
        specMemory.assign (static_cast<std::size_t> (specBytes) + offset + guardBytes, guard);
        workMemory.resize (static_cast<std::size_t> (workBytes));
        std::vector<std::uint8_t> initMemory (static_cast<std::size_t> (initBytes));
        EXPECT_EQ (v.init (&spec, order, primFftNoScale, 1, specMemory.data() + offset, initMemory.data()), primOk);
        EXPECT_TRUE (std::all_of (specMemory.end() - guardBytes, specMemory.end(), [] (std::uint8_t b) { return b == guard; }))
            << "the set-up wrote past the reported spec size";
    }

    std::uint8_t* work() { return workMemory.data(); }

    static constexpr std::size_t offset = 5, guardBytes = 64;
    static constexpr std::uint8_t guard = 0xA5;
    std::vector<std::uint8_t> specMemory, workMemory;
    PrimRealFftSpec* spec = nullptr;
};

/** Uniform noise in [-1, 1) from a well-mixed 64-bit generator (splitmix64).
    Not testsupport::noise: its 32-bit congruential sequence, decimated by the
    large powers of two that these orders reach, turns periodic, and the
    rounding errors of a few bins then stand far above the rest. */
void fillNoise (std::vector<float>& x, unsigned seed)
{
    std::uint64_t state = seed;
    for (auto& value : x)
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        value = static_cast<float> (z >> 40) / static_cast<float> (1u << 23) - 1.0f;
    }
}

/** The bins a test compares (8 or more): DC, Nyquist, the lowest and some
    telling ones, the rest spread pseudo-randomly. */
std::vector<std::int64_t> chosenBins (std::int64_t n, std::size_t count = 64)
{
    std::vector<std::int64_t> bins { 0, n / 2, 1, 2, 3, n / 4, n / 2 - 1, n / 8 + 3 };
    std::uint64_t state = 12345;
    while (bins.size() < count)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        bins.push_back (1 + static_cast<std::int64_t> ((state >> 20) % static_cast<std::uint64_t> (n / 2 - 1)));
    }
    return bins;
}

/** The bins of the n-point DFT of x[0 .. count) (zero beyond), by direct sums
    in double precision: per stretch of 4096 samples each bin's phasor starts
    from the exact angle and turns by its step. */
std::vector<std::complex<double>> directBins (const float* x, std::int64_t count, std::int64_t n,
                                              const std::vector<std::int64_t>& bins)
{
    constexpr std::int64_t stretch = 4096;
    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<std::complex<double>> sums (bins.size());
    std::vector<std::complex<double>> steps (bins.size());
    for (std::size_t b = 0; b < bins.size(); ++b)
        steps[b] = std::polar (1.0, -twoPi * static_cast<double> (bins[b]) / static_cast<double> (n));
    for (std::int64_t first = 0; first < count; first += stretch)
        for (std::size_t b = 0; b < bins.size(); ++b)
        {
            const std::int64_t turns = (bins[b] * first) % n;
            std::complex<double> phasor = std::polar (1.0, -twoPi * static_cast<double> (turns) / static_cast<double> (n));
            std::complex<double> sum = 0.0;
            const std::int64_t end = std::min (count, first + stretch);
            for (std::int64_t i = first; i < end; ++i)
            {
                sum += static_cast<double> (x[i]) * phasor;
                phasor *= steps[b];
            }
            sums[b] += sum;
        }
    return sums;
}

std::complex<double> packedBin (const std::vector<float>& spectrum, std::int64_t k)
{
    const auto n = static_cast<std::int64_t> (spectrum.size());
    if (k == 0)
        return spectrum[0];
    if (k == n / 2)
        return spectrum[1];
    return { spectrum[static_cast<std::size_t> (2 * k)], spectrum[static_cast<std::size_t> (2 * k + 1)] };
}

/** The relative RMS error of the chosen bins of a packed spectrum. */
double binsError (const std::vector<float>& spectrum, const std::vector<std::int64_t>& bins,
                  const std::vector<std::complex<double>>& expected)
{
    double error = 0.0, energy = 0.0;
    for (std::size_t b = 0; b < bins.size(); ++b)
    {
        error += std::norm (packedBin (spectrum, bins[b]) - expected[b]);
        energy += std::norm (expected[b]);
    }
    return std::sqrt (error / energy);
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

class RealFftLargeOrdersOptIn : public ::testing::TestWithParam<Variant>
{
};

std::string nameOf (const testing::TestParamInfo<Variant>& info)
{
    return info.param.name;
}

/** One order of one variant end to end: set-up, forward apart and in place
    (the same bits), binCount bins against direct sums, the round trip, an
    impulse and a tone; prints the times. */
void checkOrder (const Variant& v, int order, std::size_t binCount)
{
    SCOPED_TRACE (testing::Message() << v.name << " order " << order);
    const std::int64_t n = std::int64_t { 1 } << order;
    const auto size = static_cast<std::size_t> (n);
    Stopwatch setUp;
    Record record (v, order);
    ASSERT_NE (record.spec, nullptr);
    const double setUpSeconds = setUp.seconds();

    std::vector<float> x (size), y (size);
    fillNoise (x, static_cast<unsigned> (order));
    const auto bins = chosenBins (n, binCount);
    const auto expected = directBins (x.data(), n, n, bins);

    // Apart, then in place: the same bits, and the chosen bins against direct sums.
    Stopwatch forward;
    ASSERT_EQ (v.forward (x.data(), y.data(), record.spec, record.work()), primOk);
    const double forwardSeconds = forward.seconds();
    EXPECT_LE (binsError (y, bins, expected), errorBound (order));
    ASSERT_EQ (v.forward (x.data(), x.data(), record.spec, record.work()), primOk);
    EXPECT_TRUE (sameBits (x, y)) << "in place as apart";

    // The round trip: N times the input.
    Stopwatch inverse;
    ASSERT_EQ (v.inverse (y.data(), y.data(), record.spec, record.work()), primOk);
    const double inverseSeconds = inverse.seconds();
    fillNoise (x, static_cast<unsigned> (order));
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const double expectedValue = static_cast<double> (n) * x[i];
        error += (y[i] - expectedValue) * (y[i] - expectedValue);
        energy += expectedValue * expectedValue;
    }
    EXPECT_LE (std::sqrt (error / energy), 2.0 * errorBound (order)) << "round trip";

    // An impulse: every bin exactly 1.
    std::fill (x.begin(), x.end(), 0.0f);
    x[0] = 1.0f;
    ASSERT_EQ (v.forward (x.data(), x.data(), record.spec, record.work()), primOk);
    std::int64_t notOne = x[0] == 1.0f && x[1] == 1.0f ? 0 : 1;
    for (std::size_t k = 1; k < size / 2; ++k)
        notOne += x[2 * k] != 1.0f || x[2 * k + 1] != 0.0f;
    EXPECT_EQ (notOne, 0) << "bins of the impulse other than 1";

    // A tone at bin n/8 + 1: one line of n/2.
    const std::int64_t line = n / 8 + 1;
    const double twoPi = 2.0 * std::acos (-1.0);
    for (std::int64_t i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (std::cos (twoPi * static_cast<double> ((line * i) % n) / static_cast<double> (n)));
    ASSERT_EQ (v.forward (x.data(), x.data(), record.spec, record.work()), primOk);
    double offLine = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        if (i != static_cast<std::size_t> (2 * line))
            offLine += static_cast<double> (x[i]) * x[i];
    const double half = static_cast<double> (n) / 2;
    const double lineError = x[static_cast<std::size_t> (2 * line)] - half;
    EXPECT_LE (std::sqrt ((offLine + lineError * lineError) / (half * half)), errorBound (order)) << "tone";

    std::cout << "[ time     ] " << v.name << " order " << order << ": set-up " << setUpSeconds << " s, forward "
              << forwardSeconds << " s, inverse " << inverseSeconds << " s" << std::endl;
}
} // namespace

TEST_P (RealFftLargeOrdersOptIn, OrdersTwentyFourToTwentyNine)
{
    const Variant& v = GetParam();
    if (! runs (v))
        GTEST_SKIP() << v.entryName << " needs " << kit::missingFeatures (v.entryName);
    for (int order = firstOrder; order <= lastOrder; ++order)
        checkOrder (v, order, 64);
}

INSTANTIATE_TEST_SUITE_P (Variants, RealFftLargeOrdersOptIn, ::testing::ValuesIn (variants), nameOf);

// Not opt-in: the release suite runs this one, alone (about 1 GB). Sse3 order
// 26 is the smallest order of any variant whose columns are a nested level
// (of order 17, over leaves of order 13), so the nested level's tables and
// passes run end to end, forward and inverse; 8 bins keep the direct sums
// short.
TEST (RealFftTwoLevelOrder, Sse3OrderTwentySix)
{
    const Variant& sse3 = variants[2];
    if (! runs (sse3))
        GTEST_SKIP() << sse3.entryName << " needs " << kit::missingFeatures (sse3.entryName);
    checkOrder (sse3, 26, 8);
}

TEST (RealFftLargeOrdersOptInVariants, AgreeWithinTwiceTheBound)
{
    for (int order = firstOrder; order <= lastOrder; ++order)
    {
        SCOPED_TRACE (order);
        const auto size = std::size_t { 1 } << order;
        std::vector<float> x (size), first, y (size);
        fillNoise (x, 77u);
        for (const Variant& v : variants)
        {
            if (! runs (v))
                continue;
            Record record (v, order);
            ASSERT_EQ (v.forward (x.data(), y.data(), record.spec, record.work()), primOk);
            if (first.empty())
            {
                first = std::move (y);
                y.assign (size, 0.0f);
            }
            else
                EXPECT_LE (testsupport::relativeRmsError (y, first), 2.0 * errorBound (order)) << v.name;
        }
    }
}

TEST (RealFftLargeOrdersOptInObjects, TwoToTheTwentyNinePointsAtEveryLevel)
{
    // A frame of 2^28 samples, zero-padded to 2^29, through the FFT object of
    // each processor level.
    struct Level
    {
        const char* name;
        const char* entryName;
        int (*create) (CtrvfFFT_If**, int, int, int);
        int (*destroy) (CtrvfFFT_If**);
    };
    const Level levels[] = {
        { "AVX", "primRealFftForwardAvx", &trvfCreateFftAvx, &trvfDestroyFftAvx },
        { "SSE4", "primRealFftForwardSse42", &trvfCreateFftSse4, &trvfDestroyFftSse4 },
        { "SSE3", "primRealFftForwardSse3", &trvfCreateFftSse3, &trvfDestroyFftSse3 },
        { "SSE2", "primRealFftForwardSse3", &trvfCreateFftSse2, &trvfDestroyFftSse2 },
    };
    constexpr int order = 29;
    constexpr int frameSize = 1 << (order - 1);
    const std::int64_t n = std::int64_t { 1 } << order;
    std::vector<float> frame (static_cast<std::size_t> (frameSize)), spectrum (static_cast<std::size_t> (n));
    fillNoise (frame, 99u);
    const auto bins = chosenBins (n);
    const auto expected = directBins (frame.data(), frameSize, n, bins);

    for (const Level& level : levels)
    {
        if (! kit::missingFeatures (level.entryName).empty())
            continue;
        SCOPED_TRACE (level.name);
        Stopwatch watch;
        CtrvfFFT_If* fft = nullptr;
        ASSERT_EQ (level.create (&fft, frameSize, 2, fftWindowRectangular), trvfFftOk);
        const double createSeconds = watch.seconds();
        fft->forward (spectrum.data(), frame.data());
        EXPECT_LE (binsError (spectrum, bins, expected), errorBound (order));
        EXPECT_EQ (level.destroy (&fft), trvfFftOk);
        std::cout << "[ time     ] " << level.name << " object of 2^29: create " << createSeconds << " s, all "
                  << watch.seconds() << " s" << std::endl;
    }
}

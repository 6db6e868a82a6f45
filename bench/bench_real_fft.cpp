// The real FFT of each primitive variant beside the generic level's genRealFft,
// at the orders the analysis uses (10 to 12), forward and inverse, and forward
// at the large orders 20, 22 and 24, in one run: the variant's time over the
// generic time is its speed-up. The generic transform works in place, so its
// timing includes copying the input in, as the generic FFT object does.

#include "primitives/CpuFeatures.h"
#include "primitives/RealFft.h"
#include "vectorops/CtrvfFFTGen.h"
#include "vectorops/CtrvfFFTProcessor.h"
#include "vectorops/GenericRealFft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
std::vector<float> testSignal (std::size_t n)
{
    std::vector<float> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::sin (0.01f * static_cast<float> (i)) + 0.1f * std::sin (0.7f * static_cast<float> (i));
    return x;
}

void generic (benchmark::State& state, bool inverse)
{
    const int n = 1 << state.range (0);
    const auto x = testSignal (static_cast<std::size_t> (n));
    std::vector<int> ip (static_cast<std::size_t> (std::sqrt (n * 0.5)) + 2, 0);
    std::vector<float> w (static_cast<std::size_t> (n) * 5 / 4 + 1), a (static_cast<std::size_t> (n));

    for (auto _ : state)
    {
        std::copy (x.begin(), x.end(), a.begin());
        genRealFft (n, inverse ? -1 : 1, a.data(), ip.data(), w.data());
        benchmark::DoNotOptimize (a.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

struct Variant
{
    /** The features the variant's code needs. */
    PrimCpuFeature needs;
    PrimStatus (*getSize) (std::int32_t, PrimFftFlag, std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*);
    PrimStatus (*init) (PrimRealFftSpec**, std::int32_t, PrimFftFlag, std::int32_t, std::uint8_t*, std::uint8_t*);
    PrimStatus (*forward) (const float*, float*, const PrimRealFftSpec*, std::uint8_t*);
    PrimStatus (*inverse) (const float*, float*, const PrimRealFftSpec*, std::uint8_t*);
};

const Variant avx { primCpuAvx | primCpuAvxEnabled, primRealFftGetSizeAvx, primRealFftInitAvx, primRealFftForwardAvx, primRealFftInverseAvx };
const Variant sse42 { primCpuSse41 | primCpuSse42, primRealFftGetSizeSse42, primRealFftInitSse42, primRealFftForwardSse42,
                      primRealFftInverseSse42 };
const Variant sse3 { primCpuSse3, primRealFftGetSizeSse3, primRealFftInitSse3, primRealFftForwardSse3, primRealFftInverseSse3 };

bool supported (const Variant& v)
{
    PrimCpuFeature features = 0;
    primGetCpuFeatures (&features, nullptr);
    return (features & v.needs) == v.needs;
}

/** Unscaled, as the FFT objects use it, out of place into 32-byte aligned memory
    with the caller's work buffer. */
void variant (benchmark::State& state, const Variant& v, bool inverse)
{
    if (! supported (v))
    {
        state.SkipWithError ("the processor lacks the instructions");
        return;
    }
    const int order = static_cast<int> (state.range (0));
    const std::size_t n = std::size_t { 1 } << order;
    std::int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    v.getSize (order, primFftNoScale, 1, &specBytes, &initBytes, &workBytes);
    std::vector<std::uint8_t> spec (static_cast<std::size_t> (specBytes)), init (static_cast<std::size_t> (initBytes) + 1),
        work (static_cast<std::size_t> (workBytes) + 1);
    PrimRealFftSpec* record = nullptr;
    if (v.init (&record, order, primFftNoScale, 1, spec.data(), init.data()) != primOk)
    {
        state.SkipWithError ("set-up failed");
        return;
    }

    const auto x = testSignal (n);
    std::vector<float> out (n + 8);
    float* dst = reinterpret_cast<float*> ((reinterpret_cast<std::uintptr_t> (out.data()) + 31) & ~std::uintptr_t { 31 });
    const auto transform = inverse ? v.inverse : v.forward;
    for (auto _ : state)
    {
        transform (x.data(), dst, record, work.data());
        benchmark::DoNotOptimize (dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (n));
}
/** An FFT object of one level, as the analysis's Fft block drives it: a Hann
    window, no zero padding, forward. */
struct ObjectLevel
{
    PrimCpuFeature needs;
    int (*create) (CtrvfFFT_If**, int, int, int);
    int (*destroy) (CtrvfFFT_If**);
};

const ObjectLevel genericObject { 0, &trvfCreateFftGeneric, &trvfDestroyFftGeneric };
const ObjectLevel avxObject { avx.needs, &trvfCreateFftAvx, &trvfDestroyFftAvx };
const ObjectLevel sse4Object { sse42.needs, &trvfCreateFftSse4, &trvfDestroyFftSse4 };
const ObjectLevel sse3Object { sse3.needs, &trvfCreateFftSse3, &trvfDestroyFftSse3 };
const ObjectLevel sse2Object { sse3.needs, &trvfCreateFftSse2, &trvfDestroyFftSse2 };

void object (benchmark::State& state, const ObjectLevel& level)
{
    PrimCpuFeature features = 0;
    primGetCpuFeatures (&features, nullptr);
    if ((features & level.needs) != level.needs)
    {
        state.SkipWithError ("the processor lacks the instructions");
        return;
    }
    const int n = 1 << state.range (0);
    CtrvfFFT_If* fft = nullptr;
    if (level.create (&fft, n, 1, fftWindowHann) != trvfFftOk)
    {
        state.SkipWithError ("no object");
        return;
    }
    const auto frame = testSignal (static_cast<std::size_t> (n));
    std::vector<float> spectrum (static_cast<std::size_t> (n));
    for (auto _ : state)
    {
        fft->forward (spectrum.data(), frame.data());
        benchmark::DoNotOptimize (spectrum.data());
        benchmark::ClobberMemory();
    }
    level.destroy (&fft);
    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK_CAPTURE (generic, forward, false)->DenseRange (10, 12);
BENCHMARK_CAPTURE (variant, forwardAvx, avx, false)->DenseRange (10, 12);
BENCHMARK_CAPTURE (variant, forwardSse42, sse42, false)->DenseRange (10, 12);
BENCHMARK_CAPTURE (variant, forwardSse3, sse3, false)->DenseRange (10, 12);
BENCHMARK_CAPTURE (generic, inverse, true)->DenseRange (10, 12);
BENCHMARK_CAPTURE (variant, inverseAvx, avx, true)->DenseRange (10, 12);
BENCHMARK_CAPTURE (variant, inverseSse42, sse42, true)->DenseRange (10, 12);
BENCHMARK_CAPTURE (variant, inverseSse3, sse3, true)->DenseRange (10, 12);

// The large orders: the first of every variant's large band (20), the last
// below the copy route (22: the Avx and Sse42 gather route apart) and the first
// with it (24).
BENCHMARK_CAPTURE (generic, forwardLarge, false)->Arg (20)->Arg (22)->Arg (24)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (variant, forwardLargeAvx, avx, false)->Arg (20)->Arg (22)->Arg (24)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (variant, forwardLargeSse42, sse42, false)->Arg (20)->Arg (22)->Arg (24)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (variant, forwardLargeSse3, sse3, false)->Arg (20)->Arg (22)->Arg (24)->Unit (benchmark::kMillisecond);

// Forward through the FFT objects of each level, at the analysis's largest
// spectrum (4096 points).
BENCHMARK_CAPTURE (object, generic, genericObject)->Arg (12);
BENCHMARK_CAPTURE (object, avx, avxObject)->Arg (12);
BENCHMARK_CAPTURE (object, sse4, sse4Object)->Arg (12);
BENCHMARK_CAPTURE (object, sse3, sse3Object)->Arg (12);
BENCHMARK_CAPTURE (object, sse2, sse2Object)->Arg (12);

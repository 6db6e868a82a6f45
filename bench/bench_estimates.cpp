// The operation table's division, square root, exp, log-floor and packed
// magnitude at each processor level (the adapters the slots hold) beside the
// generic slots, at the counts the analysis uses (its 22, 46 and 92 bands) and
// at 4096. Arrays are 64-byte aligned.
//
// exp and ln take a fresh copy of their input in every iteration (see
// freshCopies); division and square root run again and again on values that
// stay ordinary (divisors of magnitude 1, roots that tend to 1).

#include "primitives/CpuFeatures.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
enum class Needs
{
    Nothing,
    Sse3,
    Sse42,
    Avx,
};

bool processorHas (Needs needs)
{
    PrimCpuFeature mask = 0;
    primGetCpuFeatures (&mask, nullptr);
    switch (needs)
    {
        case Needs::Nothing: return true;
        case Needs::Sse3: return (mask & primCpuSse3) != 0;
        case Needs::Sse42: return (mask & primCpuSse42) != 0;
        case Needs::Avx: return (mask & primCpuAvxEnabled) != 0;
    }
    return false;
}

/** n floats at a 64-byte boundary (the vector keeps 16 more to move within). */
struct AlignedFloats
{
    explicit AlignedFloats (int n) : storage (static_cast<std::size_t> (n) + 16)
    {
        data = storage.data();
        while (reinterpret_cast<std::uintptr_t> (data) % 64 != 0)
            ++data;
    }
    std::vector<float> storage;
    float* data;
};

/** The tempo list's exponents (log bpm) and the front end's 1 + band energy. */
float exponentAt (int i)
{
    return 3.9f + 1.6f * std::sin (0.37f * static_cast<float> (i));
}

float bandLevelAt (int i)
{
    return 1.0f + 40.0f * std::fabs (std::sin (0.61f * static_cast<float> (i)));
}

/** Each iteration works on a fresh copy of the input, from a pool of copies
    (about 256 KB) refilled outside the timing when used up: exp and ln run in
    place on values they would drive out of range when run again, and copying
    the input back right before the call would time the store-to-load stalls of
    the copy rather than the operation. */
void freshCopies (benchmark::State& state, TrvfUnaryFn operation, Needs needs, float (*valueAt) (int))
{
    if (! processorHas (needs))
    {
        state.SkipWithError ("the processor lacks the variant's instructions");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    const int stride = (n + 15) / 16 * 16; // every copy 64-byte aligned
    const int copies = std::max (8, 65536 / stride);
    AlignedFloats pool (stride * copies);
    std::vector<float> input (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        input[static_cast<std::size_t> (i)] = valueAt (i);
    const auto refill = [&] {
        for (int c = 0; c < copies; ++c)
            std::memcpy (pool.data + c * stride, input.data(), sizeof (float) * input.size());
    };

    refill();
    int next = 0;
    for (auto _ : state)
    {
        if (next == copies)
        {
            state.PauseTiming();
            refill();
            next = 0;
            state.ResumeTiming();
        }
        float* x = pool.data + next++ * stride;
        operation (x, n);
        benchmark::DoNotOptimize (x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void repeated (benchmark::State& state, TrvfUnaryFn operation, Needs needs)
{
    if (! processorHas (needs))
    {
        state.SkipWithError ("the processor lacks the variant's instructions");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    AlignedFloats x (n);
    for (int i = 0; i < n; ++i)
        x.data[i] = bandLevelAt (i);
    for (auto _ : state)
    {
        operation (x.data, n);
        benchmark::DoNotOptimize (x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void division (benchmark::State& state, TrvfBinaryFn divide, Needs needs)
{
    if (! processorHas (needs))
    {
        state.SkipWithError ("the processor lacks the variant's instructions");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    AlignedFloats dst (n), src (n);
    for (int i = 0; i < n; ++i)
    {
        dst.data[i] = bandLevelAt (i);
        src.data[i] = i % 2 == 0 ? 1.0f : -1.0f;
    }
    for (auto _ : state)
    {
        divide (dst.data, src.data, n);
        benchmark::DoNotOptimize (dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void magnitude (benchmark::State& state, TrvfPackedSourceFn operation, Needs needs)
{
    if (! processorHas (needs))
    {
        state.SkipWithError ("the processor lacks the variant's instructions");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    AlignedFloats packed (2 * n), dst (n);
    for (int i = 0; i < 2 * n; ++i)
        packed.data[i] = 10.0f * std::sin (0.29f * static_cast<float> (i));
    for (auto _ : state)
    {
        operation (dst.data, packed.data, n);
        benchmark::DoNotOptimize (dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

template <TrvfLogFloorFn logFloor>
void logFloorOfBands (float* x, int n)
{
    logFloor (x, 1e-10f, 1e-10f, n);
}

void counts (benchmark::internal::Benchmark* bench)
{
    bench->Arg (22)->Arg (46)->Arg (92)->Arg (4096);
}
} // namespace

BENCHMARK_CAPTURE (freshCopies, expGeneric, &trvfExpGeneric, Needs::Nothing, &exponentAt)->Apply (counts);
BENCHMARK_CAPTURE (freshCopies, expAvx, &trvfExpAvx, Needs::Avx, &exponentAt)->Apply (counts);
BENCHMARK_CAPTURE (freshCopies, expSse4, &trvfExpSse4, Needs::Sse42, &exponentAt)->Apply (counts);
BENCHMARK_CAPTURE (freshCopies, expSse3, &trvfExpSse3, Needs::Sse3, &exponentAt)->Apply (counts);

BENCHMARK_CAPTURE (freshCopies, logFloorGeneric, &logFloorOfBands<trvfLogFloorGeneric>, Needs::Nothing, &bandLevelAt)->Apply (counts);
BENCHMARK_CAPTURE (freshCopies, logFloorAvx, &logFloorOfBands<trvfLogFloorAvx>, Needs::Avx, &bandLevelAt)->Apply (counts);
BENCHMARK_CAPTURE (freshCopies, logFloorSse4, &logFloorOfBands<trvfLogFloorSse4>, Needs::Sse42, &bandLevelAt)->Apply (counts);
BENCHMARK_CAPTURE (freshCopies, logFloorSse3, &logFloorOfBands<trvfLogFloorSse3>, Needs::Sse3, &bandLevelAt)->Apply (counts);

BENCHMARK_CAPTURE (division, divGeneric, &trvfDivGeneric, Needs::Nothing)->Apply (counts);
BENCHMARK_CAPTURE (division, divAvx, &trvfDivAvx, Needs::Avx)->Apply (counts);
BENCHMARK_CAPTURE (division, divSse4, &trvfDivSse4, Needs::Sse42)->Apply (counts);
BENCHMARK_CAPTURE (division, divSse3, &trvfDivSse3, Needs::Sse3)->Apply (counts);

BENCHMARK_CAPTURE (repeated, sqrtGeneric, &trvfSqrtGeneric, Needs::Nothing)->Apply (counts);
BENCHMARK_CAPTURE (repeated, sqrtAvx, &trvfSqrtAvx, Needs::Avx)->Apply (counts);
BENCHMARK_CAPTURE (repeated, sqrtSse4, &trvfSqrtSse4, Needs::Sse42)->Apply (counts);
BENCHMARK_CAPTURE (repeated, sqrtSse3, &trvfSqrtSse3, Needs::Sse3)->Apply (counts);

BENCHMARK_CAPTURE (magnitude, magnitudePackedGeneric, &trvfMagnitudePackedGeneric, Needs::Nothing)->Apply (counts);
BENCHMARK_CAPTURE (magnitude, magnitudePackedAvx, &trvfMagnitudePackedAvx, Needs::Avx)->Apply (counts);
BENCHMARK_CAPTURE (magnitude, magnitudePackedSse4, &trvfMagnitudePackedSse4, Needs::Sse42)->Apply (counts);
BENCHMARK_CAPTURE (magnitude, magnitudePackedSse3, &trvfMagnitudePackedSse3, Needs::Nothing)->Apply (counts);

// The reductions of the operation table, each variant beside the generic slot
// in one run: mean, rms, dot product at 96 and 4096 floats, the maximum with
// index at the decoder's 48 and 96, and the dot products of one analysis frame
// (every band of the three filterbanks, 1 to 168 bins each). The variants are
// called as the table's adapters call them (hint 1; the rms as the norm over
// the root of n). Arrays are 32-byte aligned, as the table allocates them at
// the AVX level; the bands start wherever their first bin lies.
//
//     bench_reductions --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "analysis/features/FilterbankDocument.h"
#include "analysis/features/FilterbankRow.h"
#include "primitives/CpuFeatures.h"
#include "primitives/Extremum.h"
#include "primitives/Products.h"
#include "primitives/Statistics.h"
#include "vectorops/GenericOperations.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ReductionSlot = void (*) (const float* src, float* out, int n);
using DotSlot = void (*) (const float* a, const float* b, float* out, int n);
using ExtremumSlot = void (*) (const float* src, float* value, int* index, int n);

/** An implementation of a slot and the processor features it needs. */
template <class Slot>
struct Implementation
{
    const char* level;
    PrimCpuFeature needs;
    Slot slot;
};

constexpr PrimCpuFeature sse3 = primCpuSse3;
constexpr PrimCpuFeature sse42 = primCpuSse3 | primCpuSsse3 | primCpuSse41 | primCpuSse42;
constexpr PrimCpuFeature avx = sse42 | primCpuAvx | primCpuAvxEnabled;

const Implementation<ReductionSlot> means[] = {
    { "generic", 0, &trvfMeanGeneric },
    { "Avx", avx, [] (const float* src, float* out, int n) { primMeanAvx (src, n, out, 1); } },
    { "Sse42", sse42, [] (const float* src, float* out, int n) { primMeanSse42 (src, n, out, 1); } },
    { "Sse3", sse3, [] (const float* src, float* out, int n) { primMeanSse3 (src, n, out, 1); } },
};

template <PrimStatus (*norm) (const float*, int, float*)>
void rmsFromNorm (const float* src, float* out, int n)
{
    norm (src, n, out);
    *out /= std::sqrt (static_cast<float> (n));
}

const Implementation<ReductionSlot> rmsValues[] = {
    { "generic", 0, &trvfRmsGeneric },
    { "Avx", avx, &rmsFromNorm<&primNormL2Avx> },
    { "Sse42", sse42, &rmsFromNorm<&primNormL2Sse42> },
    { "Sse3", sse3, &rmsFromNorm<&primNormL2Sse3> },
};

const Implementation<DotSlot> dotProducts[] = {
    { "generic", 0, &trvfDotProductGeneric },
    { "Avx", avx, [] (const float* a, const float* b, float* out, int n) { primDotProductAvx (a, b, n, out); } },
    { "Sse42", sse42, [] (const float* a, const float* b, float* out, int n) { primDotProductSse42 (a, b, n, out); } },
    { "Sse3", sse3, [] (const float* a, const float* b, float* out, int n) { primDotProductSse3 (a, b, n, out); } },
};

const Implementation<ExtremumSlot> maxIndices[] = {
    { "generic", 0, &trvfMaxIndexGeneric },
    { "Avx", avx, [] (const float* src, float* value, int* index, int n) { primMaxIndexAvx (src, n, value, index); } },
    { "Sse42", sse42, [] (const float* src, float* value, int* index, int n) { primMaxIndexSse42 (src, n, value, index); } },
    { "Sse3", sse3, [] (const float* src, float* value, int* index, int n) { primMaxIndexSse3 (src, n, value, index); } },
};

PrimCpuFeature processorFeatures()
{
    PrimCpuFeature mask = 0;
    primGetCpuFeatures (&mask, nullptr);
    return mask;
}

struct FreeDeleter
{
    void operator() (float* p) const { std::free (p); }
};
using Floats = std::unique_ptr<float[], FreeDeleter>;

/** count floats on a 32-byte boundary, of mixed signs and magnitudes. */
Floats alignedValues (int count, int seed)
{
    Floats values (static_cast<float*> (std::aligned_alloc (32, (static_cast<std::size_t> (count) * 4 + 31) / 32 * 32)));
    for (int i = 0; i < count; ++i)
        values[i] = std::sin (0.37f * static_cast<float> (i * (seed + 1)) + 0.5f) * (1.0f + static_cast<float> (i % 7));
    return values;
}

template <class Slot>
bool skipped (benchmark::State& state, const Implementation<Slot>& implementation)
{
    if ((processorFeatures() & implementation.needs) == implementation.needs)
        return false;
    state.SkipWithError ("the processor lacks the variant's instructions");
    return true;
}

void reduction (benchmark::State& state, Implementation<ReductionSlot> implementation)
{
    if (skipped (state, implementation))
        return;
    const int n = static_cast<int> (state.range (0));
    const Floats src = alignedValues (n, 0);
    float out = 0.0f;
    for (auto _ : state)
    {
        implementation.slot (src.get(), &out, n);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void dotProduct (benchmark::State& state, Implementation<DotSlot> implementation)
{
    if (skipped (state, implementation))
        return;
    const int n = static_cast<int> (state.range (0));
    const Floats a = alignedValues (n, 0);
    const Floats b = alignedValues (n, 1);
    float out = 0.0f;
    for (auto _ : state)
    {
        implementation.slot (a.get(), b.get(), &out, n);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void maxIndex (benchmark::State& state, Implementation<ExtremumSlot> implementation)
{
    if (skipped (state, implementation))
        return;
    const int n = static_cast<int> (state.range (0));
    const Floats src = alignedValues (n, 2);
    float value = 0.0f;
    int index = 0;
    for (auto _ : state)
    {
        implementation.slot (src.get(), &value, &index, n);
        benchmark::DoNotOptimize (value);
        benchmark::DoNotOptimize (index);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

/** The bands of the embedded filterbank for the spectra of 1024, 2048 and 4096 points. */
std::vector<std::vector<tarvo::FilterbankRow>> filterbankBands()
{
    auto document = nlohmann::json::parse (tarvo::filterbankJson, tarvo::filterbankJson + tarvo::filterbankJsonLength);
    std::vector<std::vector<tarvo::FilterbankRow>> groups;
    for (const char* group : { "0", "1", "2" })
    {
        auto& bands = document[group];
        groups.emplace_back();
        for (std::size_t band = 0; band < bands.size(); ++band)
            groups.back().emplace_back (bands[std::to_string (band)]);
    }
    return groups;
}

/** One frame's features: a dot product per band over its run of magnitudes. */
void frameBands (benchmark::State& state, Implementation<DotSlot> implementation)
{
    if (skipped (state, implementation))
        return;
    static const auto groups = filterbankBands();
    const Floats magnitudes[3] = { alignedValues (513, 3), alignedValues (1025, 4), alignedValues (2049, 5) };
    std::int64_t products = 0;
    float out = 0.0f;
    for (auto _ : state)
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const auto& row : groups[g])
            {
                const int n = static_cast<int> (row.weights.size());
                implementation.slot (row.weights.data, magnitudes[g].get() + row.firstBin, &out, n);
                benchmark::DoNotOptimize (out);
                products += n;
            }
    state.SetItemsProcessed (products);
}

const bool registered = [] {
    for (const auto& implementation : means)
        benchmark::RegisterBenchmark ((std::string ("mean/") + implementation.level).c_str(), &reduction, implementation)->Arg (96)->Arg (4096);
    for (const auto& implementation : rmsValues)
        benchmark::RegisterBenchmark ((std::string ("rms/") + implementation.level).c_str(), &reduction, implementation)->Arg (96)->Arg (4096);
    for (const auto& implementation : dotProducts)
        benchmark::RegisterBenchmark ((std::string ("dot/") + implementation.level).c_str(), &dotProduct, implementation)->Arg (96)->Arg (4096);
    for (const auto& implementation : dotProducts)
        benchmark::RegisterBenchmark ((std::string ("frameBands/") + implementation.level).c_str(), &frameBands, implementation);
    for (const auto& implementation : maxIndices)
        benchmark::RegisterBenchmark ((std::string ("maxIndex/") + implementation.level).c_str(), &maxIndex, implementation)->Arg (48)->Arg (96)->Arg (4096);
    return true;
}();
} // namespace

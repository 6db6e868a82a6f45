// The reduction slots: the generic implementation beside each level's adapter,
// as the table binds them (the statistics in the fast mode, the rms as the L2
// norm over the root of n). Mean, rms and dot product at 96 and 4096 floats,
// the maximum with index at the decoder's 48 and 96 (and 4096), and the dot
// products of one analysis frame: the 160 bands of the three filterbanks, 1 to
// 168 bins each, wherever their first bin lies. Names read
// <operation>/<n>/<variant>:
//
//     bench_reductions --benchmark_repetitions=9 --benchmark_format=json > run.json
//     /usr/bin/python3 tools/bench/level_ratios.py run.json
//
// Arrays are 32-byte aligned, as trvfAllocate gives at the AVX level.

#include "analysis/features/FilterbankDocument.h"
#include "analysis/features/FilterbankRow.h"
#include "primitives/CpuFeatures.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct FreeDeleter
{
    void operator() (void* p) const { std::free (p); }
};
using Floats = std::unique_ptr<float, FreeDeleter>;

/** n floats of mixed signs and magnitudes, 32-byte aligned. */
Floats alignedValues (int n, int seed)
{
    const auto bytes = (sizeof (float) * static_cast<std::size_t> (n) + 31) / 32 * 32;
    Floats values (static_cast<float*> (std::aligned_alloc (32, bytes)));
    for (int i = 0; i < n; ++i)
        values.get()[i] = std::sin (0.37f * static_cast<float> (i * (seed + 1)) + 0.5f) * (1.0f + static_cast<float> (i % 7));
    return values;
}

/** The bands of the embedded filterbank, per spectrum size. */
const std::vector<std::vector<tarvo::FilterbankRow>>& filterbankBands()
{
    static const auto groups = [] {
        auto document = nlohmann::json::parse (tarvo::filterbankJson, tarvo::filterbankJson + tarvo::filterbankJsonLength);
        std::vector<std::vector<tarvo::FilterbankRow>> bands;
        for (const char* group : { "0", "1", "2" })
        {
            bands.emplace_back();
            for (std::size_t band = 0; band < document[group].size(); ++band)
                bands.back().emplace_back (document[group][std::to_string (band)]);
        }
        return bands;
    }();
    return groups;
}

template <class Slot>
struct Variant
{
    const char* name;
    PrimCpuFeature needs; ///< 0 for the generic implementation
    Slot slot;
};

using ReductionSlot = void (*) (const float* src, float* out, int n);
using DotSlot = void (*) (const float* a, const float* b, float* out, int n);
using ExtremumSlot = void (*) (const float* src, float* value, int* index, int n);

constexpr PrimCpuFeature avx = primCpuAvxEnabled;
constexpr PrimCpuFeature sse42 = primCpuSse42;
constexpr PrimCpuFeature sse3 = primCpuSse3;

const Variant<ReductionSlot> means[] = { { "generic", 0, &trvfMeanGeneric }, { "Avx", avx, &trvfMeanAvx },
                                         { "Sse4", sse42, &trvfMeanSse4 }, { "Sse3", sse3, &trvfMeanSse3 } };
const Variant<ReductionSlot> rmsValues[] = { { "generic", 0, &trvfRmsGeneric }, { "Avx", avx, &trvfRmsAvx },
                                             { "Sse4", sse42, &trvfRmsSse4 }, { "Sse3", sse3, &trvfRmsSse3 } };
const Variant<DotSlot> dotProducts[] = { { "generic", 0, &trvfDotProductGeneric }, { "Avx", avx, &trvfDotProductAvx },
                                         { "Sse4", sse42, &trvfDotProductSse4 }, { "Sse3", sse3, &trvfDotProductSse3 } };
const Variant<ExtremumSlot> maxIndices[] = { { "generic", 0, &trvfMaxIndexGeneric }, { "Avx", avx, &trvfMaxIndexAvx },
                                             { "Sse4", sse42, &trvfMaxIndexSse4 }, { "Sse3", sse3, &trvfMaxIndexSse3 } };

void reduction (benchmark::State& state, ReductionSlot slot, int n)
{
    const Floats src = alignedValues (n, 0);
    float out = 0.0f;
    for (auto _ : state)
    {
        slot (src.get(), &out, n);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void dotProduct (benchmark::State& state, DotSlot slot, int n)
{
    const Floats a = alignedValues (n, 0);
    const Floats b = alignedValues (n, 1);
    float out = 0.0f;
    for (auto _ : state)
    {
        slot (a.get(), b.get(), &out, n);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void maxIndex (benchmark::State& state, ExtremumSlot slot, int n)
{
    const Floats src = alignedValues (n, 2);
    float value = 0.0f;
    int index = 0;
    for (auto _ : state)
    {
        slot (src.get(), &value, &index, n);
        benchmark::DoNotOptimize (value);
        benchmark::DoNotOptimize (index);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

/** One frame's band values: a dot product per band over its run of magnitudes. */
void frameBands (benchmark::State& state, DotSlot slot, int)
{
    const auto& groups = filterbankBands();
    const Floats magnitudes[3] = { alignedValues (513, 3), alignedValues (1025, 4), alignedValues (2049, 5) };
    std::int64_t products = 0;
    float out = 0.0f;
    for (auto _ : state)
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const auto& row : groups[g])
            {
                const int n = static_cast<int> (row.weights.size());
                slot (row.weights.data, magnitudes[g].get() + row.firstBin, &out, n);
                benchmark::DoNotOptimize (out);
                products += n;
            }
    state.SetItemsProcessed (products);
}

template <class Slot, std::size_t count>
void registerVariants (const char* operation, const Variant<Slot> (&variants)[count], void (*run) (benchmark::State&, Slot, int),
                       std::initializer_list<int> sizes)
{
    PrimCpuFeature features = 0;
    primGetCpuFeatures (&features, nullptr);
    for (const int n : sizes)
        for (const auto& variant : variants)
            if ((variant.needs & features) == variant.needs)
                benchmark::RegisterBenchmark ((std::string (operation) + "/" + std::to_string (n) + "/" + variant.name).c_str(), run,
                                              variant.slot, n);
}

const bool registered = [] {
    registerVariants ("Mean", means, &reduction, { 96, 4096 });
    registerVariants ("Rms", rmsValues, &reduction, { 96, 4096 });
    registerVariants ("DotProduct", dotProducts, &dotProduct, { 96, 4096 });
    registerVariants ("FrameBands", dotProducts, &frameBands, { 160 });
    registerVariants ("MaxIndex", maxIndices, &maxIndex, { 48, 96, 4096 });
    return true;
}();
} // namespace

// Sine and cosine, and the phase of a packed spectrum: the generic slot beside
// each processor level's slot (the adapter around the level's primitive), at
// 64 and 4096 elements. Names read <operation>/<n>/<variant>;
// tools/bench/level_ratios.py turns a JSON run into generic / variant ratios:
//
//     bench_sincos_phase --benchmark_repetitions=10 --benchmark_format=json > run.json
//     /usr/bin/python3 tools/bench/level_ratios.py run.json
//
// Sine and cosine take arguments in [-1000, 1000] (the vector paths); the
// phase takes a packed spectrum with parts in [-1, 1].

#include "primitives/CpuFeatures.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<float> uniform (std::size_t count, float limit, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-limit, limit);
    std::vector<float> values (count);
    for (float& v : values)
        v = value (random);
    return values;
}

using Run = std::function<void (benchmark::State&, int n)>;

Run sinCos (TrvfSinCosFn slot)
{
    return [slot] (benchmark::State& state, int n) {
        const auto src = uniform (static_cast<std::size_t> (n), 1000.0f, 1);
        std::vector<float> sine (src.size()), cosine (src.size());
        for (auto _ : state)
        {
            slot (sine.data(), cosine.data(), src.data(), n);
            benchmark::ClobberMemory();
        }
    };
}

Run phase (TrvfPackedSourceFn slot)
{
    return [slot] (benchmark::State& state, int n) {
        auto src = uniform (2 * static_cast<std::size_t> (n), 1.0f, 2);
        std::vector<float> dst (static_cast<std::size_t> (n));
        for (auto _ : state)
        {
            slot (dst.data(), src.data(), n);
            benchmark::ClobberMemory();
        }
    };
}

struct Variant
{
    const char* name;
    PrimCpuFeature needs;
    Run run;
};

struct Operation
{
    const char* name;
    std::vector<Variant> variants;
};

constexpr PrimCpuFeature avx = primCpuAvx | primCpuAvxEnabled;
constexpr PrimCpuFeature sse4 = primCpuSse3 | primCpuSse41 | primCpuSse42;
constexpr PrimCpuFeature sse3 = primCpuSse3;

std::vector<Operation> operations()
{
    return {
        { "sinCos", { { "generic", 0, sinCos (&trvfSinCosGeneric) }, { "avx", avx, sinCos (&trvfSinCosAvx) },
                      { "sse4", sse4, sinCos (&trvfSinCosSse4) }, { "sse3", sse3, sinCos (&trvfSinCosSse3) } } },
        { "phasePacked", { { "generic", 0, phase (&trvfPhasePackedGeneric) }, { "avx", avx, phase (&trvfPhasePackedAvx) },
                           { "sse4", sse4, phase (&trvfPhasePackedSse4) }, { "sse3", sse3, phase (&trvfPhasePackedSse3) } } },
    };
}

bool registerAll()
{
    PrimCpuFeature features = 0;
    primGetCpuFeatures (&features, nullptr);
    for (const Operation& operation : operations())
        for (const int n : { 64, 4096 })
            for (const Variant& variant : operation.variants)
            {
                if ((variant.needs & features) != variant.needs)
                    continue;
                const std::string name = std::string (operation.name) + "/" + std::to_string (n) + "/" + variant.name;
                benchmark::RegisterBenchmark (name.c_str(), [run = variant.run, n] (benchmark::State& state) {
                    run (state, n);
                    state.SetItemsProcessed (state.iterations() * n);
                });
            }
    return true;
}

const bool registered = registerAll();
} // namespace

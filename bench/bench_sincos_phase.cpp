// Sine and cosine, and the phase of a packed spectrum: the generic slots beside
// each primitive member, at 64 and 4096 elements. Sine and cosine take
// arguments in [-1000, 1000] (the vector paths); the phase takes the bins of a
// packed spectrum with parts in [-1, 1], through the same steps as the
// processor levels' slot (bin 0's Nyquist value set to 1 around the call, pi
// written to element 0 afterwards).
//
// Compare each member with the generic slot of the same size: a ratio is
// generic time / member time.

#include "primitives/ComplexPhase.h"
#include "primitives/CpuFeatures.h"
#include "primitives/SinCos.h"
#include "vectorops/GenericOperations.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
bool processorHas (PrimCpuFeature features)
{
    PrimCpuFeature mask = 0;
    primGetCpuFeatures (&mask, nullptr);
    return (mask & features) == features;
}

constexpr PrimCpuFeature avx = primCpuAvx | primCpuAvxEnabled;
constexpr PrimCpuFeature sse42 = primCpuSse41 | primCpuSse42;
constexpr PrimCpuFeature sse3 = primCpuSse3;

std::vector<float> uniform (std::size_t count, float limit, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-limit, limit);
    std::vector<float> values (count);
    for (float& v : values)
        v = value (random);
    return values;
}

//==============================================================================
using SinCosMember = PrimStatus (*) (const float*, float*, float*, int);

void sinCosBench (benchmark::State& state, SinCosMember member, PrimCpuFeature needs)
{
    if (! processorHas (needs))
    {
        state.SkipWithError ("the processor lacks this member's instructions");
        return;
    }
    const auto n = static_cast<int> (state.range (0));
    const auto src = uniform (static_cast<std::size_t> (n), 1000.0f, 1);
    std::vector<float> sine (src.size()), cosine (src.size());
    for (auto _ : state)
    {
        if (member != nullptr)
            member (src.data(), sine.data(), cosine.data(), n);
        else
            trvfSinCosGeneric (sine.data(), cosine.data(), src.data(), n);
        benchmark::DoNotOptimize (sine.data());
        benchmark::DoNotOptimize (cosine.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void sinCosGeneric (benchmark::State& state) { sinCosBench (state, nullptr, 0); }
void sinCosAvx (benchmark::State& state) { sinCosBench (state, &primSinCosAvx, avx); }
void sinCosSse42 (benchmark::State& state) { sinCosBench (state, &primSinCosSse42, sse42); }
void sinCosSse3 (benchmark::State& state) { sinCosBench (state, &primSinCosSse3, sse3); }

//==============================================================================
using PhaseMember = PrimStatus (*) (const float*, float*, int);

/** What a processor level's slot does around the member. */
void phaseOfPacked (PhaseMember member, float* dst, float* src, int n)
{
    const float nyquist = src[1];
    src[1] = 1.0f;
    member (src, dst, n);
    dst[0] = 3.14159274f;
    src[1] = nyquist;
}

void phaseBench (benchmark::State& state, PhaseMember member, PrimCpuFeature needs)
{
    if (! processorHas (needs))
    {
        state.SkipWithError ("the processor lacks this member's instructions");
        return;
    }
    const auto n = static_cast<int> (state.range (0));
    auto src = uniform (2 * static_cast<std::size_t> (n), 1.0f, 2);
    std::vector<float> dst (static_cast<std::size_t> (n));
    for (auto _ : state)
    {
        if (member != nullptr)
            phaseOfPacked (member, dst.data(), src.data(), n);
        else
            trvfPhasePackedGeneric (dst.data(), src.data(), n);
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void phaseGeneric (benchmark::State& state) { phaseBench (state, nullptr, 0); }
void phaseAvx (benchmark::State& state) { phaseBench (state, &primComplexPhaseAvx, avx); }
void phaseSse42 (benchmark::State& state) { phaseBench (state, &primComplexPhaseSse42, sse42); }
void phaseSse3 (benchmark::State& state) { phaseBench (state, &primComplexPhaseSse3, sse3); }

void sizes (benchmark::internal::Benchmark* bench)
{
    bench->Arg (64)->Arg (4096);
}
} // namespace

BENCHMARK (sinCosGeneric)->Apply (sizes);
BENCHMARK (sinCosAvx)->Apply (sizes);
BENCHMARK (sinCosSse42)->Apply (sizes);
BENCHMARK (sinCosSse3)->Apply (sizes);
BENCHMARK (phaseGeneric)->Apply (sizes);
BENCHMARK (phaseAvx)->Apply (sizes);
BENCHMARK (phaseSse42)->Apply (sizes);
BENCHMARK (phaseSse3)->Apply (sizes);

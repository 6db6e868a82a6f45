// The exact element-wise operations and the operation table's own loops: the
// generic slot beside each variant, at the sizes the analysis uses (22, 46 and
// 92 bands), at 4096 and at 2^20 floats. Names read <operation>/<n>/<variant>;
// tools/bench/level_ratios.py turns a JSON run into generic / variant ratios:
//
//     bench_elementwise --benchmark_repetitions=5 --benchmark_format=json > run.json
//     /usr/bin/python3 tools/bench/level_ratios.py run.json
//
// Arrays are 32-byte aligned (as trvfAllocate gives at the AVX level) and the
// operations run in place on values that stay finite and normal however often
// they repeat.

#include "primitives/AbsoluteValue.h"
#include "primitives/Arithmetic.h"
#include "primitives/CpuFeatures.h"
#include "primitives/ElementwiseMaximum.h"
#include "primitives/Thresholds.h"
#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Releases memory from std::aligned_alloc with std::free, its matching release, so a Floats owns
// its array outright.
struct FreeDeleter
{
    void operator() (void* p) const { std::free (p); }
};
using Floats = std::unique_ptr<float, FreeDeleter>;

/** n floats of the pattern, 32-byte aligned. */
Floats alignedFloats (int n, float (*pattern) (int))
{
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to 32: 22 floats are 88 bytes, which become 96.
    const auto bytes = (sizeof (float) * static_cast<std::size_t> (n) + 31) / 32 * 32;
    Floats floats (static_cast<float*> (std::aligned_alloc (32, bytes)));
    for (int i = 0; i < n; ++i)
        floats.get()[i] = pattern (i);
    return floats;
}

// Values from -1.0 to 2.0: index 0 gives 0.5, index 1 gives 0.75, index 3 gives 0.5 - 0.75 =
// -0.25, index 6 gives -1.0 and index 13 gives 2.0.
float mixedSigns (int i) { return 0.5f + 0.25f * static_cast<float> (i % 7) * (i % 3 == 0 ? -1.0f : 1.0f); }
// Only +1 and -1, the latter at every fifth index, so multiplying by b changes signs but never
// magnitudes.
float plusOrMinusOne (int i) { return i % 5 == 0 ? -1.0f : 1.0f; }
// Eleven steps from -0.005 to 0.005; index 5 and every eleventh index after it are exactly 0.
float small (int i) { return 1e-3f * static_cast<float> (i % 11 - 5); }

/** The arrays of one run: x is written, a and b are read. */
struct Arrays
{
    explicit Arrays (int count) : n (count), x (alignedFloats (n, &mixedSigns)), a (alignedFloats (n, &small)), b (alignedFloats (n, &plusOrMinusOne)) {}

    // Declared before the arrays because members initialise in declaration order, so the
    // constructor's alignedFloats calls read an n that is already set.
    int n;
    Floats x, a, b;
};

using Run = std::function<void (Arrays&)>;

struct Variant
{
    const char* name;
    // A bit mask; registerAll keeps the variant only if every bit of it is among the processor's
    // features, so 0 passes on any processor.
    PrimCpuFeature needs; ///< 0 for the generic slot
    // Adapts the call: the generic slots take the written array first and the count last, while
    // the prim variants take their sources before the destination or, for the thresholds, the
    // count right after the array.
    Run run;
};

struct Operation
{
    const char* name;
    std::vector<Variant> variants;
};

constexpr PrimCpuFeature avx = primCpuAvxEnabled;
constexpr PrimCpuFeature sse42 = primCpuSse42;
constexpr PrimCpuFeature sse3 = primCpuSse3;

// Built anew on each call; registerAll walks it once and copies each variant's run out of it.
std::vector<Operation> operations()
{
    return {
        { "ThresholdBelow",
          { { "generic", 0, [] (Arrays& r) { trvfThresholdBelowGeneric (r.x.get(), 0.0f, 0.25f, r.n); } },
            { "Avx", avx, [] (Arrays& r) { primThresholdBelowAvx (r.x.get(), r.n, 0.0f, 0.25f); } },
            { "Sse42", sse42, [] (Arrays& r) { primThresholdBelowSse42 (r.x.get(), r.n, 0.0f, 0.25f); } },
            { "Sse3", sse3, [] (Arrays& r) { primThresholdBelowSse3 (r.x.get(), r.n, 0.0f, 0.25f); } } } },
        { "ThresholdAbove",
          { { "generic", 0, [] (Arrays& r) { trvfThresholdAboveGeneric (r.x.get(), 0.5f, 0.25f, r.n); } },
            { "Avx", avx, [] (Arrays& r) { primThresholdAboveAvx (r.x.get(), r.n, 0.5f, 0.25f); } },
            { "Sse42", sse42, [] (Arrays& r) { primThresholdAboveSse42 (r.x.get(), r.n, 0.5f, 0.25f); } },
            { "Sse3", sse3, [] (Arrays& r) { primThresholdAboveSse3 (r.x.get(), r.n, 0.5f, 0.25f); } } } },
        { "AddConst",
          { { "generic", 0, [] (Arrays& r) { trvfAddConstGeneric (r.x.get(), 1e-3f, r.n); } },
            { "Avx", avx, [] (Arrays& r) { primAddConstAvx (1e-3f, r.x.get(), r.n); } },
            { "Sse42", 0, [] (Arrays& r) { primAddConstSse42 (1e-3f, r.x.get(), r.n); } } } },
        { "MulConst",
          { { "generic", 0, [] (Arrays& r) { trvfMulConstGeneric (r.x.get(), -1.0f, r.n); } },
            { "Avx", avx, [] (Arrays& r) { primMulConstAvx (-1.0f, r.x.get(), r.n); } },
            { "Sse42", sse42, [] (Arrays& r) { primMulConstSse42 (-1.0f, r.x.get(), r.n); } },
            { "Sse3", sse3, [] (Arrays& r) { primMulConstSse3 (-1.0f, r.x.get(), r.n); } } } },
        { "Add",
          { { "generic", 0, [] (Arrays& r) { trvfAddGeneric (r.x.get(), r.a.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { primAddAvx (r.a.get(), r.x.get(), r.n); } },
            { "Sse42", 0, [] (Arrays& r) { primAddSse42 (r.a.get(), r.x.get(), r.n); } } } },
        { "Sub",
          { { "generic", 0, [] (Arrays& r) { trvfSubGeneric (r.x.get(), r.a.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { primSubAvx (r.a.get(), r.x.get(), r.n); } },
            { "Sse42", 0, [] (Arrays& r) { primSubSse42 (r.a.get(), r.x.get(), r.n); } } } },
        { "Mul",
          { { "generic", 0, [] (Arrays& r) { trvfMulGeneric (r.x.get(), r.b.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { primMulAvx (r.b.get(), r.x.get(), r.n); } },
            { "Sse42", 0, [] (Arrays& r) { primMulSse42 (r.b.get(), r.x.get(), r.n); } } } },
        { "AddProduct",
          { { "generic", 0, [] (Arrays& r) { trvfAddProductGeneric (r.x.get(), r.a.get(), r.b.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { primAddProductAvx (r.a.get(), r.b.get(), r.x.get(), r.n); } },
            { "Sse42", 0, [] (Arrays& r) { primAddProductSse42 (r.a.get(), r.b.get(), r.x.get(), r.n); } } } },
        { "Abs",
          { { "generic", 0, [] (Arrays& r) { trvfAbsGeneric (r.x.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { primAbsAvx (r.x.get(), r.n); } },
            { "Sse42", sse42, [] (Arrays& r) { primAbsSse42 (r.x.get(), r.n); } },
            { "Sse3", sse3, [] (Arrays& r) { primAbsSse3 (r.x.get(), r.n); } } } },
        { "MaxEvery",
          { { "generic", 0, [] (Arrays& r) { trvfMaxEveryGeneric (r.x.get(), r.a.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { primMaxEveryAvx (r.a.get(), r.x.get(), r.n); } },
            { "Sse42", sse42, [] (Arrays& r) { primMaxEverySse42 (r.a.get(), r.x.get(), r.n); } },
            { "Sse3", sse3, [] (Arrays& r) { primMaxEverySse3 (r.a.get(), r.x.get(), r.n); } } } },
        // The own loops, n floats: the wrap phase from a to x, the packed mul-add of n / 2 bins.
        { "WrapPhase",
          { { "generic", 0, [] (Arrays& r) { trvfWrapPhaseGeneric (r.x.get(), r.a.get(), r.n); } },
            { "Avx", avx, [] (Arrays& r) { trvfWrapPhaseAvx (r.x.get(), r.a.get(), r.n); } },
            { "Sse4", sse42, [] (Arrays& r) { trvfWrapPhaseSse4 (r.x.get(), r.a.get(), r.n); } },
            { "Sse3", sse3, [] (Arrays& r) { trvfWrapPhaseSse3 (r.x.get(), r.a.get(), r.n); } } } },
        { "MulAddPacked",
          { { "generic", 0, [] (Arrays& r) { trvfMulAddPackedGeneric (r.x.get(), r.a.get(), r.b.get(), r.n / 2); } },
            { "Avx", avx, [] (Arrays& r) { trvfMulAddPackedAvx (r.x.get(), r.a.get(), r.b.get(), r.n / 2); } },
            { "Sse4", sse42, [] (Arrays& r) { trvfMulAddPackedSse4 (r.x.get(), r.a.get(), r.b.get(), r.n / 2); } },
            { "Sse3", sse3, [] (Arrays& r) { trvfMulAddPackedSse3 (r.x.get(), r.a.get(), r.b.get(), r.n / 2); } } } },
    };
}

void runBench (benchmark::State& state, const Run& run, int n)
{
    // Built once before timing, so every iteration after the first runs in place on what the one
    // before left in x.
    Arrays arrays (n);
    for (auto _ : state)
    {
        run (arrays);
        // Makes the stores to x count as observable, so the compiler cannot drop or merge the
        // in-place passes of successive iterations.
        benchmark::ClobberMemory();
    }
    // Counts n floats per iteration for every operation, MulAddPacked included although its run
    // passes n / 2.
    state.SetItemsProcessed (state.iterations() * n);
}

bool registerAll()
{
    PrimCpuFeature features = 0;
    // Queried once for the whole registration; the same mask filters every variant.
    primGetCpuFeatures (&features, nullptr);
    // The loops nest operation, size, variant, so the variants of one size register side by side
    // with the generic slot first; 12 operations at 5 sizes give at most 215 benchmarks.
    for (const Operation& operation : operations())
        for (const int n : { 22, 46, 92, 4096, 1 << 20 })
            for (const Variant& variant : operation.variants)
            {
                // Example: an Avx variant on a processor without primCpuAvxEnabled gives needs &
                // features = 0, which differs from needs, so no benchmark is registered for it at
                // all, rather than one that reports a skip.
                if ((variant.needs & features) != variant.needs)
                    continue;
                // For example ThresholdBelow/22/Avx or Abs/1048576/generic.
                const std::string name = std::string (operation.name) + "/" + std::to_string (n) + "/" + variant.name;
                // The run is captured by value because the table from operations() is destroyed
                // when this loop ends, before any benchmark runs.
                benchmark::RegisterBenchmark (name.c_str(), [run = variant.run, n] (benchmark::State& state) { runBench (state, run, n); });
            }
    return true;
}

// Runs registerAll during static initialisation, so the benchmarks exist before main starts.
const bool registered = registerAll();
} // namespace

// The zero and copy kernels beside the runtime library's memset and memcpy,
// from 1 KB to 64 MB. The destination is 32-byte aligned, the source of a copy
// 4 bytes past a boundary (as a float array's tail often is).
//
// On processors other than GenuineIntel the cache query answers 36, so the
// streaming AVX zero never streams; "forced" plays a GenuineIntel processor with
// a 2 MB cache so that its non-temporal path runs on this machine too.

#include "primitives/CpuFeatures.h"
#include "primitives/ProcessorSource.h"
#include "primitives/Zero.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
struct FreeDeleter
{
    void operator() (void* p) const { std::free (p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

Buffer alignedBuffer (std::size_t bytes)
{
    // Rounds bytes + 64 up to a multiple of 64, as aligned_alloc requires of the size, leaving at
    // least 64 bytes of slack: 1024 bytes become 1088.
    return Buffer (static_cast<unsigned char*> (std::aligned_alloc (64, (bytes + 64 + 63) / 64 * 64)));
}

bool processorHasAvx()
{
    PrimCpuFeature mask = 0;
    primGetCpuFeatures (&mask, nullptr);
    return (mask & primCpuAvxEnabled) != 0;
}

/** A GenuineIntel processor whose leaf 2 names a 2 MB cache (descriptor 0x7D). */
void playIntelWithTwoMegabyteCache (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf)
{
    // Starts from the real answer, so every leaf other than 0 and 2 passes through unchanged.
    primRealProcessor.cpuid (record, leaf, subLeaf);
    if (leaf == 0)
    {
        // Leaf 0: the highest leaf becomes 2, and the vendor text is laid out in the order CPUID
        // uses (second, fourth, then third register), which spells GenuineIntel.
        record[0] = 2;
        std::memcpy (&record[1], "Genu", 4);
        std::memcpy (&record[3], "ineI", 4);
        std::memcpy (&record[2], "ntel", 4);
    }
    else if (leaf == 2)
    {
        // Leaf 2: the low byte of the first register says one call suffices, and the only
        // descriptor left is the low byte of the fourth.
        record[0] = 1;
        record[1] = record[2] = 0;
        record[3] = 0x7D;
    }
}

template <class Zero>
void zeroBench (benchmark::State& state, Zero zero, bool needsAvx)
{
    // Skipping with an error keeps the benchmark in the output instead of running instructions the
    // processor lacks.
    if (needsAvx && ! processorHasAvx())
    {
        state.SkipWithError ("needs AVX");
        return;
    }
    const auto bytes = static_cast<std::size_t> (state.range (0));
    Buffer buffer = alignedBuffer (bytes);
    // Every byte is written once, with a nonzero value, before timing starts.
    std::memset (buffer.get(), 1, bytes);
    for (auto _ : state)
    {
        zero (buffer.get(), bytes);
        benchmark::DoNotOptimize (buffer.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (bytes));
}

template <class Copy>
void copyBench (benchmark::State& state, Copy copy, bool needsAvx)
{
    if (needsAvx && ! processorHasAvx())
    {
        state.SkipWithError ("needs AVX");
        return;
    }
    const auto bytes = static_cast<std::size_t> (state.range (0));
    // Four spare bytes let the copy read from offset 4 and still stay inside its buffer, so the
    // source is 4 bytes past a 64-byte boundary while the destination sits on one.
    Buffer source = alignedBuffer (bytes + 4);
    Buffer destination = alignedBuffer (bytes);
    std::memset (source.get(), 7, bytes + 4);
    std::memset (destination.get(), 0, bytes);
    for (auto _ : state)
    {
        // The copy lambdas take source first, then destination; the memcpy lambda swaps them back
        // into memcpy's order.
        copy (source.get() + 4, destination.get(), bytes);
        benchmark::DoNotOptimize (destination.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (bytes));
}

void zeroMemset (benchmark::State& state)
{
    zeroBench (state, [] (void* p, std::size_t n) { std::memset (p, 0, n); }, false);
}

void zeroKernelAvx (benchmark::State& state)
{
    zeroBench (state, [] (void* p, std::size_t n) { primZeroKernelAvx (p, static_cast<std::int64_t> (n)); }, true);
}

void zeroStreamKernelAvx (benchmark::State& state)
{
    zeroBench (state, [] (void* p, std::size_t n) { primZeroStreamKernelAvx (p, static_cast<std::int64_t> (n)); }, true);
}

void zeroStreamKernelAvxForced (benchmark::State& state)
{
    // Static, so the source stays alive while it is installed; xgetbv still answers from the real
    // processor.
    static const PrimProcessorSource intel { &playIntelWithTwoMegabyteCache, primRealProcessor.xgetbv };
    // Cached answers are reset before installing the played source and again after removing it, so
    // real answers don't reach the forced run and played ones don't reach later benchmarks.
    primResetProcessorCaches();
    primSetProcessorSource (&intel);
    zeroBench (state, [] (void* p, std::size_t n) { primZeroStreamKernelAvx (p, static_cast<std::int64_t> (n)); }, true);
    primSetProcessorSource (nullptr);
    primResetProcessorCaches();
}

void zeroKernelSse42 (benchmark::State& state)
{
    zeroBench (state, [] (void* p, std::size_t n) { primZeroKernelSse42 (p, static_cast<std::int64_t> (n)); }, false);
}

void copyMemcpy (benchmark::State& state)
{
    copyBench (state, [] (const void* s, void* d, std::size_t n) { std::memcpy (d, s, n); }, false);
}

void copyKernelAvx (benchmark::State& state)
{
    copyBench (state, [] (const void* s, void* d, std::size_t n) { primCopyKernelAvx (s, d, static_cast<std::int64_t> (n)); }, true);
}

void copyKernelMovs (benchmark::State& state)
{
    copyBench (state, [] (const void* s, void* d, std::size_t n) { primCopyKernelMovs (s, d, static_cast<std::int64_t> (n)); }, false);
}

void sizes (benchmark::internal::Benchmark* bench)
{
    // Sizes of 1 KB, 8 KB, 64 KB, 512 KB, 4 MB, 32 MB and 64 MB come from the multiplier of 8,
    // plus 2 MB, the size of the played cache.
    bench->RangeMultiplier (8)->Range (1 << 10, 64 << 20)->Arg (2 << 20);
}
} // namespace

BENCHMARK (zeroMemset)->Apply (sizes);
BENCHMARK (zeroKernelAvx)->Apply (sizes);
BENCHMARK (zeroStreamKernelAvx)->Apply (sizes);
BENCHMARK (zeroStreamKernelAvxForced)->Apply (sizes);
BENCHMARK (zeroKernelSse42)->Apply (sizes);
BENCHMARK (copyMemcpy)->Apply (sizes);
BENCHMARK (copyKernelAvx)->Apply (sizes);
BENCHMARK (copyKernelMovs)->Apply (sizes);

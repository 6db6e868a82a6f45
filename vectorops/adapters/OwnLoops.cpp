// The processor levels' own loops of mul-add packed and wrap phase, one target
// region per level (see ARCHITECTURE.md on target regions).

#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")
namespace trvf::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "vectorops/adapters/OwnLoops.h"
} // namespace trvf::avx
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("sse4.2")
namespace trvf::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "vectorops/adapters/OwnLoops.h"
} // namespace trvf::sse42
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("sse3")
namespace trvf::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "vectorops/adapters/OwnLoops.h"
} // namespace trvf::sse3
#pragma GCC pop_options

using trvf::avx::AvxOps;
using trvf::sse3::Sse3Ops;
using trvf::sse42::Sse42Ops;

// mulAddPacked steps four floats (two bins) at a time, so the AVX level hands it AvxOps::Half, the
// 128-bit ops, rather than the 256-bit set.
void trvfMulAddPackedAvx (float* acc, const float* a, const float* b, int n)
{
    trvf::avx::mulAddPacked<AvxOps::Half> (acc, a, b, n);
}

void trvfMulAddPackedSse4 (float* acc, const float* a, const float* b, int n)
{
    trvf::sse42::mulAddPacked<Sse42Ops> (acc, a, b, n);
}

// The SSE levels pass their whole ops structs, which step four floats at a time as mulAddPacked
// needs.
void trvfMulAddPackedSse3 (float* acc, const float* a, const float* b, int n)
{
    trvf::sse3::mulAddPacked<Sse3Ops> (acc, a, b, n);
}

// The bulk loop uses the full AvxOps. The tail runs one float at a time in lane 0 of AvxOps::Half.
// Floor comes from roundps, which AVX provides.
void trvfWrapPhaseAvx (float* dst, const float* src, int n)
{
    trvf::avx::wrapPhase<AvxOps, AvxOps::Half, trvf::avx::FloorBy::RoundInstruction> (dst, src, n);
}

void trvfWrapPhaseSse4 (float* dst, const float* src, int n)
{
    trvf::sse42::wrapPhase<Sse42Ops, Sse42Ops, trvf::sse42::FloorBy::RoundInstruction> (dst, src, n);
}

// SSE3 has no roundps, which comes with SSE4.1, so floor is found from the truncation instead.
void trvfWrapPhaseSse3 (float* dst, const float* src, int n)
{
    trvf::sse3::wrapPhase<Sse3Ops, Sse3Ops, trvf::sse3::FloorBy::Truncation> (dst, src, n);
}

// The library's own level dispatch: its tables and entries, and the code of the
// levels below AVX that is not a member of a vector operation (the Sse2 and
// Level23 functions). All of it is built for the x86-64 baseline.

#include "primitives/LevelDispatch.h"
#include "primitives/FloatingPointControl.h"
#include "primitives/src/ComplexThroughFloats.h"
#include "primitives/src/ComplexPhaseLanes.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace prim::sse2
{
#include "primitives/src/simd/Sse2Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMagnitude.h"
#include "primitives/src/kernels/ComplexPhase.h"
#include "primitives/src/kernels/LevelDispatch.h"
} // namespace prim::sse2

// Each table is indexed directly by primDispatchLevel, so that value must lie in 0 to 5. For
// addition, only index 5 selects the Avx entry.
const PrimComplexBinaryFn primComplexAddDispatchTable[6] = {
    &primComplexAddSse2, &primComplexAddSse2, &primComplexAddSse2,
    &primComplexAddSse2, &primComplexAddSse2, &primComplexAddAvx,
};

// Levels 2 and 3 take the Level23 entry, which runs the same Sse2 kernel as primSubOutOfPlaceSse2
// below.
const PrimComplexBinaryFn primComplexSubDispatchTable[6] = {
    &primComplexSubSse2, &primComplexSubSse2, &primComplexSubLevel23,
    &primComplexSubLevel23, &primComplexSubSse2, &primComplexSubAvx,
};

// Levels 0 and 1 use Sse3, levels 2 and 3 use Level23, level 4 uses Sse42 and level 5 uses Avx.
const PrimComplexPhaseFn primComplexPhaseDispatchTable[6] = {
    &primComplexPhaseSse3, &primComplexPhaseSse3, &primComplexPhaseLevel23,
    &primComplexPhaseLevel23, &primComplexPhaseSse42, &primComplexPhaseAvx,
};

// The dispatched entries check nothing themselves; the checks run in whichever entry the table
// selects.
PrimStatus primComplexAddDispatched (const float* src1, const float* src2, float* dst, int n)
{
    return primComplexAddDispatchTable[primDispatchLevel] (src1, src2, dst, n);
}

PrimStatus primComplexSubDispatched (const float* src1, const float* src2, float* dst, int n)
{
    return primComplexSubDispatchTable[primDispatchLevel] (src1, src2, dst, n);
}

PrimStatus primComplexPhaseDispatched (const float* src, float* dst, int n)
{
    return primComplexPhaseDispatchTable[primDispatchLevel] (src, dst, n);
}

//==============================================================================
PrimStatus primComplexAddSse2 (const float* src1, const float* src2, float* dst, int n)
{
    // The real float entry primAddOutOfPlaceSse2 is handed to prim::complexThroughFloats as the
    // operation it applies, so that entry's checks apply too.
    return prim::complexThroughFloats (&primAddOutOfPlaceSse2, src1, src2, dst, n);
}

PrimStatus primComplexSubSse2 (const float* src1, const float* src2, float* dst, int n)
{
    return prim::complexThroughFloats (&primSubOutOfPlaceSse2, src1, src2, dst, n);
}

PrimStatus primComplexSubLevel23 (const float* src1, const float* src2, float* dst, int n)
{
    return prim::complexThroughFloats (&primSubOutOfPlaceLevel23, src1, src2, dst, n);
}

void primAddOutOfPlaceKernelSse2 (const float* src1, const float* src2, float* dst, int n)
{
    using namespace prim::sse2;
    combineFloats<Sse2Ops, FloatCombination::Add> (src1, src2, dst, n);
}

void primSubOutOfPlaceKernelSse2 (const float* src1, const float* src2, float* dst, int n)
{
    using namespace prim::sse2;
    // The order of the operands is set by the combination SubtractFirstFromSecond, not by the
    // order of src1 and src2 in the call.
    combineFloats<Sse2Ops, FloatCombination::SubtractFirstFromSecond> (src1, src2, dst, n);
}

PrimStatus primAddOutOfPlaceSse2 (const float* src1, const float* src2, float* dst, int n)
{
    // The checks come first, so a null pointer or n <= 0 returns before the kernel touches any
    // memory.
    if (const PrimStatus status = primCheckEntry (n, src1, src2, dst); status != primOk)
        return status;
    primAddOutOfPlaceKernelSse2 (src1, src2, dst, n);
    return primOk;
}

PrimStatus primSubOutOfPlaceSse2 (const float* src1, const float* src2, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, dst); status != primOk)
        return status;
    primSubOutOfPlaceKernelSse2 (src1, src2, dst, n);
    return primOk;
}

PrimStatus primSubOutOfPlaceLevel23 (const float* src1, const float* src2, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, dst); status != primOk)
        return status;
    // The body is identical to primSubOutOfPlaceSse2; only the name differs, so that the table can
    // hold a separate Level23 entry.
    primSubOutOfPlaceKernelSse2 (src1, src2, dst, n);
    return primOk;
}

//==============================================================================
void primComplexMagnitudeKernelLevel23 (const float* src, float* dst, int n)
{
    prim::sse2::complexMagnitudeLevel23<prim::sse2::Sse2Ops> (src, dst, n);
}

void primComplexPhaseKernelLevel23 (const float* src, float* dst, int n)
{
    // The entry value of MXCSR is handed to prim::clearPhaseFlagsRaisedSince after the kernel, so
    // it must be read before the kernel runs.
    const int mxcsrAtEntry = cpuGetMxcsr();
    prim::sse2::phase::complexPhase<prim::sse2::Sse2Ops> (src, dst, n);
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
}

void primPhaseSplitKernelLevel23 (const float* re, const float* im, float* dst, std::int64_t n)
{
    // The shared kernel counts in int: a longer array goes in pieces whose
    // length is a multiple of the group of four, so every value keeps its group.
    constexpr std::int64_t piece = std::int64_t { 1 } << 30;
    const int mxcsrAtEntry = cpuGetMxcsr();
    // n <= 0 skips the loop entirely. The offsets stay in std::int64_t, so only each piece's
    // length is narrowed to int.
    for (std::int64_t done = 0; done < n; done += piece)
        prim::sse2::phase::splitPhase<prim::sse2::Sse2Ops> (re + done, im + done, dst + done,
                                                           static_cast<int> (std::min (piece, n - done)));
    prim::clearPhaseFlagsRaisedSince (mxcsrAtEntry);
}

// The checks come first; the kernel itself assumes valid pointers and n > 0.
PrimStatus primComplexMagnitudeLevel23 (const float* src, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexMagnitudeKernelLevel23 (src, dst, n);
    return primOk;
}

// Same shape as primComplexMagnitudeLevel23. The MXCSR handling stays inside the kernel, so the
// entry adds only the checks.
PrimStatus primComplexPhaseLevel23 (const float* src, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
        return status;
    primComplexPhaseKernelLevel23 (src, dst, n);
    return primOk;
}

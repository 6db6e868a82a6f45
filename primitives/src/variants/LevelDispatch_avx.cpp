// The AVX level of the library's own dispatch: complex add and subtract over
// float loops of their own, VEX-encoded 128-bit instructions only.

#include "primitives/LevelDispatch.h"
#include "primitives/src/ComplexThroughFloats.h"
#include "primitives/src/EntryChecks.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/ComplexMagnitude.h"
#include "primitives/src/kernels/LevelDispatch.h"

// Combines with the 128-bit Half of AvxOps, so only VEX-encoded 128-bit instructions run here.
void addOutOfPlace (const float* src1, const float* src2, float* dst, int n)
{
    combineFloatsPeelingTo32<AvxOps::Half, FloatCombination::Add> (src1, src2, dst, n);
}

// Uses the SubtractFirstFromSecond combination; which operand is subtracted from which is set by
// that enum value.
void subtractOutOfPlace (const float* src1, const float* src2, float* dst, int n)
{
    combineFloatsPeelingTo32<AvxOps::Half, FloatCombination::SubtractFirstFromSecond> (src1, src2, dst, n);
}
} // namespace prim::avx

#pragma GCC pop_options

// Checks n and all three pointers. A non-primOk status returns before the kernel is reached.
PrimStatus primAddOutOfPlaceAvx (const float* src1, const float* src2, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, dst); status != primOk)
        return status;
    prim::avx::addOutOfPlace (src1, src2, dst, n);
    return primOk;
}

// Runs the same check, then the subtraction kernel.
PrimStatus primSubOutOfPlaceAvx (const float* src1, const float* src2, float* dst, int n)
{
    if (const PrimStatus status = primCheckEntry (n, src1, src2, dst); status != primOk)
        return status;
    prim::avx::subtractOutOfPlace (src1, src2, dst, n);
    return primOk;
}

// Complex addition acts on real and imaginary parts separately, so it can go through the float
// entry. The status from complexThroughFloats is returned.
PrimStatus primComplexAddAvx (const float* src1, const float* src2, float* dst, int n)
{
    return prim::complexThroughFloats (&primAddOutOfPlaceAvx, src1, src2, dst, n);
}

// Subtraction is component-wise too, so it reuses primSubOutOfPlaceAvx the same way.
PrimStatus primComplexSubAvx (const float* src1, const float* src2, float* dst, int n)
{
    return prim::complexThroughFloats (&primSubOutOfPlaceAvx, src1, src2, dst, n);
}

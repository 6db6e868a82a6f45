// The adapters of the phase of a packed spectrum and of sine and cosine.

#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include "primitives/ComplexPhase.h"
#include "primitives/SinCos.h"

namespace
{
/** The phase through primitive on the bins as n interleaved values: with
    src[1] at 1 bin 0 is (src[0], 1), whose phase the slot then replaces by pi.
    In place, the call overwrites src[1] with bin 1's phase, which stays. */
template <PrimStatus (*primitive) (const float*, float*, int)>
void phaseOfPacked (float* dst, float* src, int n)
{
    const float nyquist = src[1];
    src[1] = 1.0f;
    primitive (src, dst, n);
    dst[0] = trvfPi;
    if (dst != src)
        src[1] = nyquist;
}
} // namespace

void trvfPhasePackedAvx (float* dst, float* src, int n) { phaseOfPacked<&primComplexPhaseAvx> (dst, src, n); }
void trvfPhasePackedSse4 (float* dst, float* src, int n) { phaseOfPacked<&primComplexPhaseSse42> (dst, src, n); }
void trvfPhasePackedSse3 (float* dst, float* src, int n) { phaseOfPacked<&primComplexPhaseSse3> (dst, src, n); }

void trvfSinCosAvx (float* sinOut, float* cosOut, const float* src, int n) { primSinCosAvx (src, sinOut, cosOut, n); }
void trvfSinCosSse4 (float* sinOut, float* cosOut, const float* src, int n) { primSinCosSse42 (src, sinOut, cosOut, n); }
void trvfSinCosSse3 (float* sinOut, float* cosOut, const float* src, int n) { primSinCosSse3 (src, sinOut, cosOut, n); }

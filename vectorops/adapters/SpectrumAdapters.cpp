// The adapters of the packed-spectrum slots that call a primitive on the bins
// as n interleaved complex values. Bin 0 holds two real values (bin 0's and,
// in its imaginary place, the Nyquist bin's): the adapter sets that place for
// the call and puts the Nyquist value back afterwards.

#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include "primitives/ComplexMagnitude.h"
#include "primitives/ComplexPhase.h"

namespace
{
/** primitive on the bins with src[1] at `place` for the call. The Nyquist value
    goes back unless dst is src: in place, the call wrote bin 1's result there,
    which stays. */
template <PrimStatus (*primitive) (const float*, float*, int)>
void onBins (float* dst, float* src, int n, float place)
{
    const float nyquist = src[1];
    src[1] = place;
    primitive (src, dst, n);
    if (dst != src)
        src[1] = nyquist;
}

/** The magnitude through primitive: with src[1] at 0 bin 0 gives |src[0]|. */
template <PrimStatus (*primitive) (const float*, float*, int)>
void magnitudeOfPacked (float* dst, float* src, int n)
{
    onBins<primitive> (dst, src, n, 0.0f);
}

/** The phase through primitive, with src[1] at 1; bin 0's phase is then
    replaced by pi, as the generic slot gives it. */
template <PrimStatus (*primitive) (const float*, float*, int)>
void phaseOfPacked (float* dst, float* src, int n)
{
    onBins<primitive> (dst, src, n, 1.0f);
    dst[0] = trvfPi;
}
} // namespace

void trvfMagnitudePackedAvx (float* dst, float* src, int n) { magnitudeOfPacked<&primComplexMagnitudeAvx> (dst, src, n); }
void trvfMagnitudePackedSse4 (float* dst, float* src, int n) { magnitudeOfPacked<&primComplexMagnitudeSse42> (dst, src, n); }
void trvfMagnitudePackedSse3 (float* dst, float* src, int n) { magnitudeOfPacked<&primComplexMagnitudeSse3> (dst, src, n); }

void trvfPhasePackedAvx (float* dst, float* src, int n) { phaseOfPacked<&primComplexPhaseAvx> (dst, src, n); }
void trvfPhasePackedSse4 (float* dst, float* src, int n) { phaseOfPacked<&primComplexPhaseSse42> (dst, src, n); }
void trvfPhasePackedSse3 (float* dst, float* src, int n) { phaseOfPacked<&primComplexPhaseSse3> (dst, src, n); }

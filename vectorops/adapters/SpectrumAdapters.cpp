// The adapters of the packed-spectrum slots that call a primitive on the bins
// as n interleaved complex values. Bin 0 holds two real values (bin 0's and,
// in its imaginary place, the Nyquist bin's): the adapter sets that place for
// the call and puts the Nyquist value back afterwards.

#include "vectorops/ProcessorAdapters.h"

#include "primitives/ComplexMagnitude.h"

namespace
{
/** The magnitude through primitive: with src[1] at 0 bin 0 gives |src[0]|.
    In place, the call overwrites src[1] with bin 1's magnitude, which stays. */
template <PrimStatus (*primitive) (const float*, float*, int)>
void magnitudeOfPacked (float* dst, float* src, int n)
{
    const float nyquist = src[1];
    src[1] = 0.0f;
    primitive (src, dst, n);
    if (dst != src)
        src[1] = nyquist;
}
} // namespace

void trvfMagnitudePackedAvx (float* dst, float* src, int n) { magnitudeOfPacked<&primComplexMagnitudeAvx> (dst, src, n); }
void trvfMagnitudePackedSse4 (float* dst, float* src, int n) { magnitudeOfPacked<&primComplexMagnitudeSse42> (dst, src, n); }
void trvfMagnitudePackedSse3 (float* dst, float* src, int n) { magnitudeOfPacked<&primComplexMagnitudeSse3> (dst, src, n); }

/*
 * Calls the complex-magnitude variant that primDispatchLevel picks from a six-entry table. The
 * level starts at 0, which selects the Sse3 entry, and it must stay within 0 to 5.
 */
#include "primitives/ComplexMagnitude.h"
#include "primitives/LevelDispatch.h"

std::int32_t primDispatchLevel = 0;

const PrimComplexMagnitudeFn primComplexMagnitudeDispatchTable[6] = {
    &primComplexMagnitudeSse3, &primComplexMagnitudeSse3, &primComplexMagnitudeLevel23,
    &primComplexMagnitudeLevel23, &primComplexMagnitudeSse42, &primComplexMagnitudeAvx,
};

PrimStatus primComplexMagnitudeDispatched (const float* src, float* dst, int n)
{
    return primComplexMagnitudeDispatchTable[primDispatchLevel] (src, dst, n);
}

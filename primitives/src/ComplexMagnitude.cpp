#include "primitives/ComplexMagnitude.h"

// The library's dispatch level never changes in this system, so its entry
// always resolves to the SSE3 member, which needs only SSE and SSE2.
PrimStatus primComplexMagnitudeDispatched (const float* src, float* dst, int n)
{
    return primComplexMagnitudeSse3 (src, dst, n);
}

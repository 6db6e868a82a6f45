// The Sse3 block's division kernels: SSE and SSE2 only.

#include "primitives/DivisionKernels.h"
#include "primitives/src/DivisionGroup.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/kernels/DivisionKernels.h"
} // namespace prim::sse3

using namespace prim::sse3::division;

int primConstDivKernelSse3 (const float* src, const float* constant, float* dst, int n)
{
    return constantOverFloats<&primDivGroupSse3> (src, constant, dst, n);
}

#pragma GCC pop_options

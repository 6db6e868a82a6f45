#pragma once

namespace reference
{
/** How a long dot product reads a first array that is off its boundary: shifted
    aligned blocks, 12 per step (Avx, Sse42), or unaligned loads, 16 per step (Sse3). */
enum class DotScheme
{
    ShiftedBlocks,
    UnalignedLoads,
};

/** The dot product of the scheme, lane by lane, for arrays at any address. */
float dotProduct (DotScheme scheme, const float* a, const float* b, int n);

/** The L2 norm's sum of squares (before its root), lane by lane. */
float sumOfSquares (const float* src, int n);

/** The packed-spectrum product, srcDst = src srcDst, element by element. */
void mulPacked (const float* src, float* srcDst, int n);
} // namespace reference

#pragma once

#include "Algorithms/ComplexVector.h"
#include "Algorithms/Vector.h"

#include <cstdint>

namespace tarvo
{
// Free operations on views. Each forwards to one slot of the operation table
// (or is a plain loop) with the view's size cut to a 32-bit int. None checks
// sizes unless stated: callers guarantee them.

/** dst[i] += src[i] for i < dst.size(). */
void add (VectorView<float> dst, VectorView<float const> src);

/** x[i] += scalar. */
void add (VectorView<float> x, float scalar);

/** dst[i] -= src[i] for i < dst.size(). */
void subtract (VectorView<float> dst, VectorView<float const> src);

/** dst[i] *= src[i] for i < dst.size(). */
void multiply (VectorView<float> dst, VectorView<float const> src);

/** x[i] *= scalar. */
void multiply (VectorView<float> x, float scalar);

/** x[i] = exp (x[i]), in place. */
void exp (VectorView<float> x);

/** x[i] = ln (x[i]), a value below floor taken as replacement first; in place. */
void logWithFloor (VectorView<float> x, float floor, float replacement);

/** Every x[i] below level becomes value. */
void thresholdBelow (VectorView<float> x, float level, float value);

/** Sum of a[i] * b[i]. */
float dotProduct (VectorView<float const> a, VectorView<float const> b);

/** Root mean square. */
float rms (VectorView<float const> x);

/** Arithmetic mean. */
float mean (VectorView<float const> x);

/** Index of the first occurrence of the largest value. */
std::int64_t argMax (VectorView<float> x);

/** The largest value; index receives the position of its first occurrence. */
float maxWithIndex (VectorView<float const> x, int& index);

/** Scales x so that its absolute values sum to 1 (an all-zero x becomes NaN). */
void normalise (VectorView<float> x);

/** Single-precision sum in index order; 0 for an empty view. */
float sum (VectorView<float const> x);

/** Sets every element to +0.0. */
void clear (VectorView<float> x);

/** Sets every element to value (-0.0 stays -0.0). */
void fill (VectorView<float> x, float value);

/** Moves src.size() floats into dst; the ranges may overlap. */
void copy (VectorView<float> dst, VectorView<float const> src);

/** Drops dst's first src.size() values, moves the rest to the front and
    appends src. Throws std::runtime_error when src is longer than dst. */
void shiftAndAppend (VectorView<float> dst, VectorView<float const> src);

/** Evenly spaced values from start towards end: the step is (end - start) / d
    with d = n - 1 when includeEnd, else n. */
void linspace (VectorView<float> x, float start, float end, bool includeEnd);

/** dst[k] = |src[k]| for the src.size complex values of src. */
void magnitude (ComplexVectorView<float const, ComplexInterleavedLayout> src, VectorView<float> dst);

/** Sum of |x[i]|, accumulated in double precision and rounded to float. */
float sumOfMagnitudes (VectorView<float const> x);
} // namespace tarvo

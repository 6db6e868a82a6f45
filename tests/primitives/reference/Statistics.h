#pragma once

namespace reference
{
/** Whose lanes, blocks and folds a model follows: the Avx members, or the Sse42
    and Sse3 members (which share theirs). */
enum class StatisticsScheme
{
    Avx,
    Sse,
};

/** The double sum S1 of n floats as the scheme forms it for the hint (1 fast,
    any other value accurate). The arrays may start on any byte. */
double sum (StatisticsScheme scheme, const float* src, int n, int hint);

/** Both sums of a deviation: of the terms (the elements, or in the fast mode
    their distances from src[0]) and of their squares. */
struct Sums
{
    double sum;
    double squares;
};
Sums deviationSums (StatisticsScheme scheme, const float* src, int n, int hint);

/** float (double (float (S1)) / n); a finite S1 that rounds to infinity is divided as it is. */
float meanFromSum (double sum, int n);
/** sqrt ((n S2 - S1 S1) / ((n - 1) n)) in double, rounded; 0 unless the numerator is above 0. */
float deviationFromSums (Sums sums, int n);
} // namespace reference

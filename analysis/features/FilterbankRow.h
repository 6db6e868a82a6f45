#pragma once

#include "Algorithms/Vector.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace tarvo
{
/** One band of the filterbank: a weight for each of a run of consecutive
    spectrum bins starting at firstBin. The band's value is the weighted sum of
    the magnitudes of those bins.
*/
struct FilterbankRow
{
    /** Reads a band object of the filterbank document, whose keys are bin
        numbers in decimal (in any order) and whose values are the weights.

        Throws std::runtime_error for a band that has no bins, a negative bin,
        or bins that are not consecutive; nlohmann::json's exceptions for a band
        that is not an object or a weight that is not a number; std::stoi's
        exceptions for a key that is not a decimal int.
    */
    explicit FilterbankRow (const nlohmann::json& band);

    /** The bin the first weight applies to. */
    std::int64_t firstBin = 0;
    /** One weight per bin from firstBin on. */
    Vector<float> weights;
};
} // namespace tarvo

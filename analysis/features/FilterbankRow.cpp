#include "analysis/features/FilterbankRow.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvo
{
FilterbankRow::FilterbankRow (const nlohmann::json& band)
{
    std::vector<std::pair<int, float>> binWeights;
    binWeights.reserve (band.size());
    for (auto member = band.begin(); member != band.end(); ++member)
        binWeights.emplace_back (std::stoi (member.key()), member.value().get<float>());

    if (binWeights.empty())
        throw std::runtime_error ("Filterbank band has no bins");

    // Keys arrive in text order ("10" before "9").
    std::sort (binWeights.begin(), binWeights.end());

    if (binWeights.front().first < 0)
        throw std::runtime_error ("Filterbank band starts at negative bin " + std::to_string (binWeights.front().first));

    // The weights are applied to firstBin, firstBin + 1, ... so a gap or a
    // repeated bin would move every later weight onto the wrong bin.
    for (std::size_t i = 1; i < binWeights.size(); ++i)
        if (binWeights[i].first != binWeights[i - 1].first + 1)
            throw std::runtime_error ("Filterbank band bins are not consecutive: "
                                      + std::to_string (binWeights[i - 1].first) + " then "
                                      + std::to_string (binWeights[i].first));

    firstBin = binWeights.front().first;
    weights.resize (binWeights.size());
    for (std::size_t i = 0; i < binWeights.size(); ++i)
        weights.data[i] = binWeights[i].second;
}
} // namespace tarvo

/*
 * Checks that the embedded filterbank text parses into three groups keyed "0" to "2", each a map
 * of bands keyed by index, and that FilterbankRow turns a band (an object from bin-number strings
 * to weights) into a first bin and a run of weights. The tests pin band counts, unit-sum weights,
 * exact low-band weights, numeric rather than text ordering of keys, and the exception thrown for
 * each kind of malformed band.
 */
#include "analysis/features/FilterbankDocument.h"
#include "analysis/features/FilterbankRow.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using tarvo::FilterbankRow;

namespace
{
nlohmann::json document()
{
    // Parses the embedded bytes as an explicit begin and end range.
    return nlohmann::json::parse (tarvo::filterbankJson, tarvo::filterbankJson + tarvo::filterbankJsonLength);
}

std::vector<float> weightsOf (const FilterbankRow& row)
{
    // Copied into a std::vector so a whole row compares with EXPECT_EQ against a literal list.
    return { row.weights.begin(), row.weights.end() };
}
} // namespace

TEST (Filterbank, GroupsHaveTheirBandCountsAndEveryBandSumsToOne)
{
    auto doc = document();
    const int bandCounts[] = { 22, 46, 92 };
    const int lastBins[] = { 326, 733, 1554 };
    for (int group = 0; group < 3; ++group)
    {
        auto& bands = doc[std::to_string (group)];
        ASSERT_EQ (bands.size(), static_cast<std::size_t> (bandCounts[group]));
        for (int band = 0; band < bandCounts[group]; ++band)
        {
            const FilterbankRow row (bands[std::to_string (band)]);
            double sum = 0.0;
            for (float weight : row.weights)
                sum += weight;
            EXPECT_NEAR (sum, 1.0, 1e-6) << "group " << group << " band " << band;
        }
        const FilterbankRow last (bands[std::to_string (bandCounts[group] - 1)]);
        // The last bin is firstBin plus weight count minus one: group 0's band 21 starts at 207
        // with 120 weights, so 207 + 119 = 326.
        EXPECT_EQ (last.firstBin + static_cast<std::int64_t> (last.weights.size()) - 1, lastBins[group]);
    }
}

TEST (Filterbank, LowBandsOfGroupZero)
{
    auto doc = document();
    const std::int64_t firstBins[] = { 1, 2, 3, 4, 5, 6, 7, 9, 11, 14 };
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ (FilterbankRow (doc["0"][std::to_string (band)]).firstBin, firstBins[band]) << band;

    // The literals carry every digit of the float values, so equality here is exact.
    EXPECT_EQ (weightsOf (FilterbankRow (doc["0"]["5"])), (std::vector<float> { 0.6666666865348816f, 0.3333333432674408f }));
    EXPECT_EQ (weightsOf (FilterbankRow (doc["0"]["6"])), (std::vector<float> { 0.25f, 0.5f, 0.25f }));
    EXPECT_EQ (weightsOf (FilterbankRow (doc["0"]["7"])),
               (std::vector<float> { 0.20000000298023224f, 0.4000000059604645f, 0.2666666805744171f, 0.13333334028720856f }));

    const FilterbankRow widest (doc["0"]["21"]);
    EXPECT_EQ (widest.firstBin, 207);
    EXPECT_EQ (widest.weights.size(), 120u);
}

TEST (Filterbank, KeysOutOfNumericOrderGiveTheSameRow)
{
    // Sorted as text, the keys run "10", "11", "9"; the row must still start at bin 9 and keep bin
    // order.
    const FilterbankRow textOrder (nlohmann::json::parse (R"({"10": 0.5, "11": 0.25, "9": 0.25})"));
    EXPECT_EQ (textOrder.firstBin, 9);
    EXPECT_EQ (weightsOf (textOrder), (std::vector<float> { 0.25f, 0.5f, 0.25f }));
}

TEST (Filterbank, MalformedBandsAreRejected)
{
    const char* rejected[] = {
        R"({"3": 0.5, "5": 0.5})",   // a gap would shift the weights onto the wrong bins
        R"({"3": 0.5, "03": 0.5})",  // the same bin twice
        R"({"-1": 0.5, "0": 0.5})",  // before bin 0
        R"({})",                     // no bins
        R"(null)",                   // a missing band read through operator[]
    };
    for (const char* band : rejected)
        EXPECT_THROW (FilterbankRow (nlohmann::json::parse (band)), std::runtime_error) << band;

    // Non-numeric keys, keys too large to convert and arrays fail with their own exception types,
    // none of which derives from std::runtime_error.
    EXPECT_THROW (FilterbankRow (nlohmann::json::parse (R"({"x": 1.0})")), std::invalid_argument);
    EXPECT_THROW (FilterbankRow (nlohmann::json::parse (R"({"99999999999": 1.0})")), std::out_of_range);
    EXPECT_THROW (FilterbankRow (nlohmann::json::parse (R"([1.0])")), nlohmann::json::invalid_iterator);
}

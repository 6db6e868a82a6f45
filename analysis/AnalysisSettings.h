#pragma once

#include <cstdint>
#include <vector>

namespace tarvo
{
/** What the decoder looks for, and how strongly its models hold. */
struct AnalysisSettings
{
    /** Slowest tempo, beats per minute. */
    float minBpm = 60.0f;
    /** Fastest tempo, beats per minute. */
    float maxBpm = 240.0f;
    /** The bar lengths (beats per bar) the decoder may choose from. */
    std::vector<std::int64_t> beatsPerBar { 3, 4 };
    /** How sharply the transition model prefers to keep the tempo. */
    float transitionLambda = 180.0f;
    /** Probability of staying in the bar length at a bar line. */
    float metreStayProbability = 0.95f;
    /** How strongly the network output is trusted by the observation model. */
    float observationLambda = 40.0f;
};
} // namespace tarvo

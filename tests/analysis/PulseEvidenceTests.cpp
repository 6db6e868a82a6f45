#include "analysis/decoder/PulseEvidence.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using tarvo::NetworkTensor;
using tarvo::PulseEvidence;

namespace
{
struct Peak
{
    std::size_t frame;
    float beat, downbeat;
};

/** 600 frames whose beat and downbeat activations add up to quiet (0.02 and 0.03, about
    what the network gives silence, or a higher steady level), with the given peaks. */
NetworkTensor activationsWith (const std::vector<Peak>& peaks, float quiet = 0.05f)
{
    NetworkTensor output (600, 3);
    for (std::size_t frame = 0; frame < 600; ++frame)
    {
        output.at (frame, 0) = 0.4f * quiet;
        output.at (frame, 1) = 0.6f * quiet;
        output.at (frame, 2) = 1.0f - quiet;
    }
    for (const auto& peak : peaks)
    {
        output.at (peak.frame, 0) = peak.beat;
        output.at (peak.frame, 1) = peak.downbeat;
        output.at (peak.frame, 2) = 1.0f - peak.beat - peak.downbeat;
    }
    return output;
}
} // namespace

TEST (PulseEvidence, ThreeSeparateMomentsAboveTheTypicalLevelMakeAPulse)
{
    constexpr int shortestBeatInterval = 25;
    // Just above and just below what counts over the quiet frames (0.05).
    constexpr float over = 0.05f + PulseEvidence::beatMomentMargin + 0.01f;
    constexpr float under = 0.05f + PulseEvidence::beatMomentMargin - 0.01f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* why;
        std::vector<Peak> peaks;
        float quiet;
        bool expected;
    };
    const Case cases[] = {
        { "nothing but quiet frames (silence)", {}, 0.05f, false },
        { "a steady level, however high (a held chord)", {}, 0.6f, false },
        { "three beats", { { 100, over, 0.0f }, { 200, over, 0.0f }, { 300, over, 0.0f } }, 0.05f, true },
        { "three downbeats", { { 100, 0.0f, over }, { 200, 0.0f, over }, { 300, 0.0f, over } }, 0.05f, true },
        { "beat and downbeat add up", { { 100, over / 2, over / 2 }, { 200, over / 2, over / 2 }, { 300, over / 2, over / 2 } }, 0.05f, true },
        { "too little above the quiet frames", { { 100, under, 0.0f }, { 200, under, 0.0f }, { 300, under, 0.0f } }, 0.05f, false },
        { "beats over a steady level", { { 100, 0.3f, 0.2f }, { 200, 0.3f, 0.2f }, { 300, 0.3f, 0.2f } }, 0.4f, true },
        { "a sudden end of sound: several frames, one moment",
          { { 594, 0.0f, 0.6f }, { 596, 0.0f, 0.8f }, { 597, 0.1f, 0.85f }, { 599, 0.1f, 0.8f } }, 0.05f, false },
        { "a sound that starts, and ends", { { 100, 0.0f, 0.9f }, { 101, 0.0f, 0.8f }, { 599, 0.0f, 0.8f } }, 0.05f, false },
        { "two hits", { { 100, 0.6f, 0.3f }, { 400, 0.6f, 0.3f } }, 0.05f, false },
        { "three moments at the fastest tempo", { { 100, over, 0.0f }, { 125, over, 0.0f }, { 150, over, 0.0f } }, 0.05f, true },
        // 124 lies within the moment that starts at 100, 149 within the one at 125.
        { "frames closer than a beat belong to one moment",
          { { 100, over, 0.0f }, { 124, over, 0.0f }, { 125, over, 0.0f }, { 149, over, 0.0f } }, 0.05f, false },
        { "not a number is no beat", { { 100, nan, 0.0f }, { 200, nan, 0.0f }, { 300, nan, 0.0f } }, 0.05f, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PulseEvidence::isPresent (activationsWith (c.peaks, c.quiet), shortestBeatInterval), c.expected) << c.why;

    EXPECT_FALSE (PulseEvidence::isPresent (NetworkTensor (0, 3), shortestBeatInterval)) << "no frames";
}

/*
 * Turns tempo anchors into per-frame constraints for a decode. The constructor places each anchor
 * on a frame with getAnchorFrame. It records the downbeat state forced there, plus the set of
 * states allowed from that frame on. The decoder then asks isForced, getForcedState and
 * getAllowedStates frame by frame, and the sets are looked up by the latest anchor frame.
 */
#include "analysis/decoder/AnchorConstrainedModel.h"

#include "analysis/decoder/ObservationModel.h"

#include "Algorithms/Check.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarvo
{
AnchorConstrainedModel::AnchorConstrainedModel (const std::vector<TempoAnchor>& anchors,
                                                const TavrinStateSpace& stateSpace,
                                                const NetworkTensor& networkOutput)
    : frameLengthMs (stateSpace.getFrameLengthMs()),
      allStates (static_cast<std::size_t> (stateSpace.getNumStates()))
{
    // State numbers 0 to N-1, the set returned before the first anchor.
    std::iota (allStates.begin(), allStates.end(), 0);

    for (const auto& anchor : anchors)
    {
        const auto frame = getAnchorFrame (anchor, networkOutput);
        const auto forcedState = stateSpace.getDownbeatStateNearTempo (anchor.bpm, anchor.beatsPerBar);
        if (! frame || ! forcedState)
            continue;

        // A map's emplace does not overwrite. When two anchors land on one frame, the first keeps
        // its forced state, and the check below keeps its allowed set too.
        forcedStates.emplace (*frame, *forcedState);

        if (allowedStates.count (*frame) != 0)
            continue;

        // The tolerance is clamped to the space's range. In a 60 to 240 space, 120 ± 10 gives 110
        // to 130, and 235 ± 10 gives 225 to 240.
        const float lowBpm = std::max (stateSpace.getMinBpm(), anchor.bpm - anchor.bpmTolerance);
        const float highBpm = std::min (stateSpace.getMaxBpm(), anchor.bpm + anchor.bpmTolerance);
        auto allowed = stateSpace.getStatesInTempoRange (anchor.beatsPerBar, lowBpm, highBpm);

        // An empty set would leave the decoder no state to be in after the anchor.
        if (allowed.empty())
        {
            const float forcedBpm = stateSpace.getBpm (stateSpace.getState (*forcedState));
            allowed = stateSpace.getStatesInTempoRange (anchor.beatsPerBar, forcedBpm, forcedBpm);
        }

        allowedStates.emplace (*frame, std::move (allowed));
    }
}

const std::vector<int>& AnchorConstrainedModel::getAllowedStates (int frame) const
{
    // upper_bound finds the first anchor frame after this one, and the entry before it is the
    // latest at or before it. With anchors at 100 and 300, frame 250 gets the set of 100, frame
    // 300 the set of 300, and frame 50 gets allStates.
    auto latest = allowedStates.upper_bound (frame);
    if (latest == allowedStates.begin())
        return allStates;
    return std::prev (latest)->second;
}

std::optional<int> AnchorConstrainedModel::getAnchorFrame (const TempoAnchor& anchor,
                                                           const NetworkTensor& networkOutput) const
{
    TRV_PROCESS_CHECK (networkOutput.getNumRows() == 0 || networkOutput.getNumColumns() == 3);

    // Refuses NaN or infinite times and tempi, and any tempo of zero or below.
    if (! (std::isfinite (anchor.time) && std::isfinite (anchor.bpm) && anchor.bpm > 0.0f))
        return std::nullopt;

    // Whole numbers held in floats: a tiny tempo or a late time must not overflow an int.
    const float centre = std::round (anchor.time * 1000.0f / static_cast<float> (frameLengthMs));
    const float beatPeriodMs = std::round (60000.0f / anchor.bpm);
    const float half = std::round (static_cast<float> (static_cast<double> (beatPeriodMs) * 0.25 / frameLengthMs));
    if (! std::isfinite (half))
        return std::nullopt;

    const auto numFrames = static_cast<double> (networkOutput.getNumRows());
    const double first = std::max (0.0, static_cast<double> (centre) - half);
    const double last = std::min (static_cast<double> (centre) + half, numFrames - 1.0);
    // Reached for an empty output (last is -1) or a window lying wholly before frame 0 or past the
    // last frame.
    if (first > last)
        return std::nullopt;

    // The window stays centred on the anchor's own frame where the start is
    // clamped to frame 0.
    const float spread = (2.0f * half + 1.0f) * 0.25f;
    std::size_t bestFrame = static_cast<std::size_t> (first);
    float bestValue = 0.0f;
    for (auto frame = static_cast<std::size_t> (first); frame <= static_cast<std::size_t> (last); ++frame)
    {
        const float distance = (static_cast<float> (frame) - centre) / spread;
        const float weight = std::exp (-0.5f * (distance * distance));
        const float value = (1.0f - networkOutput.get (frame, ObservationModel::noBeatClass)) * weight;
        // The first frame is always taken, so a window of zero activations still yields a frame.
        // The strict comparison keeps the earliest of equal values.
        if (frame == static_cast<std::size_t> (first) || value > bestValue)
        {
            bestFrame = frame;
            bestValue = value;
        }
    }
    return static_cast<int> (bestFrame);
}
} // namespace tarvo

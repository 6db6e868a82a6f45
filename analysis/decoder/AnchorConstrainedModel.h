#pragma once

#include "analysis/network/NetworkTensor.h"
#include "analysis/decoder/TavrinStateSpace.h"
#include "analysis/decoder/TempoAnchor.h"

#include <map>
#include <optional>
#include <vector>

namespace tarvo
{
/** The constraints that tempo anchors put on a decode.

    Each anchor is placed on the frame with the strongest beat activation near
    its time. There the path is forced through the downbeat state of the
    anchor's bar length nearest to its tempo, and from there on (until the next
    anchor) only states of that bar length within the anchor's tempo tolerance
    are allowed. When the tolerance admits no tempo of the space, the tempo of
    the forced state is allowed. An anchor that cannot be honoured (its time or
    tempo is not a usable number, its window lies outside the output, or the
    space has no such bar length) constrains nothing. Lives for one decode.
*/
class AnchorConstrainedModel
{
public:
    /** Places the anchors on the network output's frames. */
    AnchorConstrainedModel (const std::vector<TempoAnchor>& anchors, const TavrinStateSpace& stateSpace,
                            const NetworkTensor& networkOutput);

    /** True when an anchor forces the path at this frame. */
    bool isForced (int frame) const { return forcedStates.count (frame) != 0; }

    /** The state forced at this frame; throws std::out_of_range when the frame is not forced. */
    int getForcedState (int frame) const { return forcedStates.at (frame); }

    /** The states allowed at this frame: those of the latest anchor at or before
        it, or every state before the first anchor. */
    const std::vector<int>& getAllowedStates (int frame) const;

    /** The frame of an anchor: within a quarter of its beat period of its time,
        the frame of the largest beat activation (one minus the no-beat
        activation) weighted by a Gaussian window centred on the anchor's time.
        Nothing when the anchor's time or tempo is not a usable number or the
        window holds no frame of the output. Throws std::runtime_error ("Cannot
        process, condition violated") for an output that does not have three columns. */
    std::optional<int> getAnchorFrame (const TempoAnchor& anchor, const NetworkTensor& networkOutput) const;

private:
    int frameLengthMs;
    std::map<int, int> forcedStates;
    std::map<int, std::vector<int>> allowedStates;
    std::vector<int> allStates;
};
} // namespace tarvo

/*
 * Tests for the anchor-constrained model, which turns each tempo anchor (a time, a tempo in bpm, a
 * bar length and a bpm tolerance) into a forced downbeat state at the anchor's frame and a
 * restricted set of allowed states from there until the next anchor. The activations have 100
 * frames a second, so 1.0 s is frame 100 and 120 bpm is 50 frames a beat. Anchors that cannot be
 * honoured constrain nothing. The last test runs the constrained decode through the fixture
 * decoder and checks that the path keeps the forced state, the bar length and the tempo, and moves
 * only by legal transitions.
 */
#include "analysis/decoder/AnchorConstrainedModel.h"
#include "analysis/decoder/HmmDecoder.h"
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/TransitionModel.h"

#include "support/DecoderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace tarvo;
using namespace decoder_fixtures;

namespace
{
// Invalid tempo and time values for the cases that must yield no anchor frame.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

/** Frames of a weak beat activation (no-beat 0.9), with strong beats where asked. */
NetworkTensor makeFlatActivations (std::size_t numFrames, const std::vector<std::size_t>& beatFramesToAdd = {})
{
    // Three columns; a tensor with two columns is rejected by getAnchorFrame.
    NetworkTensor output (numFrames, 3);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        output.at (frame, 0) = 0.05f;
        output.at (frame, 1) = 0.05f;
        output.at (frame, 2) = 0.9f;
    }
    for (const auto frame : beatFramesToAdd)
    {
        // A strong beat raises column 0 and lowers the no-beat column 2 at that frame only.
        output.at (frame, 0) = 0.8f;
        output.at (frame, 2) = 0.1f;
    }
    return output;
}
} // namespace

TEST (AnchorConstrainedModel, AnchorFrameIsTheStrongestBeatNearTheAnchorTime)
{
    const auto space = makeDefaultSpace();
    // No anchors and no stored output are needed here, because getAnchorFrame is given its
    // activations directly.
    const AnchorConstrainedModel model ({}, space, NetworkTensor());

    // Each case is an anchor time and tempo, the beat frames to raise, and the frame the model
    // should pick, or none when the anchor is rejected.
    struct Case { const char* why; float time; float bpm; std::vector<std::size_t> beats; std::optional<int> expected; };
    const Case cases[] = {
        { "a beat within a quarter period (13 frames) outweighs the centre", 1.0f, 120.0f, { 108 }, 108 },
        { "a beat beyond the window is not seen", 1.0f, 120.0f, { 120 }, 100 },
        { "a window clamped at frame 0 stays centred on the anchor's frame", 0.05f, 60.0f, {}, 5 },
        { "a window cut at the last frame stays centred too", 3.98f, 60.0f, {}, 398 },
        { "no tempo", 1.0f, 0.0f, {}, std::nullopt },
        { "tempo not a number", 1.0f, notANumber, {}, std::nullopt },
        { "negative tempo", 1.0f, -120.0f, {}, std::nullopt },
        { "infinite tempo", 1.0f, infinity, {}, std::nullopt },
        { "time not a number", notANumber, 120.0f, {}, std::nullopt },
        { "after the output", 10.0f, 120.0f, {}, std::nullopt },
        { "before the output", -1.0f, 120.0f, {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto output = makeFlatActivations (400, c.beats);
        // The anchor has bars of 4 and a tolerance of 5 bpm; only time and tempo matter for the
        // frame. Example: 1.0 s at 120 bpm centres on frame 100, the period is 50 frames and the
        // window reaches 13 frames each side, so a beat at 108 wins and one at 120 does not.
        EXPECT_EQ (model.getAnchorFrame ({ c.time, c.bpm, 4, 5.0f }, output), c.expected) << c.why;
    }

    // Activations with too few columns are an error, not a missing anchor.
    EXPECT_THROW (model.getAnchorFrame ({ 1.0f, 120.0f, 4, 5.0f }, NetworkTensor (400, 2)), std::runtime_error);
}

TEST (AnchorConstrainedModel, AnchorsForceADownbeatAndRestrictTheStatesUntilTheNextAnchor)
{
    const auto space = makeDefaultSpace();
    const auto output = makeFlatActivations (1500);
    // The first anchor is at frame 200, 125 bpm, bars of 3, ±10 bpm. The second is at frame 1000,
    // 100 bpm, bars of 4, ±0.5 bpm.
    const AnchorConstrainedModel model ({ { 2.0f, 125.0f, 3, 10.0f }, { 10.0f, 100.0f, 4, 0.5f } }, space, output);

    ASSERT_TRUE (model.isForced (200));
    ASSERT_TRUE (model.isForced (1000));
    EXPECT_FALSE (model.isForced (201));
    // Asking for the forced state of a frame without an anchor throws rather than returning a
    // default.
    EXPECT_THROW (model.getForcedState (201), std::out_of_range);

    const auto& forced = space.getState (model.getForcedState (200));
    EXPECT_TRUE (forced.isDownbeat);
    EXPECT_EQ (forced.beatsPerBar, 3);
    // Tempo is stored as beats per frame: 60 / 125 s = 0.48 s = 48 frames at 100 frames a second.
    EXPECT_EQ (forced.tempo, 1.0f / 48.0f);   // 48 frames a beat is 125 bpm
    // 100 bpm is 0.6 s, which is 60 frames a beat.
    EXPECT_EQ (space.getState (model.getForcedState (1000)).tempo, 1.0f / 60.0f);

    // Before the first anchor nothing is restricted.
    EXPECT_EQ (model.getAllowedStates (199).size(), static_cast<std::size_t> (space.getNumStates()));
    EXPECT_EQ (model.getAllowedStates (200), space.getStatesInTempoRange (3, 115.0f, 135.0f));
    // The first anchor's range holds through frame 999, the frame before the next anchor.
    EXPECT_EQ (model.getAllowedStates (999), space.getStatesInTempoRange (3, 115.0f, 135.0f));
    // The last anchor's range holds to the end of the output.
    EXPECT_EQ (model.getAllowedStates (1400), space.getStatesInTempoRange (4, 99.5f, 100.5f));
}

// A tolerance that admits no tempo of the space would leave the decoder no
// state at all after the anchor; the forced state's tempo is kept instead.
TEST (AnchorConstrainedModel, AnEmptyTempoRangeKeepsTheForcedTempo)
{
    const auto space = makeDefaultSpace();
    const auto output = makeFlatActivations (400);
    struct Case { const char* why; float bpm; float tolerance; float forcedTempo; };
    const Case cases[] = {
        { "no tolerance between two tempi: 49 frames (122.4 bpm) is nearest", 123.0f, 0.0f, 1.0f / 49.0f },
        { "tempo above the range", 300.0f, 5.0f, 1.0f / 25.0f },
        { "negative tolerance", 125.0f, -1.0f, 1.0f / 48.0f },
    };
    for (const auto& c : cases)
    {
        const AnchorConstrainedModel model ({ { 2.0f, c.bpm, 3, c.tolerance } }, space, output);
        ASSERT_TRUE (model.isForced (200)) << c.why;
        EXPECT_EQ (space.getState (model.getForcedState (200)).tempo, c.forcedTempo) << c.why;

        const auto& allowed = model.getAllowedStates (300);
        // Frames per beat of the forced tempo, for example 49 in the first case.
        const auto interval = static_cast<std::size_t> (std::round (1.0f / c.forcedTempo));
        // One allowed state per frame position in a bar of 3 at that single tempo: 3 × 49 = 147 in
        // the first case.
        EXPECT_EQ (allowed.size(), 3 * interval) << c.why;
        for (const int index : allowed)
        {
            EXPECT_EQ (space.getState (index).beatsPerBar, 3) << c.why;
            EXPECT_EQ (space.getState (index).tempo, c.forcedTempo) << c.why;
        }
    }
}

TEST (AnchorConstrainedModel, AnchorsThatCannotBeHonouredConstrainNothing)
{
    const auto space = makeDefaultSpace();
    const auto output = makeFlatActivations (400);
    // Each anchor is unusable: a bar of 5, a zero tempo, a NaN tempo, and a NaN time.
    const AnchorConstrainedModel model ({ { 2.0f, 125.0f, 5, 10.0f }, { 2.0f, 0.0f, 4, 10.0f },
                                          { 2.0f, notANumber, 4, 10.0f }, { notANumber, 125.0f, 4, 10.0f } },
                                        space, output);
    for (int frame = 0; frame < 400; ++frame)
    {
        ASSERT_FALSE (model.isForced (frame));
        // No frame is forced and every state stays allowed, so the unusable anchors leave no
        // partial constraint behind.
        ASSERT_EQ (model.getAllowedStates (frame).size(), static_cast<std::size_t> (space.getNumStates()));
    }
}

TEST (HmmDecoder, ConstrainedDecodeFollowsTheAnchors)
{
    Decoder decoder;
    const std::size_t firstPeak = 30, period = 48, numFrames = 1000;
    // Activation peaks every 48 frames (125 bpm) from frame 30, in bars of 4; the 13th peak is at
    // 30 + 12 × 48 = 606.
    const auto output = makePeakActivations (numFrames, firstPeak, period, 4);

    Vector<int> plain;
    decoder.decoder.decode (output, plain);
    // With no anchors, the constrained decode must match the plain decode exactly.
    EXPECT_EQ (decoder.decodeConstrained (output, {}), std::vector<int> (plain.begin(), plain.end()));

    // The 13th peak (frame 606) starts a bar of 4 in the activations; the anchor makes it a bar of 3.
    struct Case { const char* why; float bpm; float tolerance; float tempoAfter; };
    const Case cases[] = {
        { "the peaks' own tempo", 125.0f, 5.0f, 1.0f / 48.0f },
        { "a tolerance that admits no tempo keeps the forced one", 123.0f, 0.0f, 1.0f / 49.0f },
    };
    for (const auto& c : cases)
    {
        // 6.06 s lands on frame 606, the 13th peak.
        const TempoAnchor anchor { 6.06f, c.bpm, 3, c.tolerance };
        const AnchorConstrainedModel model ({ anchor }, decoder.space, output);
        ASSERT_TRUE (model.isForced (606)) << c.why;

        const auto path = decoder.decodeConstrained (output, { anchor });
        ASSERT_EQ (path.size(), numFrames);
        // The path passes through the very state the model forces at the anchor frame.
        EXPECT_EQ (path[606], model.getForcedState (606)) << c.why;

        for (std::size_t frame = 607; frame < numFrames; ++frame)
        {
            const auto& state = decoder.space.getState (path[frame]);
            ASSERT_EQ (state.beatsPerBar, 3) << c.why << " frame " << frame;
            ASSERT_EQ (state.tempo, c.tempoAfter) << c.why << " frame " << frame;
            // Every step after the anchor must still be a transition the model allows, so the
            // constraint never creates a jump.
            ASSERT_TRUE (isTransition (decoder.transitions, path[frame - 1], path[frame])) << c.why << " frame " << frame;
        }
        // Restricting states must not leave any forward value infinite or NaN.
        for (const float value : decoder.decoder.getForwardValues())
            ASSERT_TRUE (std::isfinite (value)) << c.why;
    }
}

#pragma once

// Spaces, activations and a decoder shared by the decoder tests.

#include "analysis/decoder/AnchorConstrainedModel.h"
#include "analysis/decoder/HmmDecoder.h"
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/TavrinStateSpace.h"
#include "analysis/decoder/TempoAnchor.h"
#include "analysis/decoder/TransitionModel.h"
#include "analysis/network/NetworkTensor.h"

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace decoder_fixtures
{
/** The analyser's space: 10 ms frames, 60 to 240 bpm, 50 tempi asked for, bars of 3 and 4. */
inline tarvo::TavrinStateSpace makeDefaultSpace (bool sorted = true)
{
    return { 10, 60.0f, 240.0f, 50, { 3, 4 }, sorted };
}

/** A few hundred states: 50 ms frames, intervals of 20 down to 5 frames, bars of 2 and 3. */
inline tarvo::TavrinStateSpace makeSmallSpace (bool sorted = true)
{
    return { 50, 60.0f, 240.0f, 6, { 2, 3 }, sorted };
}

/** A beat peak every beatPeriod frames from firstPeak on, every beatsPerBar-th
    of them a downbeat peak; low beat activations everywhere else. */
inline tarvo::NetworkTensor makePeakActivations (std::size_t numFrames, std::size_t firstPeak,
                                                 std::size_t beatPeriod, std::size_t beatsPerBar)
{
    tarvo::NetworkTensor output (numFrames, 3);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        float beat = 0.01f, downbeat = 0.01f, none = 0.98f;
        if (frame >= firstPeak && (frame - firstPeak) % beatPeriod == 0)
        {
            const bool isDownbeat = ((frame - firstPeak) / beatPeriod) % beatsPerBar == 0;
            beat = isDownbeat ? 0.05f : 0.9f;
            downbeat = isDownbeat ? 0.9f : 0.05f;
            none = 0.05f;
        }
        output.at (frame, 0) = beat;
        output.at (frame, 1) = downbeat;
        output.at (frame, 2) = none;
    }
    return output;
}

/** Noisy activations around beat peaks 7, 9, 11 or 15 frames apart (at
    random, times gapScale), every third to fifth of them a downbeat peak: a
    path through them changes tempo and bar length. */
inline tarvo::NetworkTensor makeRandomPeakActivations (std::size_t numFrames, unsigned seed, std::size_t gapScale = 1)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> noise (0.02f, 0.3f);
    const std::size_t gaps[] = { 7, 9, 11, 15 };
    std::uniform_int_distribution<std::size_t> pickGap (0, 3);
    auto gap = [&] (std::mt19937& g) { return gaps[pickGap (g)] * gapScale; };
    std::uniform_int_distribution<std::size_t> barLength (3, 5);

    tarvo::NetworkTensor output (numFrames, 3);
    std::size_t nextPeak = gap (generator), beatsToDownbeat = 0;
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        float beat = noise (generator), downbeat = noise (generator), none = 1.0f;
        if (frame == nextPeak)
        {
            if (beatsToDownbeat == 0)
            {
                downbeat += 1.0f;
                beatsToDownbeat = barLength (generator);
            }
            else
            {
                beat += 1.0f;
            }
            --beatsToDownbeat;
            none = noise (generator);
            nextPeak += gap (generator);
        }
        const float total = beat + downbeat + none;
        output.at (frame, 0) = beat / total;
        output.at (frame, 1) = downbeat / total;
        output.at (frame, 2) = none / total;
    }
    return output;
}

/** A state space with its models and decoder, built as the analyser builds them. */
struct Decoder
{
    explicit Decoder (tarvo::TavrinStateSpace spaceToUse = makeDefaultSpace(), float transitionLambda = 180.0f,
                      float metreStayProbability = 0.95f)
        : space (std::move (spaceToUse)),
          transitions (space, transitionLambda, metreStayProbability),
          observations (space, 40.0f),
          decoder (transitions, observations)
    {
    }

    /** The state index of every frame. */
    std::vector<int> decode (const tarvo::NetworkTensor& output)
    {
        tarvo::Vector<int> path;
        decoder.decode (output, path);
        return { path.begin(), path.end() };
    }

    /** The same, with the search held to the tempo anchors. */
    std::vector<int> decodeConstrained (const tarvo::NetworkTensor& output, const std::vector<tarvo::TempoAnchor>& anchors)
    {
        const tarvo::AnchorConstrainedModel model (anchors, space, output);
        tarvo::Vector<int> path;
        decoder.decodeConstrained (output, path, model);
        return { path.begin(), path.end() };
    }

    /** The state of every frame. */
    std::vector<tarvo::BarPointerState> decodeStates (const tarvo::NetworkTensor& output)
    {
        std::vector<tarvo::BarPointerState> states;
        for (const int index : decode (output))
            states.push_back (space.getState (index));
        return states;
    }

    tarvo::TavrinStateSpace space;
    tarvo::TransitionModel transitions;
    tarvo::ObservationModel observations;
    tarvo::HmmDecoder decoder;
};

/** True when the model lets the pointer go from one state to the other in one frame. */
inline bool isTransition (const tarvo::TransitionModel& model, int from, int to)
{
    for (const int source : model.getPredecessors (to))
        if (source == from)
            return true;
    return false;
}

/** The frames of a path whose state is a beat or a downbeat. */
inline std::vector<std::size_t> beatFrames (const tarvo::TavrinStateSpace& space, const std::vector<int>& path,
                                            bool downbeatsOnly = false)
{
    std::vector<std::size_t> frames;
    for (std::size_t frame = 0; frame < path.size(); ++frame)
    {
        const auto& state = space.getState (path[frame]);
        if (state.isDownbeat || (! downbeatsOnly && state.isBeat))
            frames.push_back (frame);
    }
    return frames;
}
} // namespace decoder_fixtures

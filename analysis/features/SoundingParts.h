#pragma once

#include <cstddef>
#include <vector>

namespace tarvo
{
/** Frames [first, first + count) of a stream. */
struct FrameSpan
{
    std::size_t first = 0;
    std::size_t count = 0;

    std::size_t end() const noexcept { return first + count; }
};

/** A part of a stream that sounds, between silences. */
struct SoundingPart
{
    /** From the part's first frame at or above the silence level to its last. */
    FrameSpan sounding;
    /** The sounding frames with the silence next to them, up to a given length on
        either side and never more than half of a silence between two parts. */
    FrameSpan heard;
};

/** Where a stream sounds: the spans of frames at or above a silence level, split
    apart by silences longer than a longest rest.

    Silence before the first sounding frame and after the last one belongs to no
    part. A silence of at most longestRest frames between sounding frames is a
    rest in the music and stays inside its part; a longer one ends a part, and
    the next sounding frame starts another. Each part is heard with up to
    surroundingSilence frames of the silence before and after it, as a piece is
    heard with the silence that leads into it and out of it.
*/
std::vector<SoundingPart> findSoundingParts (const std::vector<double>& frameLevels, double silenceLevel,
                                             std::size_t longestRest, std::size_t surroundingSilence);

/** The stretches of frames that lie between, before and after the parts that
    findSoundingParts finds at a level, each longer than longestRest: where the
    stream stays below that level for longer than any rest in the music. */
std::vector<FrameSpan> findStretchesBelow (const std::vector<double>& frameLevels, double level, std::size_t longestRest);
} // namespace tarvo

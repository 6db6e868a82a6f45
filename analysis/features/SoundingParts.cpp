/*
 * Splits a stream's frame levels into sounding parts and the silences between them.
 * findSoundingParts groups frames at or above silenceLevel, joining those separated by rests of at
 * most longestRest frames. It then widens each part by up to surroundingSilence frames of the
 * silence around it, sharing the silence between neighbouring parts. findStretchesBelow runs the
 * same grouping with no widening and returns the gaps longer than longestRest.
 */
#include "analysis/features/SoundingParts.h"

#include <algorithm>

namespace tarvo
{
std::vector<SoundingPart> findSoundingParts (const std::vector<double>& frameLevels, double silenceLevel,
                                             std::size_t longestRest, std::size_t surroundingSilence)
{
    std::vector<SoundingPart> parts;
    for (std::size_t frame = 0; frame < frameLevels.size(); ++frame)
    {
        // Written as a negation so that a NaN level counts as silent.
        if (! (frameLevels[frame] >= silenceLevel))
            continue;
        // With longestRest 3 and a part ending before frame 5, a loud frame 8 joins it (rest 3)
        // while frame 9 starts a new part (rest 4).
        if (parts.empty() || frame - parts.back().sounding.end() > longestRest)
            parts.push_back ({ { frame, 0 }, {} });
        // The part reaches to this frame, taking in the rest frames before it.
        parts.back().sounding.count = frame + 1 - parts.back().sounding.first;
    }

    // The silence between two parts is shared out between them, half each at most.
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        const auto silenceBefore = parts[p].sounding.first - (p == 0 ? 0 : parts[p - 1].sounding.end());
        const auto silenceAfter = (p + 1 == parts.size() ? frameLevels.size() : parts[p + 1].sounding.first) - parts[p].sounding.end();
        // The outer silences go to the first and last parts alone; a gap between parts is halved,
        // so with a gap of 7 and surroundingSilence 5 each part takes 3.
        const auto before = std::min (surroundingSilence, p == 0 ? silenceBefore : silenceBefore / 2);
        const auto after = std::min (surroundingSilence, p + 1 == parts.size() ? silenceAfter : silenceAfter / 2);
        parts[p].heard = { parts[p].sounding.first - before, before + parts[p].sounding.count + after };
    }
    return parts;
}

std::vector<FrameSpan> findStretchesBelow (const std::vector<double>& frameLevels, double level, std::size_t longestRest)
{
    const auto parts = findSoundingParts (frameLevels, level, longestRest, 0);
    std::vector<FrameSpan> stretches;
    std::size_t start = 0;
    for (std::size_t p = 0; p <= parts.size(); ++p)
    {
        const auto end = p < parts.size() ? parts[p].sounding.first : frameLevels.size();
        // Gaps inside a part are never longer than longestRest and gaps between parts always are,
        // so only the leading and trailing silences, or the whole stream when nothing sounds, can
        // be left out here.
        if (end - start > longestRest)
            stretches.push_back ({ start, end - start });
        if (p < parts.size())
            start = parts[p].sounding.end();
    }
    return stretches;
}
} // namespace tarvo

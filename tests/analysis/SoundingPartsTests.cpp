#include "analysis/features/SoundingParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvo::findSoundingParts;

namespace
{
/** Frame levels from a picture of the stream: '#' sounds (level 1), '.' is silence (level 0.1). */
std::vector<double> levels (const std::string& picture)
{
    std::vector<double> frameLevels;
    for (const char frame : picture)
        frameLevels.push_back (frame == '#' ? 1.0 : 0.1);
    return frameLevels;
}

/** The parts as a picture of the same length: 'A', 'B', ... over the sounding frames of each
    part, 'a', 'b', ... over the silence it is heard with. */
std::string pictureOf (const std::vector<tarvo::SoundingPart>& parts, std::size_t numFrames)
{
    std::string picture (numFrames, '.');
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        picture.replace (parts[p].heard.first, parts[p].heard.count, parts[p].heard.count, static_cast<char> ('a' + p));
        picture.replace (parts[p].sounding.first, parts[p].sounding.count, parts[p].sounding.count, static_cast<char> ('A' + p));
    }
    return picture;
}
} // namespace

TEST (SoundingParts, SilenceAroundTheMusicIsLeftOutAndLongSilencesSplitIt)
{
    // The longest rest is 3 frames, and a part is heard with up to 2 frames of silence on either side.
    const struct
    {
        const char* why;
        const char* stream;
        const char* parts;
    } cases[] = {
        { "sound throughout: one part, the whole stream", "#########", "AAAAAAAAA" },
        { "silence throughout: no part", ".........", "........." },
        { "no frames: no part", "", "" },
        { "silence before and after is heard in part", ".....####...", "...aaAAAAaa." },
        { "rests of up to the longest rest stay inside the part", "##.##...##", "AAAAAAAAAA" },
        { "a longer silence splits the stream, and each side hears half of it", "##....##", "AAaabbBB" },
        { "an odd silence: the middle frame is heard by neither", "##.....##", "AAaa.bbBB" },
        { "one sounding frame alone is a part", "....#.......##", "..aaAaa...bbBB" },
        { "three parts", "#....#.#.....##", "AaabbBBBbb.ccCC" },
    };
    for (const auto& c : cases)
    {
        const auto frameLevels = levels (c.stream);
        EXPECT_EQ (pictureOf (findSoundingParts (frameLevels, 0.5, 3, 2), frameLevels.size()), c.parts) << c.why;
    }
}

TEST (SoundingParts, AFrameAtTheSilenceLevelSounds)
{
    const std::vector<double> frameLevels { 0.0, 0.5, 0.4999, 0.5 };
    const auto parts = findSoundingParts (frameLevels, 0.5, 0, 0);
    ASSERT_EQ (parts.size(), 2u);
    EXPECT_EQ (parts[0].sounding.first, 1u);
    EXPECT_EQ (parts[0].sounding.count, 1u);
    EXPECT_EQ (parts[1].sounding.first, 3u);
}

TEST (SoundingParts, StretchesBelowALevelAreThoseLongerThanARest)
{
    // The longest rest is 3 frames: '#' lies at or above the level, '.' below it. The
    // stretches are marked 'x'.
    const struct
    {
        const char* why;
        const char* stream;
        const char* stretches;
    } cases[] = {
        { "nothing below the level: no stretch", "#########", "........." },
        { "everything below it: one stretch", "......", "xxxxxx" },
        { "no frames: no stretch", "", "" },
        { "before, between and after the parts", "....##....#.....", "xxxx..xxxx.xxxxx" },
        { "a rest is no stretch", "##...##", "......." },
        { "a rest before the first or after the last part is none either", "...##...", "........" },
    };
    for (const auto& c : cases)
    {
        const auto frameLevels = levels (c.stream);
        std::string picture (frameLevels.size(), '.');
        for (const auto& stretch : tarvo::findStretchesBelow (frameLevels, 0.5, 3))
            picture.replace (stretch.first, stretch.count, stretch.count, 'x');
        EXPECT_EQ (picture, c.stretches) << c.why;
    }
}

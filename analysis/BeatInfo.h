#pragma once

/** One beat of the analysis results. */
struct BeatInfo
{
    /** Seconds from the start of the stream. */
    float time = 0.0f;
    /** Position of the beat in its bar: 1 on a downbeat, counting up; beats
        before the first downbeat count up to the first bar's length. */
    int beatInBar = 0;
    /** Number of beats in the bar that holds the beat. */
    int beatsInBar = 0;
};

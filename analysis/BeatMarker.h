#pragma once

/** What the application keeps of one analysed beat: where it lies and whether it opens a bar.

    The analysis job builds one per beat; the metronome clicks on them and the waveform view
    draws them.
*/
struct BeatMarker
{
    /** The beat's time in seconds from the start of the file. */
    float time = 0.0f;
    /** True when the beat is the first of its bar. */
    bool isDownbeat = false;
};

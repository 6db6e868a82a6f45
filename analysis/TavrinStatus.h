#pragma once

/** The result of every function of the analysis handle interface. */
enum class TavrinStatus : int
{
    ok = 0,                   ///< success
    outOfMemory = 1,          ///< an allocation failed
    invalidArgument = 2,      ///< a bad sample rate, channel count, block size, channel array or sample count
    invalidHandle = 3,        ///< the handle holds no analyser
    noAudioProcessed = 4,     ///< finish was asked before any audio was processed
    alreadyFinished = 5,      ///< audio or a further finish after a final finish
    noNetworkOutput = 6,      ///< analyse was asked before any finish produced network output
    notAnalysed = 7,          ///< results were asked before an analyse
    noBeats = 8,              ///< the last analyse found no beat, or too few to measure a tempo
    stopped = 9,              ///< a finish or an analyse was stopped on request before it ended
    invalidTempoRange = 12,   ///< the tempo range is outside 50 to 250 bpm or too narrow
    invalidBeatsPerBar = 13,  ///< a bar length outside 1 to 10
    unexpectedException = 15  ///< any other failure inside the analysis
};

/** The enumerator's name ("ok", "outOfMemory", ...); "unknown" for other values. */
const char* toString (TavrinStatus status) noexcept;

// Analyses audio files through the analysis handle interface exactly as the
// application does (blocks of 1024 samples, tempo 60 to 240 bpm, the default
// bar lengths) and prints one JSON object per file on one line:
//
//   {"file", "level", "audio_seconds", "sample_rate", "channels",
//    "seconds": {"read", "features", "network", "decode", "total"},
//    "peak_rss_mb", "tempo", "beats": [[time, beatInBar, beatsInBar], ...],
//    "parts": [{"frames", "heard": [first, end], "sounding": [first, end],
//               "stream_level": {"typical", "loudest"}, "gain",
//               "pulse": {"typical", "moments", "contrast", "beat_share",
//                         "repetition", "onset_share"}}, ...],
//    "quiet": [{"frames", "heard", "sounding", "stream_level", "gain", "pulse",
//               "beats"}, ...],
//    "status"}
//
// "parts" lists the sounding parts of the stream (AnalysisCore::getSoundingParts;
// empty for silence, null when no finish ran), each analysed on its own: the
// number of frames it was heard over, those frames and the sounding ones among
// them (first frame, frame after the last), its level (LevelScaledFeatures::
// levelOf), the gain that brought it to the reference level the network hears
// every part at, and what the analysis measured of the pulse in its sounding
// frames and the beats decoded there, judged for the number of frames heard
// (PulseEvidence::Measures: the median activation, the level three separate
// moments reach, the mean activation at the decoded beats above the median, the
// share of the activation at the decoded beats, how closely the activation
// repeats after 2 to 20 s, the share of the strong moments that begin a sound),
// or null when the decoder did not run on it.
//
// "quiet" lists the parts of the stretches far below the music that were heard
// and judged alone before the sounding parts were found (AnalysisCore::
// getQuietParts), with the same fields; "beats" says whether one held a beat of
// its own and stayed in the music (false: it is silence).
//
// "level" is the processor level of the operation table the analysis ran on
// (0 generic, 3 SSE2, 4 SSE3, 5 SSE4, 6 AVX). "status" is the name of the
// handle interface's status ("ok" on success), or "unreadable" when no reader
// opens the file. Every later measurement of speed and accuracy reads this
// output: keep it stable.
//
//     analysis_bench [--threads N] [--levels best,0] [--] file...
//
// --levels analyses every file once per level of the list ("best", or a level
// 0 to 6 that caps the table's level), highest first and all files of a level
// before the next: the table's level can only be lowered within a process.
//
// Exit status: 0 when every file's status is "ok", 1 when any other status was
// printed (every file's line is printed first), 2 for a usage error.
#include "formats/AudioFormatRegistration.h"
#include "formats/ChunkedReader.h"
#include "analysis/TavrinAnalyser.h"
#include "analysis/TavrinHandle.h"
#include "analysis/features/LevelScaledFeatures.h"
#include "vectorops/OperationTable.h"

#include <nlohmann/json.hpp>

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 1024;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

struct Timings
{
    double read = 0.0, features = 0.0, network = 0.0, decode = 0.0;
};

nlohmann::json toJson (const tarvo::PulseEvidence::Measures& pulse)
{
    return { { "typical", pulse.typicalLevel }, { "moments", pulse.momentLevel }, { "contrast", pulse.beatContrast },
             { "beat_share", pulse.beatShare }, { "repetition", pulse.repetition }, { "onset_share", pulse.onsetShare } };
}

nlohmann::json toJson (const tarvo::AnalysisCore::Part& part, const std::optional<tarvo::PulseEvidence::Measures>& pulse)
{
    const auto& level = part.level;
    const auto& frames = part.frames;
    return { { "frames", frames.heard.count },
             { "heard", { frames.heard.first, frames.heard.end() } },
             { "sounding", { frames.sounding.first, frames.sounding.end() } },
             { "stream_level", { { "typical", level.typical }, { "loudest", level.loudest } } },
             { "gain", tarvo::LevelScaledFeatures::gainToReference (level) },
             { "pulse", pulse ? toJson (*pulse) : nlohmann::json() } };
}

nlohmann::json analyseFile (const std::string& path)
{
    const auto totalStart = Clock::now();
    nlohmann::json result;
    result["file"] = path;
    result["level"] = trvfCurrentLevel;

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    Timings timings;
    auto stageStart = Clock::now();
    std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (formats, juce::File (juce::String (path))));
    timings.read += secondsSince (stageStart);

    const auto finish = [&] (const std::string& status)
    {
        result["seconds"] = { { "read", timings.read }, { "features", timings.features }, { "network", timings.network },
                              { "decode", timings.decode }, { "total", secondsSince (totalStart) } };
        result["peak_rss_mb"] = peakResidentMegabytes();
        result["status"] = status;
        return result;
    };

    if (reader == nullptr || reader->numChannels < 1)
    {
        result["tempo"] = nullptr;
        result["beats"] = nlohmann::json::array();
        return finish ("unreadable");
    }

    const auto numChannels = static_cast<int> (reader->numChannels);
    const auto length = reader->lengthInSamples;
    result["audio_seconds"] = static_cast<double> (length) / reader->sampleRate;
    result["sample_rate"] = reader->sampleRate;
    result["channels"] = numChannels;
    result["tempo"] = nullptr;
    result["beats"] = nlohmann::json::array();
    result["parts"] = nullptr;
    result["quiet"] = nullptr;

    TavrinHandle handle;
    auto status = tavrinCreate (&handle, static_cast<float> (reader->sampleRate), numChannels, blockSize, 60.0f, 240.0f, {});

    ChunkedReader blocks (*reader, blockSize, 64 * blockSize); // as the application reads
    for (juce::int64 position = 0; status == TavrinStatus::ok && position < length; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, length - position));
        stageStart = Clock::now();
        const float* const* channels = nullptr;
        blocks.read (position, n, channels);
        timings.read += secondsSince (stageStart);

        stageStart = Clock::now();
        status = tavrinProcess (&handle, channels, n);
        timings.features += secondsSince (stageStart);
    }

    if (status == TavrinStatus::ok)
    {
        stageStart = Clock::now();
        status = tavrinFinish (&handle, true);
        timings.network = secondsSince (stageStart);
    }

    if (status == TavrinStatus::ok)
    {
        stageStart = Clock::now();
        std::vector<BeatInfo> beats;
        float tempo = 0.0f;
        status = tavrinAnalyse (&handle);
        if (status == TavrinStatus::ok)
            status = tavrinGetBeats (&handle, &beats);
        const auto tempoStatus = status == TavrinStatus::ok ? tavrinGetTempo (&handle, &tempo) : status;
        timings.decode = secondsSince (stageStart);

        for (const auto& beat : beats)
            result["beats"].push_back ({ beat.time, beat.beatInBar, beat.beatsInBar });
        if (tempoStatus == TavrinStatus::ok)
            result["tempo"] = tempo;
        const auto& core = handle.analyser->getCore();
        if (core.hasNetworkOutput())
        {
            result["parts"] = nlohmann::json::array();
            const auto& parts = core.getSoundingParts();
            const auto& pulses = core.getPulseMeasures();
            for (std::size_t p = 0; p < parts.size(); ++p)
                result["parts"].push_back (toJson (parts[p], p < pulses.size() ? pulses[p] : std::nullopt));
            result["quiet"] = nlohmann::json::array();
            for (const auto& quiet : core.getQuietParts())
            {
                auto judged = toJson (quiet.part, quiet.pulse);
                judged["beats"] = quiet.hasBeats;
                result["quiet"].push_back (std::move (judged));
            }
        }
    }

    tavrinDestroy (&handle);
    return finish (toString (status));
}

void printUsage (std::FILE* stream, const char* program)
{
    std::fprintf (stream,
                  "usage: %s [--threads N] [--levels best,0,...] [--] file...\n"
                  "Analyses each audio file as the application does and prints one JSON line per file.\n"
                  "  --threads N  analyse N files at once\n"
                  "  --levels L   analyse every file at each processor level of the list: \"best\" or\n"
                  "               levels 0 to 6, separated by commas\n"
                  "Exits with 1 when any file's status is not \"ok\", 2 on a usage error.\n",
                  program);
}

/** The levels of a --levels list ("best" as trvfLevelBest), highest first; nothing when one is not a level. */
std::optional<std::vector<TrvfCpuLevel>> parseLevels (const std::string& list)
{
    std::vector<TrvfCpuLevel> levels;
    std::istringstream items (list);
    for (std::string item; std::getline (items, item, ',');)
    {
        if (item == "best")
        {
            levels.push_back (trvfLevelBest);
            continue;
        }
        if (item.size() != 1 || item[0] < '0' || item[0] > '6')
            return std::nullopt;
        levels.push_back (item[0] - '0');
    }
    if (levels.empty())
        return std::nullopt;
    // "best" first, then the caps from the highest down.
    std::stable_sort (levels.begin(), levels.end(), [] (TrvfCpuLevel a, TrvfCpuLevel b) {
        return (a == trvfLevelBest ? 7 : a) > (b == trvfLevelBest ? 7 : b);
    });
    return levels;
}

/** Analyses every file on numThreads threads (one handle each); the lines come out as files finish.
    Returns whether every file's status was "ok". */
bool analyseAll (const std::vector<std::string>& files, int numThreads)
{
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> allOk { true };
    std::mutex output;
    const auto work = [&]
    {
        for (std::size_t index = next++; index < files.size(); index = next++)
        {
            const auto result = analyseFile (files[index]);
            if (result["status"] != "ok")
                allOk = false;
            const auto line = result.dump();
            const std::lock_guard<std::mutex> lock (output);
            std::printf ("%s\n", line.c_str());
            std::fflush (stdout);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 1; t < numThreads; ++t)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();
    return allOk;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> files;
    std::vector<TrvfCpuLevel> levels { trvfLevelBest };
    int numThreads = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-')
        {
            files.push_back (argument);
        }
        else if (argument == "--")
        {
            optionsEnded = true;
        }
        else if (argument == "--help" || argument == "-h")
        {
            printUsage (stdout, argv[0]);
            return 0;
        }
        else if (argument == "--threads" && i + 1 < argc && std::atoi (argv[i + 1]) >= 1)
        {
            numThreads = std::atoi (argv[++i]);
        }
        else if (argument == "--levels" && i + 1 < argc && parseLevels (argv[i + 1]).has_value())
        {
            levels = *parseLevels (argv[++i]);
        }
        else
        {
            std::fprintf (stderr, "%s: unknown option or missing value: %s\n", argv[0], argument.c_str());
            printUsage (stderr, argv[0]);
            return 2;
        }
    }
    if (files.empty())
    {
        printUsage (stderr, argv[0]);
        return 2;
    }

    // The table's level only goes down within a process, so the list runs from
    // the highest level; no analysis runs while it changes.
    bool allOk = true;
    for (const TrvfCpuLevel level : levels)
    {
        trvfInit (level);
        allOk = analyseAll (files, numThreads) && allOk;
    }
    return allOk ? 0 : 1;
}

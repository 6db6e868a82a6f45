// Plays a file through the application's playback chain, faster than real time, and checks the
// metronome's output against the file's beats.
//
//     metronome_capture FILE [--rate HZ] [--block SAMPLES] [--level L] [--jumps SECONDS] [--dump RAW]
//
// The file is analysed as the application analyses it; then its reader, the transport that
// resamples it to the output rate (44100 Hz unless --rate says otherwise) and the metronome
// (level 1 unless --level) render it block by block (512 samples unless --block), the metronome
// before the transport as in the engine's mixer. Only the metronome's output is recorded. With
// --jumps, the play position is moved every that many seconds of output to a pseudo-random
// place in the file, as a seek or a cue would move it (50 times, then the file plays to its end). --dump writes the metronome's output
// (first channel, 32-bit floats) to a file.
//
// Every beat that was played over should be clicked once, with the whole click at its level
// (the metronome level, times 0.3 on beats that are not downbeats). Prints one JSON line: the
// beats played over, the clicks heard, and the beats missed, clicked twice or more, clicked
// with a part of the click at another level, the largest offset of a click from its beat, and
// the times of the first few faults.

#include "FileAnalysis.h"
#include "FiniteSampleSource.h"
#include "MetronomeAudioSource.h"
#include "formats/AudioFormatRegistration.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Options
{
    juce::File file;
    double outputRate = 44100.0;
    int blockSize = 512;
    float level = 1.0f;
    double jumpSeconds = 0.0;
    juce::File dump;
};

bool parseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;

        if (argument == "--rate" && hasValue)
            options.outputRate = std::atof (argv[++i]);
        else if (argument == "--block" && hasValue)
            options.blockSize = std::atoi (argv[++i]);
        else if (argument == "--level" && hasValue)
            options.level = (float) std::atof (argv[++i]);
        else if (argument == "--jumps" && hasValue)
            options.jumpSeconds = std::atof (argv[++i]);
        else if (argument == "--dump" && hasValue)
            options.dump = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (argument.rfind ("--", 0) != 0 && options.file == juce::File())
            options.file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        else
            return false;
    }

    return options.file.existsAsFile() && options.outputRate >= 8000.0 && options.blockSize > 0
        && options.level >= 0.0f && options.jumpSeconds >= 0.0;
}

// A stretch of the output that played the file from one place on without a jump.
struct PlayedStretch
{
    size_t firstOutputSample;
    size_t endOutputSample;
    double fileTime; // of the first output sample
};

// The click as the metronome makes it at this rate, before its level.
std::vector<float> referenceClick (double outputRate)
{
    juce::AudioBuffer<float> buffer (2, MetronomeAudioSource::clickLength + 2);
    buffer.clear();
    juce::AudioTransportSource stopped;
    MetronomeAudioSource metronome;
    metronome.prepareToPlay (buffer.getNumSamples(), outputRate);
    metronome.setVolume (1.0f);

    // The click is rendered only while a transport plays: play a second of silence.
    juce::AudioBuffer<float> silence (1, (int) outputRate);
    silence.clear();
    juce::MemoryAudioSource source (silence, false);
    stopped.setSource (&source);
    stopped.prepareToPlay (buffer.getNumSamples(), outputRate);
    stopped.start();
    metronome.setPositionSource (&stopped);
    metronome.setBeats ({ { 0.0f, true } });
    metronome.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    stopped.setSource (nullptr);

    const auto* samples = buffer.getReadPointer (0);
    return { samples, samples + MetronomeAudioSource::clickLength };
}

std::string listTimes (const std::vector<double>& times)
{
    std::string text = "[";

    for (size_t i = 0; i < times.size() && i < 8; ++i)
        text += (i > 0 ? ", " : "") + juce::String (times[i], 3).toStdString();

    return text + "]";
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parseOptions (argc, argv, options))
    {
        std::cerr << "usage: metronome_capture FILE [--rate HZ] [--block SAMPLES] [--level L] [--jumps SECONDS] [--dump RAW]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    FileAnalysis analysis;
    AnalysisProgress progress;

    if (const auto result = analysis.analyse (options.file, progress); result.outcome != AnalysisOutcome::analysed)
    {
        std::cerr << "cannot analyse " << options.file.getFullPathName() << ": " << result.problem << "\n";
        return 1;
    }

    const auto& beats = analysis.getBeatMarkers();
    const auto info = analysis.getFileInfo();

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (formats, options.file));

    if (reader == nullptr)
    {
        std::cerr << "cannot open " << options.file.getFullPathName() << "\n";
        return 1;
    }

    FiniteSampleSource fileSource (std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true));
    juce::AudioTransportSource transport;
    MetronomeAudioSource metronome;
    transport.setSource (&fileSource, 0, nullptr, info.sampleRate);
    transport.prepareToPlay (options.blockSize, options.outputRate);
    metronome.prepareToPlay (options.blockSize, options.outputRate);
    metronome.setPositionSource (&transport);
    metronome.setBeats (beats);
    metronome.setVolume (options.level);
    transport.start();

    std::vector<float> output;
    std::vector<PlayedStretch> stretches { { 0, 0, 0.0 } };
    juce::AudioBuffer<float> metronomeBlock (2, options.blockSize);
    juce::AudioBuffer<float> musicBlock (2, options.blockSize);
    const double fileSeconds = (double) info.lengthInSamples / info.sampleRate;
    const auto jumpBlocks = (size_t) std::llround (options.jumpSeconds * options.outputRate / options.blockSize);
    juce::Random random (1);
    constexpr size_t maximumJumps = 50; // then the file plays to its end

    for (size_t block = 1; transport.isPlaying(); ++block)
    {
        metronomeBlock.clear();
        metronome.getNextAudioBlock (juce::AudioSourceChannelInfo (metronomeBlock));
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (musicBlock));
        output.insert (output.end(), metronomeBlock.getReadPointer (0), metronomeBlock.getReadPointer (0) + options.blockSize);
        stretches.back().endOutputSample = output.size();

        if (jumpBlocks > 0 && block % jumpBlocks == 0 && stretches.size() <= maximumJumps)
        {
            const double target = random.nextDouble() * fileSeconds * 0.9;
            transport.setPosition (target);
            stretches.push_back ({ output.size(), output.size(), transport.getCurrentPosition() });
        }
    }

    transport.setSource (nullptr);

    if (options.dump != juce::File())
        options.dump.replaceWithData (output.data(), output.size() * sizeof (float));

    // The clicks: each starts with a sample faded to nothing, so the sample before the first
    // that sounds. A click runs 40 samples; sound right after it is another click.
    const auto click = referenceClick (options.outputRate);
    struct Click
    {
        size_t start;
        float peak;
        bool matched = false;
    };
    std::vector<Click> clicks;

    for (size_t i = 1; i < output.size(); ++i)
    {
        if (output[i] == 0.0f)
            continue;

        Click heard { i - 1, 0.0f };
        const size_t end = std::min (output.size(), heard.start + MetronomeAudioSource::clickLength);

        for (size_t j = heard.start; j < end; ++j)
            heard.peak = std::max (heard.peak, std::abs (output[j]));

        clicks.push_back (heard);
        i = end - 1;
    }

    const float clickPeak = *std::max_element (click.begin(), click.end());
    int played = 0, once = 0, missed = 0, doubled = 0, wrongLevel = 0;
    double largestOffset = 0.0;
    std::vector<double> missedTimes, doubledTimes, wrongLevelTimes;
    const double matchWindow = 0.005; // seconds either side of a beat

    for (const auto& stretch : stretches)
    {
        const double endTime = stretch.fileTime + (double) (stretch.endOutputSample - stretch.firstOutputSample) / options.outputRate;

        for (const auto& beat : beats)
        {
            // Beats within a click's length of a stretch's end may be cut by the jump.
            if (beat.time < stretch.fileTime || beat.time >= endTime - MetronomeAudioSource::clickLength / options.outputRate)
                continue;

            ++played;
            const double expected = (double) stretch.firstOutputSample + (beat.time - stretch.fileTime) * options.outputRate;
            const float gain = options.level * (beat.isDownbeat ? 1.0f : 0.3f);
            int heard = 0;
            bool whole = true;
            float peak = 0.0f;

            for (auto& c : clicks)
            {
                if (c.start < stretch.firstOutputSample || c.start >= stretch.endOutputSample
                    || std::abs ((double) c.start - expected) > matchWindow * options.outputRate)
                    continue;

                ++heard;
                c.matched = true;
                peak = std::max (peak, c.peak);
                largestOffset = std::max (largestOffset, std::abs ((double) c.start - expected) / options.outputRate);

                for (size_t j = 0; j < click.size() && c.start + j < output.size(); ++j)
                    whole = whole && std::abs (output[c.start + j] - click[j] * gain) <= 1.0e-6f;
            }

            if (gain == 0.0f)
                heard = 1; // a silent metronome clicks nothing that can be heard

            if (heard == 0)
                ++missed, missedTimes.push_back (beat.time);
            else if (heard > 1 || peak > clickPeak * gain * 1.001f) // twice, or twice on one sample
                ++doubled, doubledTimes.push_back (beat.time);
            else if (! whole)
                ++wrongLevel, wrongLevelTimes.push_back (beat.time);
            else
                ++once;
        }
    }

    const auto unmatched = std::count_if (clicks.begin(), clicks.end(), [] (const Click& c) { return ! c.matched; });

    std::printf ("{\"file\": \"%s\", \"file_rate\": %g, \"output_rate\": %g, \"block\": %d, \"level\": %g, "
                 "\"stretches\": %zu, \"beats_played\": %d, \"clicks\": %zu, \"clicked_once_whole\": %d, "
                 "\"missed\": %d, \"doubled\": %d, \"not_at_level\": %d, \"clicks_off_beats\": %lld, "
                 "\"largest_offset_ms\": %.3f, \"missed_at\": %s, \"doubled_at\": %s, \"not_at_level_at\": %s}\n",
                 options.file.getFileName().toRawUTF8(), info.sampleRate, options.outputRate, options.blockSize,
                 (double) options.level, stretches.size(), played, clicks.size(), once, missed, doubled, wrongLevel,
                 (long long) unmatched, largestOffset * 1000.0, listTimes (missedTimes).c_str(),
                 listTimes (doubledTimes).c_str(), listTimes (wrongLevelTimes).c_str());
    return 0;
}

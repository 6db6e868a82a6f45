// Loads one audio file into the application's main component as a drop does
// (null audio output; needs an X display, e.g. xvfb-run) and prints one JSON
// line: the seconds from the drop to the beat markers, the seconds until the
// waveform is fully drawn, the number of markers and the process's peak
// resident memory in MB.
//
//     app_load_bench file
#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace
{
double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_maxrss) / 1024.0;
}

juce::JUCEApplicationBase* createNoApplication()
{
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s file\n", argv[0]);
        return 2;
    }
    // As the application: JUCE's X11 error handlers, a message thread.
    juce::JUCEApplicationBase::createInstance = &createNoApplication;
    const juce::ScopedJuceInitialiser_GUI juce;

    int markers = 0;
    double toMarkers = 0.0, toWaveform = 0.0;
    {
        juce::Component window;
        MainComponent main { AudioOutputChoice::nullDeviceOnly };
        main.getEngine().showProblem = [] (const juce::String& title, const juce::String& message)
        { std::fprintf (stderr, "%s: %s\n", title.toRawUTF8(), message.toRawUTF8()); };
        window.addAndMakeVisible (main);

        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        main.filesDropped ({ juce::String (argv[1]) }, 10, 10);
        toMarkers = std::chrono::duration<double> (Clock::now() - start).count();
        markers = static_cast<int> (main.getEngine().getBeatMarkers().size());

        while (! main.getWaveformView().getDrawnZone().getThumbnail().isFullyLoaded())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        toWaveform = std::chrono::duration<double> (Clock::now() - start).count();
    }
    std::printf ("{\"file\": \"%s\", \"seconds_to_markers\": %.3f, \"seconds_to_waveform\": %.3f, \"markers\": %d, "
                 "\"peak_rss_mb\": %.1f}\n",
                 argv[1], toMarkers, toWaveform, markers, peakResidentMegabytes());
    return markers > 0 ? 0 : 1;
}

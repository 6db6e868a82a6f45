#include "ProcessFileWindow.h"

namespace
{
// A negative time-out makes a cancel wait for the thread to end on its own.
constexpr int waitUntilTheJobEnds = -1;

// Passes the window's request to end its thread (a cancel, on the GUI thread) on to the
// job at once, also while the job is inside the network or the decoder, where it calls
// no progress callback.
class StopOnExitSignal : private juce::Thread::Listener
{
public:
    StopOnExitSignal (juce::Thread& threadToWatch, std::atomic<bool>& flagToSet)
        : thread (threadToWatch), flag (flagToSet)
    {
        thread.addListener (this);
        if (thread.threadShouldExit())
            flag.store (true);
    }

    ~StopOnExitSignal() override { thread.removeListener (this); }

private:
    void exitSignalSent() override { flag.store (true); }

    juce::Thread& thread;
    std::atomic<bool>& flag;
};
} // namespace

ProcessFileWindow::ProcessFileWindow (const juce::File& fileToAnalyse, FileAnalysis& analysisToFill)
    : juce::ThreadWithProgressWindow ("Analyse", true, true, waitUntilTheJobEnds),
      file (fileToAnalyse),
      analysis (analysisToFill)
{
}

ProcessFileWindow::~ProcessFileWindow() = default;

void ProcessFileWindow::run()
{
    AnalysisProgress progress;
    progress.onProgress = [this, &progress] { onAnalysisProgress (progress); };
    const StopOnExitSignal stopOnCancel (*this, progress.shouldStop);
    result = analysis.analyse (file, progress);
}

AnalysisResult ProcessFileWindow::getResult() const
{
    return result;
}

void ProcessFileWindow::onAnalysisProgress (AnalysisProgress& progress)
{
    setProgress (progress.progress.load());
    progress.shouldStop.store (threadShouldExit());
}

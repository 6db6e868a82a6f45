#include "ProcessFileWindow.h"

namespace
{
// A negative time-out makes a cancel wait for the thread to end on its own.
constexpr int waitUntilTheJobEnds = -1;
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

#pragma once

#include "AnalysisJob.h"
#include "FileAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The modal "Analyse" window with a progress bar and a cancel button, and the thread on
    which the analysis job runs while it is shown.

    runThread() shows the window, runs the job on the window's thread and returns once the
    job has ended; the window polls the job's progress every 100 ms. Cancel asks the job to
    stop at its next block, or at the next frame of the network or the decoder once the file
    is read, and then waits for it: the job owns the analysis processor until it ends, so it
    is never abandoned or killed.
*/
class ProcessFileWindow : public juce::ThreadWithProgressWindow
{
public:
    /** Prepares the window for the file; nothing runs before runThread(). */
    ProcessFileWindow (const juce::File& fileToAnalyse, FileAnalysis& analysisToFill);
    ~ProcessFileWindow() override;

    /** Runs the analysis job (the window's thread). */
    void run() override;

    /** How the job ended; valid once runThread() has returned. */
    AnalysisResult getResult() const;

private:
    void onAnalysisProgress (AnalysisProgress& progress);

    const juce::File file;
    FileAnalysis& analysis;
    AnalysisResult result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessFileWindow)
};

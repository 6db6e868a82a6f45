#pragma once

#include "MainAppWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object: opens the main window when the program starts and quits when the
    window is closed. Every start runs its own process with its own window.
*/
class QuenvoDemoApplication : public juce::JUCEApplication
{
public:
    QuenvoDemoApplication();

    /** Deletes the main window. */
    ~QuenvoDemoApplication() override;

    /** Returns "SDK Demo". */
    const juce::String getApplicationName() override;

    /** Returns "0.1.0". */
    const juce::String getApplicationVersion() override;

    /** Returns true: starting the program again opens another window. */
    bool moreThanOneInstanceAllowed() override;

    /** Opens the main window; the command line is not read. */
    void initialise (const juce::String& commandLine) override;

    /** Does nothing: the window goes with the application object. */
    void shutdown() override;

    /** Does nothing. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Quits, unless a modal window such as the "Analyse" window is open or a main window is
        choosing or loading a file: their loops run inside the main loop and have to end first,
        so the request is ignored, as a window blocked by a modal one ignores its close button.
    */
    void systemRequestedQuit() override;

private:
    std::unique_ptr<MainAppWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenvoDemoApplication)
};

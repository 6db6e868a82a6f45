#pragma once

#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application's one window: 600 x 300 in the middle of the main display, resizable from
    there up to the display's size, with the platform's title bar and a MainComponent as its
    content. Its title names the analysis library and, once a file is loaded, the file.

    Closing it asks the application to quit, which it refuses while a file is being chosen
    or loaded.
*/
class MainAppWindow : public juce::DocumentWindow
{
public:
    /** Builds the content and shows the window. */
    explicit MainAppWindow (AudioOutputChoice outputChoice = AudioOutputChoice::defaultDeviceElseNull);

    /** Deletes the content before the window itself goes. */
    ~MainAppWindow() override;

    /** Asks the running application to quit (see QuenvoDemoApplication::systemRequestedQuit). */
    void closeButtonPressed() override;

    /** The window's content. */
    MainComponent& getMainComponent() noexcept;

private:
    std::unique_ptr<MainComponent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAppWindow)
};

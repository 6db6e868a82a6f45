/*
 * Builds the window around a MainComponent it owns, centres it on the primary display and passes
 * the keyboard focus to the content. Closing the window forwards a quit request to the
 * application.
 */
#include "MainAppWindow.h"

#include "ApplicationInfo.h"
#include "WindowTitle.h"

namespace
{
const juce::Colour windowBackground { 0xffd3d3d3 };
constexpr int initialWidth = 600;
constexpr int initialHeight = 300;
} // namespace

MainAppWindow::MainAppWindow (AudioOutputChoice outputChoice)
    : juce::DocumentWindow (applicationinfo::name, windowBackground, juce::DocumentWindow::allButtons, true)
{
    content = std::make_unique<MainComponent> (outputChoice);

    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Centres the window in the display's usable area: for a 1920 x 1040 area at 0,0 it sits at
    // 660, 370.
    setBounds (userArea.getX() + userArea.getWidth() / 2 - initialWidth / 2,
               userArea.getY() + userArea.getHeight() / 2 - initialHeight / 2,
               initialWidth, initialHeight);
    setVisible (true);
    setResizeLimits (initialWidth, initialHeight, userArea.getWidth(), userArea.getHeight());
    setResizable (true, false);
    setUsingNativeTitleBar (true);

    if (const auto title = makeTitleText(); getName() != title)
        setName (title);

    // The window only shows the content and keeps its own size; the unique_ptr keeps ownership.
    setContentNonOwned (content.get(), false);

    // The window hands the keyboard focus on to its content whenever it gets it, so that the
    // space key reaches the main component without a click first.
    setWantsKeyboardFocus (false);
    content->grabKeyboardFocus();
}

MainAppWindow::~MainAppWindow()
{
    // Detaches the content before deleting it, so the window never holds a deleted child.
    clearContentComponent();
    content.reset();
}

void MainAppWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

MainComponent& MainAppWindow::getMainComponent() noexcept
{
    return *content;
}

#pragma once

#include "AudioEngine.h"
#include "DemoLook.h"
#include "trvAudioThumbnail.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The content of the main window: the title, the tempo and time-signature results, the
    waveform with its beat and bar markers, and the controls ("Load", "Play"/"Stop", "Focus
    Cursor", the metronome level, cue back and forward, the logo that opens the project page).

    A file arrives through "Load" or by being dropped on the window. Loading stops playback,
    runs the analysis behind the engine's "Analyse" window, then shows the file's waveform,
    markers and results and names it in the window's title. A file that cannot be opened
    changes nothing, and neither does cancelling the file chooser: the previous file stays
    loaded with its markers, title and results. Once the application has been told to quit,
    no file is loaded any more.

    The component takes the keyboard focus when its window does, so that the space key starts
    and stops playback from the start. Every control carries its member name as its component
    ID. Message thread only.
*/
class MainComponent : public juce::Component,
                      public AudioEngine::Listener,
                      public trvAudioThumbnail::Listener,
                      public juce::FileDragAndDropTarget
{
public:
    /** Builds the controls, makes its DemoLook the program's default look-and-feel and opens
        the audio output.
    */
    explicit MainComponent (AudioOutputChoice outputChoice = AudioOutputChoice::defaultDeviceElseNull);
    ~MainComponent() override;

    //==============================================================================
    /** Asks the user for an audio file and loads it; nothing changes when the user cancels. */
    void chooseAndLoadFile();

    /** Shows the tempo and the time signature of the last analysed file, or, in the time
        signature's place, why it has none (noBeatsText, analysisCancelledText,
        analysisFailedText). */
    void updateResultLabels();

    /** Adds one marker per analysed beat to the waveform, bars shaded alternately. */
    void addBeatMarkers();

    /** The address the logo button opens. */
    static const char* const projectPageAddress;

    /** The title of the file chooser. */
    static const char* const chooserTitle;

    /** What the time signature's place shows for a file whose analysis found no beat
        (silence, a steady tone, noise); the tempo then reads 0 and no grid is drawn. */
    static const char* const noBeatsText;

    /** What the time signature's place shows after the user cancelled the analysis; the
        tempo then reads 0 and no grid is drawn. */
    static const char* const analysisCancelledText;

    /** What the time signature's place shows after the analysis refused the file or failed
        (the user has been told why); the tempo then reads 0 and no grid is drawn. */
    static const char* const analysisFailedText;

    /** Asks the user for a file to open: a title, the folder or file to start from and the
        pattern of names to offer. Returns the chosen file, or a default File when the user
        cancels. By default the platform's file chooser; replace it to choose without a dialog.
    */
    std::function<juce::File (const juce::String& title, const juce::File& startLocation, const juce::String& pattern)>
        browseForFile;

    /** Opens a web address. By default in the system's browser; replace it to open nowhere. */
    std::function<void (const juce::URL& address)> openWebPage;

    /** The engine that loads, analyses and plays files. */
    AudioEngine& getEngine() noexcept;

    /** The waveform view. */
    trvAudioThumbnail& getWaveformView() noexcept;

    /** Where the file chooser opens next: the last file chosen with it. */
    juce::File getLastChosenFile() const;

    /** True while the file chooser is open or a file is being loaded and analysed: both run
        loops of their own inside the main loop, which must not be told to quit meanwhile. */
    bool isLoadingFile() const noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress& key) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void playStateChanged() override;
    /** @internal */
    void playPositionChanged() override;
    /** @internal */
    void positionClicked() override;
    /** @internal */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** @internal */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void loadFile (const juce::File& file);

    DemoLook look;
    // The engine comes before the view, which keeps a reference to the engine's format manager.
    AudioEngine engine;
    trvAudioThumbnail waveformView;
    juce::TextButton playButton { "Play", "Play" };
    juce::TextButton loadButton { "Load", "Load" };
    juce::TextButton focusCursorButton;
    juce::Slider metronomeSlider { "Metronome" };
    juce::ArrowButton cueForwardButton { "cueFwd", 0.0f, juce::Colour (0xff000000) };
    juce::ArrowButton cueBackButton { "cueBack", 0.5f, juce::Colour (0xff000000) };
    juce::Label aboutLabel;
    juce::Label titleLabel;
    juce::Label sdkLabel;
    juce::Label timeSignatureLabel;
    juce::Label bpmLabel;
    juce::Label metronomeVolumeLabel;
    juce::File lastChosenFile;
    int loadsInProgress = 0;
    // Shown in the time signature's place when the last file has none to show (no beats
    // found, a cancelled or failed analysis); nullptr otherwise.
    const char* noTimeSignatureReason = nullptr;
    std::unique_ptr<juce::Drawable> svgLogo;
    juce::DrawableButton logoButton { {}, juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableImage pngLogo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

/*
 * Builds the main screen: a header with logo, title and results, the zoomable waveform view, and
 * the transport and metronome controls, all wired to the audio engine. The component listens to
 * the engine for play state and position, and to the waveform view for clicks, and turns each into
 * calls on the other side. A file arrives through the chooser, a drop or loadFile(). Loading stops
 * and rewinds the engine, runs the analysis, then fills the waveform, the beat markers and the
 * result labels in that order. A counter kept by ScopedLoad records chooser and load scopes, and
 * isLoadingFile() reports it.
 */
#include "MainComponent.h"

#include "EmbeddedImages.h"
#include "SupportedAudioFiles.h"
#include "WindowTitle.h"

#include <cmath>
#include <utility>

const char* const MainComponent::projectPageAddress = "https://example.org/beat-analyser";
const char* const MainComponent::chooserTitle = "Please select an audio file...";
// These three texts stand in for the time signature when there is no result; noTimeSignatureReason
// points at one of them, or is null when the numbers are shown.
const char* const MainComponent::noBeatsText = "no beats found";
const char* const MainComponent::analysisCancelledText = "analysis cancelled";
const char* const MainComponent::analysisFailedText = "analysis failed";

namespace
{
const juce::String aboutText { "Beat, tempo and metre analysis by Quenvo Audio" };

const juce::Colour arrowColour { 0xff000000 };
const juce::Colour pngLogoColour { 0xff000000 };
const juce::Colour backgroundBottomLeft { 0xffffffff };
const juce::Colour backgroundTopRight { 0xffeaeaea };

// Bars are shaded alternately in a lighter and a darker shade of the marker colour.
const juce::Colour markerBaseColour { 0xff1e90ff };
constexpr float markerShadeAmount = 0.4f;
// Region fills are about half transparent, so the waveform stays visible under the bar shading.
constexpr juce::uint8 markerRegionAlpha = 0x80;
const juce::Colour downbeatLineColour { 0xffffa500 };
const juce::Colour beatLineColour { 0xff000000 };

constexpr float titleFontHeight = 24.0f;
constexpr float aboutFontHeight = 12.0f;
constexpr float resultFontHeight = 20.0f;

constexpr int margin = 10;

std::unique_ptr<juce::Drawable> makeSvgLogo()
{
    // The SVG bytes are read as UTF-8 text of the stored length; if the XML does not parse, the
    // function returns null.
    if (auto svg = juce::parseXML (juce::String::fromUTF8 (resources::logoSvg, (int) resources::logoSvgLength)))
        return juce::Drawable::createFromSVG (*svg);

    return nullptr;
}

juce::Image makePngLogo()
{
    return juce::ImageCache::getFromMemory (resources::logoPng, (int) resources::logoPngLength);
}

// Counts a file chooser or a load as in progress for as long as it lives.
class ScopedLoad
{
public:
    // Increments on construction and decrements on destruction, so every return path restores the
    // count; nested scopes, such as a chooser leading into loadFile, count twice.
    explicit ScopedLoad (int& counterToUse) : counter (counterToUse) { ++counter; }
    ~ScopedLoad() { --counter; }

private:
    int& counter;
};

bool quitWasRequested()
{
    // True once the message loop has been told to stop, that is, after a quit went through.
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

juce::File browseWithFileChooser (const juce::String& title, const juce::File& startLocation, const juce::String& pattern)
{
    // A native modal chooser; cancelling yields a default File, which chooseAndLoadFile treats as
    // no choice.
    juce::FileChooser chooser (title, startLocation, pattern, true);
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}
} // namespace

// browseForFile and openWebPage are stored callables that default to the real chooser and browser;
// each is checked before use, so an empty one turns its action off.
MainComponent::MainComponent (AudioOutputChoice outputChoice)
    : browseForFile (browseWithFileChooser),
      openWebPage ([] (const juce::URL& address) { address.launchInDefaultBrowser(); }),
      engine (outputChoice),
      waveformView (engine.getFormatManager())
{
    // Registering with both objects sends the engine's play and position changes and the view's
    // clicks back through playStateChanged, playPositionChanged and positionClicked.
    engine.addListener (this);
    waveformView.addListener (this);

    // Makes the member look the process-wide default, so every component without its own
    // look-and-feel uses it.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    loadButton.onClick = [this]
    {
        // The waveform is cleared only once a new file has been chosen: cancelling the chooser
        // keeps the loaded file, its markers and its title together.
        engine.stop();
        engine.setPositionSeconds (0.0);
        chooseAndLoadFile();
    };
    addAndMakeVisible (loadButton);

    // Play, cursor focus, metronome and cueing stay disabled until a file loads; after that,
    // cueing follows the play state.
    playButton.setEnabled (false);
    playButton.onClick = [this]
    {
        engine.togglePlay();
        // The state is read back after toggling, so the text matches what the engine ended up
        // doing.
        playButton.setButtonText (engine.isPlaying() ? "Stop" : "Play");
    };
    addAndMakeVisible (playButton);

    addAndMakeVisible (focusCursorButton);
    focusCursorButton.setEnabled (false);
    focusCursorButton.setButtonText ("Focus Cursor");
    focusCursorButton.onClick = [this] { waveformView.focusCursor(); };

    addAndMakeVisible (metronomeSlider);
    metronomeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    metronomeSlider.setEnabled (false);
    // Volume runs from 0 to 1 in steps of 0.01 and starts silent.
    metronomeSlider.setRange (0.0, 1.0, 0.01);
    metronomeSlider.setValue (0.0);
    metronomeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    metronomeSlider.onValueChange = [this] { engine.setMetronomeVolume ((float) metronomeSlider.getValue()); };

    addAndMakeVisible (metronomeVolumeLabel);
    metronomeVolumeLabel.setText ("Metronome Volume", juce::dontSendNotification);

    cueBackButton.setEnabled (false);
    cueBackButton.onClick = [this] { engine.cueBack(); };
    addAndMakeVisible (cueBackButton);

    addAndMakeVisible (cueForwardButton);
    cueForwardButton.onClick = [this] { engine.cueForward(); };
    cueForwardButton.setEnabled (false);

    // The title without a file; loadFile puts the file name in the window's name, not in this
    // label.
    titleLabel.setText (makeTitleText(), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight));
    addAndMakeVisible (titleLabel);

    addAndMakeVisible (waveformView);

    aboutLabel.setText (aboutText, juce::dontSendNotification);
    aboutLabel.setFont (juce::Font (aboutFontHeight));
    addAndMakeVisible (aboutLabel);

    svgLogo = makeSvgLogo();
    logoButton.setImages (svgLogo.get());
    logoButton.onClick = [this]
    {
        if (openWebPage)
            openWebPage (juce::URL (projectPageAddress));
    };
    logoButton.setTooltip ("launch : " + juce::String (projectPageAddress));
    addAndMakeVisible (logoButton);

    pngLogo.setImage (makePngLogo());
    pngLogo.setOverlayColour (pngLogoColour);
    addAndMakeVisible (pngLogo);

    sdkLabel.setText ("SDK Demo", juce::dontSendNotification);
    sdkLabel.setFont (juce::Font (titleFontHeight));
    addAndMakeVisible (sdkLabel);

    // The results appear with the first analysed file.
    addChildComponent (timeSignatureLabel);
    timeSignatureLabel.setFont (juce::Font (resultFontHeight));
    addChildComponent (bpmLabel);
    bpmLabel.setFont (juce::Font (resultFontHeight));

    // Keys reach the component only while it holds the focus; its window hands it on (see
    // MainAppWindow), and no control it owns keeps the space key for itself.
    setWantsKeyboardFocus (true);

    // Gives each child a fixed ID, so it can be found with findChildWithID().
    const std::pair<juce::Component*, const char*> ids[] = {
        { &waveformView, "waveformView" }, { &playButton, "playButton" }, { &loadButton, "loadButton" },
        { &focusCursorButton, "focusCursorButton" }, { &metronomeSlider, "metronomeSlider" },
        { &cueForwardButton, "cueForwardButton" }, { &cueBackButton, "cueBackButton" },
        { &aboutLabel, "aboutLabel" }, { &titleLabel, "titleLabel" }, { &sdkLabel, "sdkLabel" },
        { &timeSignatureLabel, "timeSignatureLabel" }, { &bpmLabel, "bpmLabel" },
        { &metronomeVolumeLabel, "metronomeVolumeLabel" }, { &logoButton, "logoButton" }, { &pngLogo, "pngLogo" }
    };

    for (const auto& [component, id] : ids)
        component->setComponentID (id);
}

// The engine and the view die with the component, so it stays registered with both; the
// default look-and-feel falls back to the framework's when the look is deleted.
MainComponent::~MainComponent() = default;

//==============================================================================
void MainComponent::chooseAndLoadFile()
{
    // Does nothing without a chooser, or once a quit has been requested.
    if (! browseForFile || quitWasRequested())
        return;

    // The count also covers the modal chooser, so isLoadingFile() is true while the chooser is
    // open.
    const ScopedLoad load (loadsInProgress);
    const auto file = browseForFile (chooserTitle, lastChosenFile, makeChooserPattern());

    // A cancelled chooser returns an empty File, and the current file, markers and title stay.
    if (file == juce::File())
        return;

    loadFile (file);
    // Remembered even when the engine refused the file, so the next chooser opens there.
    lastChosenFile = file;
}

void MainComponent::loadFile (const juce::File& file)
{
    // After a quit the main loop returns at once, so the "Analyse" window, which waits in
    // it for its timer, would never end.
    if (quitWasRequested())
        return;

    // Inside chooseAndLoadFile this nests in its scope, so the counter reads 2 here and drops back
    // as each scope ends.
    const ScopedLoad load (loadsInProgress);
    // Playback stops and rewinds to 0 before the new file is loaded and analysed.
    engine.stop();
    engine.setPositionSeconds (0.0);

    // The engine refuses a file that no reader opens and keeps the previous one; so does
    // everything shown here.
    const auto outcome = engine.loadAndAnalyseFile (file).outcome;
    if (outcome == AnalysisOutcome::unreadableFile)
        return;

    // A cancelled or failed analysis leaves a tempo of 0 and a bar length of 0, which must
    // not read as a result.
    if (outcome == AnalysisOutcome::cancelled)
        noTimeSignatureReason = analysisCancelledText;
    else if (outcome == AnalysisOutcome::analysisFailed)
        noTimeSignatureReason = analysisFailedText;
    else if (outcome == AnalysisOutcome::analysed && engine.getBeatMarkers().empty())
        noTimeSignatureReason = noBeatsText;
    else
        noTimeSignatureReason = nullptr;

    // The window's name carries the file; without a parent component the title is left unchanged.
    if (auto* window = getParentComponent())
        window->setName (makeTitleText (file));

    const auto info = engine.getFileInfo();
    // The view gets the length in samples and the sample rate that the analysis reported for this
    // file.
    waveformView.loadFile (file, (juce::uint64) info.lengthInSamples, info.sampleRate, 1.0f);
    addBeatMarkers();
    updateResultLabels();

    playButton.setEnabled (true);
    metronomeSlider.setEnabled (true);
    focusCursorButton.setEnabled (true);
}

// Both labels become visible with the first load and stay that way. The time signature reads, for
// example, "time signature: 3 / 4" for a numerator of 3, with the 4 as fixed text, or shows the
// reason text when one is set.
void MainComponent::updateResultLabels()
{
    bpmLabel.setText ("bpm: " + juce::String (engine.getTempo()), juce::dontSendNotification);
    bpmLabel.setVisible (true);

    // The analysis finds how many beats a bar has, not which note value a beat is. A file
    // in which it found no beat at all has no bar either, and the label says so.
    timeSignatureLabel.setText (noTimeSignatureReason != nullptr
                                    ? juce::String (noTimeSignatureReason)
                                    : "time signature: " + juce::String (engine.getTimeSignatureNumerator()) + " / 4",
                                juce::dontSendNotification);
    timeSignatureLabel.setVisible (true);
}

void MainComponent::addBeatMarkers()
{
    const auto markers = engine.getBeatMarkers();
    // bars counts downbeats seen so far, so the shade flips at each downbeat: beats before the
    // first downbeat (bars 0) are darker, the first bar brighter, the second darker, and so on.
    int bars = 0;

    for (const auto& marker : markers)
    {
        if (marker.isDownbeat)
            ++bars;

        const auto shade = bars % 2 == 1 ? markerBaseColour.brighter (markerShadeAmount)
                                         : markerBaseColour.darker (markerShadeAmount);

        // Each region gets the translucent shade and an empty label; downbeats get their own line
        // colour and the bar flag.
        waveformView.addMarker (marker.time, shade.withAlpha (markerRegionAlpha), {},
                                marker.isDownbeat ? downbeatLineColour : beatLineColour, marker.isDownbeat);
    }
}

AudioEngine& MainComponent::getEngine() noexcept
{
    return engine;
}

trvAudioThumbnail& MainComponent::getWaveformView() noexcept
{
    return waveformView;
}

juce::File MainComponent::getLastChosenFile() const
{
    return lastChosenFile;
}

// True while any ScopedLoad is alive, whether for a chooser or a load.
bool MainComponent::isLoadingFile() const noexcept
{
    return loadsInProgress > 0;
}

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag is judged only by its first file's type; any other files are ignored.
    return ! files.isEmpty() && isSupportedAudioFile (juce::File (files[0]));
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The same test as during the drag, so only a supported first file is loaded.
    if (! isInterestedInFileDrag (files))
        return;

    loadFile (juce::File (files[0]));
}

//==============================================================================
void MainComponent::playStateChanged()
{
    const bool playing = engine.isPlaying();

    waveformView.setCursorShown (playing);
    playButton.setButtonText (playing ? "Stop" : "Play");
    // Cueing is possible only while the engine plays.
    cueBackButton.setEnabled (playing);
    cueForwardButton.setEnabled (playing);
}

void MainComponent::playPositionChanged()
{
    // Passes the engine's position in seconds to the view on each change.
    waveformView.setPlayPosition (engine.getPositionSeconds());
}

void MainComponent::positionClicked()
{
    // A click in the view moves the engine to the clicked time in seconds.
    engine.setPositionSeconds (waveformView.getClickedPosition());
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Only space without Shift, Ctrl or Alt toggles playback; returning false lets every other key
    // pass on.
    if (key.getKeyCode() != juce::KeyPress::spaceKey
        || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    engine.togglePlay();
    return true;
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    // The gradient runs from white-ish at the bottom left to grey at the top right, under a
    // rectangle with corners rounded by 2 pixels.
    g.setGradientFill (juce::ColourGradient (backgroundBottomLeft, 0.0f, (float) getHeight(),
                                             backgroundTopRight, (float) getWidth(), 0.0f, false));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
}

void MainComponent::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;

    // Helpers: column() makes a vertical FlexBox, and gap(w) makes an empty spacer of fixed width.
    const auto column = [] { FlexBox box; box.flexDirection = FlexBox::Direction::column; return box; };
    const auto gap = [] (float width) { return FlexItem().withWidth (width); };

    auto titleColumn = column();
    // The width is the title text measured in its font and rounded up, so the title never gets a
    // pixel less than it needs.
    titleColumn.items.add (FlexItem (titleLabel).withFlex (1.0f)
                               .withWidth (std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText()))));
    titleColumn.items.add (FlexItem (aboutLabel).withFlex (1.0f));

    auto resultColumn = column();
    resultColumn.items.add (FlexItem (bpmLabel).withFlex (1.0f));
    resultColumn.items.add (FlexItem (timeSignatureLabel).withFlex (1.0f));

    FlexBox header;
    // Header row: the logo at 55 wide, a 10-pixel gap, the title column at 250 wide, and the
    // result column taking whatever is left.
    header.items.add (FlexItem (pngLogo).withWidth (55.0f));
    header.items.add (gap (10.0f));
    header.items.add (FlexItem (titleColumn).withWidth (250.0f));
    header.items.add (FlexItem (resultColumn).withFlex (1.0f));

    FlexBox waveformRow;
    waveformRow.items.add (FlexItem (waveformView).withFlex (1.0f));

    auto volumeColumn = column();
    volumeColumn.items.add (FlexItem (metronomeVolumeLabel).withFlex (1.0f));
    volumeColumn.items.add (FlexItem (metronomeSlider).withFlex (1.0f));

    FlexBox controls;
    controls.items.addArray ({ FlexItem (loadButton).withWidth (80.0f), gap (20.0f),
                               FlexItem (playButton).withWidth (80.0f), gap (20.0f),
                               FlexItem (focusCursorButton).withWidth (80.0f), gap (25.0f),
                               FlexItem (cueBackButton).withWidth (30.0f), gap (25.0f),
                               FlexItem (cueForwardButton).withWidth (30.0f), gap (15.0f),
                               FlexItem (volumeColumn).withWidth (100.0f), FlexItem().withFlex (1.0f),
                               FlexItem (logoButton).withWidth (100.0f) });
    // The index of volumeColumn in controls: load 0, gap 1, play 2, gap 3, focus 4, gap 5, back 6,
    // gap 7, forward 8, gap 9, volume 10. It must change whenever that list changes.
    constexpr int volumeColumnIndex = 10;

    auto outer = column();
    // Rows from the top: header 70, gap 10, waveform taking the rest, gap 20, controls 25, gap 10.
    // For a 300-high window the inside is 280, so the waveform gets 280 - 135 = 145.
    outer.items.addArray ({ FlexItem (header).withHeight (70.0f), FlexItem().withHeight (10.0f),
                            FlexItem (waveformRow).withFlex (1.0f), FlexItem().withHeight (20.0f),
                            FlexItem (controls).withHeight (25.0f), FlexItem().withHeight (10.0f) });
    constexpr int headerIndex = 0;

    // Layout runs inside a 10-pixel margin on every side; the currentBounds read below come from
    // this pass.
    outer.performLayout (getLocalBounds().reduced (margin));

    const auto headerArea = outer.items.getReference (headerIndex).currentBounds;
    const auto volumeArea = controls.items.getReference (volumeColumnIndex).currentBounds;
    // The first header item is the PNG logo's slot.
    const auto logoArea = header.items.getReference (0).currentBounds;

    // The logo is drawn a little larger than its place in the row, reaching into the margin.
    pngLogo.setBoundingBox (juce::Parallelogram<float> (logoArea.expanded (5.0f).withTrimmedBottom (10.0f)));

    // Starts 2 pixels right of the title label's right edge and takes the header's height.
    sdkLabel.setBounds (titleLabel.getRight() + 2, juce::roundToInt (2.0f - headerArea.getY()),
                        getWidth(), juce::roundToInt (headerArea.getHeight()));

    // Extends the logo button 5 pixels upward from the bounds the layout just gave it, keeping its
    // bottom edge.
    logoButton.setBounds (logoButton.getBounds().withTop (logoButton.getY() - 5));

    // Two thirds of the way across the header: for a 600-wide window the header spans x 10 to 590,
    // so 10 + 580 / 1.5 = 396.67 rounds to 397.
    const int resultX = juce::roundToInt (headerArea.getX() + headerArea.getWidth() / 1.5f);
    // The bpm label sits 10 pixels below the header's top and the time signature 30 pixels lower,
    // at fixed sizes of 100 x 20 and 150 x 20.
    bpmLabel.setBounds (resultX, juce::roundToInt (headerArea.getY() + 10.0f), 100, 20);
    timeSignatureLabel.setBounds (resultX, juce::roundToInt (headerArea.getY() + 40.0f), 150, 20);

    // The label sits half over the slider, so its text stands just above the slider's track.
    metronomeVolumeLabel.setBounds (juce::roundToInt (volumeArea.getX()), juce::roundToInt (volumeArea.getY() - 10.0f),
                                    juce::roundToInt (volumeArea.getWidth()), juce::roundToInt (volumeArea.getHeight()));
}

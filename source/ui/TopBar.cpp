#include "ui/TopBar.h"

#include "model/Tempo.h"
#include "plugin/PluginProcessor.h"
#include "ui/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace OV::UI
{
const std::array<float, 5> TopBar::windowScales { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

TopBar::TopBar (EditorState& s, std::function<void (float)> scaleCallback) : state (s), scale (std::move (scaleCallback))
{
    random.setSeedRandomly();

    randomiseButton.setTooltip ("A new random patch that fits its character, played offline and levelled before you hear it. "
                                "The menu has characters, variations and undo");
    optionsButton.setTooltip ("Randomise options");
    loadPatchButton.setTooltip ("Load a .orvel patch in place of this one");
    savePatchButton.setTooltip ("Save this patch as a .orvel file");
    loadBankButton.setTooltip ("Load a .ovbank file: its patches replace the ones you step through");
    saveBankButton.setTooltip ("Save every patch in the bank, with your edits, as one .ovbank file");
    sizeBox.setTooltip ("Window size (you can also drag the corner)");
    sizeBox.setWantsKeyboardFocus (false);

    randomiseButton.onClick = [this] { randomiseClicked (juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownTime()); };
    optionsButton.onClick = [this] { showRandomMenu(); };
    prevButton.onClick = [this] { stepPatch (-1); };
    nextButton.onClick = [this] { stepPatch (1); };
    patchButton.onClick = [this] { showPatchMenu(); };
    loadPatchButton.onClick = [this] { loadPatch(); };
    savePatchButton.onClick = [this] { savePatch(); };
    loadBankButton.onClick = [this] { loadBank(); };
    saveBankButton.onClick = [this] { saveBank(); };

    sizeBox.addItemList ({ "75%", "100%", "125%", "150%", "200%" }, 1);
    sizeBox.setSelectedId (2, juce::dontSendNotification);
    sizeBox.onChange = [this]
    {
        const int id = sizeBox.getSelectedId();
        const int index = id <= 0 ? 0 : std::min (id, (int) windowScales.size()) - 1;
        if (scale)
            scale (windowScales[(size_t) index]);
    };

    for (auto* c : std::initializer_list<juce::Component*> { &randomiseButton, &optionsButton, &prevButton, &patchButton, &nextButton,
                                                             &loadPatchButton, &savePatchButton, &loadBankButton, &saveBankButton, &sizeBox })
        addAndMakeVisible (c);

    openChooser = [this] (const ChooserRequest& request, std::function<void (const juce::File&)> done)
    { launchChooser (request, std::move (done)); };
    // Alerts take the look of the component they belong to, and are centred
    // on it: the whole editor when the bar sits in one.
    const auto owner = [this]() -> juce::Component* { return getParentComponent() != nullptr ? getParentComponent() : this; };
    showAlert = [owner] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, owner()); };
    askToReplace = [owner] (const juce::String& title, const juce::String& message, std::function<void (bool)> done)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (message)
                                          .withButton ("Replace")
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (owner()),
                                      [done] (int button) { done (button == 1); });
    };
    askToConfirm = [owner] (const juce::String& title, const juce::String& message, const juce::String& action,
                            std::function<void (bool)> done)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (message)
                                          .withButton (action)
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (owner()),
                                      [done] (int button) { done (button == 1); });
    };

    startTimer (250);
}

TopBar::~TopBar()
{
    stopTimer();
}

void TopBar::resized()
{
    randomiseButton.setBounds (196, 10, 100, 28);
    optionsButton.setBounds (298, 10, 24, 28);
    prevButton.setBounds (334, 10, 28, 28);
    patchButton.setBounds (366, 10, 210, 28);
    nextButton.setBounds (580, 10, 28, 28);
    loadPatchButton.setBounds (618, 10, 80, 28);
    savePatchButton.setBounds (702, 10, 80, 28);
    loadBankButton.setBounds (792, 10, 80, 28);
    saveBankButton.setBounds (876, 10, 80, 28);
    sizeBox.setBounds (getWidth() - 100, 10, 84, 28);
    showPatchName();
}

void TopBar::showScale (float windowScale)
{
    int id = 0;
    for (size_t i = 0; i < windowScales.size(); ++i)
        if (std::abs (windowScales[i] - windowScale) < 1.0e-3f) // within half a pixel of 1280
            id = (int) i + 1;
    sizeBox.setSelectedId (id, juce::dontSendNotification);
}

void TopBar::limitScales (float largest)
{
    // The smallest size stays: it is the window's minimum anyway.
    for (size_t i = 0; i < windowScales.size(); ++i)
        sizeBox.setItemEnabled ((int) i + 1, i == 0 || windowScales[i] <= largest + 1.0e-4f);
}

void TopBar::showPatchName()
{
    const auto& name = state.layout().name;
    if (patchButton.getButtonText() != name)
        patchButton.setButtonText (name);
}

void TopBar::timerCallback()
{
    state.refreshLayout();
    showPatchName();
    auto& p = state.processor;
    juce::String tip;
    {
        // A host may load another bank on its own thread meanwhile.
        const juce::ScopedLock lock (p.patchLock);
        tip = "Bank: " + p.bankName + ", patch " + juce::String (p.getCurrentProgram() + 1) + " of " + juce::String (p.bank.size())
            + ". Click for the bank's patches, your saved patches and bank options";
    }
    patchButton.setTooltip (tip);
    // The status line and the logo's tint are all that move here.
    const auto shown = statusText();
    const auto tint = state.morphColour().getARGB();
    if (getLocalBounds() != lastBounds)
    {
        repaint();
    }
    else
    {
        // A glyph's soft edge may reach a pixel past the box it is laid out in.
        if (shown != lastShown)
            repaint (statusArea().expanded (2, 0));
        if (tint != lastTint)
            repaint (tintArea().expanded (2, 0));
    }
    lastShown = shown;
    lastTint = tint;
    lastBounds = getLocalBounds();
}

juce::Rectangle<int> TopBar::tintArea() const
{
    return { 18 + (int) Theme::textWidth (Theme::font (24.0f, true), "Or"), 0, 60, getHeight() };
}

juce::Rectangle<int> TopBar::statusArea() const
{
    return { 966, 0, std::max (getWidth() - 1078, 0), getHeight() };
}

void TopBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setGradientFill (juce::ColourGradient (Theme::panelHi, 0.0f, 0.0f, Theme::panel, 0.0f, (float) h, false));
    g.fillRect (0, 0, w, h);
    if (w > 0)
    {
        g.setColour (Theme::edge);
        g.fillRect (0, h - 1, w, 1);
    }

    // Laying text out costs more than the rest: the bar's frequent small
    // repaints (the tinted logo, the status line) lay out only what they hold.
    const auto touched = [&g] (juce::Rectangle<int> area) { return g.clipRegionIntersects (area.expanded (2)); };
    const auto logo = Theme::font (24.0f, true);
    const juce::String first ("Or"), rest ("vel");
    g.setFont (logo);
    if (touched ({ 18, 0, 60, h }))
    {
        g.setColour (Theme::text);
        g.drawText (first, 18, 0, 60, h, juce::Justification::centredLeft, true);
    }
    if (touched (tintArea()))
    {
        g.setColour (state.morphColour().brighter (0.2f));
        g.drawText (rest, tintArea(), juce::Justification::centredLeft, true);
    }

    if (touched ({ 104, 0, 80, h }))
    {
        g.setColour (Theme::dim);
        g.setFont (Theme::font (10.5f, false));
        g.drawText ("MATRIX FM", 104, 0, 80, h, juce::Justification::centredLeft, false);
    }

    if (touched (statusArea()))
    {
        g.setColour (Theme::muted);
        g.setFont (Theme::font (11.5f, false));
        g.drawText (statusText(), statusArea(), juce::Justification::centredRight, true);
    }
}

juce::String TopBar::statusText() const
{
    const auto& p = state.processor;
    // The tempo synced times run at: a host may report anything, and 300
    // digits of it would push the voices and the load off the line.
    return juce::String (OV::usableBpm (p.hostBpm.load()), 1) + " BPM    " + juce::String (p.engine.activeVoices.load()) + " voices    CPU "
         + juce::String (juce::roundToInt (p.engine.cpuLoad.load() * 100.0f)) + "%";
}

void TopBar::selectNone()
{
    state.select ({ Selection::None, -1 });
}

void TopBar::randomiseClicked (juce::Time pressed)
{
    // The run blocks the message thread, so presses made meanwhile arrive
    // after it as fresh clicks; their press time gives them away.
    if (pressed > runStarted && pressed < runEnded)
        return;
    randomise();
}

void TopBar::randomise()
{
    if (busy)
        return;
    busy = true;
    runStarted = juce::Time::getCurrentTime();
    randomiseButton.setEnabled (false);
    optionsButton.setEnabled (false);
    juce::MouseCursor::showWaitCursor();
    // The auditions hold the message thread for a while: show the busy state
    // before they start, as nothing repaints until they are done.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();

    auto& p = state.processor;
    {
        // The run writes the layout and the parameters piece by piece: a
        // host's switch or restore waits until it is done.
        const juce::ScopedLock lock (p.patchLock);
        p.pushRandomUndo();
        if (vary)
            Randomise::vary (p, amount, random);
        else
            Randomise::generate (p, character, parts, random);
    }

    juce::MouseCursor::hideWaitCursor();
    randomiseButton.setEnabled (true);
    optionsButton.setEnabled (true);
    runEnded = juce::Time::getCurrentTime();
    busy = false;

    selectNone();
    repaint();
}

void TopBar::stepPatch (int direction)
{
    auto& p = state.processor;
    const juce::ScopedLock lock (p.patchLock);
    const int n = p.bank.size();
    if (n < 1)
        return;
    // The current program may be anything a host restored; wrap it too.
    p.selectPatch (((p.getCurrentProgram() + direction) % n + n) % n);
    selectNone();
}
} // namespace OV::UI

#pragma once

#include "plugin/Randomise.h"
#include "ui/ChoiceBox.h"
#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace OV::UI
{
// The strip across the top: logo, the randomiser and its menu, patch stepping
// and the patch menu, the four file commands, the window size and a status
// line. Every whole-patch command ends by selecting nothing, so every panel
// shows the new patch.
class TopBar : public juce::Component,
               public juce::Timer
{
public:
    TopBar (EditorState& s, std::function<void (float)> scaleCallback);
    ~TopBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Tempo, voices and load, as the status line shows them.
    juce::String statusText() const;

    // The window sizes the size box offers, as scales of 1280 x 800.
    static const std::array<float, 5> windowScales;
    // Shows the size box item of the window's scale, or none when the window
    // was sized between them, so that choosing any item resizes it.
    void showScale (float windowScale);
    // Disables the items above `largest`, which would not fit the display.
    void limitScales (float largest);

    // One randomiser run with the current menu choices. Ignored while a run is
    // under way.
    void randomise();
    // A click on the randomise button whose mouse went down at `pressed`: a
    // press made while the last run blocked the editor is dropped, so clicks
    // made while waiting do not queue more runs.
    void randomiseClicked (juce::Time pressed);
    void stepPatch (int direction);

    void showRandomMenu();
    juce::PopupMenu randomMenu() const;
    void randomMenuChosen (int id);

    void showPatchMenu();
    // The patch files in the user's folder, as many as the menu lists.
    static juce::Array<juce::File> userPatchFiles();
    // The first bank index the patch menu lists; a huge bank is listed as a
    // window around the current patch.
    int firstListedPatch() const;
    juce::PopupMenu patchMenu (const juce::Array<juce::File>& files) const;
    void patchMenuChosen (int id, const juce::Array<juce::File>& files, int firstListed);

    // What a file command asks its dialog for.
    struct ChooserRequest
    {
        juce::String title;
        juce::File initial;
        juce::String pattern;
        int flags = 0;
    };

    // The four file commands: each opens its dialog; the handlers take the
    // chosen file (an empty one when the dialog was cancelled).
    void savePatch();
    void loadPatch();
    void saveBank();
    void loadBank();
    void savePatchChosen (const juce::File& chosen);
    void loadPatchChosen (const juce::File& chosen);
    void saveBankChosen (const juce::File& chosen);
    void loadBankChosen (const juce::File& chosen);

    static constexpr int maxListedPatches = 500;
    static constexpr int maxListedFiles = 500;
    static constexpr int factoryBankId = 90003, removePatchId = 90002, addCopyId = 90001, firstFileId = 100000;

    bool vary = false;
    Randomise::Character character = Randomise::Any;
    int parts = Randomise::wholePatch;
    float amount = 0.3f;
    juce::Random random { 1 };

    EditorState& state;
    std::function<void (float)> scale;

    juce::TextButton randomiseButton { "Randomise" };
    juce::TextButton optionsButton { juce::String::fromUTF8 ("\xe2\x96\xbe") };
    juce::TextButton prevButton { juce::String::fromUTF8 ("\xe2\x97\x80") };
    juce::TextButton nextButton { juce::String::fromUTF8 ("\xe2\x96\xb6") };
    juce::TextButton patchButton;
    juce::TextButton savePatchButton { "Save patch" };
    juce::TextButton loadPatchButton { "Load patch" };
    juce::TextButton saveBankButton { "Save bank" };
    juce::TextButton loadBankButton { "Load bank" };
    ChoiceBox sizeBox;
    std::unique_ptr<juce::FileChooser> chooser;

    // The dialogs the top bar opens. Tests put their own in place, so no real
    // window opens; every callback may run after the top bar is gone.
    std::function<void (const ChooserRequest&, std::function<void (const juce::File&)>)> openChooser;
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> askToReplace;
    // Asks before a command that throws patches away: `done` hears true when
    // the player chose the button named `action`, false on Cancel.
    std::function<void (const juce::String& title, const juce::String& message, const juce::String& action, std::function<void (bool)>)>
        askToConfirm;

    // The span of the last randomiser run, for dropping presses made during it.
    juce::Time runStarted, runEnded;
    bool busy = false;
    // What the last tick showed of the status line, the logo's tint and the
    // bar's size.
    juce::String lastShown;
    juce::uint32 lastTint = 0;
    juce::Rectangle<int> lastBounds;

private:
    // Where the logo's tinted part and the status line are drawn: a change of
    // either repaints only there.
    juce::Rectangle<int> tintArea() const;
    juce::Rectangle<int> statusArea() const;
    void showPatchName();
    void selectNone();
    // Makes a patch file the live patch, or tells the player why it cannot.
    bool loadPatchFile (const juce::File& file);
    // Runs a bank command the player has confirmed, unless the bank moved on
    // to another patch while the question was open.
    void confirmThen (const juce::String& title, const juce::String& message, const juce::String& action,
                      std::function<void (OrvelProcessor&)> command);
    void launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> done);
    // Opens the dialog; its answer goes to `handler` while the bar exists.
    void choose (const ChooserRequest& request, void (TopBar::*handler) (const juce::File&));
    // Writes with `write` to `target` (the chosen file with its extension
    // forced and its name trimmed), asking first when that is a file the
    // dialog did not warn about.
    void writeChecked (const juce::String& title, const juce::File& chosen, const juce::File& target, std::function<void()> write);
};

// A name fit for a file inside the user's folder: legal characters, no
// separators, no "..", no leading dots; "Untitled" when nothing is left.
juce::String fileNameFor (const juce::String& name);
} // namespace OV::UI

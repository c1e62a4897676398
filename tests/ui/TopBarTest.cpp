/*
 * Drives the editor's top bar through its buttons, menus and result handlers, and checks what the
 * bar shows and what the processor does in response. TopBarFixture replaces the bar's chooser,
 * alert, replace and confirm hooks with recorders. A test reads what would have been shown, then
 * answers by calling the stored callback itself. Because the callbacks stay stored until called,
 * tests can answer after the current patch has changed or the editor has been deleted. Menu
 * results are fed to randomMenuChosen and patchMenuChosen by ID, and files go to the fixture's
 * home or a TempFolder.
 */
#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "support/FakePlayHead.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
using namespace OV::Test;
namespace Theme = OV::UI::Theme;
using OV::UI::Selection;
using OV::UI::TopBar;

// The flags each save request must carry exactly: a save browser, file selection and a warning
// before overwriting. They are compared as one integer.
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;
constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

// The top bar with its dialogs replaced by recorders: nothing opens, and each
// test answers the dialogs itself.
struct TopBarFixture : EditorFixture
{
    TopBarFixture()
    {
        // Only the latest completion is kept, so a second chooser request replaces the first one's
        // callback.
        bar().openChooser = [this] (const TopBar::ChooserRequest& request, std::function<void (const juce::File&)> done)
        {
            requests.push_back (request);
            chosen = std::move (done);
        };
        bar().showAlert = [this] (const juce::String& title, const juce::String& message) { alerts.add (title + ": " + message); };
        // Each recorded text is the title and message joined with ": ", and a confirmation adds
        // its action in brackets. The confirmation test compares whole strings in exactly this
        // form.
        bar().askToReplace = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> done)
        {
            questions.add (title + ": " + message);
            answer = std::move (done);
        };
        bar().askToConfirm = [this] (const juce::String& title, const juce::String& message, const juce::String& action,
                                     std::function<void (bool)> done)
        {
            confirmations.add (title + ": " + message + " [" + action + "]");
            confirm = std::move (done);
        };
    }

    // Answers the open confirmation, which must exist.
    void answerConfirmation (bool yes)
    {
        ASSERT_TRUE (confirm);
        // exchange empties confirm before calling it, so each confirmation can be answered only
        // once. A second answer with nothing new pending fails the ASSERT.
        std::exchange (confirm, {}) (yes);
    }

    TopBar& bar() { return root().topBar; }
    OrvelProcessor& p() { return *processor; }

    ScopedHome home;
    std::vector<TopBar::ChooserRequest> requests;
    std::function<void (const juce::File&)> chosen;
    std::function<void (bool)> answer, confirm;
    juce::StringArray alerts, questions, confirmations;
};

juce::String readText (const juce::File& file)
{
    return file.loadFileAsString();
}

// Reads the Layout name from the file on disk, so a test sees what was written rather than the
// live name. The bracketed strings make a broken file or a missing layout fail visibly.
juce::String storedName (const juce::File& patchFile)
{
    const auto xml = juce::XmlDocument::parse (patchFile);
    if (xml == nullptr)
        return "<unreadable>";
    const auto* layout = xml->getChildByName ("Layout");
    return layout != nullptr ? layout->getStringAttribute ("name") : "<no layout>";
}

//==============================================================================
TEST (TopBar, ButtonsSitWithTheirTextsAndTooltips)
{
    TopBarFixture f;
    auto& b = f.bar();
    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
        juce::String text, tooltip;
    };
    // The bounds are the bar's fixed layout at the default window size. The arrow and menu glyph
    // texts are built from UTF-8 byte strings.
    const Case cases[] {
        { &b.randomiseButton, { 196, 10, 100, 28 }, "Randomise",
          "A new random patch that fits its character, played offline and levelled before you hear it. The menu has characters, variations and undo" },
        { &b.optionsButton, { 298, 10, 24, 28 }, juce::String::fromUTF8 ("\xe2\x96\xbe"), "Randomise options" },
        { &b.prevButton, { 334, 10, 28, 28 }, juce::String::fromUTF8 ("\xe2\x97\x80"), "" },
        { &b.patchButton, { 366, 10, 210, 28 }, "Init Morph", "" },
        { &b.nextButton, { 580, 10, 28, 28 }, juce::String::fromUTF8 ("\xe2\x96\xb6"), "" },
        { &b.loadPatchButton, { 618, 10, 80, 28 }, "Load patch", "Load a .orvel patch in place of this one" },
        { &b.savePatchButton, { 702, 10, 80, 28 }, "Save patch", "Save this patch as a .orvel file" },
        { &b.loadBankButton, { 792, 10, 80, 28 }, "Load bank", "Load a .ovbank file: its patches replace the ones you step through" },
        { &b.saveBankButton, { 876, 10, 80, 28 }, "Save bank", "Save every patch in the bank, with your edits, as one .ovbank file" },
        { &b.sizeBox, { 1180, 10, 84, 28 }, "100%", "Window size (you can also drag the corner)" },
    };
    for (const auto& k : cases)
    {
        EXPECT_EQ (k.c->getBounds(), k.bounds) << k.text;
        EXPECT_TRUE (k.c->isVisible()) << k.text;
        if (auto* button = dynamic_cast<juce::TextButton*> (k.c))
        {
            EXPECT_EQ (button->getButtonText(), k.text);
        }
        if (auto* box = dynamic_cast<juce::ComboBox*> (k.c))
        {
            EXPECT_EQ (box->getText(), k.text);
        }
        // The patch button is skipped because its tooltip depends on the patch's place in the
        // bank; it is checked separately below.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (k.c); client != nullptr && k.c != &b.patchButton)
        {
            EXPECT_EQ (client->getTooltip(), k.tooltip) << k.text;
        }
    }
    // Items are listed from smallest to largest, and their IDs run from 1 to 5 in the same order,
    // which the size tests below rely on.
    EXPECT_EQ (b.sizeBox.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (b.sizeBox.getItemText (i), juce::StringArray ({ "75%", "100%", "125%", "150%", "200%" })[i]);

    // The patch button follows the live name and the timer tells where it sits in the bank.
    f.p().selectPatch (2);
    f.p().layout.name = "Edited";
    // The name reaches the button only after showLayout. The tooltip counts from one, so
    // selectPatch(2) reads "patch 3 of 5".
    f.showLayout();
    b.timerCallback();
    EXPECT_EQ (b.patchButton.getButtonText(), "Edited");
    EXPECT_EQ (b.patchButton.getTooltip(),
               "Bank: Factory, patch 3 of 5. Click for the bank's patches, your saved patches and bank options");
    // A selection change relayouts the bar, which shows a new name at once.
    f.p().layout.name = "Renamed";
    f.showLayout();
    // Selecting nothing relayouts the bar at once, with no timer tick needed for the new name.
    f.state().select ({ Selection::None, -1 });
    EXPECT_EQ (b.patchButton.getButtonText(), "Renamed");
}

TEST (TopBar, StatusLineShowsTempoVoicesAndLoad)
{
    TopBarFixture f;
    // At rest the line shows the default tempo, no voices and zero load, with four spaces between
    // the fields.
    EXPECT_EQ (f.bar().statusText(), "120.0 BPM    0 voices    CPU 0%");

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    // Two note-ons in the first of eight 512-sample blocks leave two voices sounding. The MIDI is
    // cleared after each block so the notes start only once.
    for (int block = 0; block < 8; ++block)
    {
        f.p().processBlock (buffer, midi);
        midi.clear();
    }
    // The tempo is rounded to one decimal (93.26 becomes 93.3) and the load to a whole percent
    // (0.126 becomes 13).
    f.p().hostBpm = 93.26;
    f.p().engine.cpuLoad = 0.126f;
    EXPECT_EQ (f.bar().statusText(), "93.3 BPM    2 voices    CPU 13%");

    const auto image = snapshot (f.bar());
    saveForViewing (image, "top-bar");
    // Right-aligned in (966, 0, 202, 48): its last glyphs end close to x 1168.
    bool inked = false;
    // Searches a 28 by 16 px window just left of x 1168 for any pixel near the muted colour. The
    // wide tolerance of 40 lets antialiased glyph edges count.
    for (int x = 1140; x < 1168 && ! inked; ++x)
        for (int y = 16; y < 32 && ! inked; ++y)
            inked = coloursNear (image.getPixelAt (x, y), Theme::muted, 40);
    EXPECT_TRUE (inked);
}

// The line shows the tempo synced times run at, so whatever a host reports
// leaves the voices and the load in view.
TEST (TopBar, StatusLineShowsTheTempoTheEngineUses)
{
    TopBarFixture f;
    OV::Test::FakePlayHead head;
    f.p().setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // The shown tempo is held to 20..1000, so 1e300 and 2000 show 1000.0, while 5 and -90 show
    // 20.0. Infinity and NaN come last so they can show that the previous good value, 137.3,
    // survives.
    const struct
    {
        double reported;
        const char* shown;
    } cases[] { { 1.0e300, "1000.0" }, { 2000.0, "1000.0" }, { 5.0, "20.0" }, { -90.0, "20.0" }, { 137.26, "137.3" },
                // A tempo that is no number leaves the last good one.
                { std::numeric_limits<double>::infinity(), "137.3" }, { std::numeric_limits<double>::quiet_NaN(), "137.3" } };
    for (const auto& c : cases)
    {
        // The fake play head reports each tempo, and only processBlock passes it on to what the
        // bar reads.
        head.set (c.reported, 0.0, true);
        f.p().processBlock (buffer, midi);
        EXPECT_TRUE (f.bar().statusText().startsWith (juce::String (c.shown) + " BPM    0 voices    CPU "))
            << c.reported << ": " << f.bar().statusText();
        if (c.reported == 1.0e300)
            saveForViewing (snapshot (f.bar()), "top-bar-huge-tempo");
    }
    // Whatever reaches the processor's published tempo is bounded the same way.
    f.p().hostBpm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (f.bar().statusText().startsWith ("120.0 BPM    0 voices    CPU ")) << f.bar().statusText();
    // The play head is a local, so it is detached before it goes out of scope.
    f.p().setPlayHead (nullptr);
}

TEST (TopBar, LogoDrawsItsSecondRunInTheBrightenedMorphColour)
{
    TopBarFixture f;
    // u is the width of the first run, "Or", in the logo font. x 18..18+u holds the plain run, and
    // the next 40 px hold the coloured run.
    const int u = (int) Theme::textWidth (Theme::font (24.0f, true), "Or");
    // Counts pixels in rows 8..39 of a column range that lie within 3 of the given colour.
    const auto countNear = [] (const juce::Image& image, int x0, int x1, juce::Colour colour)
    {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 8; y < 40; ++y)
                n += coloursNear (image.getPixelAt (x, y), colour, 3) ? 1 : 0;
        return n;
    };

    // At the A corner the morph colour is output A's; try two colours for A.
    f.p().setParam (OV::ParamId::morph ("x"), 0.0f);
    f.p().setParam (OV::ParamId::morph ("y"), 0.0f);
    for (auto a : { juce::Colour (0xffd04010u), juce::Colour (0xff20a0f0u) })
    {
        // Two different colours for A show that the second run follows the morph colour rather
        // than drawing one fixed colour.
        f.p().layout.colours[0] = a;
        const auto image = snapshot (f.bar());
        const auto bright = f.state().morphColour().brighter (0.2f);
        EXPECT_GT (countNear (image, 18, 18 + u, Theme::text), 10);
        // The zero counts keep the runs apart: no brightened colour in the first run and no text
        // colour in the second.
        EXPECT_EQ (countNear (image, 18, 18 + u, bright), 0);
        EXPECT_GT (countNear (image, 18 + u, 18 + u + 40, bright), 10) << bright.toString();
        EXPECT_EQ (countNear (image, 18 + u, 18 + u + 40, Theme::text), 0);
    }
}

TEST (TopBar, WindowSizeChoiceScalesTheEditor)
{
    TopBarFixture f;
    struct Case { int id, w, h; };
    // Each ID scales the 1280 by 800 base: 1 is 0.75 (960 by 600) and 5 is 2 (2560 by 1600). The
    // jumbled order makes every choice a real resize.
    for (const auto& k : { Case { 5, 2560, 1600 }, Case { 1, 960, 600 }, Case { 4, 1920, 1200 }, Case { 2, 1280, 800 } })
    {
        f.bar().sizeBox.setSelectedId (k.id, juce::sendNotificationSync);
        EXPECT_EQ (f.editor->getWidth(), k.w);
        EXPECT_EQ (f.editor->getHeight(), k.h);
    }
}

TEST (TopBar, TheSizeBoxShowsTheWindowsScaleOrNoneAndEveryItemResizes)
{
    TopBarFixture f;
    auto& box = f.bar().sizeBox;
    EXPECT_EQ (box.getText(), "100%");

    // The corner drags to a listed size, then between two.
    f.editor->setSize (960, 600);
    // 960 by 600 is exactly 75%. 1440 by 900 is 112.5%, between two items, so nothing is selected
    // (ID 0) and the text is blank.
    EXPECT_EQ (box.getText(), "75%");
    f.editor->setSize (1440, 900);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");

    // From there every item resizes, the one shown last included.
    struct Case { int id, w, h; };
    // The window returns to the unlisted 1440 by 900 before each choice, so the box shows no item
    // and selecting either ID must still resize.
    for (const auto& k : { Case { 2, 1280, 800 }, Case { 3, 1600, 1000 } })
    {
        f.editor->setSize (1440, 900);
        box.setSelectedId (k.id, juce::sendNotificationSync);
        EXPECT_EQ (f.editor->getWidth(), k.w);
        EXPECT_EQ (f.editor->getHeight(), k.h);
        EXPECT_EQ (box.getSelectedId(), k.id);
    }
}

//==============================================================================
TEST (TopBar, RandomMenuShowsChoicesTicksAndUndoCount)
{
    TopBarFixture f;
    auto& b = f.bar();

    const auto firstMenu = b.randomMenu(); // owns the submenu the entries point into
    const auto entries = menuEntries (firstMenu);
    // Sixteen entries: a header, eight characters with IDs 1..8, a header, three variations with
    // IDs 100..102, the parts submenu, a separator and undo at 300.
    ASSERT_EQ (entries.size(), 16u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "New patch");
    const juce::StringArray characters { "Any", "Keys", "Pad", "Pluck", "Bass", "Bell", "Lead", "Texture" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (entries[(size_t) i + 1].text, characters[i]);
        EXPECT_TRUE (entries[(size_t) i + 1].enabled);
    }
    EXPECT_TRUE (entries[9].header);
    EXPECT_EQ (entries[9].text, "Vary this patch");
    const juce::StringArray variations { "Subtle", "Medium", "Wild" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 10].id, 100 + i);
        EXPECT_EQ (entries[(size_t) i + 10].text, variations[i]);
    }
    ASSERT_NE (entries[13].subMenu, nullptr);
    EXPECT_TRUE (entries[14].separator);
    EXPECT_EQ (entries[15].id, 300);

    const auto sections = menuEntries (*entries[13].subMenu);
    // Each section ID is 200 plus one bit (1, 2, 4, 8, 16), and the parts value holds their sum,
    // so 31 means every section.
    const std::vector<std::pair<int, juce::String>> sectionItems {
        { 201, "Operators and routing" }, { 202, "Output paths" }, { 204, "Effects" }, { 208, "Ring mod" }, { 216, "Morph path" }
    };
    ASSERT_EQ (sections.size(), sectionItems.size());
    for (size_t i = 0; i < sections.size(); ++i)
    {
        EXPECT_EQ (sections[i].id, sectionItems[i].first);
        EXPECT_EQ (sections[i].text, sectionItems[i].second);
    }

    // Which items tick for which stored choices, and the submenu's title.
    struct Case
    {
        bool vary;
        int character, parts;
        float amount;
        std::vector<int> ticked;
        juce::String submenu;
    };
    // In new mode the character's item (character + 1) ticks only when all 31 parts are chosen.
    // With one section chosen, that section's item ticks instead, such as 4 ticking 204. In vary
    // mode the amount picks the item: 0.6 is Wild and 0.15 is Subtle, while 0.45 matches none. The
    // submenu title uses the character's name in lower case.
    const Case cases[] {
        { false, 0, 31, 0.3f, { 1 }, "New any parts only" },
        { false, 2, 31, 0.3f, { 3 }, "New pad parts only" },
        { false, 2, 4, 0.3f, { 204 }, "New pad parts only" },
        { false, 7, 16, 0.6f, { 216 }, "New texture parts only" },
        { true, 0, 31, 0.6f, { 102 }, "New any parts only" },
        { true, 3, 4, 0.15f, { 100 }, "New pluck parts only" },
        { true, 0, 31, 0.45f, {}, "New any parts only" },
    };
    for (const auto& k : cases)
    {
        b.vary = k.vary;
        b.character = (OV::Randomise::Character) k.character;
        b.parts = k.parts;
        b.amount = k.amount;
        const auto popup = b.randomMenu();
        const auto menu = menuEntries (popup);
        std::vector<int> ticked;
        for (const auto& e : menu)
            if (e.ticked)
                ticked.push_back (e.id);
        for (const auto& e : menuEntries (*menu[13].subMenu))
            if (e.ticked)
                ticked.push_back (e.id);
        EXPECT_EQ (ticked, k.ticked) << "vary " << k.vary << " character " << k.character << " parts " << k.parts;
        EXPECT_EQ (menu[13].text, k.submenu);
    }

    // Undo is enabled only with something to undo, and counts it.
    EXPECT_EQ (entries[15].text, "Undo");
    EXPECT_FALSE (entries[15].enabled);
    f.p().pushRandomUndo();
    f.p().pushRandomUndo();
    // Two pushes give an undo count of 2, shown in the label; the item is a command, so it never
    // ticks.
    const auto undo = menuEntries (b.randomMenu())[15];
    EXPECT_EQ (undo.text, "Undo (2)");
    EXPECT_TRUE (undo.enabled);
    EXPECT_FALSE (undo.ticked);
    // Saved patches go with the bank they belong to, and are no longer offered.
    f.p().loadFactoryBank();
    // Loading the factory bank leaves nothing to undo, so the count leaves the label and the item
    // is disabled.
    EXPECT_EQ (menuEntries (b.randomMenu())[15].text, "Undo");
    EXPECT_FALSE (menuEntries (b.randomMenu())[15].enabled);
}

TEST (TopBar, RandomMenuResultsStoreTheChoiceAndRunTheRandomiser)
{
    TopBarFixture f;
    auto& b = f.bar();
    auto& p = f.p();
    const Selection some { Selection::Instance, 3 };

    // Undo with an empty list loads nothing and leaves the selection alone.
    f.state().select (some);
    p.layout.name = "Kept";
    // 300 is the undo ID. With an empty list it must not even clear the selection.
    b.randomMenuChosen (300);
    EXPECT_EQ (f.state().selection, some);
    EXPECT_EQ (p.layout.name, "Kept");

    // IDs the menu does not hold, and a dismissed menu, do nothing.
    for (int id : { 0, -1, 9, 99, 103, 199, 200, 203, 231, 299, 301 })
        b.randomMenuChosen (id);
    // The IDs tried just above sit beside each range: 9 is past the characters, 99 and 103 bracket
    // the variations, 200, 203 and 231 are not single section IDs, and 299 and 301 bracket undo.
    // None of them may start a run.
    EXPECT_EQ (p.randomUndoCount(), 0);
    EXPECT_EQ (f.state().selection, some);

    struct Case
    {
        int id;
        bool vary;
        int character, parts;
        float amount;
    };
    // Choices carry forward from case to case. A section keeps the character from the item before
    // it and sets parts to that bit. Wild and Subtle switch to vary and keep character and parts.
    // Any returns to new mode with all 31 parts but keeps the last amount, 0.15.
    const Case cases[] {
        { 3, false, 2, 31, 0.3f },    // "Pad"
        { 204, false, 2, 4, 0.3f },   // "Effects" keeps the character
        { 102, true, 2, 4, 0.6f },    // "Wild"
        { 100, true, 2, 4, 0.15f },   // "Subtle"
        { 1, false, 0, 31, 0.15f },   // "Any"
    };
    int runs = 0;
    juce::String nameBefore;
    float masterBefore = 0.0f;
    for (const auto& k : cases)
    {
        f.state().select (some);
        // Captured before every run, so after the loop they describe the patch the last run
        // replaced, which undo must bring back.
        nameBefore = p.layout.name;
        masterBefore = p.getParam ("master");
        b.randomMenuChosen (k.id);
        ++runs;
        EXPECT_EQ (b.vary, k.vary) << k.id;
        EXPECT_EQ ((int) b.character, k.character) << k.id;
        EXPECT_EQ (b.parts, k.parts) << k.id;
        EXPECT_FLOAT_EQ (b.amount, k.amount) << k.id;
        EXPECT_EQ (p.randomUndoCount(), runs) << k.id;
        EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 })) << k.id;
        EXPECT_EQ (b.patchButton.getButtonText(), p.layout.name) << k.id;
    }

    // Undo walks back: the patch from before the last run returns.
    f.state().select (some);
    b.randomMenuChosen (300);
    EXPECT_EQ (p.randomUndoCount(), runs - 1);
    EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 }));
    EXPECT_EQ (p.layout.name, nameBefore);
    EXPECT_NEAR (p.getParam ("master"), masterBefore, 1.0e-6f);
    EXPECT_EQ (b.patchButton.getButtonText(), nameBefore);
}

TEST (TopBar, ARunBlocksFurtherRunsUntilItEnds)
{
    TopBarFixture f;
    auto& b = f.bar();

    // Parameter changes arrive while the randomiser works: look at the bar then,
    // and try to start another run from inside.
    struct DuringRun : juce::AudioProcessorListener
    {
        explicit DuringRun (TopBar& t) : bar (t) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            // Only the first parameter change probes. It records whether either button is enabled
            // and tries two more runs, which must both be refused because the undo count ends at
            // one.
            if (calls++ == 0)
            {
                buttonsEnabled = bar.randomiseButton.isEnabled() || bar.optionsButton.isEnabled();
                bar.randomise();
                bar.randomiseClicked (juce::Time::getCurrentTime());
            }
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        TopBar& bar;
        int calls = 0;
        bool buttonsEnabled = true;
    } spy (b);

    f.p().addListener (&spy);
    // The run completes inside onClick: by the time it returns, runEnded is set and one undo has
    // been pushed.
    b.randomiseButton.onClick();
    f.p().removeListener (&spy);
    EXPECT_GT (spy.calls, 0);
    EXPECT_FALSE (spy.buttonsEnabled);
    EXPECT_EQ (f.p().randomUndoCount(), 1);
    EXPECT_TRUE (b.randomiseButton.isEnabled());
    EXPECT_TRUE (b.optionsButton.isEnabled());
    EXPECT_FALSE (b.busy);

    // A press made during the run is dropped; one made after it runs.
    ASSERT_LT (b.runStarted, b.runEnded);
    // A time halfway through the run stands in for a click made during it. If the run took under a
    // millisecond there is no such time, and the check is skipped.
    const auto during = b.runStarted + juce::RelativeTime::milliseconds ((b.runEnded - b.runStarted).inMilliseconds() / 2);
    if (during > b.runStarted)
    {
        b.randomiseClicked (during);
        EXPECT_EQ (f.p().randomUndoCount(), 1);
    }
    // A click 5 ms after the run ended starts a second run, which pushes a second undo.
    b.randomiseClicked (b.runEnded + juce::RelativeTime::milliseconds (5));
    EXPECT_EQ (f.p().randomUndoCount(), 2);
}

//==============================================================================
TEST (TopBar, SteppingWrapsAndKeepsTheEditsLeftBehind)
{
    TopBarFixture f;
    auto& b = f.bar();
    auto& p = f.p();
    const Selection some { Selection::Output, 1 };

    p.layout.name = "First, edited";
    f.state().select (some);
    // Stepping back from patch 0 wraps to the last of the five, index 4. Stepping also clears the
    // selection.
    b.prevButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 }));
    EXPECT_EQ (b.patchButton.getButtonText(), p.patchName (4));

    // Stepping forward from 4 wraps to 0, and patch 0 still has the name given before stepping
    // away, so edits travel with the patch left behind.
    b.nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.layout.name, "First, edited");
    b.nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 1);

    // A current program out of range (a host's doing) still steps into the bank.
    p.currentProgram = 7;
    // With the program set to 7 in a five-patch bank, next must land on index 3.
    b.nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 3);

    // The patch being played, chosen again from the menu, and the only patch
    // of a bank stepped onto from itself, keep their edits: nothing is
    // reloaded over them.
    p.setParam ("master", 0.123f);
    p.layout.name = "Fourth, edited";
    // Menu IDs count from 1, so ID 4 is index 3, which is already current and must not be reloaded
    // over its edits.
    b.patchMenuChosen (4, {}, 0);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.layout.name, "Fourth, edited");
    EXPECT_FLOAT_EQ (p.getParam ("master"), 0.123f);
    while (p.bank.size() > 1)
        p.removeCurrentPatch();
    // With one patch left, next and prev both step onto the current patch and must keep its edits
    // while still clearing the selection.
    p.setParam ("master", 0.123f);
    p.layout.name = "Alone, edited";
    for (auto* button : { &b.nextButton, &b.prevButton })
    {
        f.state().select (some);
        button->onClick();
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.layout.name, "Alone, edited");
        EXPECT_FLOAT_EQ (p.getParam ("master"), 0.123f);
        EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 }));
    }
}

TEST (TopBar, PatchMenuListsTheBankYourPatchesAndTheBankCommands)
{
    TopBarFixture f;
    auto& b = f.bar();
    auto& p = f.p();

    // Without the user's folder: no "Your patches" section.
    EXPECT_TRUE (TopBar::userPatchFiles().isEmpty());
    p.selectPatch (1);
    auto entries = menuEntries (b.patchMenu ({}));
    // Ten entries: a header naming the bank, five patches with IDs 1..5 shown as their 1-based
    // number, three spaces and the name, a separator, then the commands 90001..90003.
    ASSERT_EQ (entries.size(), 10u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Bank: Factory");
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (entries[(size_t) i + 1].text, juce::String (i + 1) + "   " + p.patchName (i));
        EXPECT_EQ (entries[(size_t) i + 1].ticked, i == 1);
    }
    EXPECT_TRUE (entries[6].separator);
    EXPECT_EQ (entries[7].id, 90001);
    EXPECT_EQ (entries[7].text, "Add a copy of this patch to the bank");
    EXPECT_TRUE (entries[7].enabled);
    EXPECT_EQ (entries[8].id, 90002);
    EXPECT_EQ (entries[8].text, "Remove this patch from the bank");
    EXPECT_TRUE (entries[8].enabled);
    EXPECT_EQ (entries[9].id, 90003);
    EXPECT_EQ (entries[9].text, "Go back to the factory bank");

    // Patch files straight inside the user's folder, nothing else.
    const auto folder = OrvelProcessor::userFolder();
    // Only Mine.orvel is listed: the file inside Deeper and the .txt file are excluded.
    ASSERT_TRUE (folder.isAChildOf (f.home.home));
    folder.getChildFile ("Deeper").createDirectory();
    ASSERT_TRUE (p.savePatchFile (folder.getChildFile ("Mine.orvel")));
    ASSERT_TRUE (p.savePatchFile (folder.getChildFile ("Deeper/Hidden.orvel")));
    folder.getChildFile ("notes.txt").replaceWithText ("not a patch");
    const auto files = TopBar::userPatchFiles();
    ASSERT_EQ (files.size(), 1);
    entries = menuEntries (b.patchMenu (files));
    // A "Your patches" header and one file item with ID 100000 are added after the bank's patches,
    // making twelve. The item shows the name without its extension.
    ASSERT_EQ (entries.size(), 12u);
    EXPECT_TRUE (entries[6].header);
    EXPECT_EQ (entries[6].text, "Your patches");
    EXPECT_EQ (entries[7].id, 100000);
    EXPECT_EQ (entries[7].text, "Mine");

    // A bank of one patch cannot lose it.
    while (p.bank.size() > 1)
        p.removeCurrentPatch();
    entries = menuEntries (b.patchMenu ({}));
    // The entry before last is Remove, which a one-patch bank disables.
    EXPECT_FALSE (entries[entries.size() - 2].enabled);
}

TEST (TopBar, PatchMenuResultsRunTheirCommandAndSelectNothing)
{
    TopBarFixture f;
    auto& b = f.bar();
    auto& p = f.p();
    const Selection some { Selection::Link, 2 };

    p.layout.name = "Saved one";
    const auto patchFile = OrvelProcessor::userFolder().getChildFile ("Saved one.orvel");
    patchFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (p.savePatchFile (patchFile));
    const juce::Array<juce::File> files { patchFile };

    struct Case
    {
        int id;
        int bankSize, program;
        juce::String name;
    };
    // The cases run in order on one bank. ID 3 selects index 2. Adding a copy puts it after that
    // patch, giving six with index 3 current. Removing brings the bank back to five while index 3
    // stays current. File ID 100000 loads the saved patch at that index. The factory command
    // resets to index 0.
    const Case cases[] {
        { 3, 5, 2, "" },          // a bank patch by its number
        { 90001, 6, 3, "" },      // a copy after it, now current
        { 90002, 5, 3, "" },      // removed again
        { 100000, 5, 3, "Saved one" },
        { 90003, 5, 0, "Init Morph" },
    };
    for (const auto& k : cases)
    {
        f.state().select (some);
        b.patchMenuChosen (k.id, files, 0);
        // Remove and the factory bank wait for a confirmation, answered yes straight away.
        if (k.id == TopBar::removePatchId || k.id == TopBar::factoryBankId)
            f.answerConfirmation (true);
        EXPECT_EQ (p.bank.size(), k.bankSize) << k.id;
        EXPECT_EQ (p.getCurrentProgram(), k.program) << k.id;
        if (k.name.isNotEmpty())
        {
            EXPECT_EQ (p.layout.name, k.name) << k.id;
        }
        EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 })) << k.id;
    }

    // Dismissed, or outside every range: nothing happens.
    for (int id : { 0, -5, 501, 90000, 90004, 99999, 100001, 200000 })
    {
        // The IDs tried fall between or beyond the patch items, the 90001..90003 commands and the
        // file items. With one file listed, 100001 is already past the files.
        f.state().select (some);
        b.patchMenuChosen (id, files, 0);
        EXPECT_EQ (f.state().selection, some) << id;
        EXPECT_EQ (p.bank.size(), 5) << id;
        EXPECT_EQ (p.getCurrentProgram(), 0) << id;
    }
}

TEST (TopBar, TheFactoryBankAndRemovingAPatchAskFirstAndCancelChangesNothing)
{
    struct Case
    {
        int id;
        const char* question;
        int bankSize, program;
        const char* name;
    };
    const Case cases[] {
        { TopBar::factoryBankId,
          "Go back to the factory bank: Every patch of the bank \"Factory\", with your edits, is replaced by the factory patches. [Go back]",
          5, 0, "Init Morph" },
        { TopBar::removePatchId,
          "Remove this patch from the bank: \"Edited\" is removed from the bank \"Factory\", with your edits. [Remove]", 5, 3,
          nullptr },
    };
    for (const auto& c : cases)
    {
        TopBarFixture f;
        auto& b = f.bar();
        auto& p = f.p();
        // A bank of six with an edited copy current.
        p.selectPatch (2);
        // Copying index 2 gives six patches with the copy current at index 3, which the cancelled
        // answer must leave as it is.
        p.addPatchCopy();
        p.layout.name = "Edited";
        // The whole state is kept, so a cancel can be checked to change no setting at all, not
        // just the name.
        const auto edited = p.saveState();
        const Selection some { Selection::Link, 2 };
        f.state().select (some);

        b.patchMenuChosen (c.id, {}, 0);
        EXPECT_EQ (f.confirmations, juce::StringArray { c.question });
        f.answerConfirmation (false);
        EXPECT_EQ (p.bank.size(), 6) << c.id;
        EXPECT_EQ (p.getCurrentProgram(), 3) << c.id;
        EXPECT_TRUE (p.saveState().isEquivalentTo (edited)) << c.id;
        EXPECT_EQ (f.state().selection, some) << c.id;

        b.patchMenuChosen (c.id, {}, 0);
        f.answerConfirmation (true);
        // Yes to the factory bank gives five patches at index 0. Yes to Remove takes out the copy,
        // leaving five with the next patch at index 3.
        EXPECT_EQ (p.bank.size(), c.bankSize) << c.id;
        EXPECT_EQ (p.getCurrentProgram(), c.program) << c.id;
        EXPECT_NE (p.layout.name, "Edited") << c.id;
        if (c.name != nullptr)
        {
            EXPECT_EQ (p.layout.name, c.name);
        }
        EXPECT_EQ (f.state().selection, Selection {}) << c.id;

        // Answered after the current patch changed, or after the editor went:
        // the command no longer applies to what the player was asked about.
        b.patchMenuChosen (c.id, {}, 0);
        // The confirmation stays pending while another patch becomes current, so the later yes
        // must change nothing.
        p.selectPatch (1);
        const int size = p.bank.size();
        f.answerConfirmation (true);
        EXPECT_EQ (p.bank.size(), size) << c.id;
        EXPECT_EQ (p.getCurrentProgram(), 1) << c.id;

        b.patchMenuChosen (c.id, {}, 0);
        // The pending callback is taken out, the editor is deleted the way a host would delete it,
        // and only then is the question answered.
        auto late = std::exchange (f.confirm, {});
        f.processor->editorBeingDeleted (f.editor.get());
        f.editor.reset();
        late (true);
        EXPECT_EQ (p.bank.size(), size) << c.id;
    }
}

TEST (TopBar, AHugeBankIsListedAroundTheCurrentPatchWithoutClashingIds)
{
    TopBarFixture f;
    auto& b = f.bar();
    auto& p = f.p();
    // Bare patches are enough for names; the menu must stay small and its IDs apart.
    juce::ValueTree bare ("Orvel");
    bare.addChild (juce::ValueTree ("Layout", { { "name", "Bare" } }), -1, nullptr);
    // 95000 patches put the current index, 90010, past 90001, so raw positions would collide with
    // the command IDs; menu IDs have to count within the listed window instead.
    while (p.bank.size() < 95000)
        p.bank.add (bare.createCopy());
    p.currentProgram = 90010;

    const int first = b.firstListedPatch();
    // The window starts half its length before the current patch, and item IDs count from 1 inside
    // it, so the current patch's item is 90010 - first + 1.
    EXPECT_EQ (first, 90010 - TopBar::maxListedPatches / 2);
    const auto entries = menuEntries (b.patchMenu ({}));
    int listed = 0, tickedId = -1;
    for (const auto& e : entries)
    {
        // Headers, separators and IDs from addCopyId up are commands or files; what remains are
        // the patch items.
        if (e.header || e.separator || e.id >= TopBar::addCopyId)
            continue;
        ++listed;
        EXPECT_LE (e.id, TopBar::maxListedPatches);
        if (e.ticked)
            tickedId = e.id;
    }
    EXPECT_EQ (listed, TopBar::maxListedPatches);
    EXPECT_EQ (tickedId, 90010 - first + 1);
    // The bank is far over its bound, so it offers no copy.
    const auto copy = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.id == TopBar::addCopyId; });
    ASSERT_NE (copy, entries.end());
    EXPECT_FALSE (copy->enabled);
    // Entry 0 is the bank header, so the item with ID N sits at index N. Its text still shows the
    // true bank number, 90011.
    EXPECT_EQ (entries[(size_t) tickedId].text, "90011   " + p.patchName (90010));

    // Item 1 is the first listed patch; 90001 is still the copy command, which
    // a bank this far over the bank bound refuses.
    b.patchMenuChosen (1, {}, first);
    // Given first as the window start, item 1 maps back to program first.
    EXPECT_EQ (p.getCurrentProgram(), first);
    b.patchMenuChosen (TopBar::addCopyId, {}, first);
    EXPECT_EQ (p.bank.size(), 95000);
    EXPECT_EQ (p.getCurrentProgram(), first);

    // Near the end the window stops at the last patch.
    p.currentProgram = 94999;
    // Near the end a centred window would run past 95000, so it starts at 95000 -
    // maxListedPatches.
    EXPECT_EQ (b.firstListedPatch(), 95000 - TopBar::maxListedPatches);
}

//==============================================================================
TEST (TopBar, FileCommandsAskTheirDialogsForLegalNames)
{
    TopBarFixture f;
    auto& b = f.bar();
    auto& p = f.p();
    const auto folder = OrvelProcessor::userFolder();
    ASSERT_FALSE (folder.exists());

    // The name contains slashes and dots, yet the proposal stays a single file in the user folder,
    // Warm.Pad.orvel.
    p.layout.name = "Warm/../../Pad";
    f.showLayout();
    b.savePatchButton.onClick();
    b.loadPatchButton.onClick();
    b.saveBankButton.onClick();
    b.loadBankButton.onClick();
    // A bank named ".." falls back to Untitled. A bank still called Factory proposes "My bank",
    // while the name "Factory sounds" is kept.
    p.bankName = "..";
    b.saveBankButton.onClick();
    p.bankName = "Factory sounds";
    b.saveBankButton.onClick();

    ASSERT_EQ (f.requests.size(), 6u);
    struct Case
    {
        juce::String title;
        juce::File initial;
        juce::String pattern;
        int flags;
    };
    // Expected in click order: save patch, load patch, save bank, load bank, then the two later
    // bank saves. Loads propose the folder itself.
    const Case cases[] {
        { "Save patch", folder.getChildFile ("Warm.Pad.orvel"), "*.orvel", saveFlags },
        { "Load patch", folder, "*.orvel", openFlags },
        { "Save bank", folder.getChildFile ("My bank.ovbank"), "*.ovbank", saveFlags },
        { "Load bank", folder, "*.ovbank", openFlags },
        { "Save bank", folder.getChildFile ("Untitled.ovbank"), "*.ovbank", saveFlags },
        { "Save bank", folder.getChildFile ("Factory sounds.ovbank"), "*.ovbank", saveFlags },
    };
    for (size_t i = 0; i < f.requests.size(); ++i)
    {
        EXPECT_EQ (f.requests[i].title, cases[i].title);
        EXPECT_EQ (f.requests[i].initial, cases[i].initial) << f.requests[i].initial.getFullPathName();
        EXPECT_EQ (f.requests[i].pattern, cases[i].pattern);
        EXPECT_EQ (f.requests[i].flags, cases[i].flags) << cases[i].title;
    }
    // The save commands make the folder they propose.
    EXPECT_TRUE (folder.isDirectory());

    // Empty, blank and ".." become Untitled. Separators are dropped, leading and trailing dots are
    // stripped, ":" and "?" are removed, and non-ASCII letters are kept.
    const std::pair<juce::String, juce::String> names[] {
        { "", "Untitled" },         { "  ", "Untitled" },       { "..", "Untitled" },        { "a/b\\c", "abc" },
        { "../../etc", "etc" },     { ".hidden", "hidden" },    { "Pad...", "Pad" },         { "Bell: Glass?", "Bell Glass" },
        { "Ünïcode Pad", "Ünïcode Pad" },
    };
    for (const auto& [name, expected] : names)
        EXPECT_EQ (OV::UI::fileNameFor (name), expected) << name;
}

TEST (TopBar, SavingAPatchAdoptsTheFileNameAndAddsTheExtension)
{
    TopBarFixture f;
    TempFolder temp;
    auto& p = f.p();

    // Chosen without an extension, the file gets .orvel added, and the patch takes the file's base
    // name as its own.
    f.bar().savePatchChosen (temp.file ("Bright one"));
    const auto written = temp.file ("Bright one.orvel");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (p.layout.name, "Bright one");
    EXPECT_EQ (storedName (written), "Bright one");
    EXPECT_EQ (f.bar().patchButton.getButtonText(), "Bright one");
    EXPECT_TRUE (f.alerts.isEmpty());
    EXPECT_TRUE (f.questions.isEmpty());

    // The dialog's own answer with the extension (it warned already) is written at once.
    p.layout.name = "Changed";
    // The path already ends in .orvel, so it is written without asking. Saving renames the live
    // patch back to the file's name, so the stored name is still "Bright one".
    f.bar().savePatchChosen (written);
    EXPECT_EQ (storedName (written), "Bright one");
    EXPECT_TRUE (f.questions.isEmpty());

    // Cancelled: nothing.
    f.bar().savePatchChosen ({});
    EXPECT_EQ (p.layout.name, "Bright one");
}

TEST (TopBar, AFileNamedWithTheForcedExtensionIsNeverReplacedWithoutAsking)
{
    TopBarFixture f;
    TempFolder temp;
    auto& p = f.p();
    struct Case
    {
        juce::String extension;
        std::function<void (const juce::File&)> save;
    };
    const Case cases[] {
        { "orvel", [&] (const juce::File& file) { f.bar().savePatchChosen (file); } },
        { "ovbank", [&] (const juce::File& file) { f.bar().saveBankChosen (file); } },
    };
    for (const auto& k : cases)
    {
        const auto existing = temp.file ("x." + k.extension);
        existing.replaceWithText ("keep me");
        f.questions.clear();
        const auto nameBefore = p.layout.name;

        // Adding the extension points at an existing file the dialog never warned about, so the
        // bar asks before writing and leaves the file untouched until answered.
        k.save (temp.file ("x"));
        ASSERT_EQ (f.questions.size(), 1) << k.extension;
        EXPECT_TRUE (f.questions[0].contains (existing.getFullPathName()));
        EXPECT_EQ (readText (existing), "keep me");
        // Answering no keeps both the file's contents and the live name.
        f.answer (false);
        EXPECT_EQ (readText (existing), "keep me");
        EXPECT_EQ (p.layout.name, nameBefore);

        k.save (temp.file ("x"));
        f.answer (true);
        EXPECT_NE (readText (existing), "keep me") << k.extension;
        EXPECT_TRUE (f.alerts.isEmpty());
    }
    // After both saves answered yes, the patch and the bank are both named x, and the bank records
    // the full path of its file.
    EXPECT_EQ (p.layout.name, "x");
    EXPECT_EQ (p.bankName, "x");
    EXPECT_EQ (p.bankFile, temp.file ("x.ovbank").getFullPathName());

    // An answer that comes after the editor is gone does nothing.
    f.bar().savePatchChosen (temp.file ("x"));
    // The answer is copied rather than taken, then called after the editor is deleted. The file,
    // rewritten just before, must keep its text.
    auto late = f.answer;
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset();
    temp.file ("x.orvel").replaceWithText ("keep me");
    late (true);
    EXPECT_EQ (readText (temp.file ("x.orvel")), "keep me");
}

TEST (TopBar, NamesTakenFromFilesLoseTheSpacesTypedRoundThem)
{
    TopBarFixture f;
    TempFolder temp;
    auto& b = f.bar();
    auto& p = f.p();

    // Saved under a spaced name: the file and the patch or bank both go without the spaces.
    b.savePatchChosen (temp.file ("  spaced  .orvel"));
    // Spaces around the name are trimmed before the extension is added, so only spaced.orvel
    // exists and the patch is named "spaced".
    EXPECT_TRUE (temp.file ("spaced.orvel").existsAsFile());
    EXPECT_FALSE (temp.file ("  spaced  .orvel").exists());
    EXPECT_EQ (p.layout.name, "spaced");
    EXPECT_EQ (storedName (temp.file ("spaced.orvel")), "spaced");
    EXPECT_EQ (b.patchButton.getButtonText(), "spaced");
    b.saveBankChosen (temp.file (" Live set "));
    EXPECT_TRUE (temp.file ("Live set.ovbank").existsAsFile());
    EXPECT_EQ (p.bankName, "Live set");
    EXPECT_TRUE (f.questions.isEmpty());

    // Files made elsewhere: a bank that stores no name of its own...
    auto xml = juce::XmlDocument::parse (temp.file ("Live set.ovbank"));
    ASSERT_NE (xml, nullptr);
    // Without a stored name, the loaded bank takes its name from the file, trimmed to "Other".
    xml->removeAttribute ("name");
    ASSERT_TRUE (xml->writeTo (temp.file ("  Other  .ovbank")));
    b.loadBankChosen (temp.file ("  Other  .ovbank"));
    EXPECT_EQ (p.bankName, "Other");
    // ...a patch that stores no name, and the patch menu's list of your patches.
    const auto folder = OrvelProcessor::userFolder();
    folder.createDirectory();
    // An empty layout name makes the loaded patch take its name from the file, trimmed to "Loose";
    // the user-patch list trims the same way.
    p.layout.name = "";
    ASSERT_TRUE (p.savePatchFile (folder.getChildFile ("  Loose  .orvel")));
    b.loadPatchChosen (folder.getChildFile ("  Loose  .orvel"));
    EXPECT_EQ (p.layout.name, "Loose");
    const auto entries = menuEntries (b.patchMenu (TopBar::userPatchFiles()));
    EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [] (const MenuEntry& e) { return e.id == 100000 && e.text == "Loose"; }));
}

TEST (TopBar, AFailedSaveKeepsTheNamesAndTellsThePlayer)
{
    TopBarFixture f;
    TempFolder temp;
    auto& p = f.p();
    p.layout.name = "Original";
    f.showLayout();
    // A folder that doesn't exist can't be written to. Both names stay, and each save raises one
    // alert naming the full path it tried.
    const auto missing = temp.file ("no such folder");

    f.bar().savePatchChosen (missing.getChildFile ("New name"));
    EXPECT_EQ (p.layout.name, "Original");
    EXPECT_EQ (f.bar().patchButton.getButtonText(), "Original");
    f.bar().saveBankChosen (missing.getChildFile ("Bank"));
    EXPECT_EQ (p.bankName, "Factory");
    ASSERT_EQ (f.alerts.size(), 2);
    EXPECT_EQ (f.alerts[0], "Save patch: The patch couldn't be saved to " + missing.getChildFile ("New name.orvel").getFullPathName());
    EXPECT_EQ (f.alerts[1], "Save bank: The bank couldn't be saved to " + missing.getChildFile ("Bank.ovbank").getFullPathName());
}

TEST (TopBar, LoadingPatchesAndBanksSelectsNothingAndARefusalIsShown)
{
    TopBarFixture f;
    TempFolder temp;
    auto& b = f.bar();
    auto& p = f.p();
    const Selection some { Selection::Ring, 0 };

    ASSERT_TRUE (p.saveBankFile (temp.file ("Saved.ovbank")));
    p.loadFactoryBank();
    const auto bad = temp.file ("bad.ovbank");
    // The root names a bank but holds no patch, so loading it is refused with that reason and the
    // selection is kept.
    bad.replaceWithText ("<OrvelBank><Other/></OrvelBank>");

    f.state().select (some);
    b.loadBankChosen (bad);
    EXPECT_EQ (f.alerts, juce::StringArray ({ "Load bank: bad.ovbank couldn't be loaded: it holds no patches." }));
    EXPECT_EQ (p.bankName, "Factory");
    EXPECT_EQ (f.state().selection, some);

    b.loadBankChosen (temp.file ("Saved.ovbank"));
    EXPECT_EQ (p.bankName, "Saved");
    EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 }));

    // A bad patch file is refused with its own alert; a good one becomes the
    // live patch.
    ASSERT_TRUE (p.savePatchFile (temp.file ("p.orvel")));
    const auto stored = p.layout.name;
    p.layout.name = "Edited";
    f.state().select (some);
    b.loadPatchChosen (bad);
    EXPECT_EQ (f.state().selection, some);
    EXPECT_EQ (p.layout.name, "Edited");
    // The same file loaded as a patch fails on its root element instead, with the patch alert's
    // own reason.
    EXPECT_EQ (f.alerts[1], "Load patch: bad.ovbank couldn't be loaded: it isn't an Orvel patch.");
    b.loadPatchChosen (temp.file ("p.orvel"));
    EXPECT_EQ (p.layout.name, stored);
    EXPECT_EQ (f.state().selection, (Selection { Selection::None, -1 }));
    EXPECT_EQ (f.alerts.size(), 2);

    // Cancelled dialogs do nothing.
    b.loadBankChosen ({});
    b.loadPatchChosen ({});
    b.saveBankChosen ({});
    EXPECT_EQ (f.alerts.size(), 2);
}

// Every file Orvel refuses is answered with the editor's alert, which says
// why, whichever way the player chose it; nothing else changes.
TEST (TopBar, EveryRefusedFileIsToldWithItsReason)
{
    TopBarFixture f;
    TempFolder temp;
    auto& b = f.bar();
    auto& p = f.p();

    // A separate processor provides a valid patch document, with and without the XML header, from
    // which both good and broken files are built.
    OrvelProcessor maker;
    maker.layout.name = "Plain";
    const auto patchText = maker.saveState().createXml()->toString();
    const auto patchElement = maker.saveState().createXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    const auto write = [&temp] (const juce::String& name, const std::string& bytes)
    {
        // No data would delete the file instead.
        EXPECT_TRUE (bytes.empty() ? temp.file (name).create().wasOk() : temp.file (name).replaceWithData (bytes.data(), bytes.size()));
        return name;
    };
    const auto text = [] (const juce::String& t) { return t.toStdString(); };
    // The patch name is replaced with bytes that the test expects to fail the UTF-8 check.
    std::string latin1 = text (patchText);
    latin1.replace (latin1.find ("Plain"), 5, "Caf\xe9");
    // Each character is followed by a zero byte after a two-byte prefix, so the text is readable
    // only as a wide encoding and must be refused as not UTF-8.
    std::string utf16 = "\xff\xfe";
    for (const char c : text (patchText))
        utf16 += std::string { c, '\0' };
    const auto bankOf = [] (const juce::String& patches) { return "<OrvelBank name=\"B\">" + patches + "</OrvelBank>"; };
    // A folder with a patch's extension can't be read as a file, and gives the same reason as a
    // missing file.
    temp.file ("folder.orvel").createDirectory();

    struct Case
    {
        bool bank;
        juce::String file, reason;
    };
    // The padding comment alone makes the file larger than maxBankBytes. The DOCTYPE with an
    // entity declaration is refused as unreadable XML, and a bank holding one more patch than
    // maxBankPatches is refused by count.
    const Case cases[] {
        { false, write ("latin1.orvel", latin1), "it isn't UTF-8 text" },
        { false, write ("utf16.orvel", utf16), "it isn't UTF-8 text" },
        { false, write ("huge.orvel", text (patchText + "<!--" + juce::String::repeatedString (" ", (int) OrvelProcessor::maxBankBytes) + "-->")),
          "it is larger than the 8 MB a file may take" },
        { false, write ("broken.orvel", "<Orvel version=\"1\"><Params>"), "it isn't XML that Orvel can read" },
        { false, write ("entity.orvel", "<!DOCTYPE Orvel [<!ENTITY a \"b\">]><Orvel/>"), "it isn't XML that Orvel can read" },
        { false, write ("a bank.orvel", text (bankOf (patchElement))), "it isn't an Orvel patch" },
        { false, write ("empty.orvel", ""), "the file is empty" },
        { false, "folder.orvel", "the file can't be read" },
        { false, "missing.orvel", "the file can't be read" },
        { true, write ("latin1.ovbank", "<OrvelBank>" + latin1.substr (latin1.find ("<Orvel")) + "</OrvelBank>"), "it isn't UTF-8 text" },
        { true, write ("a patch.ovbank", text (patchText)), "it isn't an Orvel bank" },
        { true, write ("none.ovbank", text (bankOf ("<Other/>"))), "it holds no patches" },
        { true, write ("many.ovbank", text (bankOf (juce::String::repeatedString (patchElement, OrvelProcessor::maxBankPatches + 1)))),
          "it holds more than the 128 patches a bank may have" },
        { true, "missing.ovbank", "the file can't be read" },
    };

    const auto name = p.layout.name;
    const auto bankName = p.bankName;
    const Selection some { Selection::Output, 2 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        f.alerts.clear();
        f.state().select (some);
        if (c.bank)
            b.loadBankChosen (temp.file (c.file));
        else
            b.loadPatchChosen (temp.file (c.file));
        // Each refusal raises exactly one alert in this form, and leaves the name, the bank name
        // and the selection unchanged.
        EXPECT_EQ (f.alerts, juce::StringArray ((c.bank ? "Load bank: " : "Load patch: ") + c.file + " couldn't be loaded: " + c.reason + "."));
        EXPECT_EQ (p.layout.name, name);
        EXPECT_EQ (p.bankName, bankName);
        EXPECT_EQ (f.state().selection, some);
    }

    // A patch from the menu of the player's own patches says the same.
    f.alerts.clear();
    // With a single file passed, firstFileId is that file, so a menu load goes through the same
    // checks as the dialog.
    b.patchMenuChosen (TopBar::firstFileId, { temp.file ("latin1.orvel") }, 0);
    EXPECT_EQ (f.alerts, juce::StringArray ("Load patch: latin1.orvel couldn't be loaded: it isn't UTF-8 text."));
    EXPECT_EQ (f.state().selection, some);

    // A save refused for its size says so too.
    f.alerts.clear();
    // A name of maxBankBytes characters pushes the bank over the limit. The save is refused with
    // that reason before any file is created.
    p.layout.name = juce::String::repeatedString ("n", (int) OrvelProcessor::maxBankBytes);
    b.saveBankChosen (temp.file ("Big"));
    EXPECT_EQ (f.alerts, juce::StringArray ("Save bank: The bank couldn't be saved to " + temp.file ("Big.ovbank").getFullPathName()
                                            + ": it would be larger than the 8 MB a file may take."));
    EXPECT_FALSE (temp.file ("Big.ovbank").exists());
}

TEST (TopBar, ADialogAnsweredAfterTheEditorIsGoneDoesNothing)
{
    TopBarFixture f;
    TempFolder temp;
    f.bar().loadBankButton.onClick();
    // The load dialog's callback is copied, the editor is deleted, and then a bad file is
    // answered; neither an alert nor a bank change may follow.
    ASSERT_TRUE (f.chosen);
    auto late = f.chosen;
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset();
    late (temp.file ("bad.ovbank"));
    EXPECT_TRUE (f.alerts.isEmpty());
    EXPECT_EQ (f.processor->bankName, "Factory");
}
} // namespace

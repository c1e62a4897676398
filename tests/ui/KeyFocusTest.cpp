#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/Page.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
using namespace OV::Test;
using OV::UI::Selection;

// The editor in a window that holds the keyboard, on a small patch: operator 1
// at (0, 0) into output A, operator 2 at (1, 0), a link 0 -> 1 in slot 0 and
// feedback on 0 in slot 1.
struct KeysFixture : EditorFixture
{
    KeysFixture()
    {
        auto& l = processor->layout;
        l = OV::Layout();
        l.numDefs = 2;
        processor->placeInstance (0, 0, 0);
        processor->placeInstance (1, 1, 0);
        l.insts[0].out = 0;
        processor->connect (0, 1);
        processor->connect (0, 0);
        processor->layoutChanged();
        pumpMessages();
    }

    void select (Selection s)
    {
        state().select (s);
        pumpMessages();
    }

    // Everything a key could change: the patch, the program and the bank.
    juce::String patchNow()
    {
        return processor->saveState().toXmlString() + juce::String (processor->getCurrentProgram()) + "/"
             + juce::String (processor->bank.size());
    }

    // Return, then Tab and Return (Tab walks the focus on to the next control
    // in a plain window), each let run to its end. Keys are only sent while
    // nothing but the matrix holds them: a box given Return would open its
    // list as a desktop menu, which this display cannot show.
    void strayKeys (const juce::String& what)
    {
        if (! keysWithMatrix (what))
            return;
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        if (! keysWithMatrix (what + ", after Return"))
            return;
        window.key (juce::KeyPress (juce::KeyPress::tabKey));
        if (! keysWithMatrix (what + ", after Tab"))
            return;
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
    }

    bool keysWithMatrix (const juce::String& what)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr || focused == &root().matrix)
            return true;
        auto* button = dynamic_cast<juce::Button*> (focused);
        ADD_FAILURE() << what << ": the keys go to a " << typeid (*focused).name() << " "
                      << (button != nullptr ? button->getButtonText() : focused->getName());
        return false;
    }

    TestWindow window { *editor };
};

// What a click can land on inside `part`: a free spot of its background, each
// knob, tab strip and button. Not the boxes (their lists open desktop menus)
// nor the colour button (a call-out).
std::vector<std::pair<juce::Component*, juce::String>> clickables (juce::Component& part)
{
    std::vector<std::pair<juce::Component*, juce::String>> found { { &part, "background" } };
    for (auto* k : findAll<OV::UI::Knob> (part))
        if (k->isShowing())
            found.push_back ({ &k->slider, "knob " + k->label });
    for (auto* t : findAll<OV::UI::Tabs> (part))
        if (t->isShowing())
            found.push_back ({ t, "tabs" });
    for (auto* b : findAll<juce::Button> (part))
        if (b->isShowing() && b->getButtonText() != "Colour")
            found.push_back ({ b, "button " + b->getButtonText() });
    return found;
}

// A spot of `part` itself, not of any child.
juce::Point<float> freeSpot (juce::Component& part)
{
    for (int y = part.getHeight() - 3; y > 0; y -= 7)
        for (int x = part.getWidth() - 3; x > 0; x -= 7)
            if (part.getComponentAt (x, y) == &part)
                return { (float) x, (float) y };
    ADD_FAILURE() << "no free spot";
    return {};
}

void clickOn (TestWindow& window, juce::Component& target)
{
    // A tab strip is clicked on its last tab, so the click changes something.
    const auto spot = dynamic_cast<OV::UI::Tabs*> (&target) != nullptr ? juce::Point<float> ((float) target.getWidth() - 4.0f, 8.0f)
                    : target.getNumChildComponents() > 0 && dynamic_cast<juce::Button*> (&target) == nullptr
                        ? freeSpot (target)
                        : target.getLocalBounds().toFloat().getCentre();
    window.click (target, spot);
}

TEST (KeyFocus, StrayKeysAfterAClickOnAnyPageChangeNothing)
{
    const Selection pages[] { { Selection::Link, 0 },     { Selection::Link, 1 },       { Selection::OutputWire, 0 },
                              { Selection::Instance, 0 }, { Selection::Definition, 1 }, { Selection::Output, 0 },
                              { Selection::Ring, 0 },     { Selection::None, -1 } };
    KeysFixture f;
    const auto patch = f.processor->saveState();
    // Every click starts from the patch and the page as built, on the first tab.
    const auto rebuild = [&f, &patch] (Selection s)
    {
        OV::UI::outputTab = OV::UI::ringTab = 0;
        f.processor->loadState (patch);
        f.select ({});
        f.select (s);
        return clickables (*f.root().details.page);
    };
    for (const auto& s : pages)
    {
        const auto count = rebuild (s).size();
        for (size_t i = 0; i < count; ++i)
        {
            const auto spots = rebuild (s);
            ASSERT_EQ (spots.size(), count);
            const auto [target, what] = spots[i];
            clickOn (f.window, *target);
            pumpMessages();
            const auto before = f.patchNow();
            const auto where = "page " + juce::String (s.kind) + "/" + juce::String (s.index) + ", " + what;
            f.strayKeys (where);
            EXPECT_EQ (f.patchNow(), before) << where;
        }
    }
    OV::UI::outputTab = OV::UI::ringTab = 0;
}

TEST (KeyFocus, StrayKeysAfterClicksOnTheBarsPanelsAndMatrixChangeNothing)
{
    KeysFixture f;
    auto& root = f.root();
    std::vector<std::pair<juce::Component*, juce::String>> spots { { &root.topBar, "top bar" },
                                                                   { &root.topBar.prevButton, "previous patch" },
                                                                   { &root.topBar.nextButton, "next patch" },
                                                                   { &root.matrix, "matrix" },
                                                                   { &root.palette, "palette" } };
    for (auto& spot : clickables (root.morph))
        spots.push_back (spot);
    for (auto& spot : clickables (root.output))
        spots.push_back (spot);

    for (const auto& [target, what] : spots)
    {
        clickOn (f.window, *target);
        pumpMessages();
        const auto before = f.patchNow();
        f.strayKeys (what);
        EXPECT_EQ (f.patchNow(), before) << what;
    }

    // A button clicked earlier, then the matrix: Return still runs nothing.
    f.window.click (root.topBar.nextButton, { 5.0f, 5.0f });
    f.window.click (root.matrix, { 600.0f, 300.0f });
    const auto before = f.patchNow();
    f.strayKeys ("a button, then the matrix");
    EXPECT_EQ (f.patchNow(), before);
}

TEST (KeyFocus, KeysAHostGivesTheEditorRunNothing)
{
    // A host hands the keys to the editor as a whole; the framework would give
    // them to the first control that takes keys, the randomise button.
    KeysFixture f;
    f.editor->grabKeyboardFocus();
    const auto before = f.patchNow();
    f.strayKeys ("the editor");
    EXPECT_EQ (f.patchNow(), before);
}

TEST (KeyFocus, DeleteReachesTheMatrixAfterAPageWasTouched)
{
    struct Case
    {
        Selection selected;
        const char* touched; // a knob's label, or the page's background
        juce::KeyPress key;
    };
    const Case cases[] {
        { { Selection::Link, 0 }, "Mod index", juce::KeyPress (juce::KeyPress::deleteKey) },
        { { Selection::Link, 1 }, nullptr, juce::KeyPress (juce::KeyPress::backspaceKey) },
        { { Selection::OutputWire, 0 }, nullptr, juce::KeyPress (juce::KeyPress::deleteKey) },
    };
    for (const auto& c : cases)
    {
        KeysFixture f;
        f.window.click (f.root().matrix, { 600.0f, 300.0f }); // the keys start with the matrix
        f.select (c.selected);
        auto& page = *f.root().details.page;
        juce::Component* target = &page;
        for (auto* k : findAll<OV::UI::Knob> (page))
            if (c.touched != nullptr && k->label == c.touched)
                target = &k->slider;
        ASSERT_TRUE (c.touched == nullptr || target != &page) << c.touched;
        clickOn (f.window, *target);
        EXPECT_TRUE (f.window.key (c.key));
        pumpMessages();

        const auto& l = f.processor->layout;
        if (c.selected.kind == Selection::Link)
            EXPECT_FALSE (l.links[(size_t) c.selected.index].used) << c.selected.index;
        else
            EXPECT_EQ (l.insts[0].out, -1);
        EXPECT_EQ (f.state().selection, Selection {});
    }
}
} // namespace

/*
 * Tests the editor's details panel. Selecting each kind of thing (none, definition, instance,
 * link, output, ring, output wire) builds a fresh page with its own title, text, controls and
 * layout, and a selection whose target has gone falls back to the empty page. Buttons on pages
 * edit the layout and publish it at once, but the page is rebuilt only when the change message is
 * pumped. Tab choices are remembered per page kind in OV::UI globals, which the fixture resets,
 * and a held knob holds off the rebuild until its gesture ends. A last test checks the rule drawn
 * beside a Holder section heading.
 */
#include "ui/DetailsFixture.h"

#include "model/Params.h"
#include "ui/Details.h"
#include "ui/Look.h"

namespace
{
using namespace OV::Test;
using Kind = OV::UI::Selection::Kind;
// Joins the two ends in the titles of link and wire pages.
const juce::String arrow = juce::String::charToString ((juce::juce_wchar) 0x2192);

struct Details : DetailsFixture
{
    // Operator 1 at (0, 0) into output B, operator 3 at (1, 0) a pure
    // modulator, a link 0 -> 1 in slot 0 and feedback on 0 in slot 1.
    void buildSmallPatch()
    {
        // place and link return the slot they used; asserting 0 and 1 pins the slot numbers that
        // the tests select by.
        ASSERT_EQ (place (0, 0, 0, 1), 0);
        ASSERT_EQ (place (2, 1, 0), 1);
        ASSERT_EQ (link (0, 1), 0);
        ASSERT_EQ (link (0, 0), 1);
        publish();
    }
};

TEST_F (Details, EverySelectionKindShowsItsPage)
{
    buildSmallPatch();
    struct Case { int kind, index; juce::String title, subtitle; };
    // The last two cases, an unknown kind and an unused instance slot, both fall back to the empty
    // page.
    const Case cases[] {
        { Kind::None, -1, "Orvel", "Matrix FM with four morphing output paths" },
        { Kind::Definition, 2, "Operator 3", "Drag it onto the grid to place it. Every placement after the first is a linked clone." },
        { Kind::Instance, 1, "Operator 3", "Single instance" },
        { Kind::Link, 0, "Operator 1 " + arrow + " operator 3", "Phase modulation: the index sets how far the modulator pushes the carrier." },
        { Kind::Link, 1, "Feedback on operator 1", "The operator modulates itself: from bright to noisy." },
        { Kind::Output, 3, "Output D", {} },
        { Kind::Ring, -1, "Ring modulator", {} },
        { Kind::OutputWire, 0, "Operator 1 " + arrow + " output B", "This block is a carrier: what it plays is heard through output B's path." },
        { 42, 7, "Orvel", "Matrix FM with four morphing output paths" },
        { Kind::Instance, 99, "Orvel", "Matrix FM with four morphing output paths" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // A page pointer may come back at the same address; a safe pointer
        // tells a destroyed page.
        juce::Component::SafePointer<OV::UI::Page> before (details().page.get());
        select (c.kind, c.index);
        ASSERT_NE (details().page, nullptr);
        // Every selection, even of a kind already shown, destroys the previous page and builds a
        // new one.
        EXPECT_EQ (before, nullptr);
        EXPECT_EQ (page().title, c.title);
        // An empty subtitle means the case does not check it.
        if (c.subtitle.isNotEmpty())
        {
            EXPECT_EQ (page().subtitle, c.subtitle);
        }
        EXPECT_EQ (page().getParentComponent(), &details());
        EXPECT_EQ (page().getBounds(), juce::Rectangle<int> (0, 0, 496, 524));
        EXPECT_TRUE (page().isVisible());
        saveForViewing (snapshot (f.root()).getClippedImage (details().getBounds()), "details-" + c.title.replace (" ", "-"));
    }
}

TEST_F (Details, EmptyPageShowsItsFourParagraphs)
{
    select (Kind::None, -1);
    auto labels = findAll<juce::Label> (page());
    ASSERT_EQ (labels.size(), 1u);
    const auto paragraphs = juce::StringArray::fromTokens (labels[0]->getText(), "\n", "");
    // Four paragraphs separated by blank lines split into seven lines, with the text lines at 0,
    // 2, 4 and 6.
    ASSERT_EQ (paragraphs.size(), 7);
    EXPECT_TRUE (paragraphs[0].startsWith ("Drag an operator from the left onto the grid."));
    EXPECT_EQ (paragraphs[1], "");
    EXPECT_TRUE (paragraphs[2].startsWith ("Drag from a block's dot onto another block"));
    EXPECT_TRUE (paragraphs[4].startsWith ("Click a block, a wire, an output or the ring mod"));
    EXPECT_TRUE (paragraphs[6].endsWith ("as a cycle synced to the tempo."));
    EXPECT_EQ (labels[0]->getBounds(), juce::Rectangle<int> (12, 70, 470, 300));
    EXPECT_EQ (labels[0]->getJustificationType(), juce::Justification::topLeft);
    // The empty page has no colour of its own, and its label is its only child.
    EXPECT_EQ (page().colour, 0u);
    EXPECT_EQ (page().children.size(), 1u);
}

TEST_F (Details, LinkAndWirePagesHoldTheirControls)
{
    buildSmallPatch();
    select (Kind::Link, 1);
    ASSERT_EQ (knobs().size(), 1u);
    EXPECT_EQ (knobs()[0]->label, "Feedback");
    // Link slot 1 is the feedback on operator 1, so its one knob is bound to that link's
    // parameter.
    EXPECT_EQ (knobs()[0]->param, processor().params.getParameter (OV::ParamId::link (1)));
    EXPECT_EQ (knobs()[0]->getBounds(), juce::Rectangle<int> (168, 80, 160, 170));
    EXPECT_EQ (button ("Remove connection").getBounds(), juce::Rectangle<int> (178, 300, 140, 30));
    select (Kind::Link, 0);
    EXPECT_EQ (knobLabels(), juce::StringArray ("Mod index"));

    // The wire page draws in its output's colour but shows no dot.
    select (Kind::OutputWire, 0);
    // Instance 0 feeds output B, index 1, so both the page's accent and its button's accent take
    // that output's colour.
    EXPECT_EQ (page().getProperties()["accent"].toString(), layout().colours[1].toString());
    EXPECT_EQ (OV::UI::Look::accentOf (button ("Disconnect from output B")), layout().colours[1]);
    EXPECT_EQ (page().colour, 0u);
    EXPECT_EQ (button ("Disconnect from output B").getBounds(), juce::Rectangle<int> (158, 190, 180, 30));
}

TEST_F (Details, RemoveConnectionAndDisconnectLeaveTheEmptyPage)
{
    buildSmallPatch();
    const auto* routing = processor().getCurrentRouting();
    select (Kind::Link, 0);
    clickButton (button ("Remove connection"));
    // The edit and its publication happen at once; the page goes afterwards.
    EXPECT_FALSE (layout().links[0].used);
    EXPECT_TRUE (layout().links[1].used);
    EXPECT_NE (processor().getCurrentRouting(), routing);
    pumpMessages();
    EXPECT_EQ (f.state().selection, (OV::UI::Selection { Kind::None, -1 }));
    EXPECT_EQ (page().title, "Orvel");

    select (Kind::OutputWire, 0);
    clickButton (button ("Disconnect from output B"));
    pumpMessages();
    // Disconnecting clears only the instance's output; the instance and its feedback link remain.
    EXPECT_EQ (layout().insts[0].out, -1);
    EXPECT_TRUE (layout().insts[0].used);
    EXPECT_TRUE (layout().links[1].used);
    EXPECT_EQ (page().title, "Orvel");
}

TEST_F (Details, ASelectionThatNoLongerExistsFallsBackToNone)
{
    struct Case { int kind, index; std::function<void (OV::Layout&)> edit; };
    const Case cases[] {
        { Kind::Instance, 1, [] (OV::Layout& l) { l.insts[1].used = false; } },
        { Kind::Link, 0, [] (OV::Layout& l) { l.links[0].used = false; } },
        { Kind::Definition, 2, [] (OV::Layout& l) { l.numDefs = 2; } },
        { Kind::OutputWire, 0, [] (OV::Layout& l) { l.insts[0].out = -1; } },
        { Kind::OutputWire, 0, [] (OV::Layout& l) { l.insts[0].used = false; } },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the same patch, so slots 0 and 1 and links 0 and 1 mean the same
        // thing every time; the layout is emptied again at the end of the loop.
        buildSmallPatch();
        select (c.kind, c.index);
        ASSERT_NE (page().title, "Orvel");
        c.edit (layout());
        publish();
        EXPECT_EQ (f.state().selection, (OV::UI::Selection { Kind::None, -1 })) << c.kind;
        EXPECT_EQ (page().title, "Orvel");
        // Start over for the next case.
        layout().insts = {};
        layout().links = {};
        publish();
    }

    // Outputs and the ring are always there: a change message rebuilds them.
    for (int kind : { (int) Kind::Output, (int) Kind::Ring })
    {
        // Output 2 and the ring cannot disappear, so a publish keeps the selection's kind but
        // still replaces the page.
        select (kind, kind == Kind::Output ? 2 : -1);
        juce::Component::SafePointer<OV::UI::Page> before (details().page.get());
        publish();
        EXPECT_EQ (before, nullptr);
        EXPECT_EQ (f.state().selection.kind, kind);
    }
}

TEST_F (Details, TabsAreRememberedPerPageKindAcrossPagesAndEditors)
{
    auto tabbed = [this] { return dynamic_cast<OV::UI::TabbedPage*> (&page()); };
    auto chooseTab = [&] (int tab)
    {
        auto& strip = tabbed()->tabs;
        // Presses the middle of the tab's equal share of the strip: tab 3 of four names on a
        // 464-pixel strip is pressed at x = 3.5 * 116 = 406.
        press (strip, { ((float) tab + 0.5f) * (float) strip.getWidth() / (float) strip.names.size(), 15.0f });
    };

    select (Kind::Output, 0);
    ASSERT_NE (tabbed(), nullptr);
    EXPECT_EQ (tabbed()->tabs.selected, 0);
    EXPECT_EQ (tabbed()->tabs.getBounds(), juce::Rectangle<int> (16, 148, 464, 30));
    ASSERT_NE (tabbed()->content, nullptr);
    EXPECT_EQ (tabbed()->content->getBounds(), juce::Rectangle<int> (0, 186, 496, 338));
    chooseTab (3);
    EXPECT_EQ (OV::UI::outputTab, 3);

    // The remembered tab belongs to the page kind, not to one output: output 2 opens on the tab
    // chosen on output 0, while the ring keeps its own tab.
    select (Kind::Output, 2);
    EXPECT_EQ (tabbed()->tabs.selected, 3);
    select (Kind::Ring, -1);
    EXPECT_EQ (tabbed()->tabs.selected, 0);
    EXPECT_EQ (tabbed()->content->getBounds(), juce::Rectangle<int> (0, 100, 496, 424));
    chooseTab (1);

    // A new editor opens each kind on its own last tab.
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset (dynamic_cast<OrvelEditor*> (f.processor->createEditor()));
    select (Kind::Output, 1);
    EXPECT_EQ (tabbed()->tabs.selected, 3);
    select (Kind::Ring, -1);
    EXPECT_EQ (tabbed()->tabs.selected, 1);
}

TEST_F (Details, AHeldKnobDelaysTheRebuildSoItsGestureEnds)
{
    buildSmallPatch();
    select (Kind::Link, 0);
    HostSpy spy (processor());
    auto* knob = knobs().at (0);
    const auto centre = knob->slider.getLocalBounds().toFloat().getCentre();
    press (knob->slider, centre);
    dragTo (knob->slider, centre, centre.translated (0.0f, -20.0f));
    ASSERT_EQ (spy.begins.size(), 1);

    // A change message arrives mid-drag: the page stays until the release.
    juce::Component::SafePointer<OV::UI::Page> held (details().page.get());
    publish();
    // The page, and so the knob under the mouse, survives a publish while the gesture is open.
    EXPECT_EQ (held.getComponent(), details().page.get());
    release (knob->slider, centre.translated (0.0f, -20.0f), centre, {}, true);
    EXPECT_EQ (spy.ends.size(), 1);
    pumpMessages();
    // Only after the release and the pumped message is the page rebuilt, still showing the same
    // link.
    EXPECT_EQ (held, nullptr);
    EXPECT_EQ (page().title, "Operator 1 " + arrow + " operator 3");

    // Closing the editor while a knob is held still ends the gesture.
    knob = knobs().at (0);
    press (knob->slider, centre);
    dragTo (knob->slider, centre, centre.translated (0.0f, 20.0f));
    ASSERT_EQ (spy.begins.size(), 2);
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset();
    EXPECT_EQ (spy.ends.size(), 2);
}
TEST (Holder, SectionHeadingsRuleTheRestOfTheirWidth)
{
    OV::UI::Look look;
    OV::UI::Holder holder;
    holder.setLookAndFeel (&look);
    holder.setSize (300, 60);
    holder.addSection ({ 10, 0, 280, 14 }, "Inputs");
    const auto image = snapshot (holder);
    auto ruled = [&] (int y, int fromX, int toX)
    {
        for (int x = fromX; x < toX; ++x)
            if (! coloursNear (image.getPixelAt (x, y), OV::UI::Theme::edge, 3))
                return false;
        return true;
    };
    // A one-pixel rule from just after the title to the right end.
    EXPECT_TRUE (ruled (7, 100, 290));
    // The row above must differ, so the rule is one pixel thick.
    EXPECT_FALSE (ruled (6, 100, 290));
    holder.setLookAndFeel (nullptr);
}
} // namespace

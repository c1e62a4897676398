/*
 * Checks the details page for operators. Each case edits the layout through the fixture's place,
 * link and publish helpers, selects a definition or an instance, and checks title, subtitle,
 * accent, sections, knob bindings, choices and buttons. Buttons and boxes are driven directly.
 * pumpMessages then lets the layout's change message rebuild the page, so the new page and
 * selection can be checked. The last case clicks each selection-changing button repeatedly to
 * check that the page survives its own rebuild.
 */
#include "ui/DetailsFixture.h"

#include "model/Params.h"
#include "ui/Details.h"
#include "ui/Graphs.h"
#include "ui/Look.h"

namespace
{
using namespace OV::Test;
using Kind = OV::UI::Selection::Kind;

// Adds lookups to DetailsFixture: a Choice by its caption, and a slot's grid cell.
struct OperatorPage : DetailsFixture
{
    // Returns the first Choice on the current page with that label, or nullptr, which callers
    // check with ASSERT_NE before use.
    OV::UI::Choice* choice (const juce::String& label)
    {
        for (auto* c : findAll<OV::UI::Choice> (page()))
            if (c->label == label)
                return c;
        return nullptr;
    }

    juce::Point<int> cellOf (int slot) { return { layout().insts[(size_t) slot].col, layout().insts[(size_t) slot].row }; }
};

TEST_F (OperatorPage, DefinitionPageShowsOnlyTheSharedSound)
{
    // Definition 1 has to exist before it can be selected; indices are zero based, while the title
    // reads "Operator 2".
    layout().numDefs = 2;
    select (Kind::Definition, 1);
    EXPECT_EQ (page().title, "Operator 2");
    EXPECT_EQ (page().subtitle, "Drag it onto the grid to place it. Every placement after the first is a linked clone.");
    // A definition has no output, so it has no colour and no accent property.
    EXPECT_EQ (page().colour, 0u);
    EXPECT_FALSE (page().getProperties().contains ("accent"));
    ASSERT_EQ (page().sections.size(), 1u);
    EXPECT_EQ (page().sections[0].title, "Shared by every instance");
    EXPECT_EQ (page().sections[0].bounds, juce::Rectangle<int> (16, 64, 464, 14));

    EXPECT_EQ (knobLabels(), juce::StringArray ({ "Ratio", "Level", "Velocity", "Attack", "Decay", "Sustain", "Release" }));
    const char* names[] { "ratio", "level", "vel", "a", "d", "s", "r" };
    for (size_t i = 0; i < 7; ++i)
    {
        // Knobs are 64 wide on a 66 pixel pitch from x 16, so the seventh, Release, starts at 16 +
        // 6 x 66 = 412.
        EXPECT_EQ (knobs()[i]->getBounds(), juce::Rectangle<int> (16 + 66 * (int) i, 150, 64, 78));
        // Each knob binds the definition's own op parameter, here index 1.
        EXPECT_EQ (knobs()[i]->param, processor().params.getParameter (OV::ParamId::op (1, names[i])));
    }
    ASSERT_EQ (findAll<OV::UI::WaveView> (page()).size(), 1u);
    EXPECT_EQ (findAll<OV::UI::WaveView> (page())[0]->getBounds(), juce::Rectangle<int> (248, 82, 232, 58));
    EXPECT_EQ (findAll<OV::UI::WaveView> (page())[0]->def, 1);
    auto envelopes = findAll<OV::UI::EnvelopeGraph> (page());
    ASSERT_EQ (envelopes.size(), 1u);
    EXPECT_EQ (envelopes[0]->getBounds(), juce::Rectangle<int> (16, 234, 464, 56));
    // The graph's ids name definition index 1 as op2, one based unlike the index given to
    // ParamId::op.
    EXPECT_EQ (envelopes[0]->ids, juce::StringArray ({ "op2_a", "op2_d", "op2_s", "op2_r" }));

    // The wave choice: every wave under its family's heading.
    auto* wave = choice ("Waveform");
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->getBounds(), juce::Rectangle<int> (16, 82, 220, 42));
    // One item per wave, with the text at index 8 matching waveNames[8].
    EXPECT_EQ (wave->box.getNumItems(), OV::numWaves);
    EXPECT_EQ (wave->box.getItemText (8), OV::waveNames[8]);
    // The menu has a column per family, so 62 rows never make one list taller
    // than a screen: each column is its heading, then that family's waves in order.
    juce::StringArray columns { "" };
    // Walks the menu, writing a heading as "# text" and a wave as its zero based index (item id
    // minus 1), and starts a new string at each column break.
    for (juce::PopupMenu::MenuItemIterator it (*wave->box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        columns.getReference (columns.size() - 1) << (item.isSectionHeader ? "# " + item.text : juce::String (item.itemID - 1)) << " ";
        if (item.shouldBreakAfter)
            columns.add ("");
    }
    // Families of 8, 10, 10, 11 and 18 waves, 57 in all, and their 5 headings make up the 62 rows.
    EXPECT_EQ (columns, juce::StringArray ({ "# Shaped sines 0 1 2 3 4 5 6 7 ", "# ZQ waves, 8 harmonics 8 9 10 11 12 13 14 15 16 17 ",
                                             "# ZQ waves, full 18 19 20 21 22 23 24 25 26 27 ",
                                             "# Harmonic series 28 29 30 31 32 33 34 35 36 37 38 ",
                                             "# Formants 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 " }));

    // Nothing of an instance page below the envelope.
    for (auto& child : page().children)
        EXPECT_LE (child->getBottom(), 290) << child->getName();
    // No text buttons at all, so none of the instance actions appear.
    EXPECT_EQ (findAll<juce::TextButton> (page()).size(), 0u);
}

TEST_F (OperatorPage, InstanceSubtitlesCountOriginalAndClones)
{
    // Slots 2, 5 and 9 share definition 0 and slot 3 has definition 1 alone, as the subtitles
    // below show.
    for (int slot : { 2, 5, 9 })
        layout().insts[(size_t) slot] = { true, 0, slot, 0, -1 };
    layout().insts[3] = { true, 1, 3, 1, -1 };
    layout().numDefs = 2;
    // The edits are published before selecting, so the pages are built from them.
    publish();

    struct Case { int slot; juce::String subtitle; };
    // Instances of a definition are numbered in slot order 2, 5, 9, and the first of them is the
    // original.
    for (const auto& c : { Case { 2, "Instance 1 of 3 (original). Shared settings change every instance." },
                           Case { 5, "Instance 2 of 3 (clone). Shared settings change every instance." },
                           Case { 9, "Instance 3 of 3 (clone). Shared settings change every instance." },
                           Case { 3, "Single instance" } })
    {
        select (Kind::Instance, c.slot);
        EXPECT_EQ (page().subtitle, c.subtitle);
        EXPECT_EQ (page().title, "Operator " + juce::String (layout().insts[(size_t) c.slot].def + 1));
    }
}

TEST_F (OperatorPage, InstancePageHasItsOwnControlsAndTheOutputsAccent)
{
    // The fourth argument sends the instance to output index 2, C, whose layout colour becomes the
    // page's colour and accent.
    const int slot = place (0, 2, 2, 2);
    publish();
    select (Kind::Instance, slot);
    const auto colourC = layout().colours[2];
    EXPECT_EQ (page().colour, colourC.getARGB());
    // The accent property holds the same ARGB value as hex text.
    EXPECT_EQ (page().getProperties()["accent"].toString(), juce::String::toHexString ((juce::int64) colourC.getARGB()));
    EXPECT_EQ (OV::UI::Look::accentOf (knobs()[0]->slider), colourC);

    const juce::String times = juce::String::charToString ((juce::juce_wchar) 0x00d7);
    juce::StringArray expected { "Ratio", "Level", "Velocity", "Attack", "Decay", "Sustain", "Release" };
    // Three controls that belong to this instance alone follow the seven shared knobs.
    expected.addArray (juce::StringArray { juce::String ("Ratio ") + times, juce::String ("Detune"), juce::String ("Level trim") });
    EXPECT_EQ (knobLabels(), expected);
    // Knob 7 binds this instance's rmul, not the definition's ratio.
    EXPECT_EQ (knobs()[7]->param, processor().params.getParameter (OV::ParamId::inst (slot, "rmul")));
    EXPECT_EQ (knobs()[9]->getBounds(), juce::Rectangle<int> (184, 324, 80, 78));
    EXPECT_EQ (page().sections.back().title, "This instance only");

    struct ButtonCase { const char* text; int x; const char* tip; };
    for (const auto& b : { ButtonCase { "Clone", 16, "Place another instance of this operator next to this one" },
                           ButtonCase { "Unlink", 118, "Turn this instance into its own operator" }, ButtonCase { "Remove", 220, "" } })
    {
        // Three 94 pixel wide buttons on a 102 pixel pitch: 16, 118, 220.
        EXPECT_EQ (button (b.text).getBounds(), juce::Rectangle<int> (b.x, 420, 94, 30));
        EXPECT_EQ (dynamic_cast<juce::TextButton&> (button (b.text)).getTooltip(), b.tip);
    }

    auto* output = choice ("Output");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (286, 336, 194, 42));
    // "None" plus outputs A to D; the id is the output index plus 2, so C (2) is id 4 and None
    // (-1) is id 1.
    EXPECT_EQ (output->box.getNumItems(), 5);
    EXPECT_EQ (output->box.getItemText (0), "None (modulator only)");
    EXPECT_EQ (output->box.getItemText (4), "Output D");
    EXPECT_EQ (output->box.getSelectedId(), 4);
    saveForViewing (snapshot (f.root()).getClippedImage (details().getBounds()), "operator-instance-output-C");

    // Choosing "None" writes the layout; the change message rebuilds the page without the dot.
    output->box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (layout().insts[(size_t) slot].out, -1);
    pumpMessages();
    // The rebuild keeps the same instance selected.
    EXPECT_EQ (f.state().selection, (OV::UI::Selection { Kind::Instance, slot }));
    EXPECT_EQ (page().colour, 0u);
    EXPECT_FALSE (page().getProperties().contains ("accent"));
    EXPECT_EQ (choice ("Output")->box.getSelectedId(), 1);
}

TEST_F (OperatorPage, CloneTakesTheNearestFreeCellInItsSearchOrder)
{
    struct Case { juce::Point<int> from; std::vector<juce::Point<int>> taken; juce::Point<int> expected; };
    // At distance 1 the search tries row + 1, then column + 1, column - 1 and row - 1, as the
    // first rows and the (3, 3) row show; each distance 2 pick is given case by case.
    const Case cases[] {
        { { 3, 7 }, {}, { 4, 7 } },                           // (3, 8) is off the grid
        { { 3, 7 }, { { 4, 7 } }, { 2, 7 } },
        { { 3, 7 }, { { 4, 7 }, { 2, 7 } }, { 3, 6 } },
        { { 3, 7 }, { { 4, 7 }, { 2, 7 }, { 3, 6 } }, { 5, 7 } }, // distance 2, (3, 9) being off the grid
        { { 0, 0 }, { { 1, 0 }, { 0, 1 } }, { 1, 1 } },
        { { 3, 3 }, {}, { 3, 4 } },
    };
    for (const auto& c : cases)
    {
        // Every case starts on an empty grid; the taken cells use definition 1 so that the clone
        // is only the second instance of definition 0.
        layout().insts = {};
        const int slot = place (0, c.from.x, c.from.y);
        for (auto cell : c.taken)
            place (1, cell.x, cell.y);
        publish();
        select (Kind::Instance, slot);
        clickButton (button ("Clone"));
        const int clone = layout().instAt (c.expected.x, c.expected.y);
        // A negative instAt result means no instance landed on the expected cell.
        ASSERT_GE (clone, 0) << c.from.toString() << " to " << c.expected.toString();
        EXPECT_EQ (layout().insts[(size_t) clone].def, 0);
        pumpMessages();
        // The panel shows the new clone.
        EXPECT_EQ (f.state().selection, (OV::UI::Selection { Kind::Instance, clone }));
        EXPECT_EQ (page().subtitle, "Instance 2 of 2 (clone). Shared settings change every instance.");
    }
}

TEST_F (OperatorPage, CloneWithSixteenInstancesChangesNothing)
{
    // numInstances instances fill rows 0 and 1 of an 8 column grid, leaving no free slot.
    for (int i = 0; i < OV::numInstances; ++i)
        place (0, i % 8, i / 8);
    publish();
    select (Kind::Instance, 3);
    // The SafePointer shows whether the page was destroyed and rebuilt.
    juce::Component::SafePointer<OV::UI::Page> before (details().page.get());
    const auto routing = processor().getCurrentRouting();
    clickButton (button ("Clone"));
    pumpMessages();
    EXPECT_EQ (before.getComponent(), details().page.get());
    // The same routing pointer means nothing was published.
    EXPECT_EQ (processor().getCurrentRouting(), routing);
    EXPECT_EQ (f.state().selection, (OV::UI::Selection { Kind::Instance, 3 }));
}

TEST_F (OperatorPage, UnlinkMakesANewDefinitionOrIsDisabled)
{
    // Definitions 0 to 6 are placed once each, plus a clone of 6, so there are seven definitions
    // before the unlink.
    for (int def = 0; def < 7; ++def)
        place (def, def, 0);
    const int clone = place (6, 7, 7);
    publish();
    // This level on definition 6 has to be copied to the new definition.
    processor().setParam (OV::ParamId::op (6, "level"), 0.3f);

    select (Kind::Instance, clone);
    EXPECT_EQ (page().title, "Operator 7");
    ASSERT_TRUE (button ("Unlink").isEnabled());
    clickButton (button ("Unlink"));
    // Unlink adds a definition at index 7 and moves the clone onto it.
    EXPECT_EQ (layout().numDefs, 8);
    EXPECT_EQ (layout().insts[(size_t) clone].def, 7);
    EXPECT_FLOAT_EQ (processor().getParam (OV::ParamId::op (7, "level")), 0.3f);
    pumpMessages();
    EXPECT_EQ (page().title, "Operator 8");
    EXPECT_EQ (page().subtitle, "Single instance");
    EXPECT_FALSE (button ("Unlink").isEnabled()); // a single instance

    // Eight definitions: nothing to unlink into, even with clones.
    place (0, 5, 5);
    publish();
    select (Kind::Instance, 0);
    EXPECT_FALSE (button ("Unlink").isEnabled());
}

TEST_F (OperatorPage, RemoveTakesTheInstanceWithAllItsLinks)
{
    // a goes to output 0; b and c are single instances of two other definitions.
    const int a = place (0, 0, 0, 0), b = place (1, 1, 0), c = place (2, 2, 0);
    // Three links touch a (with itself, with b and with c); only the link between b and c leaves a
    // out.
    const int feedback = link (a, a), toB = link (a, b), fromC = link (c, a), other = link (b, c);
    publish();
    select (Kind::Instance, a);
    clickButton (button ("Remove"));
    EXPECT_FALSE (layout().insts[(size_t) a].used);
    for (int l : { feedback, toB, fromC })
        EXPECT_FALSE (layout().links[(size_t) l].used);
    EXPECT_TRUE (layout().links[(size_t) other].used);
    EXPECT_TRUE (layout().insts[(size_t) b].used);
    EXPECT_EQ (layout().numDefs, 3); // the definition stays
    pumpMessages();
    // With the instance gone the page shows its default title.
    EXPECT_EQ (page().title, "Orvel");
}

TEST_F (OperatorPage, WaveChoiceFollowsTheParameterWithoutWritingIt)
{
    select (Kind::Definition, 0);
    const auto id = OV::ParamId::op (0, "wave");
    auto* wave = choice ("Waveform");
    // Item ids are the rounded wave parameter plus one.
    EXPECT_EQ (wave->box.getSelectedId(), juce::roundToInt (processor().getParam (id)) + 1);

    processor().setParam (id, 30.0f); // as a host would
    // The spy starts after the host-style write, so it records only what the page sends.
    HostSpy spy (processor());
    // The page's own timer is fired by hand so the box follows the parameter now.
    dynamic_cast<juce::Timer&> (page()).timerCallback();
    pumpMessages();
    EXPECT_EQ (wave->box.getSelectedId(), 31);
    // Following the parameter sends nothing back to the host.
    EXPECT_TRUE (spy.changed.isEmpty());

    // The player's pick writes it.
    wave->box.setSelectedId (5, juce::sendNotificationSync);
    // Id 5 stores wave 4.
    EXPECT_FLOAT_EQ (processor().getParam (id), 4.0f);
}

// Each button that ends in a selection change, clicked twenty times: at once,
// then with the messages handled between clicks. Nothing may touch a page or
// button already destroyed (run under the address sanitizer too).
TEST_F (OperatorPage, PageButtonsSurviveRepeatedClicks)
{
    struct Case { int kind; juce::String text; };
    for (const auto& c : { Case { Kind::Link, "Remove connection" }, Case { Kind::OutputWire, "Disconnect from output B" },
                           Case { Kind::Instance, "Clone" }, Case { Kind::Instance, "Unlink" }, Case { Kind::Instance, "Remove" } })
    {
        for (bool pumpBetween : { false, true })
        {
            SCOPED_TRACE (c.text + (pumpBetween ? " pumped" : " at once"));
            // Each run rebuilds the same small layout: instance a at (3, 3) to output 1, a second
            // instance of definition 0, and a self link, so every listed button has something to
            // act on.
            layout().insts = {};
            layout().links = {};
            layout().numDefs = 1;
            const int a = place (0, 3, 3, 1);
            place (0, 4, 4);
            link (a, a);
            publish();
            // A link selection uses index 0, the self link; the other kinds select a.
            select (c.kind, c.kind == Kind::Link ? 0 : a);
            int clicks = 0;
            for (int i = 0; i < 20; ++i)
            {
                // The button is looked up again on each pass because a click may rebuild the page
                // and destroy the old one; once it is gone, no click is made.
                if (auto* b = findButton (page(), c.text))
                {
                    clickButton (*b);
                    ++clicks;
                }
                if (pumpBetween)
                    pumpMessages();
            }
            pumpMessages();
            // At least the first click must find its button.
            EXPECT_GE (clicks, 1);
            // After all the clicks the details panel still has a page.
            ASSERT_NE (details().page, nullptr);
        }
    }
}
} // namespace

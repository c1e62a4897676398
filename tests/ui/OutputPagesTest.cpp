/*
 * Tests the details pane's output pages and ring-modulator page. Each test selects an output or
 * the ring, checks the page's title, subtitle, colour and tabs, then opens tabs and compares the
 * knobs, choices, graphs and sections against fixed bounds and parameter IDs. OutputPages adds
 * helpers to switch tabs with a saved snapshot, load a program by patch name, and render knobs as
 * comparable strings. FxRows covers an output's effect slots: their layout for each effect type
 * and moving an effect between slots. ColourCallout covers the colour picker call-out. UI
 * refreshes are forced with pumpMessages or a direct timerCallback before values are asserted.
 */
#include "ui/DetailsFixture.h"

#include "model/Params.h"
#include "ui/Details.h"
#include "ui/Graphs.h"
#include "ui/Look.h"
#include "ui/PathTabs.h"

namespace
{
using namespace OV::Test;
using Kind = OV::UI::Selection::Kind;
// A one-character string built from a code point, spliced into the expected subtitles just before
// a carrier count such as 2.
const juce::String times = juce::String::charToString ((juce::juce_wchar) 0x00d7);

struct OutputPages : DetailsFixture
{
    // dynamic_cast on a reference throws std::bad_cast if the current page is not a TabbedPage, so
    // a test that selects a plain page fails here.
    OV::UI::TabbedPage& tabbed() { return dynamic_cast<OV::UI::TabbedPage&> (page()); }
    // The holder's children are replaced whenever another tab is shown, so pointers found in it
    // are re-fetched after each showTab.
    OV::UI::Holder& content() { return *tabbed().content; }

    void showTab (int tab)
    {
        tabbed().show (tab);
        // Snapshots the whole root clipped to the details pane, so the saved image shows the page
        // as drawn in place. The file name joins the page title and tab name with spaces turned
        // into hyphens, e.g. "Output-A-LFO-1".
        saveForViewing (snapshot (f.root()).getClippedImage (details().getBounds()),
                        page().title.replace (" ", "-") + "-" + tabbed().tabs.names[tab].replace (" ", "-"));
    }

    void loadProgram (const juce::String& name)
    {
        // Every program is scanned and each matching name is applied in turn, so the last match
        // wins. If no program matches, the layout-name assertion below fails.
        for (int i = 0; i < processor().getNumPrograms(); ++i)
            if (processor().patchName (i) == name)
                processor().setCurrentProgram (i);
        // Lets queued messages run so the program change has reached the layout before its name is
        // checked.
        pumpMessages();
        ASSERT_EQ (processor().layout.name, name);
    }

    // The knobs below `c`, each as "label=paramID@x,y,w,h".
    static juce::StringArray describeKnobs (juce::Component& c)
    {
        juce::StringArray out;
        // Knobs come in findAll order. An unbound knob shows "-" as its ID, and the bounds string
        // "16 62 74 78" becomes "16,62,74,78".
        for (auto* k : findAll<OV::UI::Knob> (c))
            out.add (k->label + "=" + (k->param != nullptr ? k->param->paramID : juce::String ("-")) + "@"
                     + k->getBounds().toString().replaceCharacter (' ', ','));
        return out;
    }

    // A bound choice shows its parameter's items and value.
    void expectChoiceBound (OV::UI::Choice& c, const juce::String& id)
    {
        // A null result means the ID is missing or not a choice parameter. ASSERT_NE returns only
        // from this helper, so the caller's later checks still run.
        auto* param = dynamic_cast<juce::AudioParameterChoice*> (processor().params.getParameter (id));
        ASSERT_NE (param, nullptr) << id;
        EXPECT_EQ (c.box.getNumItems(), param->choices.size()) << id;
        EXPECT_EQ (c.box.getSelectedItemIndex(), param->getIndex()) << id;
        EXPECT_NE (c.attachment, nullptr) << id;
    }

    // nth counts only choices whose label matches, because && skips the decrement otherwise. nth =
    // 1 picks the second "Tap". On no match it records a failure and returns the first choice so
    // the caller still has a reference; at(0) throws if there is no choice at all.
    OV::UI::Choice& choiceLabelled (juce::Component& parent, const juce::String& label, int nth = 0)
    {
        for (auto* c : findAll<OV::UI::Choice> (parent))
            if (c->label == label && nth-- == 0)
                return *c;
        ADD_FAILURE() << "no choice " << label;
        return *findAll<OV::UI::Choice> (parent).at (0);
    }
};

TEST_F (OutputPages, InitMorphOutputsShowTheirHeaderAndTabs)
{
    loadProgram ("Init Morph");
    struct Case { int output; juce::String title, subtitle; };
    for (const auto& c : { Case { 0, "Output A", "Fed by operator 1 (" + times + "2)" },
                           Case { 3, "Output D", "Fed by operator 5, plus the ring mod" } })
    {
        // The subtitles differ between the two cases: output A lists its carrier with a count, and
        // output D adds the ring-mod note.
        select (Kind::Output, c.output);
        EXPECT_EQ (page().title, c.title);
        EXPECT_EQ (page().subtitle, c.subtitle);
        // The output's layout colour drives both the page colour, compared as ARGB, and the tab
        // strip's accent.
        const auto colour = layout().colours[(size_t) c.output];
        EXPECT_EQ (page().colour, colour.getARGB());
        EXPECT_EQ (OV::UI::Look::accentOf (tabbed().tabs), colour);
        EXPECT_EQ (tabbed().tabs.names, juce::StringArray ({ "Filter", "Envelopes", "LFO 1", "LFO 2", "Effects" }));
        EXPECT_EQ (button ("Colour").getBounds(), juce::Rectangle<int> (400, 16, 80, 26));

        const juce::String x = OV::outName (c.output);
        auto header = describeKnobs (page());
        // The header knobs come first in findAll order, ahead of the visible tab's knobs, so
        // keeping three isolates Level, Pan and Drive.
        header.removeRange (3, header.size()); // the filter tab's knobs follow
        const juce::StringArray expected { "Level=" + x + "_level@16,62,74,78", "Pan=" + x + "_pan@94,62,74,78",
                                           "Drive=" + x + "_drive@172,62,74,78" };
        EXPECT_EQ (header, expected);
        auto graphs = findAll<OV::UI::FilterGraph> (page());
        ASSERT_GE (graphs.size(), 1u);
        // The first FilterGraph found is the header's, which draws this output's own path.
        EXPECT_EQ (graphs[0]->path, c.output);
        EXPECT_EQ (graphs[0]->getBounds(), juce::Rectangle<int> (260, 66, 220, 70));
        // Opening every tab saves a snapshot of each one and checks that each builds without
        // failing an assertion.
        for (int tab = 0; tab < 5; ++tab)
            showTab (tab);
    }
}

TEST_F (OutputPages, SubtitlesNameTheCarriersAndTheRingMod)
{
    // Four instances are placed and published so that the routing the subtitles describe is
    // current.
    place (1, 0, 0, 0);
    place (1, 1, 0, 0);
    place (4, 2, 0, 0);
    place (0, 3, 0, 1);
    publish();
    // The ring is switched on with output index 2 as its destination. That is why only output 2
    // gets "plus the ring mod" below, even with no carriers of its own.
    processor().setParam ("rm_on", 1.0f);
    processor().setParam ("rm_dest", 2.0f);

    struct Case { int inA, inB, output; juce::String subtitle; };
    // Output 3 has no carriers routed to it, and output 1 shows a single carrier without a count.
    for (const auto& c : { Case { 0, 1, 0, "Fed by operators 2 (" + times + "2), 5" }, Case { 0, 1, 1, "Fed by operator 1" },
                           Case { 0, 1, 3, "No FM carriers routed here" },
                           Case { 0, 1, 2, "No FM carriers routed here, plus the ring mod" } })
    {
        // The ring inputs are output indices, set before each select so the page is built from the
        // current values.
        processor().setParam ("rm_inA", (float) c.inA);
        processor().setParam ("rm_inB", (float) c.inB);
        select (Kind::Output, c.output);
        EXPECT_EQ (page().subtitle, c.subtitle);
    }

    // Output C gets the ring note only with two different routed inputs.
    place (2, 4, 0, 2);
    // Output 2 now has a carrier. The cases below show the note needs distinct inputs that both
    // carry signal: 0 and 1 add it, 0 and 0 do not, and 0 and 3 do not because output 3 is empty.
    publish();
    for (const auto& c : { Case { 0, 1, 2, "Fed by operator 3, plus the ring mod" }, Case { 0, 0, 2, "Fed by operator 3" },
                           Case { 0, 3, 2, "Fed by operator 3" } })
    {
        processor().setParam ("rm_inA", (float) c.inA);
        processor().setParam ("rm_inB", (float) c.inB);
        select (Kind::Output, c.output);
        EXPECT_EQ (page().subtitle, c.subtitle) << c.inA << c.inB;
    }
    // With the ring off, the note is dropped even though inputs 0 and 1 are distinct and routed.
    processor().setParam ("rm_on", 0.0f);
    processor().setParam ("rm_inB", 1.0f);
    select (Kind::Output, 2);
    EXPECT_EQ (page().subtitle, "Fed by operator 3");
}

TEST_F (OutputPages, GlassRingPageHoldsItsPathsControls)
{
    loadProgram ("Glass Ring");
    select (Kind::Ring, -1);
    EXPECT_EQ (page().title, "Ring modulator");
    EXPECT_EQ (page().subtitle, "Multiplies two outputs note by note, then feeds its own path into an output");
    // The ring page is not an output, so its page colour is 0 and its tabs take the theme accent.
    EXPECT_EQ (page().colour, 0u);
    EXPECT_EQ (OV::UI::Look::accentOf (tabbed().tabs), OV::UI::Theme::accent);
    EXPECT_EQ (tabbed().tabs.names, juce::StringArray ({ "Inputs", "Filter", "Envelopes", "LFO 1", "LFO 2" }));
    EXPECT_EQ (tabbed().tabs.getBounds(), juce::Rectangle<int> (16, 62, 464, 30));
    auto toggles = findAll<OV::UI::Toggle> (page());
    ASSERT_GE (toggles.size(), 1u);
    // The first toggle on the page is the ring's On switch, which this program leaves on.
    EXPECT_EQ (toggles[0]->getButtonText(), "On");
    EXPECT_EQ (toggles[0]->getBounds(), juce::Rectangle<int> (416, 18, 64, 24));
    EXPECT_TRUE (toggles[0]->getToggleState());

    showTab (0);
    // The Inputs tab lays out four wide ring knobs at y 98, then four narrower ring-path knobs at
    // y 206.
    EXPECT_EQ (describeKnobs (content()),
               juce::StringArray ({ "Ring / AM=rm_blend@16,98,111,78", "Offset 2=rm_offset@133,98,111,78", "Dry inputs=rm_dry@250,98,111,78",
                                    "Gain=rm_gain@367,98,111,78", "Amount=rm_amt@176,206,71,78", "FM / Ring=rm_mix@253,206,71,78",
                                    "Level=rp_level@330,206,71,78", "Drive=rp_drive@407,206,71,78" }));
    // nth tells apart the two choices both labelled "Tap".
    struct ChoiceCase { const char* label; int nth; const char* id; juce::Rectangle<int> bounds; };
    for (const auto& c : { ChoiceCase { "Input 1", 0, "rm_inA", { 16, 22, 108, 42 } }, ChoiceCase { "Tap", 0, "rm_tapA", { 134, 22, 108, 42 } },
                           ChoiceCase { "Input 2", 0, "rm_inB", { 252, 22, 108, 42 } }, ChoiceCase { "Tap", 1, "rm_tapB", { 370, 22, 108, 42 } },
                           ChoiceCase { "Into output", 0, "rm_dest", { 16, 214, 150, 42 } } })
    {
        auto& choice = choiceLabelled (content(), c.label, c.nth);
        EXPECT_EQ (choice.getBounds(), c.bounds) << c.id;
        expectChoiceBound (choice, c.id);
    }
    // Index 5 is the "FM / Ring" knob in the order checked above.
    EXPECT_TRUE (findAll<OV::UI::Knob> (content())[5]->slider.getTooltip().startsWith ("Balance between the FM outputs and the ring mod."));
    ASSERT_EQ (content().sections.size(), 3u);
    EXPECT_EQ (content().sections[2].title, "Destination");

    showTab (1);
    EXPECT_EQ (describeKnobs (content()),
               juce::StringArray ({ "Cutoff=rp_cut@16,200,111,84", "Resonance=rp_res@133,200,111,84", "Key track=rp_kt@250,200,111,84",
                                    "Env amount=rp_fenv@367,200,111,84" }));
    // The ring path has its own filter, so the Type choice binds to rp_ft and not to an output's
    // ID.
    expectChoiceBound (choiceLabelled (content(), "Type"), "rp_ft");
    showTab (2);
    // Tab 4 is LFO 2, so its single LfoTab binds the ring path's second LFO and fills the holder
    // from the origin.
    showTab (4);
    auto lfo = findAll<OV::UI::LfoTab> (content());
    ASSERT_EQ (lfo.size(), 1u);
    EXPECT_EQ (lfo[0]->amount->param->paramID, "rp_l2_amt");
    EXPECT_EQ (lfo[0]->getBounds(), juce::Rectangle<int> (0, 0, 496, 340));

    // With carriers on one output only the ring has nothing to multiply.
    for (auto& inst : layout().insts)
        if (inst.out > 0)
            inst.out = -1;
    // Carriers on outputs above 0 are unrouted. publish alone rebuilds the page, so the subtitle
    // changes without a new select.
    publish();
    EXPECT_EQ (page().subtitle, "Needs at least two outputs with carriers routed to them");
}

TEST_F (OutputPages, FilterAndEnvelopeTabsOfAnOutput)
{
    select (Kind::Output, 1);
    // Output B uses the fixture's starting patch, and its filter tab shows B-prefixed IDs.
    showTab (0);
    EXPECT_EQ (describeKnobs (content()),
               juce::StringArray ({ "Cutoff=B_cut@16,200,111,84", "Resonance=B_res@133,200,111,84", "Key track=B_kt@250,200,111,84",
                                    "Env amount=B_fenv@367,200,111,84" }));
    auto& type = choiceLabelled (content(), "Type");
    EXPECT_EQ (type.getBounds(), juce::Rectangle<int> (16, 4, 200, 42));
    expectChoiceBound (type, "B_ft");
    ASSERT_EQ (findAll<OV::UI::FilterGraph> (content()).size(), 1u);
    EXPECT_EQ (findAll<OV::UI::FilterGraph> (content())[0]->getBounds(), juce::Rectangle<int> (16, 54, 464, 132));
    ASSERT_EQ (content().sections.size(), 1u);
    EXPECT_EQ (content().sections[0].title, "Vowel and comb");
    std::vector<juce::Label*> labels;
    // findAll also returns labels inside combo boxes, so only labels parented directly to the
    // holder are kept.
    for (auto* l : findAll<juce::Label> (content()))
        if (l->getParentComponent() == &content()) // not a combo box's own
            labels.push_back (l);
    ASSERT_EQ (labels.size(), 1u);
    EXPECT_EQ (labels[0]->getBounds(), juce::Rectangle<int> (12, 314, 470, 40));
    EXPECT_TRUE (labels[0]->getText().startsWith ("Vowel sweeps A-E-I-O-U with the cutoff knob."));

    showTab (1);
    // The filter envelope's knobs sit at y 78 and the amp envelope's at y 244, each row under its
    // own graph and section header.
    EXPECT_EQ (describeKnobs (content()),
               juce::StringArray ({ "Attack=B_fa@16,78,111,76", "Decay=B_fd@133,78,111,76", "Sustain=B_fs@250,78,111,76",
                                    "Release=B_fr@367,78,111,76", "Attack=B_aa@16,244,111,76", "Decay=B_ad@133,244,111,76",
                                    "Sustain=B_as@250,244,111,76", "Release=B_ar@367,244,111,76" }));
    auto envelopes = findAll<OV::UI::EnvelopeGraph> (content());
    ASSERT_EQ (envelopes.size(), 2u);
    // The first graph reads the filter envelope's four IDs, in attack, decay, sustain, release
    // order.
    EXPECT_EQ (envelopes[0]->ids, juce::StringArray ({ "B_fa", "B_fd", "B_fs", "B_fr" }));
    EXPECT_EQ (envelopes[1]->getBounds(), juce::Rectangle<int> (16, 186, 464, 54));
    EXPECT_EQ (content().sections[0].title, "Filter envelope");
    EXPECT_EQ (content().sections[1].bounds, juce::Rectangle<int> (16, 168, 464, 14));
}

TEST_F (OutputPages, LfoTabSwapsRateForLengthAndFeelWithTempoSync)
{
    // Sync starts off so the tab opens showing Rate rather than Length and Feel.
    processor().setParam ("C_l2_sync", 0.0f);
    select (Kind::Output, 2);
    showTab (3);
    auto& lfo = *findAll<OV::UI::LfoTab> (content()).at (0);
    // Output index 2 and LFO index 1 give the "C_l2" prefix.
    EXPECT_EQ (OV::UI::lfoId (2, 1, "rate"), "C_l2_rate");
    EXPECT_EQ (describeKnobs (lfo), juce::StringArray ({ "Amount=C_l2_amt@16,166,90,84", "Rate=C_l2_rate@116,166,90,84" }));
    expectChoiceBound (choiceLabelled (lfo, "Shape"), "C_l2_shape");
    expectChoiceBound (choiceLabelled (lfo, "Target"), "C_l2_dest");
    expectChoiceBound (*lfo.length, "C_l2_div");
    expectChoiceBound (*lfo.feel, "C_l2_feel");
    EXPECT_EQ (lfo.restart->getButtonText(), "Restart on note");
    auto graphs = findAll<OV::UI::LfoGraph> (lfo);
    ASSERT_EQ (graphs.size(), 1u);
    EXPECT_EQ (graphs[0]->id ("shape"), "C_l2_shape");
    EXPECT_EQ (graphs[0]->getBounds(), juce::Rectangle<int> (16, 4, 464, 96));

    auto speedShown = [&] { return std::make_tuple (lfo.rate->isVisible(), lfo.length->isVisible(), lfo.feel->isVisible()); };
    EXPECT_EQ (speedShown(), std::make_tuple (true, false, false));
    // The synchronous notification writes the sync parameter at once. Visibility changes only on
    // the tab's next timer tick, which the test runs directly.
    lfo.sync->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor().getParam ("C_l2_sync"), 1.0f);
    lfo.timerCallback();
    EXPECT_EQ (speedShown(), std::make_tuple (false, true, true));
    // Showing the tab again rebuilds it, so the old LfoTab reference is not used after this. The
    // tab is found again below.
    showTab (3);
    // Written straight to the processor, so only the tab's timer can notice the change.
    processor().setParam ("C_l2_sync", 0.0f); // from the host
    auto& again = *findAll<OV::UI::LfoTab> (content()).at (0);
    again.timerCallback();
    EXPECT_TRUE (again.rate->isVisible());

    // The graph follows the shape.
    auto& graph = *findAll<OV::UI::LfoGraph> (again).at (0);
    graph.timerCallback();
    // The first tick sets a baseline key. A shape change must give a different key on the next
    // tick, which is how the graph decides to redraw.
    const auto before = graph.lastKey;
    processor().setParam ("C_l2_shape", 3.0f);
    graph.timerCallback();
    EXPECT_NE (graph.lastKey, before);
}

struct FxRows : OutputPages
{
    // Rows are re-found on each call because the Effects tab can rebuild them.
    std::vector<OV::UI::FxRow*> rows() { return findAll<OV::UI::FxRow> (content()); }
    // Slot IDs belong to output 0. fx(0, "p1") yields "A_fx1_p1", so slot 0 is named fx1.
    juce::String fx (int slot, const char* name) { return OV::ParamId::fx (0, slot, name); }
};

TEST_F (FxRows, EachTypeShowsItsControls)
{
    select (Kind::Output, 0);
    showTab (4);
    ASSERT_EQ (rows().size(), 4u);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (rows()[(size_t) s]->getBounds(), juce::Rectangle<int> (16, 2 + 84 * s, 464, 78));

    struct Case { int type; bool synced; juce::StringArray knobs; };
    // Most types space 64-wide knobs every 68 pixels from x 152, and type 0 has no knobs. The
    // unsynced delay narrows them to 60 on a 62 pitch. The synced delay replaces Time with a
    // 104-wide choice, so the knobs start at 260.
    const Case cases[] {
        { 0, false, {} },
        { 1, false, { "Drive=A_fx1_p1@152,0,64,76", "Tone=A_fx1_p2@220,0,64,76", "Mix=A_fx1_mix@288,0,64,76" } },
        { 2, false, { "Rate=A_fx1_p1@152,0,64,76", "Depth=A_fx1_p2@220,0,64,76", "Spread=A_fx1_p3@288,0,64,76", "Mix=A_fx1_mix@356,0,64,76" } },
        { 3, false, { "Rate=A_fx1_p1@152,0,64,76", "Depth=A_fx1_p2@220,0,64,76", "Feedback=A_fx1_p3@288,0,64,76", "Mix=A_fx1_mix@356,0,64,76" } },
        // Four knobs and the sync switch: the knobs close up to leave the switch room.
        { 4, false, { "Time=A_fx1_time@152,0,60,76", "Feedback=A_fx1_p2@214,0,60,76", "Ping-pong=A_fx1_p3@276,0,60,76", "Mix=A_fx1_mix@338,0,60,76" } },
        { 5, false, { "Size=A_fx1_p1@152,0,64,76", "Damp=A_fx1_p2@220,0,64,76", "Width=A_fx1_p3@288,0,64,76", "Mix=A_fx1_mix@356,0,64,76" } },
        { 6, false, { "Bits=A_fx1_p1@152,0,64,76", "Rate=A_fx1_p2@220,0,64,76", "Mix=A_fx1_mix@288,0,64,76" } },
        { 7, false, { "Tilt=A_fx1_p1@152,0,64,76", "Mix=A_fx1_mix@220,0,64,76" } },
        { 8, false, { "Amount=A_fx1_p1@152,0,64,76", "Attack=A_fx1_p2@220,0,64,76", "Release=A_fx1_p3@288,0,64,76", "Mix=A_fx1_mix@356,0,64,76" } },
        // The synced time choice is wider: the knobs after it move right, clear of it.
        { 4, true, { "Feedback=A_fx1_p2@260,0,64,76", "Ping-pong=A_fx1_p3@328,0,64,76", "Mix=A_fx1_mix@396,0,64,76" } },
    };
    // The same row object is kept across every case. A type change rebuilds its children, not the
    // row itself.
    auto& row = *rows()[0];
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + (c.synced ? " synced" : ""));
        processor().setParam (fx (0, "type"), (float) c.type);
        // Sync is written for every type, but only type 4 shows a sync switch or a time choice.
        processor().setParam (fx (0, "sync"), c.synced ? 1.0f : 0.0f);
        row.timerCallback(); // a type from anywhere rebuilds the row at the next tick
        EXPECT_EQ (row.lastType, c.type);
        EXPECT_EQ (describeKnobs (row), c.knobs);

        auto choices = findAll<OV::UI::Choice> (row);
        ASSERT_GE (choices.size(), 1u);
        EXPECT_EQ (choices[0]->getBounds(), juce::Rectangle<int> (26, 6, 118, 28));
        expectChoiceBound (*choices[0], fx (0, "type"));
        // The type choice is always first. A second choice, the synced time, appears only for a
        // synced delay.
        EXPECT_EQ (choices.size(), c.synced ? 2u : 1u);
        if (c.synced)
        {
            EXPECT_EQ (choices[1]->label, "Time");
            EXPECT_EQ (choices[1]->getBounds(), juce::Rectangle<int> (152, 16, 104, 42));
            expectChoiceBound (*choices[1], fx (0, "stime"));
        }
        auto toggles = findAll<OV::UI::Toggle> (row);
        // Only type 4 shows the toggle, and its position depends on whether the time choice is
        // present.
        EXPECT_EQ (toggles.size(), c.type == 4 ? 1u : 0u);
        if (! toggles.empty())
        {
            EXPECT_EQ (toggles[0]->getBounds(), c.synced ? juce::Rectangle<int> (152, 58, 70, 20) : juce::Rectangle<int> (400, 50, 60, 22));
            EXPECT_EQ (drawnText (*toggles[0]), "Sync"); // its caption is not cut short
        }
        // Each row carries the move-up button, whatever its type.
        EXPECT_NE (findButton (row, juce::String::charToString ((juce::juce_wchar) 0x25b2)), nullptr);
        saveForViewing (snapshot (row), "fx-row-type-" + juce::String (c.type) + (c.synced ? "-synced" : ""));

        // Every control lies inside the row, and none under another.
        for (auto& a : row.children)
        {
            // Each pair is checked in both orders, so any overlap is reported twice.
            EXPECT_TRUE (row.getLocalBounds().contains (a->getBounds())) << a->getBounds().toString();
            for (auto& b : row.children)
            {
                if (a != b)
                {
                    EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << a->getBounds().toString() << " / " << b->getBounds().toString();
                }
            }
        }
    }
}

TEST_F (FxRows, MovingAnEffectSwapsAllEightParametersAndTheEndsAreDisabled)
{
    // Each slot has eight parameters. Every chorus value differs from its delay value, so a
    // parameter left behind by a move fails expectSlots.
    const char* names[] { "type", "p1", "p2", "p3", "mix", "sync", "time", "stime" };
    const float chorus[] { 2.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.05f, 3.0f };
    const float delay[] { 4.0f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.2f, 12.0f };
    for (size_t i = 0; i < 8; ++i)
    {
        processor().setParam (fx (0, names[i]), chorus[i]);
        processor().setParam (fx (1, names[i]), delay[i]);
    }
    // The tolerance allows for the parameters' stored precision, e.g. 0.05 read back as stored.
    auto expectSlots = [&] (const float* first, const float* second)
    {
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_NEAR (processor().getParam (fx (0, names[i])), first[i], 1.0e-5f) << names[i];
            EXPECT_NEAR (processor().getParam (fx (1, names[i])), second[i], 1.0e-5f) << names[i];
        }
    };
    select (Kind::Output, 0);
    showTab (4);
    const auto up = juce::String::charToString ((juce::juce_wchar) 0x25b2), down = juce::String::charToString ((juce::juce_wchar) 0x25bc);
    // The first row cannot move up and the last cannot move down, so those two buttons are
    // disabled.
    EXPECT_FALSE (findButton (*rows()[0], up)->isEnabled());
    EXPECT_TRUE (findButton (*rows()[0], down)->isEnabled());
    EXPECT_TRUE (findButton (*rows()[3], up)->isEnabled());
    EXPECT_FALSE (findButton (*rows()[3], down)->isEnabled());

    // Moving slot 0 down swaps all eight parameters with slot 1.
    clickButton (*findButton (*rows()[0], down));
    expectSlots (delay, chorus);
    // Rows learn their new type only on a tick: afterwards row 0 shows the delay (4) and row 1 the
    // chorus (2).
    for (auto* row : rows())
        row->timerCallback();
    EXPECT_EQ (rows()[0]->lastType, 4);
    EXPECT_EQ (rows()[1]->lastType, 2);

    clickButton (*findButton (*rows()[1], up));
    expectSlots (chorus, delay);

    // A disabled end button does nothing even when its action runs.
    findButton (*rows()[0], up)->onClick();
    // Running onClick directly skips the enabled check that a real click would meet, so the action
    // itself must refuse the move.
    findButton (*rows()[3], down)->onClick();
    expectSlots (chorus, delay);
}

struct ColourCallout : OutputPages
{
    juce::ColourSelector* selector()
    {
        // Null while no call-out is open. at(0) throws if the open content holds no
        // ColourSelector.
        auto* c = details().callout.content();
        return c == nullptr ? nullptr : findAll<juce::ColourSelector> (*c).at (0);
    }
};

TEST_F (ColourCallout, APickWritesAnOpaqueColourAndRebuildsThePage)
{
    select (Kind::Output, 3);
    // The colours and routing pointer are kept to prove that opening the picker writes nothing.
    const auto before = layout().colours;
    const auto* routing = processor().getCurrentRouting();
    clickButton (button ("Colour"));
    auto* box = details().callout.box();
    ASSERT_NE (box, nullptr);
    // It lives in the editor, draws with its look, and opening it writes nothing.
    EXPECT_EQ (box->getParentComponent(), &f.root());
    EXPECT_EQ (&box->getLookAndFeel(), &f.root().look);
    ASSERT_NE (selector(), nullptr);
    EXPECT_EQ (selector()->getCurrentColour(), before[3]);
    EXPECT_EQ (details().callout.content()->getWidth(), 280);
    EXPECT_EQ (details().callout.content()->getHeight(), 260);
    // Messages are pumped before comparing, so any write queued by opening would already have
    // landed.
    pumpMessages();
    EXPECT_EQ (processor().getCurrentRouting(), routing);
    EXPECT_EQ (layout().colours, before);
    saveForViewing (snapshot (f.root()), "colour-callout");

    // The alpha of 0x80 is dropped: 0x80123456 is stored as 0xff123456, with the RGB unchanged.
    selector()->setCurrentColour (juce::Colour (0x80123456u));
    pumpMessages();
    EXPECT_EQ (layout().colours[3], juce::Colour (0xff123456u));
    for (int o = 0; o < 3; ++o)
        EXPECT_EQ (layout().colours[(size_t) o], before[(size_t) o]);
    EXPECT_EQ (page().colour, 0xff123456u);
    // The accent is also stored on the page as a hex ARGB string, e.g. "ff123456".
    EXPECT_EQ (page().getProperties()["accent"].toString(), "ff123456");
    // The box survives the page's rebuild and keeps working.
    ASSERT_EQ (details().callout.box(), box);
    selector()->setCurrentColour (juce::Colour (0xff00ff00u));
    pumpMessages();
    EXPECT_EQ (layout().colours[3], juce::Colour (0xff00ff00u));
    EXPECT_EQ (page().colour, 0xff00ff00u);
}

TEST_F (ColourCallout, ClosesWithTheEditorAndNeverOutlivesIt)
{
    select (Kind::Output, 0);
    clickButton (button ("Colour"));
    // SafePointers become null when their components are deleted, so they show whether the
    // call-out died with the editor.
    juce::Component::SafePointer<juce::ColourSelector> picker (selector());
    juce::Component::SafePointer<juce::CallOutBox> box (details().callout.box());
    ASSERT_NE (picker, nullptr);

    // A second editor of another processor has its own call-out and listener.
    DetailsEditor other;
    other.f.state().select ({ Kind::Output, 0 });
    // The first box is modal and would take this click to close itself: run the action.
    findButton (other.page(), "Colour")->onClick();
    ASSERT_NE (other.details().callout.content(), nullptr);
    auto* otherPicker = findAll<juce::ColourSelector> (*other.details().callout.content()).at (0);
    // Each editor's picker writes only its own processor's layout, which the four checks below
    // confirm in both directions.
    otherPicker->setCurrentColour (juce::Colour (0xff112233u));
    pumpMessages();
    EXPECT_EQ (other.layout().colours[0], juce::Colour (0xff112233u));
    EXPECT_NE (layout().colours[0], juce::Colour (0xff112233u));
    picker->setCurrentColour (juce::Colour (0xff445566u));
    pumpMessages();
    EXPECT_EQ (layout().colours[0], juce::Colour (0xff445566u));
    EXPECT_EQ (other.layout().colours[0], juce::Colour (0xff112233u));

    // A colour change already posted when the editor closes goes nowhere.
    picker->setCurrentColour (juce::Colour (0xff778899u));
    const auto kept = layout().colours;
    // The processor is told its editor is going before the editor is destroyed; the call-out and
    // picker must already be gone after the reset.
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset();
    EXPECT_EQ (picker, nullptr);
    EXPECT_EQ (box, nullptr);
    // The change posted before closing is flushed here and must leave the kept colours untouched.
    pumpMessages();
    EXPECT_EQ (layout().colours, kept);
}
} // namespace

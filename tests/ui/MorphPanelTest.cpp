/*
 * Exercises the morph panel inside a full editor fixture. Each test writes the processor's morph
 * parameters or layout, then lets the panel catch up through its timer callback, a message pump or
 * an explicit refresh. It then checks child bounds and order, visibility, combo box contents,
 * captions or rendered pixels. Snapshots are saved for viewing, but only the expectations decide
 * the outcome.
 */
#include "ui/GuiHarness.h"

#include "model/Params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace OV::Test;
namespace Theme = OV::UI::Theme;

// One editor fixture per test; p and panel are references into it, so they must stay declared
// after f, which is built first.
struct MorphPanelTest : ::testing::Test
{
    // Wraps ParamId::morph so a case names a parameter by its suffix, such as "pmode" or "wy".
    void set (const char* suffix, float value) { p.setParam (OV::ParamId::morph (suffix), value); }
    float get (const char* suffix) const { return p.getParam (OV::ParamId::morph (suffix)); }

    // Collects the item texts by index so a whole menu can be compared with one StringArray.
    static juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }

    EditorFixture f;
    OrvelProcessor& p = *f.processor;
    OV::UI::MorphPanel& panel = f.root().morph;
};

TEST_F (MorphPanelTest, ControlsSitAtTheirPlacesInMemberOrder)
{
    // Each pair is a child and its expected bounds, and the list order is also the expected child
    // order, so a new control has to be inserted at its right place here.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> cases {
        { &panel.pad, { 12, 12, 178, 178 } },     { &panel.timeline, { 204, 140, 320, 40 } },
        { &panel.tabs, { 256, 6, 140, 24 } },     { &panel.pathOn, { 404, 6, 80, 24 } },
        { &panel.eachNote, { 486, 6, 92, 24 } },  { &panel.tempoSync, { 324, 36, 110, 22 } },
        { &panel.restart, { 324, 62, 130, 22 } }, { &panel.play, { 584, 6, 52, 24 } },
        { &panel.record, { 640, 6, 52, 24 } },    { &panel.edit, { 696, 6, 52, 24 } },
        { &panel.shapes, { 204, 90, 112, 26 } },  { &panel.runsAs, { 204, 38, 112, 42 } },
        { &panel.division, { 452, 38, 80, 42 } }, { &panel.feel, { 536, 38, 80, 42 } },
        { &panel.loopFrom, { 400, 38, 96, 42 } }, { &panel.loopTo, { 500, 38, 96, 42 } },
        { &panel.length, { 324, 34, 68, 80 } },   { &panel.rate, { 452, 34, 68, 80 } },
        { &panel.amount, { 672, 34, 72, 80 } },   { &panel.scan, { 204, 36, 80, 80 } },
        { &panel.wheelX, { 536, 138, 51, 56 } },  { &panel.wheelY, { 589, 138, 51, 56 } },
        { &panel.pressX, { 642, 138, 51, 56 } },  { &panel.pressY, { 695, 138, 51, 56 } },
    };
    // Checking the count first makes a child that is added to the panel but missing from the list
    // fail the test rather than go unchecked.
    ASSERT_EQ (panel.getNumChildComponents(), (int) cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ (cases[i].first->getBounds(), cases[i].second) << i;
        // Child index i must be the listed component, which pins the order in which the panel adds
        // its children.
        EXPECT_EQ (panel.getChildComponent ((int) i), cases[i].first) << i;
    }

    EXPECT_EQ (panel.tabs.names, juce::StringArray ({ "XY pad", "Scan A-D" }));
    EXPECT_EQ (panel.pathOn.getButtonText(), "Path on");
    EXPECT_EQ (panel.restart.getButtonText(), "Restart on note");
    EXPECT_EQ (panel.runsAs.label, "Runs as");
    EXPECT_EQ (itemsOf (panel.runsAs.box), juce::StringArray ({ "Envelope", "Cycle" }));
    // Two controls share the caption "Length": the division box and the length knob.
    EXPECT_EQ (panel.division.label, "Length");
    EXPECT_EQ (panel.length.label, "Length");
    EXPECT_EQ (panel.pressY.label, "Press Y");
    EXPECT_TRUE (panel.shapes.label.isEmpty());
    EXPECT_EQ (panel.shapes.box.getTextWhenNothingSelected(), "Shape...");
    EXPECT_EQ (itemsOf (panel.shapes.box), juce::StringArray ({ "Square", "Circle", "Figure 8", "Zigzag", "A to D" }));
    // Item index 4, the fifth entry "A to D", carries id 5, so ids are the index plus one.
    EXPECT_EQ (panel.shapes.box.getItemId (4), 5);
    EXPECT_EQ (panel.play.getTooltip(), "Drag on the pad to set the manual position");
    EXPECT_EQ (panel.record.getTooltip(), "Hold the mouse down on the pad and move: releasing stores the movement as the path");
    EXPECT_EQ (panel.edit.getTooltip(), "Click to add a point, drag to move one, double-click to delete");
    EXPECT_TRUE (panel.play.getToggleState());
    EXPECT_FALSE (panel.record.getToggleState() || panel.edit.getToggleState());

    // The bound controls move their parameters.
    panel.runsAs.box.setSelectedId (1, juce::sendNotificationSync);
    // Id 1 is the first item, "Envelope", and it stores pmode 0.
    EXPECT_EQ (get ("pmode"), 0.0f);
    panel.wheelY.slider.setValue (-0.5, juce::sendNotificationSync);
    EXPECT_NEAR (get ("wy"), -0.5f, 1.0e-4f);
}

TEST_F (MorphPanelTest, ShowsOnlyTheControlsOfTheCurrentMode)
{
    // mode picks the tab (1 is Scan A-D), cycle is pmode and sync is the sync flag; every child in
    // shown must be visible and every other child hidden.
    struct Case { float mode, cycle, sync; std::vector<juce::Component*> shown; };
    auto& m = panel;
    const std::vector<juce::Component*> always { &m.pad, &m.timeline, &m.tabs, &m.wheelX, &m.wheelY, &m.pressX, &m.pressY };
    // Shown only on the XY pad tab, whatever the run mode.
    const std::vector<juce::Component*> pad { &m.pathOn, &m.eachNote, &m.play, &m.record, &m.edit, &m.shapes, &m.runsAs, &m.amount };
    // Takes a by value, so each call returns a new list and always and pad stay unchanged.
    const auto join = [] (std::vector<juce::Component*> a, const std::vector<juce::Component*>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // On the scan tab cycle and sync make no difference; on the pad a synced cycle adds division
    // and feel, a free cycle adds rate, and an envelope adds length and the loop boxes.
    const Case cases[] {
        { 1, 1, 1, join (always, { &m.scan }) },
        { 1, 0, 0, join (always, { &m.scan }) },
        { 0, 1, 1, join (join (always, pad), { &m.tempoSync, &m.restart, &m.division, &m.feel }) },
        { 0, 1, 0, join (join (always, pad), { &m.tempoSync, &m.restart, &m.rate }) },
        { 0, 0, 1, join (join (always, pad), { &m.length, &m.loopFrom, &m.loopTo }) },
    };
    for (const auto& c : cases)
    {
        // The writes go straight to the processor, so the panel only sees them on its next poll.
        set ("mode", c.mode);
        set ("pmode", c.cycle);
        set ("sync", c.sync);
        panel.timerCallback(); // the 125 ms poll
        for (int i = 0; i < panel.getNumChildComponents(); ++i)
        {
            auto* child = panel.getChildComponent (i);
            const bool expected = std::find (c.shown.begin(), c.shown.end(), child) != c.shown.end();
            EXPECT_EQ (child->isVisible(), expected) << "mode " << c.mode << " cycle " << c.cycle << " sync " << c.sync << " child " << i;
        }
        // The tab strip's selection follows the mode parameter as 0 or 1.
        EXPECT_EQ (panel.tabs.selected, (int) c.mode);
        saveForViewing (snapshot (panel), "morph-panel-" + juce::String (c.mode) + juce::String (c.cycle) + juce::String (c.sync));
    }
}

TEST_F (MorphPanelTest, TabsWriteTheMorphMode)
{
    // Starts on the pad tab so the clicks below change the mode in both directions.
    set ("mode", 0.0f);
    panel.timerCallback();
    click (panel.tabs, { 139.0f, 12.0f }); // the right edge picks the last tab
    EXPECT_EQ (get ("mode"), 1.0f);
    // The panel updates at once after the click, with no timer callback in between.
    EXPECT_TRUE (panel.scan.isVisible());
    EXPECT_FALSE (panel.runsAs.isVisible());
    // A point near the left edge picks the first tab, the XY pad.
    click (panel.tabs, { 10.0f, 12.0f });
    EXPECT_EQ (get ("mode"), 0.0f);
    EXPECT_FALSE (panel.scan.isVisible());
}

TEST_F (MorphPanelTest, AShapeReplacesThePathAndTheBoxReadsShapeAgain)
{
    // A cycle with the path off and a loop set, so the test can see the shape turn the path on and
    // clear the loop.
    set ("pmode", 1.0f);
    set ("pon", 0.0f);
    p.layout.loopStart = 0;
    p.layout.loopEnd = 1;
    // Edit mode is set beforehand to check that loading a shape leaves the pad's mode as it was.
    panel.pad.setMode (OV::UI::MorphPad::editMode);
    panel.shapes.box.setSelectedId (2, juce::sendNotificationSync); // "Circle"

    const auto& path = p.layout.path;
    // The circle has 12 points, and in a cycle they are spaced at t = i / 12, leaving the last
    // stretch for the wrap back to the start.
    ASSERT_EQ (path.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (path[i].t, (float) i / 12.0f);
    EXPECT_EQ (p.layout.loopStart, -1);
    EXPECT_EQ (p.layout.loopEnd, -1);
    EXPECT_EQ (get ("pon"), 1.0f);
    // The box returns to nothing selected after the shape is loaded.
    EXPECT_EQ (panel.shapes.box.getSelectedId(), 0);
    EXPECT_EQ (panel.shapes.box.getText(), "");
    // The new path reaches the processor's routing at once, and the loop end box lists "-" plus
    // one item per point, 13 in all.
    EXPECT_EQ (p.getCurrentRouting()->numPoints, 12);
    EXPECT_EQ (panel.loopTo.box.getNumItems(), 13);
    EXPECT_EQ (panel.pad.getMode(), OV::UI::MorphPad::editMode);

    // An envelope's shape ends on its last point.
    set ("pmode", 0.0f);
    panel.shapes.box.setSelectedId (5, juce::sendNotificationSync); // "A to D"
    // "A to D" has 2 points, and as an envelope its second point lands at t 1 instead of 1/2.
    ASSERT_EQ (path.size(), 2u);
    EXPECT_EQ (path[1].t, 1.0f);
    EXPECT_EQ (path[1].x, 0.95f);
}

TEST_F (MorphPanelTest, LoopListsFollowThePathAndStoreTheChoice)
{
    set ("pmode", 0.0f);
    // Points are t, x, y; three points give "Point 1" to "Point 3" after the "-" entry.
    p.layout.path = { { 0, 0.1f, 0.1f }, { 0.5f, 0.5f, 0.5f }, { 1, 0.9f, 0.9f } };
    p.layout.loopStart = 0;
    p.layout.loopEnd = 2;
    p.layoutChanged();
    // The panel only learns of the layout change when the pumped change message is delivered.
    pumpMessages(); // the change message reaches the panel
    const juce::StringArray items { "-", "Point 1", "Point 2", "Point 3" };
    EXPECT_EQ (itemsOf (panel.loopFrom.box), items);
    EXPECT_EQ (itemsOf (panel.loopTo.box), items);
    // Loop indices are zero based while the items after "-" are one based, so loopStart 0 shows
    // "Point 1" and loopEnd 2 shows "Point 3".
    EXPECT_EQ (panel.loopFrom.box.getText(), "Point 1");
    EXPECT_EQ (panel.loopTo.box.getText(), "Point 3");

    // "-" stores -1 for that end only, leaving the other end as it was.
    panel.loopFrom.box.setSelectedId (1, juce::sendNotificationSync); // "-"
    EXPECT_EQ (p.layout.loopStart, -1);
    EXPECT_EQ (p.layout.loopEnd, 2);
    // Item id 3 stores index 1, so the stored index is the id minus 2, and the routing has it
    // straight away.
    panel.loopFrom.box.setSelectedId (3, juce::sendNotificationSync); // "Point 2"
    EXPECT_EQ (p.layout.loopStart, 1);
    EXPECT_EQ (p.getCurrentRouting()->loopStart, 1);

    // A patch's loop end past the last point selects nothing, and nothing stores -1.
    p.layout.loopEnd = 7;
    // Reloads the layout into the editor, then rebuilds the loop lists directly, without a message
    // pump.
    f.showLayout();
    panel.refreshLoops();
    EXPECT_EQ (panel.loopTo.box.getSelectedId(), 0);
    EXPECT_EQ (panel.loopTo.box.getText(), "");
    // Any choice in the start box also writes back the end box's empty selection, so loopEnd
    // becomes -1.
    panel.loopFrom.box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.layout.loopStart, 0);
    EXPECT_EQ (p.layout.loopEnd, -1);
}

TEST_F (MorphPanelTest, TimelineCaptionsNameTheStartAndTheLength)
{
    // div and feel pick the note length and its variant (feel 1 dotted, 2 triplet in these cases);
    // rate drives a free cycle and len an envelope.
    struct Case { float cycle, sync, div, feel, rate, len; const char* start; const char* length; };
    // A free cycle shows its period, 1 / 2.5 = 0.4 s as "400 ms"; an envelope shows len whatever
    // sync says, 0.4 as "400 ms" and 12.5 as "12.50 s".
    const Case cases[] {
        { 1, 1, 7, 0, 1, 1, "Cycle", "2 bars" },
        { 1, 1, 6, 2, 1, 1, "Cycle", "1 bar triplet" },
        { 1, 1, 4, 1, 1, 1, "Cycle", "1/4 dotted" },
        { 1, 0, 0, 0, 2.5f, 1, "Cycle", "400 ms" },
        { 0, 1, 7, 0, 1, 0.4f, "Start", "400 ms" },
        { 0, 0, 0, 0, 1, 12.5f, "Start", "12.50 s" },
    };
    auto& timeline = panel.timeline;
    for (const auto& c : cases)
    {
        set ("pmode", c.cycle);
        set ("sync", c.sync);
        set ("div", c.div);
        set ("feel", c.feel);
        set ("rate", c.rate);
        set ("len", c.len);
        // The captions are read right after the parameter writes, with no timer tick.
        EXPECT_EQ (timeline.startText(), c.start);
        EXPECT_EQ (timeline.lengthText(), c.length);
    }
}

TEST_F (MorphPanelTest, TimelineDrawsTheTrackPointsAndLoop)
{
    set ("pmode", 0.0f);
    // The loop runs from point 1 at t 0.25 to point 2 at t 0.75 in a four-point envelope.
    p.layout.path = { { 0, 0.1f, 0.1f }, { 0.25f, 0.5f, 0.5f }, { 0.75f, 0.9f, 0.9f }, { 1, 0.2f, 0.2f } };
    p.layout.loopStart = 1;
    p.layout.loopEnd = 2;
    f.showLayout();
    auto image = snapshot (panel.timeline);
    saveForViewing (image, "morph-timeline");
    // Track (0, 9, 320, 10); loop from t 0.25 to 0.75; a tick for the point at t 0.25 x 318.
    EXPECT_TRUE (coloursNear (image.getPixelAt (40, 14), Theme::track, 2)) << image.getPixelAt (40, 14).toString();
    // The loop band is the danger colour at alpha 0x73 drawn over the track colour.
    const auto loop = Theme::track.overlaidWith (Theme::danger.withAlpha ((juce::uint8) 0x73));
    EXPECT_TRUE (coloursNear (image.getPixelAt (160, 14), loop, 3)) << image.getPixelAt (160, 14).toString();
    EXPECT_TRUE (coloursNear (image.getPixelAt (83, 14), loop, 3)); // from 0.25 x 320 on
    // x 78 lies just before the loop starts at 80, so it is still plain track.
    EXPECT_TRUE (coloursNear (image.getPixelAt (78, 14), Theme::track, 2));
    // x 300 is past the loop end at 0.75 x 320 = 240.
    EXPECT_TRUE (coloursNear (image.getPixelAt (300, 14), Theme::track, 2));
    // Above the track at y 7, x 80 hits the tick for the point at t 0.25.
    EXPECT_TRUE (coloursNear (image.getPixelAt (80, 7), Theme::text, 2)) << image.getPixelAt (80, 7).toString();
    // Nothing is drawn between ticks, here near t 0.47.
    EXPECT_TRUE (image.getPixelAt (150, 7).isTransparent());

    // The same loop in a cycle is not drawn.
    set ("pmode", 1.0f);
    image = snapshot (panel.timeline);
    EXPECT_TRUE (coloursNear (image.getPixelAt (160, 14), Theme::track, 2));
}

TEST_F (MorphPanelTest, PanelSnapshotShowsItsCaptions)
{
    // Pad tab and envelope are set before the poll so the snapshot always holds the same controls.
    set ("mode", 0.0f);
    set ("pmode", 0.0f);
    panel.timerCallback();
    // Clips the root snapshot to a 760 by 196 area from 12, 596.
    const auto image = snapshot (f.root()).getClippedImage ({ 12, 596, 760, 196 });
    saveForViewing (image, "morph-panel-in-root");
    // Muted caption text inside "MORPH"'s box, and none outside the caption boxes there.
    bool caption = false;
    // Scans a 36 by 14 block for the caption, with a tolerance of 30 so anti-aliased text still
    // matches.
    for (int y = 10; y < 24; ++y)
        for (int x = 204; x < 240; ++x)
            caption = caption || coloursNear (image.getPixelAt (x, y), Theme::muted, 30);
    EXPECT_TRUE (caption);
}
} // namespace

/*
 * Checks that the editor's parameter writes reach the host as gestures that open and close in
 * pairs. A HostSpy listens on the processor while harness mouse events drive knobs, tabs, boxes,
 * the morph pad and the matrix. Most cases build a fresh EditorFixture, select a page, pump
 * messages so the page exists, act, then read the spy's changed, begins, ends and outside lists.
 * The pad and matrix tests copy the prepared patch into bank slot 1 and switch to it mid-gesture.
 * The saved state must then equal the state just loaded, so any later write from the stale gesture
 * shows.
 */
#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/Page.h"

#include <gtest/gtest.h>

namespace
{
using namespace OV::Test;
using OV::UI::MorphPad;
using OV::UI::Selection;

juce::String mo (const char* suffix)
{
    return OV::ParamId::morph (suffix);
}

juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}

// The first bound knob below `part` that the player can see.
OV::UI::Knob* firstKnob (juce::Component& part)
{
    // Walks up from the knob and stops at `part`, so a hidden ancestor above `part` is not
    // checked; reaching `part` or null counts as visible.
    const auto visible = [&part] (juce::Component* c)
    {
        for (; c != nullptr && c != &part; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return true;
    };
    // findAll is depth first in child order, so the first visible bound knob in that order wins;
    // knobs without a parameter have no host index and are skipped.
    for (auto* k : findAll<OV::UI::Knob> (part))
        if (visible (k) && k->param != nullptr)
            return k;
    return nullptr;
}

TEST (HostGestures, ClosingTheEditorMidDragEndsTheGestureOfEveryKindOfKnob)
{
    struct Case
    {
        const char* kind;
        Selection selection;
        std::function<juce::Component& (OV::UI::Root&)> part;
    };
    // The two panels show their knobs without a selection; the pages need one so `details` builds
    // the page holding the knob.
    const Case cases[] {
        { "output panel", {}, [] (OV::UI::Root& r) -> juce::Component& { return r.output; } },
        { "morph panel", {}, [] (OV::UI::Root& r) -> juce::Component& { return r.morph; } },
        { "operator page", { Selection::Definition, 0 }, [] (OV::UI::Root& r) -> juce::Component& { return r.details; } },
        { "output page", { Selection::Output, 1 }, [] (OV::UI::Root& r) -> juce::Component& { return r.details; } },
    };
    for (const auto& c : cases)
    {
        EditorFixture f;
        f.state().select (c.selection);
        pumpMessages();
        auto* knob = firstKnob (c.part (f.root()));
        ASSERT_NE (knob, nullptr) << c.kind;
        const int index = knob->param->getParameterIndex();
        // The spy is created after setup, so only the drag's events are recorded.
        HostSpy spy (*f.processor);

        const auto down = centreOf (knob->slider);
        press (knob->slider, down);
        // A 30-pixel upward drag is enough for a value change, so begins holds exactly the one
        // index.
        dragTo (knob->slider, down, down.translated (0.0f, -30.0f));
        ASSERT_EQ (spy.begins, juce::Array<int> { index }) << c.kind;
        EXPECT_TRUE (spy.changed.contains (index)) << c.kind;

        // Told of the deletion first, as a host would. Ends must then hold the index once, and no
        // change may arrive while the gesture is closed.
        f.processor->editorBeingDeleted (f.editor.get());
        f.editor.reset();
        EXPECT_EQ (spy.ends, juce::Array<int> { index }) << c.kind;
        EXPECT_TRUE (spy.outside.isEmpty()) << c.kind;
    }
}

// What the player sets outside a knob, a box bound to its parameter or a
// switch reaches the host as one gesture per parameter.
TEST (HostGestures, PlayerWritesOutsideTheBoundControlsAreEachOneGesture)
{
    EditorFixture f;
    auto& p = *f.processor;
    auto& panel = f.root().morph;
    const auto fxType = [] (int slot) { return OV::ParamId::fx (0, slot, "type"); };
    const auto openPage = [&f] (Selection s)
    {
        f.state().select (s);
        pumpMessages();
        return f.root().details.page.get();
    };
    struct Case
    {
        const char* action;
        std::function<void()> prepare, run;
        juce::String id;
        float value;
    };
    // x 130 and x 10 at y 12 land on the Scan A-D and XY pad tabs, giving mode 1 and 0. Box ids
    // are value plus one here: id 2 gives pon 1, id 4 gives waveform 3.
    const Case cases[] {
        { "Scan A-D tab", [] {}, [&] { click (panel.tabs, { 130.0f, 12.0f }); }, mo ("mode"), 1.0f },
        { "XY pad tab", [] {}, [&] { click (panel.tabs, { 10.0f, 12.0f }); }, mo ("mode"), 0.0f },
        { "a shape", [&] { p.setParam (mo ("pon"), 0.0f); }, [&] {
              // pon was set to 0 in prepare, so picking id 2 is a real change.
              panel.shapes.box.setSelectedId (2, juce::sendNotificationSync);
          }, mo ("pon"), 1.0f },
        { "a waveform", [] {}, [&] {
              for (auto* c : findAll<OV::UI::Choice> (*openPage ({ Selection::Definition, 0 })))
                  if (c->label == "Waveform")
                      c->box.setSelectedId (4, juce::sendNotificationSync);
          }, OV::ParamId::op (0, "wave"), 3.0f },
        { "an effect moved down", [&] {
              p.setParam (fxType (0), 1.0f);
              p.setParam (fxType (1), 2.0f);
          }, [&] {
              // The Output page is built on tab 4, where the move-down button is shown. The tab is
              // reset before the click so later pages open on the first tab.
              OV::UI::outputTab = 4;
              auto* down = findButton (*openPage ({ Selection::Output, 0 }), juce::String::charToString ((juce::juce_wchar) 0x25bc));
              OV::UI::outputTab = 0;
              if (down != nullptr)
                  down->onClick();
          }, fxType (0), 2.0f },
    };
    for (const auto& c : cases)
    {
        // prepare runs before the spy exists, so its own writes are not counted.
        c.prepare();
        HostSpy spy (p);
        c.run();
        const int index = parameterIndex (p, c.id);
        EXPECT_EQ (p.getParam (c.id), c.value) << c.action;
        EXPECT_TRUE (spy.changed.contains (index)) << c.action;
        EXPECT_TRUE (spy.begins.contains (index)) << c.action;
        EXPECT_TRUE (spy.outside.isEmpty()) << c.action;
        EXPECT_TRUE (spy.balanced()) << c.action;
    }
}

// A gesture on the pad is under way when the host switches programs: it ends
// at once, and nothing of it reaches the patch the host loaded.
TEST (HostGestures, APadGestureOpenAtAProgramChangeEndsWithoutWritingIntoTheNewPatch)
{
    for (const int mode : { (int) MorphPad::playMode, (int) MorphPad::recordMode, (int) MorphPad::editMode })
    {
        EditorFixture f;
        auto& p = *f.processor;
        auto& pad = f.root().morph.pad;
        double now = 1000.0;
        // A fake clock lets the test space the moves 400 ms apart without waiting.
        pad.clock = [&now] { return now; };
        // Both programs hold the same path: a write into the new one would show.
        p.layout.path = { { 0.0f, 0.2f, 0.2f }, { 1.0f, 0.8f, 0.8f } };
        p.setParam (mo ("pmode"), 0.0f);
        p.layoutChanged();
        p.bank.set (1, p.saveState());
        pad.setMode (mode);
        HostSpy spy (p);

        // 0.2 of 178 is 35.6, which puts the press on the first path point at (0.2, 0.2).
        const juce::Point<float> down (0.2f * 178.0f, 0.2f * 178.0f); // on the first point
        press (pad, down);
        now += 400.0;
        dragTo (pad, down, { 100.0f, 60.0f });

        p.setCurrentProgram (1);
        const auto loaded = p.saveState();
        // The pad's timer is run once by hand, so work it defers after the program change happens
        // here.
        pad.timerCallback();
        EXPECT_TRUE (spy.balanced()) << mode;
        EXPECT_FALSE (pad.isRecording()) << mode;

        // Moves and a release after the switch must leave the loaded state untouched.
        now += 400.0;
        dragTo (pad, down, { 150.0f, 20.0f });
        release (pad, { 150.0f, 20.0f }, down, {}, true);
        pad.timerCallback();
        EXPECT_TRUE (p.saveState().isEquivalentTo (loaded)) << mode;
        EXPECT_TRUE (spy.balanced()) << mode;
    }
}

// The same for the matrix: a wire pulled or a block moved when the host
// switches programs acts on nothing, though the new patch has an instance in
// the same slot and cell.
TEST (HostGestures, AMatrixGestureOpenAtAProgramChangeLeavesTheNewPatchAsLoaded)
{
    // Blocks sit 76 apart across and 50 down, with the port 21 below the centre. For example, port
    // (0, 0) is (54, 56) and blockCentre (2, 2) is (206, 135).
    const auto blockCentre = [] (int col, int row) { return juce::Point<float> (54.0f + 76.0f * col, 35.0f + 50.0f * row); };
    const auto port = [] (int col, int row) { return juce::Point<float> (54.0f + 76.0f * col, 56.0f + 50.0f * row); };
    struct Case
    {
        const char* gesture;
        juce::Point<float> from, to;
    };
    const Case cases[] {
        { "a wire onto another block", port (0, 0), blockCentre (2, 2) },
        { "a wire back onto its own block", port (0, 0), blockCentre (0, 0) },
        { "a block onto an empty cell", blockCentre (0, 0), blockCentre (4, 4) },
    };
    for (const auto& c : cases)
    {
        EditorFixture f;
        auto& p = *f.processor;
        auto& m = f.root().matrix;
        // A fresh layout with two definitions, placed at cells (0, 0) and (2, 2), so the gestures
        // start on real blocks.
        p.layout = OV::Layout();
        p.layout.numDefs = 2;
        p.placeInstance (0, 0, 0);
        p.placeInstance (1, 2, 2);
        p.layoutChanged();
        p.bank.set (1, p.saveState());

        press (m, c.from);
        dragTo (m, c.from, c.to);
        p.setCurrentProgram (1);
        const auto loaded = p.saveState();
        // After the timer, the matrix must have dropped the gesture.
        m.timerCallback();
        EXPECT_EQ (m.mode, OV::UI::Matrix::idle) << c.gesture;

        dragTo (m, c.from, c.to);
        release (m, c.to, c.from, {}, true);
        EXPECT_TRUE (p.saveState().isEquivalentTo (loaded)) << c.gesture;
    }
}
} // namespace

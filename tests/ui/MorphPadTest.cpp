#include "ui/GuiHarness.h"
#include "ui/MorphPad.h"

#include "model/Params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace OV::Test;
using OV::UI::MorphPad;
namespace Theme = OV::UI::Theme;

struct MorphPadTest : ::testing::Test
{
    MorphPadTest()
    {
        pad.clock = [this] { return now; };
    }

    // A position in pad units as a mouse position on the 178 x 178 pad.
    juce::Point<float> at (float x, float y) const { return { x * (float) pad.getWidth(), y * (float) pad.getHeight() }; }

    void set (const char* suffix, float value) { p.setParam (OV::ParamId::morph (suffix), value); }
    float get (const char* suffix) const { return p.getParam (OV::ParamId::morph (suffix)); }

    // Press on the first position, drag through the rest at even steps of time,
    // release on the last; positions in pad units.
    void gesture (const std::vector<juce::Point<float>>& positions, double milliseconds)
    {
        const auto down = at (positions.front().x, positions.front().y);
        press (pad, down);
        const double step = milliseconds / (double) std::max<size_t> (positions.size() - 1, 1);
        for (size_t i = 1; i < positions.size(); ++i)
        {
            now += step;
            dragTo (pad, down, at (positions[i].x, positions[i].y));
        }
        const auto& last = positions.back();
        release (pad, at (last.x, last.y), down, {}, positions.size() > 1);
    }

    static std::vector<juce::Point<float>> line (juce::Point<float> from, juce::Point<float> to, int samples)
    {
        std::vector<juce::Point<float>> points;
        for (int i = 0; i < samples; ++i)
            points.push_back (from + (to - from) * ((float) i / (float) (samples - 1)));
        return points;
    }

    void setPath (std::vector<OV::PathPoint> points)
    {
        p.layout.path = std::move (points);
        show();
    }

    // Publishes what the test wrote into the layout, as every edit is, and
    // has the editor take it: the pad draws and hit-tests its own copy.
    void show()
    {
        p.layoutChanged();
        f.state().refreshLayout();
    }

    static int count (const juce::Array<int>& values, int value)
    {
        int n = 0;
        for (int v : values)
            n += v == value ? 1 : 0;
        return n;
    }

    EditorFixture f;
    OrvelProcessor& p = *f.processor;
    OV::UI::MorphPanel& panel = f.root().morph;
    MorphPad& pad = panel.pad;
    double now = 5000.0;
};

TEST_F (MorphPadTest, PlayDragMovesTheManualPositionInsideOneHostGesture)
{
    HostSpy spy (p);
    const auto down = at (0.1f, 0.9f);
    press (pad, down);
    EXPECT_NEAR (get ("x"), 0.1f, 1.0e-4f);
    dragTo (pad, down, { -40.0f, 500.0f }); // outside the pad: clamped to its edge
    EXPECT_EQ (get ("x"), 0.0f);
    EXPECT_EQ (get ("y"), 1.0f);
    dragTo (pad, down, { 89.0f, 89.0f });
    release (pad, { 89.0f, 89.0f }, down, {}, true);

    EXPECT_FLOAT_EQ (get ("x"), 0.5f);
    EXPECT_FLOAT_EQ (get ("y"), 0.5f);
    for (const char* suffix : { "x", "y" })
    {
        const int index = parameterIndex (p, OV::ParamId::morph (suffix));
        EXPECT_EQ (count (spy.begins, index), 1) << suffix;
        EXPECT_EQ (count (spy.ends, index), 1) << suffix;
        EXPECT_TRUE (spy.changed.contains (index));
    }
    EXPECT_EQ (spy.begins.size(), 2);
}

TEST_F (MorphPadTest, ARecordedStraightLineBecomesTwoPointsAndSetsTheLengthOrRate)
{
    struct Case { bool cycle, sync; double ms; float lastT, len, rate; };
    const Case cases[] {
        { false, false, 1000.0, 1.0f, 1.0f, 0.5f },     // length = duration
        { false, true, 60000.0, 1.0f, 30.0f, 0.5f },    // clamped to 30 s
        { false, false, 80.0, 1.0f, 0.1f, 0.5f },       // clamped to 0.1 s
        { true, false, 1000.0, 0.999f, 7.0f, 1.0f },    // rate = 1 / duration
        { true, false, 250.0, 0.999f, 7.0f, 4.0f },
        { true, false, 200000.0, 0.999f, 7.0f, 0.01f }, // clamped to 0.01 Hz
        { true, true, 1000.0, 0.999f, 7.0f, 0.5f },     // synced: neither is set
    };
    for (const auto& c : cases)
    {
        set ("pmode", c.cycle ? 1.0f : 0.0f);
        set ("sync", c.sync ? 1.0f : 0.0f);
        set ("len", 7.0f);
        set ("rate", 0.5f);
        set ("pon", 0.0f);
        p.layout.loopStart = 0;
        p.layout.loopEnd = 2;
        show();
        panel.record.onClick();
        ASSERT_EQ (pad.getMode(), MorphPad::recordMode);
        HostSpy spy (p);

        gesture (line ({ 0.1f, 0.2f }, { 0.9f, 0.6f }, 60), c.ms);

        const auto& path = p.layout.path;
        const auto label = juce::String ("cycle ") + (c.cycle ? "on" : "off") + ", sync " + (c.sync ? "on" : "off") + ", "
                         + juce::String (c.ms) + " ms";
        ASSERT_EQ (path.size(), 2u) << label;
        EXPECT_EQ (path[0].t, 0.0f);
        EXPECT_FLOAT_EQ (path[1].t, c.lastT) << label;
        EXPECT_NEAR (path[0].x, 0.1f, 1.0e-4f);
        EXPECT_NEAR (path[1].y, 0.6f, 1.0e-4f);
        EXPECT_EQ (p.layout.loopStart, -1);
        EXPECT_EQ (p.layout.loopEnd, -1);
        EXPECT_NEAR (get ("len"), c.len, c.len * 1.0e-3f) << label;
        EXPECT_NEAR (get ("rate"), c.rate, c.rate * 1.0e-3f) << label;
        EXPECT_EQ (get ("pon"), 1.0f);
        // Back in play mode, and the panel's buttons say so.
        EXPECT_EQ (pad.getMode(), MorphPad::playMode);
        EXPECT_TRUE (panel.play.getToggleState());
        EXPECT_FALSE (panel.record.getToggleState());
        // The engine plays what was recorded.
        ASSERT_NE (p.getCurrentRouting(), nullptr);
        EXPECT_EQ (p.getCurrentRouting()->numPoints, 2);
        EXPECT_EQ (p.getCurrentRouting()->points[1].x, path[1].x);
        // The gesture moved the manual position too, inside one host gesture.
        EXPECT_EQ (count (spy.begins, parameterIndex (p, OV::ParamId::morph ("x"))), 1);
        EXPECT_EQ (count (spy.ends, parameterIndex (p, OV::ParamId::morph ("x"))), 1);
        // So do the path switch, the length and the rate it sets.
        EXPECT_TRUE (spy.outside.isEmpty()) << label;
        EXPECT_TRUE (spy.balanced()) << label;
        EXPECT_TRUE (spy.begins.contains (parameterIndex (p, OV::ParamId::morph ("pon")))) << label;
    }
}

TEST_F (MorphPadTest, AGestureShorterThanFiftyMillisecondsOrOfOneSampleIsDropped)
{
    const auto before = p.layout.path.size();
    ASSERT_GT (before, 2u);
    set ("pon", 0.0f);
    const auto routing = p.getCurrentRouting();
    for (const double ms : { 40.0, 0.0 })
    {
        panel.record.onClick();
        HostSpy spy (p);
        gesture (ms > 0.0 ? line ({ 0.1f, 0.1f }, { 0.9f, 0.9f }, 30) : std::vector<juce::Point<float>> { { 0.3f, 0.3f } }, ms);
        EXPECT_EQ (p.layout.path.size(), before) << ms;
        EXPECT_EQ (pad.getMode(), MorphPad::recordMode);
        EXPECT_EQ (get ("pon"), 0.0f);
        EXPECT_EQ (p.getCurrentRouting(), routing);
        EXPECT_FALSE (pad.isRecording());
        EXPECT_EQ (spy.begins.size(), spy.ends.size());
    }
}

TEST_F (MorphPadTest, ARecordingWithTooManyCornersIsSimplifiedToAtMost32Points)
{
    set ("pmode", 0.0f);
    // Zigzags of straight strokes, ten samples per stroke.
    const auto zigzag = [] (int corners)
    {
        std::vector<juce::Point<float>> samples;
        for (int c = 0; c + 1 < corners; ++c)
        {
            const juce::Point<float> a ((float) c / (float) (corners - 1), c % 2 == 0 ? 0.2f : 0.8f);
            const juce::Point<float> b ((float) (c + 1) / (float) (corners - 1), c % 2 == 0 ? 0.8f : 0.2f);
            for (int i = 0; i < 10; ++i)
                samples.push_back (a + (b - a) * ((float) i / 10.0f));
        }
        samples.push_back ({ 1.0f, corners % 2 == 0 ? 0.8f : 0.2f });
        return samples;
    };

    // 30 corners fit: each one is kept, the samples between them are not.
    panel.record.onClick();
    gesture (zigzag (30), 2900.0);
    ASSERT_EQ (p.layout.path.size(), 30u);
    for (size_t i = 0; i < 30; ++i)
    {
        EXPECT_NEAR (p.layout.path[i].x, (float) i / 29.0f, 1.0e-4f) << i;
        EXPECT_NEAR (p.layout.path[i].t, (float) i / 29.0f, 1.0e-4f) << i;
    }

    // 40 do not: the tolerance grows until the path fits, still from end to end.
    panel.record.onClick();
    gesture (zigzag (40), 3900.0);
    const auto& path = p.layout.path;
    ASSERT_LE (path.size(), 32u);
    EXPECT_GT (path.size(), 2u);
    EXPECT_EQ (path.front().x, 0.0f);
    EXPECT_EQ (path.back().x, 1.0f);
    EXPECT_EQ (path.back().t, 1.0f);
    for (const auto& point : path) // only corners: the strokes between are straight
        EXPECT_TRUE (std::abs (point.y - 0.2f) < 1.0e-4f || std::abs (point.y - 0.8f) < 1.0e-4f) << point.x << "," << point.y;
}

TEST_F (MorphPadTest, EditModeAppendsMovesAndDeletesPoints)
{
    set ("pmode", 0.0f);
    setPath ({ { 0, 0.2f, 0.2f }, { 0, 0.5f, 0.5f }, { 0, 0.8f, 0.2f } });
    p.layout.loopStart = 0;
    p.layout.loopEnd = 2;
    show();
    panel.edit.onClick();
    ASSERT_EQ (pad.getMode(), MorphPad::editMode);
    EXPECT_TRUE (panel.edit.getToggleState());
    EXPECT_FALSE (panel.play.getToggleState());

    // More than 9 units from every point: appended at the end, all t re-spaced.
    auto routing = p.getCurrentRouting();
    click (pad, at (0.5f, 0.9f));
    auto& path = p.layout.path;
    ASSERT_EQ (path.size(), 4u);
    EXPECT_NEAR (path[3].x, 0.5f, 1.0e-4f);
    EXPECT_NEAR (path[3].y, 0.9f, 1.0e-4f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (path[i].t, (float) i / 3.0f);
    EXPECT_EQ (p.layout.loopStart, 0); // an added point leaves the loop alone
    EXPECT_NE (p.getCurrentRouting(), routing);
    EXPECT_EQ (panel.loopFrom.box.getNumItems(), 5); // the lists follow at once

    // Within 9 units of point 2: a drag moves it and keeps its t.
    const auto down = at (0.5f, 0.5f) + juce::Point<float> (6.0f, 6.0f);
    press (pad, down);
    dragTo (pad, down, at (0.4f, 0.7f));
    release (pad, at (0.4f, 0.7f), down, {}, true);
    EXPECT_NEAR (path[1].x, 0.4f, 1.0e-4f);
    EXPECT_NEAR (path[1].y, 0.7f, 1.0e-4f);
    EXPECT_FLOAT_EQ (path[1].t, 1.0f / 3.0f);
    EXPECT_EQ (path.size(), 4u);
    EXPECT_NEAR (p.getCurrentRouting()->points[1].x, 0.4f, 1.0e-4f); // published by the release

    // After the release a drag moves nothing.
    dragTo (pad, at (0.4f, 0.7f), at (0.9f, 0.9f));
    EXPECT_NEAR (path[1].x, 0.4f, 1.0e-4f);

    // Double-clicks delete down to two points, clearing the loop; then they stop.
    doubleClick (pad, at (0.5f, 0.9f));
    ASSERT_EQ (path.size(), 3u);
    EXPECT_EQ (p.layout.loopStart, -1);
    EXPECT_EQ (p.layout.loopEnd, -1);
    EXPECT_FLOAT_EQ (path[1].t, 0.5f);
    doubleClick (pad, at (0.4f, 0.7f));
    ASSERT_EQ (path.size(), 2u);
    EXPECT_NEAR (path[1].x, 0.8f, 1.0e-4f);
    doubleClick (pad, at (0.8f, 0.2f));
    EXPECT_EQ (path.size(), 2u);
    EXPECT_EQ (panel.loopFrom.box.getNumItems(), 3);

    // Other modes ignore double-clicks.
    setPath ({ { 0, 0.2f, 0.2f }, { 0, 0.5f, 0.5f }, { 0, 0.8f, 0.2f } });
    panel.play.onClick();
    doubleClick (pad, at (0.5f, 0.5f));
    EXPECT_EQ (path.size(), 3u);
}

TEST_F (MorphPadTest, ADoubleClickOnEmptyPadLeavesARecordedPathAndItsLoopAsTheyWere)
{
    set ("pmode", 0.0f);
    // A recording's uneven timing and a loop over its middle.
    setPath ({ { 0.0f, 0.1f, 0.1f }, { 0.670f, 0.4f, 0.2f }, { 0.921f, 0.6f, 0.7f }, { 1.0f, 0.9f, 0.9f } });
    p.layout.loopStart = 1;
    p.layout.loopEnd = 2;
    show();
    panel.refreshLoops();
    const auto before = p.layout.path;
    panel.edit.onClick();

    doubleClick (pad, at (0.2f, 0.8f));
    const auto& path = p.layout.path;
    ASSERT_EQ (path.size(), before.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        EXPECT_EQ (path[i].t, before[i].t) << i;
        EXPECT_EQ (path[i].x, before[i].x) << i;
        EXPECT_EQ (path[i].y, before[i].y) << i;
    }
    EXPECT_EQ (p.layout.loopStart, 1);
    EXPECT_EQ (p.layout.loopEnd, 2);
    // The engine and the loop lists have the path back too.
    EXPECT_EQ (p.getCurrentRouting()->numPoints, 4);
    EXPECT_EQ (p.getCurrentRouting()->points[1].t, 0.670f);
    EXPECT_EQ (panel.loopFrom.box.getNumItems(), 5);
    EXPECT_EQ (panel.loopFrom.box.getSelectedId(), 3);

    // A single click still adds a point, and a double-click on a point still
    // deletes it.
    click (pad, at (0.2f, 0.8f));
    EXPECT_EQ (path.size(), 5u);
    doubleClick (pad, at (0.4f, 0.2f));
    ASSERT_EQ (path.size(), 4u);
    EXPECT_NEAR (path[1].x, 0.6f, 1.0e-4f);
    EXPECT_EQ (p.layout.loopStart, -1);
}

TEST_F (MorphPadTest, WhileTheMorphScansThePadEditsNothing)
{
    set ("mode", 1.0f);
    set ("pmode", 0.0f);
    set ("x", 0.3f);
    set ("y", 0.6f);
    setPath ({ { 0, 0.2f, 0.2f }, { 0, 0.5f, 0.5f }, { 0, 0.8f, 0.2f } });
    const auto* routing = p.getCurrentRouting();
    HostSpy spy (p);
    for (const int mode : { (int) MorphPad::playMode, (int) MorphPad::recordMode, (int) MorphPad::editMode })
    {
        pad.setMode (mode);
        click (pad, at (0.5f, 0.9f));
        gesture (line ({ 0.5f, 0.5f }, { 0.9f, 0.9f }, 20), 500.0);
        doubleClick (pad, at (0.8f, 0.2f));
        ASSERT_EQ (p.layout.path.size(), 3u) << mode;
        EXPECT_EQ (p.layout.path[1].x, 0.5f) << mode;
        EXPECT_EQ (p.getCurrentRouting(), routing) << mode;
        EXPECT_FALSE (pad.isRecording());
        EXPECT_EQ (get ("x"), 0.3f) << mode;
        EXPECT_EQ (get ("y"), 0.6f) << mode;
    }
    // The host saw no change and no gesture from the pad.
    EXPECT_TRUE (spy.changed.isEmpty());
    EXPECT_TRUE (spy.begins.isEmpty());
}

TEST_F (MorphPadTest, EditModePicksTheEarlierOfTwoNearPointsAndStopsAt32)
{
    set ("pmode", 1.0f);
    setPath ({ { 0, 0.5f, 0.5f }, { 0, 0.5f + 10.0f / 178.0f, 0.5f } });
    panel.edit.onClick();
    const auto between = at (0.5f, 0.5f) + juce::Point<float> (5.0f, 0.0f);
    press (pad, between);
    dragTo (pad, between, at (0.1f, 0.1f));
    release (pad, at (0.1f, 0.1f), between, {}, true);
    EXPECT_NEAR (p.layout.path[0].x, 0.1f, 1.0e-4f);
    EXPECT_NEAR (p.layout.path[1].x, 0.5f + 10.0f / 178.0f, 1.0e-4f);

    // Cycle spacing on append: 3 points at 0, 1/3, 2/3.
    click (pad, at (0.9f, 0.9f));
    ASSERT_EQ (p.layout.path.size(), 3u);
    EXPECT_FLOAT_EQ (p.layout.path[2].t, 2.0f / 3.0f);

    std::vector<OV::PathPoint> full;
    for (int i = 0; i < 32; ++i)
        full.push_back ({ 0, (float) (i % 8) / 8.0f + 0.05f, (float) (i / 8) / 8.0f + 0.05f });
    setPath (full);
    click (pad, at (0.95f, 0.95f));
    EXPECT_EQ (p.layout.path.size(), 32u);
}

// Each publish rebuilds whatever listens to the processor; a point drag
// publishes once a frame, and the release publishes what is left.
TEST_F (MorphPadTest, APointDragPublishesOncePerFrameNotPerMouseEvent)
{
    set ("pmode", 0.0f);
    setPath ({ { 0, 0.2f, 0.2f }, { 0, 0.8f, 0.8f } });
    panel.edit.onClick();
    const auto down = at (0.2f, 0.2f);
    press (pad, down);
    const auto* before = p.getCurrentRouting();
    for (int i = 1; i <= 10; ++i)
        dragTo (pad, down, at (0.2f + 0.03f * (float) i, 0.2f));
    EXPECT_EQ (p.getCurrentRouting(), before);
    EXPECT_NEAR (p.layout.path[0].x, 0.5f, 1.0e-4f);

    pad.timerCallback(); // the next frame
    const auto* framed = p.getCurrentRouting();
    EXPECT_NE (framed, before);
    EXPECT_NEAR (framed->points[0].x, 0.5f, 1.0e-4f);
    pad.timerCallback(); // nothing moved since: nothing to publish
    EXPECT_EQ (p.getCurrentRouting(), framed);

    dragTo (pad, down, at (0.6f, 0.3f));
    release (pad, at (0.6f, 0.3f), down, {}, true);
    EXPECT_NE (p.getCurrentRouting(), framed);
    EXPECT_NEAR (p.getCurrentRouting()->points[0].y, 0.3f, 1.0e-4f);
}

TEST_F (MorphPadTest, APointDragStopsWhenThePathIsReplacedUnderIt)
{
    setPath ({ { 0, 0.1f, 0.1f }, { 0, 0.3f, 0.3f }, { 0, 0.5f, 0.5f }, { 0, 0.9f, 0.9f } });
    panel.edit.onClick();
    const auto down = at (0.9f, 0.9f);
    press (pad, down);
    // A host program change lands in the middle of the drag.
    setPath ({ { 0, 0.2f, 0.2f }, { 1, 0.7f, 0.7f } });
    dragTo (pad, down, at (0.4f, 0.4f));
    release (pad, at (0.4f, 0.4f), down, {}, true);
    pad.timerCallback();
    ASSERT_EQ (p.layout.path.size(), 2u);
    EXPECT_EQ (p.layout.path[0].x, 0.2f);
    EXPECT_EQ (p.layout.path[1].x, 0.7f);
}

TEST_F (MorphPadTest, GesturesBegunByAPressAlwaysEnd)
{
    const int x = parameterIndex (p, OV::ParamId::morph ("x"));
    const int y = parameterIndex (p, OV::ParamId::morph ("y"));

    // The mode changes during a play drag: the gesture ends then, once.
    {
        HostSpy spy (p);
        const auto down = at (0.3f, 0.3f);
        press (pad, down);
        panel.edit.onClick();
        EXPECT_EQ (count (spy.ends, x), 1);
        dragTo (pad, down, at (0.7f, 0.7f));
        EXPECT_NEAR (get ("x"), 0.3f, 1.0e-4f); // a drag without its gesture writes nothing
        release (pad, at (0.7f, 0.7f), down, {}, true);
        EXPECT_EQ (count (spy.begins, x), 1);
        EXPECT_EQ (count (spy.ends, x), 1);
        EXPECT_EQ (count (spy.ends, y), 1);
    }

    // The pad goes in the middle of a drag, playing and recording.
    for (int mode : { (int) MorphPad::playMode, (int) MorphPad::recordMode })
    {
        HostSpy spy (p);
        {
            MorphPad lonely (f.state());
            lonely.setSize (178, 178);
            lonely.setMode (mode);
            press (lonely, { 40.0f, 40.0f });
            dragTo (lonely, { 40.0f, 40.0f }, { 60.0f, 50.0f });
            EXPECT_EQ (spy.ends.size(), 0);
        }
        EXPECT_EQ (count (spy.begins, x), 1) << mode;
        EXPECT_EQ (count (spy.ends, x), 1) << mode;
        EXPECT_EQ (count (spy.begins, y), 1) << mode;
        EXPECT_EQ (count (spy.ends, y), 1) << mode;
    }
}

TEST_F (MorphPadTest, DrawsTheColourFieldTagsMarkersAndVoices)
{
    set ("mode", 0.0f);
    set ("x", 0.25f);
    set ("y", 0.75f);
    set ("pmode", 0.0f);
    setPath ({ { 0, 0.1f, 0.1f }, { 0.5f, 0.9f, 0.1f }, { 1, 0.9f, 0.9f } });
    p.layout.loopStart = 1;
    p.layout.loopEnd = 2;
    show();
    auto& engine = p.engine;
    engine.voiceOn[3] = true;
    engine.voiceX[3] = 0.75f;
    engine.voiceY[3] = 0.5f;

    auto image = snapshot (pad);
    saveForViewing (image, "morph-pad-play");
    const auto& colours = p.layout.colours;

    // The field: each 4 x 4 block the Oklab mix of the corners, darkened towards the background.
    {
        const float u = 102.0f / 178.0f, v = 62.0f / 178.0f;
        const float w[] { (1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v };
        const juce::Colour mix[] { OV::UI::blendOklab (colours.data(), w, 4), Theme::bg };
        const float shade[] { 0.58f, 0.42f };
        EXPECT_TRUE (coloursNear (image.getPixelAt (101, 61), OV::UI::blendOklab (mix, shade, 2), 1))
            << image.getPixelAt (101, 61).toString();
    }
    // Corner tags in the output colours, D's in the bottom-right corner.
    EXPECT_TRUE (coloursNear (image.getPixelAt (8, 7), colours[0], 1));
    EXPECT_TRUE (coloursNear (image.getPixelAt (178 - 24 + 2, 178 - 21 + 14), colours[3], 1));
    // The manual marker's white ring, 9 units from its centre.
    EXPECT_TRUE (coloursNear (image.getPixelAt (44 + 9, 133), juce::Colours::white, 40)) << image.getPixelAt (53, 133).toString();
    // The voice's dot at its position.
    EXPECT_TRUE (coloursNear (image.getPixelAt (133, 89), juce::Colours::white, 2));
    // The loop from point 2 to point 3 glows in the danger colour.
    EXPECT_TRUE (coloursNear (image.getPixelAt (160, 120), Theme::danger, 20)) << image.getPixelAt (160, 120).toString();

    // Scan mode: no voices drawn; a loop from a patch past the last point is not drawn.
    set ("mode", 1.0f);
    p.layout.loopEnd = 9;
    show();
    image = snapshot (pad);
    saveForViewing (image, "morph-pad-scan");
    EXPECT_FALSE (coloursNear (image.getPixelAt (133, 89), juce::Colours::white, 30));
    EXPECT_FALSE (coloursNear (image.getPixelAt (160, 120), Theme::danger, 60));
    engine.voiceOn[3] = false;

    set ("mode", 0.0f);
    panel.edit.onClick();
    saveForViewing (snapshot (pad), "morph-pad-edit");
}
} // namespace

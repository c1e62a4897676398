// Frame by frame as a window sees the editor: each tick's repaint areas are
// painted, clipped to them, over what the frames before left. Whatever the
// panels keep between frames and however little they repaint, the result must
// be the picture a full repaint gives, and a tick that finds nothing changed
// must ask for nothing.
#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/MatrixGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace OV::Test;
namespace Geo = OV::UI::MatrixGeometry;

// Hears every repaint that reaches the editor, in the editor's own pixels:
// joined as a window joins them, and, when asked, each as it came.
struct AreaRecorder : juce::CachedComponentImage
{
    explicit AreaRecorder (juce::RectangleList<int>& r, std::vector<juce::Rectangle<int>>* each = nullptr) : areas (r), asked (each) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        if (asked != nullptr)
            asked->push_back (area);
        return false;
    }
    void releaseResources() override {}
    juce::RectangleList<int>& areas;
    std::vector<juce::Rectangle<int>>* asked;
};

// The window's renderer, and the matrix's for its own frame, counting the
// path fills a paint makes: the work a frame does, whatever the time it takes.
struct CountingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    CountingRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip, int& tally)
        : juce::LowLevelGraphicsSoftwareRenderer (image, origin, clip), fills (tally)
    {
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        ++fills;
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }
    int& fills;
};

struct Frames : EditorFixture
{
    explicit Frames (int percent)
    {
        editor->setVisible (true);
        editor->setSize (OV::UI::Root::logicalWidth * percent / 100, OV::UI::Root::logicalHeight * percent / 100);
        processor->selectPatch (0);
        state().select ({});
        root().matrix.now = [this] { return clock; };
        root().matrix.startTime = 0.0;
        root().matrix.panelFrame.makeContext = [this] (const juce::Image& image, const juce::RectangleList<int>& clip)
        { return std::make_unique<CountingRenderer> (image, juce::Point<int>(), clip, fills); };
        window = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paint (juce::RectangleList<int> (editor->getLocalBounds()));
    }

    // The recorder goes before the list it writes to.
    ~Frames() { editor->setCachedComponentImage (nullptr); }

    // One 25 ms frame: every timer of the editor ticks, and what was asked
    // for since the last frame is painted.
    juce::RectangleList<int> frame()
    {
        clock += 25.0;
        auto& r = root();
        for (auto* timer : std::initializer_list<juce::Timer*> { &r.matrix, &r.output, &r.morph.pad, &r.morph, &r.morph.timeline,
                                                                 &r.palette, &r.topBar })
            timer->timerCallback();
        auto areas = asked;
        asked.clear();
        paint (areas);
        return areas;
    }

    void paint (const juce::RectangleList<int>& areas)
    {
        // The recorder stands aside while the editor paints: a component with a
        // cached image paints through it.
        editor->setCachedComponentImage (nullptr);
        fills = 0;
        if (! areas.isEmpty())
        {
            // As a window on the desktop paints: into a picture of the areas'
            // bounds, drawn from its corner, then copied area by area.
            const auto bounds = areas.getBounds();
            juce::Image part (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
            auto clip = areas;
            clip.offsetAll (-bounds.getX(), -bounds.getY());
            CountingRenderer context (part, -bounds.getPosition(), clip, fills);
            {
                juce::Graphics g (context);
                editor->paintEntireComponent (g, true);
            }
            const juce::Image::BitmapData from (part, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (window, juce::Image::BitmapData::writeOnly);
            juce::RectangleList<int> inWindow;
            areas.getIntersectionWith (window.getBounds(), inWindow);
            for (const auto& r : inWindow)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX() - bounds.getX(), y - bounds.getY()),
                                 (size_t) (r.getWidth() * to.pixelStride));
        }
        editor->setCachedComponentImage (new AreaRecorder (asked));
    }

    // The editor painted whole at the current moment, within `clip` (the
    // whole editor when empty), apart from the window.
    juce::Image wholePicture (juce::RectangleList<int> clip = {})
    {
        juce::Image whole (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        if (clip.isEmpty())
            clip.add (whole.getBounds());
        editor->setCachedComponentImage (nullptr);
        {
            juce::LowLevelGraphicsSoftwareRenderer context (whole, {}, clip);
            juce::Graphics g (context);
            editor->paintEntireComponent (g, true);
        }
        editor->setCachedComponentImage (new AreaRecorder (asked));
        return whole;
    }

    juce::Rectangle<int> windowArea (const juce::Component& c) const
    {
        const float scale = (float) editor->getWidth() / (float) OV::UI::Root::logicalWidth;
        return (c.getBounds().toFloat() * scale).getSmallestIntegerContainer();
    }

    // How the window's pixels differ from a whole picture's: how many, by how
    // many levels at most, and where first.
    struct Difference
    {
        void compare (const juce::Image& whole, const juce::Image& window, int x, int y)
        {
            const auto a = whole.getPixelAt (x, y), b = window.getPixelAt (x, y);
            const int d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()) });
            if (d > 0 && differing++ == 0)
                first = { x, y };
            worst = std::max (worst, d);
        }
        int differing = 0, worst = 0;
        juce::Point<int> first;
    };

    // The window's pixels over the panels that repaint by the frame (the
    // matrix, the output panel, the morph panel) against a full repaint of the
    // same moment. A path painted in a small area may differ from the same path
    // painted whole by a few levels at its soft edge: JUCE steps through an
    // edge's sub-rows from where the clip cuts it. The original editor had the
    // same whenever its window repainted part of a panel.
    // With `aroundMatrix`, every pixel but the matrix's is compared instead:
    // the root's gaps and the other panels.
    void expectWhole (const juce::String& what, bool aroundMatrix = false)
    {
        const auto whole = wholePicture();
        juce::RectangleList<int> panels;
        for (auto* c : std::initializer_list<juce::Component*> { &root().matrix, &root().output, &root().morph })
            panels.add (windowArea (*c));
        if (aroundMatrix)
        {
            panels = juce::RectangleList<int> (whole.getBounds());
            panels.subtract (windowArea (root().matrix));
        }
        Difference diff;
        int area = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (panels.containsPoint ({ x, y }))
                {
                    ++area;
                    diff.compare (whole, window, x, y);
                }
        EXPECT_TRUE (diff.worst <= 4 && diff.differing <= area / 500)
            << what << ": " << diff.differing << " pixels differ by up to " << diff.worst << ", the first at " << diff.first.toString();
        if (diff.differing > 0)
        {
            saveForViewing (window, "frames-window-" + juce::String (diff.differing));
            saveForViewing (whole, "frames-whole-" + juce::String (diff.differing));
        }
    }

    // Sound the engine would publish: gains, a voice on the pad, a sine.
    void playing (float phase)
    {
        auto& engine = processor->engine;
        engine.live.store (true);
        for (size_t k = 0; k < 4; ++k)
            engine.outGain[k].store (0.4f + 0.3f * std::sin (phase + (float) k));
        engine.voiceOn[1].store (true);
        engine.voiceX[1].store (0.5f + 0.3f * std::cos (phase));
        engine.voiceY[1].store (0.5f + 0.3f * std::sin (phase));
        for (int i = 0; i < OV::Engine::scopeSize; ++i)
            engine.scope[(size_t) i].store (0.7f * std::sin (0.05f * (float) i + phase));
        engine.scopePos.store ((int) (phase * 100.0f) % OV::Engine::scopeSize);
    }

    // The window's pixels in `areas` over the matrix against the matrix
    // painted whole at the same moment. An area's first and last columns are
    // left out: JUCE puts a fill's edges that lie beyond the clip just inside
    // them.
    Difference differenceWhereRepainted (const juce::RectangleList<int>& areas)
    {
        const auto matrixArea = windowArea (root().matrix);
        const auto whole = wholePicture (juce::RectangleList<int> (matrixArea));
        Difference diff;
        for (const auto& r : areas)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX() + 1; x < r.getRight() - 1; ++x)
                    if (matrixArea.contains (x, y))
                        diff.compare (whole, window, x, y);
        if (diff.worst > 1)
        {
            saveForViewing (window, "dots-window");
            saveForViewing (whole, "dots-whole");
        }
        return diff;
    }

    double clock = 0.0;
    // The path fills of the last paint.
    int fills = 0;
    juce::Image window;
    juce::RectangleList<int> asked;
};

TEST (EditorFrames, SmallRepaintsAddUpToTheWholePictureThroughChanges)
{
    for (const int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        Frames f (percent);
        auto& m = f.root().matrix;
        const auto frames = [&] (int n)
        {
            for (int i = 0; i < n; ++i)
                f.frame();
        };

        // At rest only the dots move, in small areas.
        f.frame();
        const auto areas = f.frame();
        ASSERT_FALSE (areas.isEmpty());
        for (const auto& r : areas)
            EXPECT_LE (r.getWidth() * r.getHeight(), 40 * 40 * percent * percent / 10000) << r.toString();
        frames (10);
        f.expectWhole ("at rest");

        // Hover, a selection and a changed link, each seen on the next frame.
        m.mouseMove (mouseEvent (m, Geo::blockRect ({ 1, 4 }).getCentre()));
        frames (3);
        f.state().select ({ OV::UI::Selection::Output, 1 });
        f.processor->setParam (OV::ParamId::link (0), 0.9f);
        frames (3);
        f.expectWhole ("after hover, selection and a link change");

        // New output colours change the kept layers of every panel.
        f.processor->layout.colours[0] = juce::Colour (0xff20c0e0u);
        f.processor->layout.colours[3] = juce::Colour (0xffe02060u);
        f.processor->layoutChanged();
        frames (2);
        f.expectWhole ("after a colour change");

        // Notes: the morph, the scope and the voices move every frame.
        for (int i = 0; i < 8; ++i)
        {
            f.playing (0.4f * (float) i);
            f.frame();
        }
        f.expectWhole ("while playing");

        // Another patch.
        f.processor->selectPatch (2);
        f.state().select ({});
        frames (3);
        f.expectWhole ("on another patch");
    }
}

// At rest the dots are drawn over a kept picture of the panel and its wires,
// then whatever lies over the wires. Wherever a dot passes under a later wire,
// a block or a bus, and whatever is selected or hovered, the areas repainted
// must come out as the whole matrix painted at that moment: a dot drawn over
// what should lie over it shows through by 40 levels and more.
TEST (EditorFrames, DotsMovingOverAStillPictureComeOutAsAWholeRepaint)
{
    struct Case
    {
        int patch, percent;
        bool marked;
    };
    for (const auto& c : { Case { 0, 100, false }, Case { 2, 100, false }, Case { 3, 100, false }, Case { 0, 133, true },
                           Case { 2, 133, false }, Case { 3, 200, true }, Case { 0, 200, false }, Case { 0, 75, false } })
    {
        SCOPED_TRACE (juce::String (c.patch) + " at " + juce::String (c.percent) + (c.marked ? " with marks" : ""));
        Frames f (c.percent);
        f.processor->selectPatch (c.patch);
        auto& m = f.root().matrix;
        const auto& layout = f.processor->layout;
        if (c.marked)
        {
            // A selected link and a hovered output wire draw wider.
            for (int l = 0; l < OV::numLinks; ++l)
                if (Geo::isDrawnLink (layout, l))
                {
                    f.state().select ({ OV::UI::Selection::Link, l });
                    break;
                }
            for (int slot = 0; slot < OV::numInstances; ++slot)
                if (layout.insts[(size_t) slot].used && Geo::outOf (layout.insts[(size_t) slot]) >= 0)
                    m.hoverWire = { OV::UI::Selection::OutputWire, slot };
        }
        f.frame();
        f.frame();
        // Three seconds at 40 frames a second: every dot travels its whole
        // wire, through every place something is drawn over it.
        int differing = 0, worst = 0;
        juce::Point<int> first;
        for (int i = 0; i < 120; ++i)
        {
            const auto diff = f.differenceWhereRepainted (f.frame());
            if (differing == 0)
                first = diff.first;
            differing += diff.differing;
            worst = std::max (worst, diff.worst);
        }
        // The matrix draws every repaint in its own frame, wherever the
        // window's area starts: at a scale that puts its pixels between the
        // display's (3/4, or 4/3, which a float holds only nearly) float
        // rounding may still land a soft edge a level or two apart.
        EXPECT_LE (worst, c.percent % 25 == 0 ? 1 : 2) << differing << " pixels differ, the first at " << first.toString();
    }
}

TEST (EditorFrames, DotsMoveOverTheStillPictureAtEverySize)
{
    // At a scale that puts a dot area's edges between display pixels, the
    // window asks for the pixels round it: they belong to the area still, and
    // the frame is drawn over the kept picture as at 100 %, not whole. The
    // same moments at every size make the same dot areas.
    const auto fillsPerSecond = [] (int percent)
    {
        Frames f (percent);
        f.frame();
        f.frame();
        int fills = 0;
        for (int i = 0; i < 40; ++i)
        {
            f.frame();
            fills += f.fills;
        }
        return fills;
    };
    const int atWhole = fillsPerSecond (100);
    for (const int percent : { 75, 125, 133, 150, 200 })
        EXPECT_LE (fillsPerSecond (percent), atWhole + atWhole / 4) << percent << " %";
}

TEST (EditorFrames, AMorphMovingInSmallStepsRepaintsTheBackgroundAndThePadWhereTheyChanged)
{
    for (const int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        Frames f (percent);
        auto& p = *f.processor;
        auto& engine = p.engine;
        // The root's timer too: its background follows the morph colour.
        const auto frame = [&]
        {
            f.root().timerCallback();
            f.frame();
        };
        frame();
        frame();

        // The manual position and two voices move a little each frame: the
        // colour changes in steps the background's faint tint mostly hides,
        // and the pad's markers move over its path and field.
        for (int i = 0; i < 24; ++i)
        {
            const float t = 0.1f * (float) i;
            p.setParam (OV::ParamId::morph ("x"), 0.2f + 0.025f * (float) i);
            p.setParam (OV::ParamId::morph ("y"), 0.75f - 0.02f * (float) i);
            for (const size_t v : { 0u, 2u })
            {
                engine.voiceOn[v].store (true);
                engine.voiceX[v].store (0.5f + 0.45f * std::cos (t + (float) v));
                engine.voiceY[v].store (0.5f + 0.45f * std::sin (1.3f * t + (float) v));
            }
            // Half way, a scan: the voices are no longer shown.
            if (i == 12)
                p.setParam (OV::ParamId::morph ("mode"), 1.0f);
            frame();
        }
        f.expectWhole ("a morph moving in small steps", true);
    }
}

// A tooltip is a window over the editor: when it goes, the window repaints
// what lay under it, cutting through whatever it covered. The pointer rests
// on the size box until its tip shows (below the pointer, to its left, so
// over the box's arrow when the pointer is right of it), then leaves the
// editor straight away: what the tip covered (the box's arrow, a button) must
// come out as a whole repaint paints it.
TEST (EditorFrames, WhatATooltipCoveredComesBackAsAWholeRepaintPaintsIt)
{
    for (const int percent : { 125, 150 })
        for (const float x : { 20.0f, 80.0f })
            for (const float y : { 6.0f, 10.0f })
            {
                SCOPED_TRACE (juce::String (percent) + " % at " + juce::String (x) + ", " + juce::String (y));
                Frames f (percent);
                TestWindow window { *f.editor };
                auto& box = f.root().topBar.sizeBox;
                window.moveTo (box, { x, y });
                pumpMessages();
                // Shown as the tip's own timer shows it once the pointer rests.
                const auto tips = findAll<juce::TooltipWindow> (f.root());
                ASSERT_EQ (tips.size(), 1u);
                tips.front()->displayTip (box.localPointToGlobal (juce::Point<float> (x, y)).roundToInt(), box.getTooltip());
                ASSERT_TRUE (tips.front()->isVisible());
                f.frame();
                f.frame();

                window.moveTo (window, { (float) window.getWidth() + 40.0f, y });
                pumpMessages();
                ASSERT_TRUE (findAll<juce::TooltipWindow> (f.root()).empty());
                // Painted at once, as a window does when nothing else waits:
                // the picture then starts at the corner of what the tip covered.
                const auto areas = f.asked;
                f.asked.clear();
                f.paint (areas);

                const auto whole = f.wholePicture();
                const auto bar = f.windowArea (f.root().topBar);
                Frames::Difference diff;
                for (int py = bar.getY(); py < bar.getBottom(); ++py)
                    for (int px = bar.getX(); px < bar.getRight(); ++px)
                        diff.compare (whole, f.window, px, py);
                EXPECT_LE (diff.worst, 4) << diff.differing << " pixels differ by up to " << diff.worst << ", the first at "
                                          << diff.first.toString();
                if (diff.worst > 4)
                {
                    saveForViewing (f.window, "tooltip-window");
                    saveForViewing (whole, "tooltip-whole");
                }
            }
}

// The first patch's morph path runs free while audio runs with no note held:
// the morph colour, the bars and the pad's markers change at every frame, and
// what each panel repaints of them must add up to the whole picture.
TEST (EditorFrames, AFreeRunningMorphPathComesOutAsWholeRepaints)
{
    for (const int percent : { 75, 100, 200 })
    {
        SCOPED_TRACE (percent);
        Frames f (percent);
        f.processor->prepareToPlay (48000.0, 240);
        juce::AudioBuffer<float> buffer (2, 240);
        juce::MidiBuffer none;
        const auto colourBefore = f.state().morphColour();
        for (int i = 0; i < 40; ++i)
        {
            for (int done = 0; done < 1200; done += 240)
                f.processor->processBlock (buffer, none);
            f.root().timerCallback();
            f.frame();
        }
        ASSERT_NE (f.state().morphColour(), colourBefore) << "the morph did not move";
        // A frame recolours the matrix from what it recorded rather than
        // drawing it anew: all the panels' repaints make fewer path fills than
        // the matrix drawn whole.
        const int movingFills = f.fills;
        f.paint (juce::RectangleList<int> (f.windowArea (f.root().matrix)));
        EXPECT_LT (2 * movingFills, f.fills);
        f.expectWhole ("a free-running morph");
        f.expectWhole ("a free-running morph, round the matrix", true);
    }
}

// Output colours read from a file may be see-through: the morph then shows
// through the blocks' bodies, and their insides change with it.
TEST (EditorFrames, AMorphMovingUnderSeeThroughBlocksComesOutAsWholeRepaints)
{
    Frames f (100);
    for (auto& colour : f.processor->layout.colours)
        colour = colour.withAlpha ((juce::uint8) 0x90);
    f.processor->layoutChanged();
    f.processor->prepareToPlay (48000.0, 240);
    juce::AudioBuffer<float> buffer (2, 240);
    juce::MidiBuffer none;
    for (int i = 0; i < 12; ++i)
    {
        for (int done = 0; done < 1200; done += 240)
            f.processor->processBlock (buffer, none);
        f.root().timerCallback();
        f.frame();
    }
    f.expectWhole ("a morph moving under see-through blocks");
}

TEST (EditorFrames, TicksThatFindNothingChangedRepaintNothing)
{
    EditorFixture f;
    f.processor->selectPatch (0);
    auto& root = f.root();
    root.matrix.now = [] { return 500.0; };

    struct Case
    {
        const char* name;
        juce::Component& component;
        std::function<void()> tick, change;
    };
    auto& p = *f.processor;
    const Case cases[] {
        { "output panel", root.output, [&] { root.output.timerCallback(); }, [&] { p.setParam (OV::ParamId::morph ("x"), 0.9f); } },
        { "morph pad", root.morph.pad, [&] { root.morph.pad.timerCallback(); }, [&] { p.setParam (OV::ParamId::morph ("y"), 0.7f); } },
        { "palette", root.palette, [&] { root.palette.timerCallback(); }, [&] { f.state().select ({ OV::UI::Selection::Definition, 1 }); } },
        { "timeline", root.morph.timeline, [&] { root.morph.timeline.timerCallback(); }, [&] { p.setParam (OV::ParamId::morph ("pmode"), 0.0f); } },
        { "top bar", root.topBar, [&] { root.topBar.timerCallback(); }, [&] { p.engine.activeVoices.store (3); } },
        // The animation's clock stands still: the dots stay where they are.
        { "matrix", root.matrix, [&] { root.matrix.timerCallback(); }, [&] { p.setParam (OV::ParamId::link (0), 0.2f); } },
    };
    for (const auto& c : cases)
    {
        auto* counter = new RepaintCounter (c.component);
        c.tick();
        c.tick();
        counter->count = 0;
        c.tick();
        c.tick();
        EXPECT_EQ (counter->count, 0) << c.name;
        c.change();
        c.tick();
        EXPECT_GT (counter->count, 0) << c.name;
        c.component.setCachedComponentImage (nullptr);
    }
}
} // namespace

// Each area a window is asked to repaint is painted and sent to the display on
// its own, and a window cuts overlapping areas into pieces. At rest the dots'
// areas, rounded outward to the window's pixels, must not overlap at any
// scale (without joining near ones, a tenth of them did between pixels).
TEST (EditorFrames, MovingDotsAskTheWindowForAreasThatDoNotOverlap)
{
    for (const int percent : { 75, 100, 125, 133, 200 })
    {
        SCOPED_TRACE (percent);
        Frames f (percent);
        f.frame();
        f.frame();
        int asked = 0, overlapping = 0;
        for (int i = 0; i < 40; ++i)
        {
            f.clock += 25.0;
            juce::RectangleList<int> joined;
            std::vector<juce::Rectangle<int>> areas;
            f.editor->setCachedComponentImage (new AreaRecorder (joined, &areas));
            f.root().matrix.timerCallback();
            f.editor->setCachedComponentImage (nullptr);
            asked += (int) areas.size();
            for (size_t a = 0; a < areas.size(); ++a)
                for (size_t b = a + 1; b < areas.size(); ++b)
                    if (areas[a].intersects (areas[b]))
                        ++overlapping;
        }
        // Two areas each joined up to the largest size may still come within a
        // pixel of each other, rarely.
        EXPECT_GT (asked, 40);
        EXPECT_LE (overlapping, asked / 200) << "of " << asked << " areas";
    }
}

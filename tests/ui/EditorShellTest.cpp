#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace OV::Test;
namespace Theme = OV::UI::Theme;

TEST (EditorShell, OpensAt1280By800WithItsResizeLimitsAndAspect)
{
    EditorFixture f;
    ASSERT_NE (f.editor, nullptr);
    EXPECT_EQ (f.editor->getWidth(), 1280);
    EXPECT_EQ (f.editor->getHeight(), 800);
    EXPECT_TRUE (f.editor->isResizable());

    auto* constrainer = f.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2560);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6);

    // What a corner drag would ask for is brought back to the aspect and limits.
    juce::Rectangle<int> asked (0, 0, 3000, 1000), old (0, 0, 1280, 800), limits (0, 0, 4000, 4000);
    constrainer->checkBounds (asked, old, limits, false, false, true, true);
    EXPECT_LE (asked.getWidth(), 2560);
    EXPECT_NEAR ((double) asked.getWidth() / asked.getHeight(), 1.6, 0.01);
}

TEST (EditorShell, RootKeepsItsLogicalBoundsAndScalesAsAWhole)
{
    EditorFixture f;
    struct Case { float scale; int w, h; };
    for (const auto& c : { Case { 0.75f, 960, 600 }, Case { 2.0f, 2560, 1600 }, Case { 1.25f, 1600, 1000 }, Case { 1.0f, 1280, 800 } })
    {
        f.root().topBar.scale (c.scale); // what the window-size choice calls
        EXPECT_EQ (f.editor->getWidth(), c.w);
        EXPECT_EQ (f.editor->getHeight(), c.h);
        EXPECT_EQ (f.root().getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));
        EXPECT_EQ (f.root().getTransform(), juce::AffineTransform::scale (c.scale));
        // The root's far corner lands on the editor's.
        EXPECT_EQ (f.editor->getLocalArea (&f.root(), f.root().getLocalBounds()), f.editor->getLocalBounds());
    }
}

TEST (EditorShell, TheWindowIsLimitedToTheDisplayItIsOn)
{
    EditorFixture f;
    auto& box = f.root().topBar.sizeBox;
    auto* constrainer = f.editor->getConstrainer();
    struct Case
    {
        juce::Rectangle<int> display;
        juce::Point<int> frame;
        int maxW, maxH;
        juce::String enabled; // the size box items that can be chosen
    };
    // In this order: each starts from the size the one before left.
    const Case cases[] {
        { { 0, 0, 3840, 2160 }, { 0, 0 }, 2560, 1600, "75% 100% 125% 150% 200%" },
        { { 0, 0, 1920, 1200 }, { 0, 0 }, 1920, 1200, "75% 100% 125% 150%" },
        // A title bar takes room too.
        { { 1920, 0, 1920, 1200 }, { 4, 30 }, 1872, 1170, "75% 100% 125%" },
        // Smaller than 100 %: the open window shrinks to fit, keeping the aspect exactly.
        { { 0, 0, 1366, 768 }, { 0, 30 }, 1176, 735, "75%" },
        // Smaller than the smallest size: that stays.
        { { 0, 0, 800, 480 }, { 0, 0 }, 960, 600, "75%" },
        { { 0, 0, 2560, 1600 }, { 0, 0 }, 2560, 1600, "75% 100% 125% 150% 200%" },
    };
    f.root().topBar.scale (2.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.display.toString());
        f.editor->fitToDisplay (c.display, c.frame);
        EXPECT_EQ (constrainer->getMaximumWidth(), c.maxW);
        EXPECT_EQ (constrainer->getMaximumHeight(), c.maxH);
        juce::StringArray enabled;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.isItemEnabled (box.getItemId (i)))
                enabled.add (box.getItemText (i));
        EXPECT_EQ (enabled.joinIntoString (" "), c.enabled);
        EXPECT_LE (f.editor->getWidth(), c.maxW);
        EXPECT_LE (f.editor->getHeight(), c.maxH);
        EXPECT_NEAR ((double) f.editor->getWidth() / f.editor->getHeight(), 1.6, 0.01);

        // A corner drag stops at the largest fit, and so does a size asked for beyond it.
        juce::Rectangle<int> asked (0, 0, 3000, 1875), old = f.editor->getBounds(), limits (0, 0, 4000, 4000);
        constrainer->checkBounds (asked, old, limits, false, false, true, true);
        EXPECT_LE (asked.getWidth(), c.maxW);
        f.root().topBar.scale (2.0f);
        EXPECT_LE (f.editor->getWidth(), c.maxW);
        EXPECT_LE (f.editor->getHeight(), c.maxH);
    }
}

TEST (EditorShell, AHostIgnoringTheAspectGetsTheLargestFitAndAZeroSizeIsSkipped)
{
    EditorFixture f;
    f.editor->setSize (2560, 800); // too wide: the height decides
    EXPECT_EQ (f.root().getTransform(), juce::AffineTransform::scale (1.0f));
    f.editor->setSize (960, 1600); // too tall: the width decides
    EXPECT_EQ (f.root().getTransform(), juce::AffineTransform::scale (0.75f));

    f.editor->setSize (0, 0);
    EXPECT_EQ (f.root().getTransform(), juce::AffineTransform::scale (0.75f));
    EXPECT_EQ (f.root().getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));
}

TEST (EditorShell, PanelsSitAtTheirPlaces)
{
    EditorFixture f;
    auto& r = f.root();
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> cases {
        { &r.topBar, { 0, 0, 1280, 48 } },    { &r.palette, { 12, 60, 96, 524 } }, { &r.matrix, { 120, 60, 640, 524 } },
        { &r.details, { 772, 60, 496, 524 } }, { &r.morph, { 12, 596, 760, 196 } }, { &r.output, { 784, 596, 484, 196 } },
    };
    for (const auto& [panel, bounds] : cases)
    {
        EXPECT_EQ (panel->getBounds(), bounds);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_EQ (panel->getParentComponent(), &r);
    }
    // Children in construction order: the later panel lies on top.
    EXPECT_EQ (r.getIndexOfChildComponent (&r.topBar) + 5, r.getIndexOfChildComponent (&r.output));
    EXPECT_EQ (&r.topBar.getLookAndFeel(), &r.look);
}

TEST (EditorState, WeightsFollowTheMorphParametersWhileNothingSounds)
{
    EditorFixture f;
    auto& p = *f.processor;
    const float c = std::cos (juce::MathConstants<float>::pi / 4.0f);
    struct Case { float mode, x, y, scan; std::array<float, 4> w; };
    const Case cases[] {
        { 0, 0.0f, 0.0f, 0, { 1, 0, 0, 0 } },     { 0, 0.5f, 0.5f, 0, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { 0, 1.0f, 1.0f, 0, { 0, 0, 0, 1 } },     { 0, 1.0f, 0.0f, 0, { 0, 1, 0, 0 } },
        { 1, 0.0f, 0.0f, 1.5f, { 0, c, c, 0 } },  { 1, 0.9f, 0.9f, 0.0f, { 1, 0, 0, 0 } },
        { 1, 0.0f, 0.0f, 3.0f, { 0, 0, 0, 1 } },  { 1, 0.0f, 0.0f, 2.0f, { 0, 0, 1, 0 } },
    };
    for (const auto& k : cases)
    {
        p.setParam (OV::ParamId::morph ("mode"), k.mode);
        p.setParam (OV::ParamId::morph ("x"), k.x);
        p.setParam (OV::ParamId::morph ("y"), k.y);
        p.setParam (OV::ParamId::morph ("scan"), k.scan);
        const auto w = f.state().weights();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (w[(size_t) i], k.w[(size_t) i], 1.0e-5f) << "mode " << k.mode << " scan " << k.scan << " output " << i;
    }
}

TEST (EditorState, LiveEngineGainsWinAndZeroWeightsGiveMutedColour)
{
    EditorFixture f;
    auto& engine = f.processor->engine;
    engine.live = true;
    const float gains[] { 0.1f, 0.2f, 0.3f, 0.4f };
    for (int i = 0; i < 4; ++i)
        engine.outGain[(size_t) i] = gains[i];
    const auto w = f.state().weights();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (w[(size_t) i], gains[i]);

    for (auto& g : engine.outGain)
        g = 0.0f;
    EXPECT_EQ (f.state().morphColour(), Theme::muted);

    // At the pad's A corner the colour is output A's.
    engine.live = false;
    f.processor->setParam (OV::ParamId::morph ("mode"), 0);
    f.processor->setParam (OV::ParamId::morph ("x"), 0);
    f.processor->setParam (OV::ParamId::morph ("y"), 0);
    EXPECT_TRUE (coloursNear (f.state().morphColour(), f.processor->layout.colours[0], 1));
}

TEST (EditorState, SelectStoresFirstThenRunsListenersInOrder)
{
    EditorFixture f;
    auto& state = f.state();
    // The details page rebuild and the top bar relayout are registered by the editor.
    EXPECT_EQ (state.listeners.size(), 2u);
    EXPECT_EQ (state.selection, (OV::UI::Selection { 0, -1 }));

    juce::StringArray calls;
    state.listeners.push_back ([&] { calls.add ("first " + juce::String (state.selection.kind)); });
    state.listeners.push_back ([&] { calls.add ("second " + juce::String (state.selection.index)); });
    state.select ({ OV::UI::Selection::Instance, 3 });
    EXPECT_EQ (calls, juce::StringArray ({ "first 2", "second 3" }));
}

TEST (EditorShell, SnapshotShowsTheBackgroundAndPanelFrames)
{
    EditorFixture f;
    const auto image = snapshot (f.root());
    saveForViewing (image, "editor-shell");
    ASSERT_EQ (image.getWidth(), 1280);

    // Between the panels: the background, tinted only faintly by the morph glow.
    const auto gap = image.getPixelAt (6, 300);
    EXPECT_TRUE (coloursNear (gap, Theme::bg, 8)) << gap.toString();
    EXPECT_TRUE (coloursNear (image.getPixelAt (1276, 796), Theme::bg, 2));

    // Left outline of the palette, the details panel and the morph panel.
    for (auto [x, y] : { std::pair { 12, 300 }, std::pair { 772, 300 }, std::pair { 12, 700 } })
        EXPECT_TRUE (coloursNear (image.getPixelAt (x, y), Theme::edge, 3)) << x << "," << y << " " << image.getPixelAt (x, y).toString();

    // The top bar's bottom line.
    EXPECT_TRUE (coloursNear (image.getPixelAt (640, 47), Theme::edge, 2));
}

TEST (EditorShell, TheBackgroundFollowsTheMorphColourWithoutRedrawingThePanels)
{
    EditorFixture f;
    auto& root = f.root();
    auto& p = *f.processor;

    // Notes where the root is asked to redraw.
    struct Areas : juce::CachedComponentImage
    {
        explicit Areas (juce::Component& c) { c.setCachedComponentImage (this); }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { asked.add ({ 0, 0, 1280, 800 }); return true; }
        bool invalidate (const juce::Rectangle<int>& r) override { asked.add (r); return true; }
        void releaseResources() override {}
        juce::RectangleList<int> asked;
    };
    auto* areas = new Areas (root); // owned by the root
    areas->asked.clear();           // what installing it asked for

    root.timerCallback();
    EXPECT_TRUE (areas->asked.isEmpty()); // the colour has not changed

    // From output A's corner of the pad to output D's.
    p.setParam (OV::ParamId::morph ("x"), 1.0f);
    p.setParam (OV::ParamId::morph ("y"), 1.0f);
    root.timerCallback();
    // The gaps round and between the panels...
    for (auto [x, y] : { std::pair { 6, 300 }, std::pair { 114, 300 }, std::pair { 766, 300 }, std::pair { 640, 54 },
                         std::pair { 400, 590 }, std::pair { 778, 700 }, std::pair { 640, 796 } })
        EXPECT_TRUE (areas->asked.containsPoint ({ x, y })) << x << "," << y;
    // ...the rounded corners of a panel that lets the background show there...
    if (! root.matrix.isOpaque())
    {
        EXPECT_TRUE (areas->asked.containsPoint ({ 121, 61 }));
    }
    if (! root.details.isOpaque())
    {
        EXPECT_TRUE (areas->asked.containsPoint ({ 1266, 582 }));
    }
    // ...and none of the panels' insides.
    for (auto [x, y] : { std::pair { 440, 300 }, std::pair { 1000, 300 }, std::pair { 60, 300 }, std::pair { 400, 700 },
                         std::pair { 1000, 700 }, std::pair { 640, 24 } })
        EXPECT_FALSE (areas->asked.containsPoint ({ x, y })) << x << "," << y;

    areas->asked.clear();
    root.timerCallback();
    EXPECT_TRUE (areas->asked.isEmpty());
    root.setCachedComponentImage (nullptr);
    saveForViewing (snapshot (root), "editor-shell-morph-d");
}

// The root repaints its background only when rootBackgroundKey changes: two
// morph colours with the same key must give the same pixels everywhere, at
// any scale the editor draws it.
TEST (EditorShell, MorphColoursWithTheSameBackgroundKeyPaintTheSameBackground)
{
    const auto paint = [] (juce::Colour morph, float scale)
    {
        juce::Image image (juce::Image::RGB, (int) std::ceil (1280.0f * scale), (int) std::ceil (800.0f * scale), false);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        OV::UI::paintRootBackground (g, morph);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    };

    juce::Random random (25);
    int pairs = 0, tries = 0;
    while (pairs < 6 && ++tries < 2000)
    {
        const auto a = juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));
        const auto nudge = [&random] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + random.nextInt (15) - 7); };
        const auto b = juce::Colour (nudge (a.getRed()), nudge (a.getGreen()), nudge (a.getBlue()));
        if (a == b || OV::UI::rootBackgroundKey (a) != OV::UI::rootBackgroundKey (b))
            continue;
        ++pairs;
        for (const float scale : { 1.0f, 2.0f, 1.37f })
            EXPECT_TRUE (same (paint (a, scale), paint (b, scale))) << a.toString() << " " << b.toString() << " at " << scale;
    }
    EXPECT_EQ (pairs, 6);

    // A change the eye can see changes the key.
    EXPECT_NE (OV::UI::rootBackgroundKey (juce::Colour (0xff8b6cffu)), OV::UI::rootBackgroundKey (juce::Colour (0xff20c0e0u)));
}

TEST (EditorShell, AlertsStillOpenCloseWithTheEditor)
{
    EditorFixture f;
    auto& look = f.root().look;
    // Stands in for an alert window (a real one needs a desktop): modal,
    // deleted by the modal manager when dismissed, drawn with the editor's look.
    auto* alert = new juce::Component();
    alert->setLookAndFeel (&look);
    int result = -1;
    alert->enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), true);
    look.keepTrackOf (*alert);
    juce::Component::SafePointer<juce::Component> open (alert);

    // One already dismissed is no concern of the editor's any more.
    auto* closed = new juce::Component();
    look.keepTrackOf (*closed);
    delete closed;

    pumpMessages();
    ASSERT_NE (open, nullptr);
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset();
    EXPECT_EQ (open, nullptr);
    pumpMessages();
    EXPECT_EQ (result, 0); // its callback heard it was cancelled
}

TEST (EditorShell, OpensAndClosesRepeatedlyWhileAudioRenders)
{
    auto processor = std::make_unique<OrvelProcessor>();
    processor->prepareToPlay (48000.0, 256);
    AudioThread audio (*processor);

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (dynamic_cast<OrvelEditor*> (editor.get()), nullptr);
        snapshot (*editor);
        pumpMessages (5);
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }
    audio.stop();
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}
} // namespace

// A tooltip window asks the system where the pointer is several times a
// second for as long as it exists: the editor has one only while the pointer
// is over it, from panel to panel, and not once it has left.
TEST (EditorShell, TooltipsAreWatchedForOnlyWhileThePointerIsOverTheEditor)
{
    EditorFixture f;
    TestWindow window { *f.editor };
    auto& root = f.root();
    const auto tooltipWindows = [&root]
    {
        pumpMessages();
        return findAll<juce::TooltipWindow> (root).size();
    };
    EXPECT_EQ (tooltipWindows(), 0u);
    EXPECT_FALSE (root.tooltips.isWatching());

    window.moveTo (root.matrix, { 40.0f, 40.0f });
    EXPECT_EQ (tooltipWindows(), 1u);
    // From one panel to another, and onto a button: the same window goes on.
    window.moveTo (root.topBar, { 300.0f, 20.0f });
    EXPECT_EQ (tooltipWindows(), 1u);
    window.moveTo (root.morph, { 20.0f, 20.0f });
    auto* watching = findAll<juce::TooltipWindow> (root).front();
    window.moveTo (root.output, { 20.0f, 20.0f });
    ASSERT_EQ (tooltipWindows(), 1u);
    EXPECT_EQ (findAll<juce::TooltipWindow> (root).front(), watching);

    // Out of the window, then back in.
    window.moveTo (window, { -30.0f, -30.0f });
    EXPECT_EQ (tooltipWindows(), 0u);
    EXPECT_FALSE (root.tooltips.isWatching());
    window.moveTo (root.palette, { 20.0f, 100.0f });
    EXPECT_EQ (tooltipWindows(), 1u);
    EXPECT_TRUE (root.tooltips.isWatching());

    // Closed while the pointer is over it: nothing is left behind.
    f.processor->editorBeingDeleted (f.editor.get());
    f.editor.reset();
    pumpMessages();
}

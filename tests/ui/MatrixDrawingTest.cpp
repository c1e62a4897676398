#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/MatrixGeometry.h"

#include <gtest/gtest.h>

namespace
{
using namespace OV::Test;
using OV::UI::Selection;
namespace Theme = OV::UI::Theme;
namespace Geo = OV::UI::MatrixGeometry;

// A factory patch in the editor, drawn at a fixed moment of the animation.
struct DrawingFixture : EditorFixture
{
    explicit DrawingFixture (int patch, double seconds = 0.0)
    {
        processor->selectPatch (patch);
        state().select ({});
        at (seconds);
    }

    void at (double seconds)
    {
        matrix().now = [seconds] { return 1000.0 * seconds; };
        matrix().startTime = 0.0;
        // The picture shows the moment of the last frame tick.
        matrix().timerCallback();
    }

    OV::UI::Matrix& matrix() { return root().matrix; }
    OV::Layout& layout() { return processor->layout; }
    juce::StringArray lines() { return juce::StringArray::fromLines (drawnText (matrix())); }
};

constexpr int initMorph = 0, glassRing = 2;

juce::Point<int> blockOrigin (int col, int row) { return { 20 + 76 * col, 14 + 50 * row }; }

// Brightness range of a horizontal run of pixels.
float spreadAlong (const juce::Image& image, int x0, int x1, int y)
{
    float lo = 1.0f, hi = 0.0f;
    for (int x = x0; x < x1; ++x)
    {
        const float b = image.getPixelAt (x, y).getPerceivedBrightness();
        lo = std::min (lo, b);
        hi = std::max (hi, b);
    }
    return hi - lo;
}

int countWhere (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

TEST (MatrixDrawing, InitMorphShowsBusWeightsRingRouteAndInstanceInfo)
{
    DrawingFixture f (initMorph);
    saveForViewing (snapshot (f.matrix()), "matrix-init-morph");
    const auto lines = f.lines();

    // Morph pad at (0.2, 0.2): weights 0.8, 0.4, 0.4, 0.2, squared and normalised.
    const auto buses = lines.joinIntoString ("|");
    EXPECT_TRUE (buses.contains ("A|64%|B|16%|C|16%|D|4%")) << buses;
    EXPECT_TRUE (lines.contains (juce::String::fromUTF8 ("Ring mod A \xc3\x97 C \xe2\x86\x92 D"))) << buses;
    // Slot 2 is detuned +7 cents at 80 %, slot 8 trimmed to 50 %; both name their wave.
    EXPECT_TRUE (lines.contains ("+7c 80%")) << buses;
    EXPECT_TRUE (lines.contains ("50%")) << buses;
    EXPECT_TRUE (lines.contains ("Formant 5")) << buses;

    // A multiplier shows in its shortest form, joined with the rest by spaces.
    f.processor->setParam (OV::ParamId::inst (2, "rmul"), 2.0f); // x2
    f.processor->setParam (OV::ParamId::inst (2, "trim"), 0.85f);
    f.processor->setParam (OV::ParamId::inst (1, "rmul"), 0.0f); // x0.5
    f.processor->setParam (OV::ParamId::inst (1, "detune"), -12.0f);
    const auto edited = f.lines();
    EXPECT_TRUE (edited.contains (juce::String::fromUTF8 ("\xc3\x97" "2 +7c 85%"))) << edited.joinIntoString ("|");
    EXPECT_TRUE (edited.contains (juce::String::fromUTF8 ("\xc3\x97" "0.5 -12c"))) << edited.joinIntoString ("|");
}

TEST (MatrixDrawing, GlassRingRoutesAToBAndGoesInactiveWithOneInput)
{
    DrawingFixture f (glassRing);
    const auto active = snapshot (f.matrix());
    saveForViewing (active, "matrix-glass-ring");
    EXPECT_TRUE (f.lines().contains (juce::String::fromUTF8 ("Ring mod A \xc3\x97 C \xe2\x86\x92 B")));
    EXPECT_TRUE (f.lines().contains ("-4c 70%"));

    // The input wire from bus A passes (165, 467) in A's colour.
    const auto a = f.layout().colours[0];
    EXPECT_NEAR (active.getPixelAt (165, 467).getHue(), a.getHue(), 0.03f);
    EXPECT_GT (active.getPixelAt (165, 467).getSaturation(), 0.4f);
    // The outline's top edge is solid.
    const auto onTopEdge = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.3f; };
    EXPECT_GT (countWhere (active, { 220, 482, 200, 1 }, onTopEdge), 190);

    f.processor->setParam (OV::ParamId::ring ("inB"), 0.0f);
    const auto inactive = snapshot (f.matrix());
    saveForViewing (inactive, "matrix-glass-ring-inactive");
    EXPECT_TRUE (f.lines().contains ("Ring mod inactive"));
    EXPECT_LT (inactive.getPixelAt (165, 467).getPerceivedBrightness(), active.getPixelAt (165, 467).getPerceivedBrightness() - 0.15f);
    // Dashed: four on, four off along the top edge, in the dim colour.
    const auto dashes = countWhere (inactive, { 220, 482, 200, 1 }, onTopEdge);
    EXPECT_GT (dashes, 70);
    EXPECT_LT (dashes, 130);
}

TEST (MatrixDrawing, ClonesAreHatchedAfterTheFirstAndAllCarryTheChainMark)
{
    DrawingFixture f (initMorph);
    const auto image = snapshot (f.matrix());
    // Definition 1 stands in slots 1, 2 and 7: (1, 4) first, (2, 4) a clone.
    // Definition 2 stands once, in slot 4 at (4, 4).
    const auto first = blockOrigin (1, 4), clone = blockOrigin (2, 4), single = blockOrigin (4, 4);
    EXPECT_LT (spreadAlong (image, first.x + 3, first.x + 24, first.y + 20), 0.02f);
    EXPECT_GT (spreadAlong (image, clone.x + 3, clone.x + 24, clone.y + 20), 0.04f);

    const auto nearWhite = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
    const auto mark = [&] (juce::Point<int> o) { return countWhere (image, { o.x + 53, o.y + 5, 13, 6 }, nearWhite); };
    EXPECT_GT (mark (first), 6);
    EXPECT_GT (mark (clone), 6);
    EXPECT_EQ (mark (single), 0);
}

TEST (MatrixDrawing, LinksThickenAndBrightenWithTheirAmount)
{
    EditorFixture f;
    auto& p = *f.processor;
    p.layout = OV::Layout();
    p.layout.numDefs = 2;
    // Down one column: the link's middle, near (96.75, 110.5), runs almost straight down.
    const int a = p.placeInstance (0, 0, 0), b = p.placeInstance (1, 0, 3);
    f.showLayout();
    auto& m = f.root().matrix;
    // At 98 ms the dots of a full-strength link sit either side of the middle.
    m.now = [] { return 98.0; };
    m.startTime = 0.0;
    const auto bare = snapshot (m);
    const int l = p.connect (a, b);
    f.showLayout();
    const auto wire = Theme::wire;

    struct Case { float amount, thickness, alpha; };
    for (const auto& c : { Case { 0.0f, 1.2f, 0.35f }, Case { 0.5f, 2.7f, 0.6f }, Case { 1.0f, 4.2f, 0.85f } })
    {
        p.setParam (OV::ParamId::link (l), c.amount);
        const auto image = snapshot (m);
        // Across the row, the green channel's rise over the bare panel, as a
        // fraction of a fully covered pixel's, adds up to the stroke's width.
        float covered = 0.0f;
        for (int x = 84; x < 110; ++x)
        {
            const auto under = bare.getPixelAt (x, 110);
            const float full = c.alpha * (float) (wire.getGreen() - under.getGreen());
            covered += (float) (image.getPixelAt (x, 110).getGreen() - under.getGreen()) / full;
        }
        EXPECT_NEAR (covered, c.thickness, 0.45f) << c.amount;
    }
    // At full strength the middle pixel is the wire at alpha 0.85 over the panel.
    const auto middle = snapshot (m).getPixelAt (97, 110);
    EXPECT_TRUE (coloursNear (middle, bare.getPixelAt (97, 110).overlaidWith (wire.withAlpha (0.85f)), 4)) << middle.toString();
}

TEST (MatrixDrawing, PixelsAtKnownPointsFollowWeightsSelectionAndInk)
{
    DrawingFixture f (initMorph);
    f.state().select ({ Selection::Instance, 1 });
    const auto image = snapshot (f.matrix());
    const auto& colours = f.layout().colours;

    // The panel beside the grid: the panel colour under a faint morph tint.
    const auto tint = f.state().morphColour();
    const auto beside = image.getPixelAt (8, 300);
    EXPECT_TRUE (coloursNear (beside, Theme::panel.overlaidWith (tint.withAlpha ((juce::uint8) 0x14)), 3)) << beside.toString();

    // Bus A lit to 64 % of its width in A's colour; bus D (4 %) dark at the same place.
    const auto busA = image.getPixelAt (50, 424), busD = image.getPixelAt (20 + 459 + 30, 424);
    EXPECT_NEAR (busA.getHue(), colours[0].getHue(), 0.03f);
    EXPECT_GT (busA.getSaturation(), 0.4f);
    EXPECT_LT (busD.getPerceivedBrightness(), 0.15f);
    EXPECT_LT (image.getPixelAt (20 + 100, 424).getPerceivedBrightness(), 0.15f);

    // The selected block (slot 1 at (1, 4)) has a white ring 3 outside it.
    const auto selected = blockOrigin (1, 4);
    EXPECT_TRUE (coloursNear (image.getPixelAt (selected.x - 3, selected.y + 21), juce::Colours::white, 30));

    // Ink: dark on the yellow D carrier (slot 8 at (7, 6)), white on the orange C one (slot 7 at (6, 5)).
    const auto numberArea = [] (juce::Point<int> o) { return juce::Rectangle<int> (o.x + 27, o.y + 12, 14, 18); };
    const auto dark = [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.25f; };
    const auto white = [] (juce::Colour c) { return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235; };
    EXPECT_GT (countWhere (image, numberArea (blockOrigin (7, 6)), dark), 10);
    EXPECT_EQ (countWhere (image, numberArea (blockOrigin (7, 6)), white), 0);
    EXPECT_GT (countWhere (image, numberArea (blockOrigin (6, 5)), white), 10);

    // A selected link is drawn in the danger colour.
    f.state().select ({ Selection::Link, 1 });
    const auto& link = f.layout().links[1];
    const auto path = Geo::linkPath (f.layout(), link.from, link.to);
    const auto mid = path.getPointAlongPath (path.getLength() / 2).roundToInt();
    EXPECT_TRUE (coloursNear (snapshot (f.matrix()).getPixelAt (mid.x, mid.y), Theme::danger, 12));
}

TEST (MatrixDrawing, SilentWeightsShowEmptyBusesAtZeroPercent)
{
    DrawingFixture f (initMorph);
    auto& engine = f.processor->engine;
    engine.live = true;
    for (auto& g : engine.outGain)
        g = 0.0f;
    const auto image = snapshot (f.matrix());
    EXPECT_TRUE (f.lines().joinIntoString ("|").contains ("A|0%|B|0%|C|0%|D|0%"));
    EXPECT_LT (image.getPixelAt (30, 424).getPerceivedBrightness(), 0.15f);
    engine.live = false;
}

// The bounds of the pixels that differ between two pictures.
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 12)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        }
    return area;
}

TEST (MatrixDrawing, BlockLabelsAndFeedbackLoopsStayClearOfWhatIsAround)
{
    EditorFixture f;
    auto& p = *f.processor;
    auto& m = f.root().matrix;
    m.now = [] { return 0.0; };
    m.startTime = 0.0;
    p.layout = OV::Layout();
    p.layout.numDefs = 2;
    // A carrier in the first column with a block under it, and a lone block.
    const int carrier = p.placeInstance (0, 0, 3), below = p.placeInstance (1, 0, 4);
    p.layout.insts[(size_t) carrier].out = 3;
    p.layout.insts[(size_t) below].out = 1;
    p.layout.colours[3] = juce::Colour (0xfff2c230); // light: dark ink
    p.layoutChanged();
    f.state().refreshLayout();
    const auto block = Geo::blockRect ({ 0, 3 }).toNearestInt();
    m.hoverInst = carrier; // the port at its largest

    // The longest per-instance line shows whole, above the port and left of the output badge.
    const auto plain = snapshot (m);
    p.setParam (OV::ParamId::inst (carrier, "rmul"), 0.0f);
    p.setParam (OV::ParamId::inst (carrier, "detune"), -50.0f);
    p.setParam (OV::ParamId::inst (carrier, "trim"), 0.35f);
    const auto info = snapshot (m);
    saveForViewing (info, "matrix-block-info");
    const auto line = changedArea (plain, info);
    EXPECT_TRUE (juce::StringArray::fromLines (drawnText (m)).contains (juce::String::fromUTF8 ("\xc3\x97" "0.5 -50c 35%")));
    EXPECT_TRUE (block.reduced (2).contains (line)) << line.toString();
    const juce::Rectangle<int> badge { block.getX() + 52, block.getY() + 27, 13, 12 };
    const auto port = juce::Rectangle<int> (15, 15).withCentre ({ block.getCentreX(), block.getBottom() });
    EXPECT_FALSE (line.intersects (badge)) << line.toString();
    EXPECT_FALSE (line.intersects (port)) << line.toString();

    // A feedback loop in the first column stays inside the panel's frame; in
    // the others it loops round the left as before.
    for (int col : { 0, 3, 7 })
    {
        p.layout.insts[(size_t) carrier].col = col;
        p.layoutChanged();
        f.state().refreshLayout();
        const auto without = snapshot (m);
        p.connect (carrier, carrier);
        p.layoutChanged();
        f.state().refreshLayout();
        const auto with = snapshot (m);
        if (col == 0)
            saveForViewing (with, "matrix-feedback-first-column");
        const auto loop = changedArea (without, with);
        const auto moved = Geo::blockRect ({ col, 3 }).toNearestInt();
        EXPECT_TRUE (m.getLocalBounds().reduced (4).contains (loop)) << col << ": " << loop.toString();
        EXPECT_EQ (loop.getX() < moved.getX(), col > 0) << col << ": " << loop.toString();
        for (auto& link : p.layout.links)
            link.used = false;
    }
}

// A block's three texts, the wave name, the definition number and the
// per-instance line, keep rows of their own at every size of the window, on a
// carrier (whose line stops short of its badge) and on a modulator. Each
// text's ink is what changes when only that text changes; the longest wave
// name, which descends, reaches over the number.
TEST (MatrixDrawing, ABlocksTextsKeepRowsOfTheirOwnAtEveryScale)
{
    for (const float scale : { 0.75f, 1.0f, 4.0f / 3.0f, 1.5f, 2.0f })
        for (const bool carrier : { false, true })
        {
            EditorFixture f;
            auto& p = *f.processor;
            f.editor->setSize (juce::roundToInt (1280.0f * scale), juce::roundToInt (800.0f * scale));
            p.layout = OV::Layout();
            p.layout.numDefs = 2;
            p.setParam (OV::ParamId::op (0, "wave"), 0.0f);
            p.setParam (OV::ParamId::op (1, "wave"), 0.0f);
            const int slot = p.placeInstance (0, 2, 2);
            p.layout.insts[(size_t) slot].out = carrier ? 0 : -1;
            p.setParam (OV::ParamId::inst (slot, "detune"), 5.0f);
            p.setParam (OV::ParamId::inst (slot, "trim"), 1.22f);
            p.layoutChanged();
            f.state().refreshLayout();
            auto& m = f.root().matrix;
            m.now = [] { return 0.0; };
            m.startTime = 0.0;
            const auto block = (Geo::blockRect ({ 2, 2 }) + m.getPosition().toFloat()) * scale;
            const auto picture = [&]
            {
                m.timerCallback();
                return f.editor->createComponentSnapshot (block.getSmallestIntegerContainer(), true, 1.0f)
                    .convertedToFormat (juce::Image::ARGB);
            };
            const auto plain = picture();
            const juce::String where = juce::String (scale) + (carrier ? " carrier" : " modulator");

            p.layout.insts[(size_t) slot].def = 1; // "2" for "1"
            p.layoutChanged();
            f.state().refreshLayout();
            const auto number = changedArea (plain, picture());
            p.layout.insts[(size_t) slot].def = 0;
            p.layoutChanged();
            f.state().refreshLayout();

            p.setParam (OV::ParamId::inst (slot, "trim"), 0.45f); // "+5c 45%": the whole line moves
            const auto line = changedArea (plain, picture());
            p.setParam (OV::ParamId::inst (slot, "trim"), 1.22f);

            p.setParam (OV::ParamId::op (0, "wave"), 37.0f); // "Organ 8' 4' 2'", which descends
            const auto wave = changedArea (plain, picture());

            ASSERT_FALSE (number.isEmpty() || line.isEmpty() || wave.isEmpty()) << where;
            // The number and the line keep a clear row between them; the
            // number never shares a row with the wave name.
            EXPECT_LT (number.getBottom(), line.getY()) << where << ": number " << number.toString() << ", line " << line.toString();
            EXPECT_LE (wave.getBottom(), number.getY()) << where << ": wave " << wave.toString() << ", number " << number.toString();
        }
}

// The palette's drag image hides what lies under it, the target block
// included, and the pointer's arrow hides a little more: the replace hint is
// written where they leave it in view,
// wherever on the target cell the pointer is and at every size of the window.
// The hint's ink is what changes when only the number it names changes.
TEST (MatrixDrawing, TheReplaceHintStaysClearOfTheDragImage)
{
    for (const float scale : { 0.75f, 1.0f, 2.0f })
    {
        EditorFixture f;
        auto& p = *f.processor;
        f.editor->setSize (juce::roundToInt (1280.0f * scale), juce::roundToInt (800.0f * scale));
        p.layout = OV::Layout();
        p.layout.numDefs = 3;
        p.placeInstance (0, 3, 3);
        p.placeInstance (0, 3, 4); // the block below
        p.placeInstance (0, 0, 7); // one in the corner
        p.layoutChanged();
        f.state().refreshLayout();
        auto& m = f.root().matrix;
        m.now = [] { return 0.0; };
        m.startTime = 0.0;
        const auto over = [&] (int def, juce::Point<int> pointer)
        {
            m.itemDragMove ({ juce::var ("def:" + juce::String (def)), &f.root().palette, pointer });
            m.timerCallback();
            return snapshot (m);
        };
        for (const auto cell : { juce::Point<int> { 3, 3 }, juce::Point<int> { 0, 7 } })
        {
            const auto area = Geo::blockRect (cell).expanded (4.0f).toNearestInt();
            for (const auto pointer : { area.getTopLeft(), area.getTopRight() - juce::Point<int> (1, 0), area.getCentre(),
                                        area.getBottomLeft() - juce::Point<int> (0, 1), area.getBottomRight() - juce::Point<int> (1, 1) })
            {
                const juce::String where = juce::String (scale) + " at " + pointer.toString();
                const auto second = over (1, pointer);
                EXPECT_TRUE (juce::StringArray::fromLines (drawnText (m)).joinIntoString (" ").contains ("Replace with op 2")) << where;
                const auto digit = changedArea (second, over (2, pointer));
                ASSERT_FALSE (digit.isEmpty()) << where;
                EXPECT_FALSE (Geo::hiddenByDrag (pointer.toFloat(), scale).intersects (digit.toFloat())) << where << ": " << digit.toString();
                EXPECT_TRUE (m.getLocalBounds().reduced (4).contains (digit)) << where << ": " << digit.toString();
                if (scale == 1.0f && pointer == area.getBottomRight() - juce::Point<int> (1, 1) && cell.x == 3)
                    saveForViewing (second, "matrix-replace-hint");
            }
        }
        m.itemDragExit ({ juce::var ("def:1"), &f.root().palette, {} });
    }
}

TEST (MatrixDrawing, GesturesShowTheirFeedback)
{
    DrawingFixture f (initMorph);
    auto& m = f.matrix();
    const auto plain = snapshot (m);

    // A definition over a block of another: the replace hint. Over one of its
    // own: nothing. Over an empty cell: the cell lights up.
    m.dropDef = 1;
    m.dropCell = { 1, 4 };
    EXPECT_TRUE (f.lines().joinIntoString (" ").contains ("Replace with op 2"));
    m.dropCell = { 4, 4 };
    EXPECT_FALSE (f.lines().joinIntoString ("|").contains ("Replace"));
    m.dropCell = { 0, 0 };
    const auto lit = snapshot (m);
    saveForViewing (lit, "matrix-drop-cell");
    EXPECT_GT (lit.getPixelAt (40, 40).getPerceivedBrightness(), plain.getPixelAt (40, 40).getPerceivedBrightness() + 0.04f);
    m.dropDef = -1;
    m.dropCell = { -1, -1 };

    // A moved block leaves a ghost under the pointer; a pulled wire runs to it.
    m.mode = OV::UI::Matrix::pressingBlock;
    m.source = 1;
    m.moved = true;
    m.mouse = { 300, 40 };
    EXPECT_GT (snapshot (m).getPixelAt (280, 30).getPerceivedBrightness(), plain.getPixelAt (280, 30).getPerceivedBrightness() + 0.1f);
    m.mode = OV::UI::Matrix::pullingWire;
    const auto pulling = snapshot (m);
    saveForViewing (pulling, "matrix-pulling");
    EXPECT_LT (pulling.getPixelAt (280, 30).getPerceivedBrightness(), plain.getPixelAt (280, 30).getPerceivedBrightness() + 0.02f);
    const auto wirePixel = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.5f; };
    EXPECT_EQ (countWhere (plain, { 280, 35, 22, 30 }, wirePixel), 0);
    EXPECT_GT (countWhere (pulling, { 280, 35, 22, 30 }, wirePixel), 5);
}
} // namespace

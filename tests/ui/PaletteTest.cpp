#include "ui/GuiHarness.h"

#include "model/Params.h"

#include <gtest/gtest.h>

namespace
{
using namespace OV::Test;
using OV::UI::Selection;
namespace Theme = OV::UI::Theme;

// An editor whose patch has `defs` definitions and nothing placed.
struct PaletteFixture : EditorFixture
{
    explicit PaletteFixture (int defs)
    {
        processor->layout = OV::Layout();
        processor->layout.numDefs = defs;
        processor->layoutChanged();
        state().select ({});
    }

    OV::UI::Palette& palette() { return root().palette; }
};

// The brightest pixel of an area, by its luminance.
float brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    float best = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, image.getPixelAt (x, y).getPerceivedBrightness());
    return best;
}

TEST (Palette, OneDefinitionShowsItsEntryThePlusEntryAndAZeroCountInDim)
{
    PaletteFixture f (1);
    auto& palette = f.palette();
    EXPECT_EQ (drawnText (palette), juce::String::fromUTF8 ("OPERATORS\n1\n\xc3\x97" "0\n+\n0 / 16 placed"));

    // Entry 0 is 34 ... 84, the "+" entry 92 ... 142; the gap between hits nothing.
    struct Case { float x, y; int entry; };
    for (const auto& c : { Case { 48, 34, 0 }, Case { 48, 83.9f, 0 }, Case { 48, 84, -1 }, Case { 48, 86, -1 },
                           Case { 48, 92, 1 }, Case { 48, 141.9f, 1 }, Case { 48, 142, -1 }, Case { 48, 200, -1 },
                           Case { 10, 60, 0 }, Case { 9.9f, 60, -1 }, Case { 85.9f, 60, 0 }, Case { 86, 60, -1 } })
        EXPECT_EQ (palette.entryAt ({ c.x, c.y }), c.entry) << c.x << "," << c.y;

    // The count "x0" in the entry's bottom right is dim; one placed instance
    // brightens it to the text colour.
    const juce::Rectangle<int> countArea { 64, 73, 18, 8 }; // below the wave's trough
    const auto before = snapshot (palette);
    saveForViewing (before, "palette-one-definition");
    EXPECT_LT (brightestIn (before, countArea), Theme::dim.getPerceivedBrightness() + 0.05f);
    f.processor->placeInstance (0, 3, 3);
    f.processor->layoutChanged();
    f.state().refreshLayout();
    EXPECT_GT (brightestIn (snapshot (palette), countArea), 0.7f);
    EXPECT_TRUE (drawnText (palette).contains ("1 / 16 placed"));

    // The dashed "+" outline: its left edge alternates dim dashes and gaps.
    int dashes = 0, gaps = 0;
    for (int y = 100; y < 134; ++y)
        (coloursNear (before.getPixelAt (11, y), Theme::dim, 40) ? dashes : gaps) += 1;
    EXPECT_GT (dashes, 8);
    EXPECT_GT (gaps, 8);
}

TEST (Palette, PressesSelectOrAddAndOnlyADefinitionPressCanDrag)
{
    PaletteFixture f (3);
    auto& palette = f.palette();
    auto& p = *f.processor;
    HostSpy spy (p);

    // A press in the gap clears what a press on an entry had set.
    press (palette, { 48, 150 });
    EXPECT_EQ (palette.pressed, 2);
    EXPECT_EQ (f.state().selection, (Selection { Selection::Definition, 2 }));
    press (palette, { 48, 86 });
    EXPECT_EQ (palette.pressed, -1);
    EXPECT_EQ (f.state().selection, (Selection { Selection::Definition, 2 }));

    // The "+" entry adds definition 4 with default settings and selects it.
    p.setParam (OV::ParamId::op (3, "wave"), 9.0f);
    p.setParam (OV::ParamId::op (3, "ratio"), 7.0f);
    const auto* before = p.getCurrentRouting();
    press (palette, { 48, 34 + 58 * 3 + 25 });
    EXPECT_EQ (p.layout.numDefs, 4);
    EXPECT_EQ (f.state().selection, (Selection { Selection::Definition, 3 }));
    EXPECT_NE (p.getCurrentRouting(), before);
    EXPECT_EQ (p.getParam (OV::ParamId::op (3, "wave")), 0.0f);
    EXPECT_TRUE (spy.changed.contains (parameterIndex (p, OV::ParamId::op (3, "ratio"))));
    // ... and that press starts no drag, however far the pointer goes.
    EXPECT_EQ (palette.pressed, -1);
    const juce::Point<float> plus { 48, 34 + 58 * 3 + 25 };
    EXPECT_EQ (palette.dragDescription (mouseEvent (palette, plus + juce::Point<float> (0, 40), {}, 1, plus, true)), "");
}

TEST (Palette, ADragStartsAtFourPixelsRoundedWithTheDefinitionIndex)
{
    PaletteFixture f (3);
    auto& palette = f.palette();
    const juce::Point<float> from { 48, 34 + 58 * 2 + 10 };
    press (palette, from);

    struct Case { juce::Point<float> offset; const char* description; };
    for (const auto& c : { Case { { 3, 0 }, "" }, Case { { 0, -3.4f }, "" }, Case { { 4, 0 }, "def:2" },
                           Case { { 2.5f, 2.5f }, "def:2" }, Case { { -30, 60 }, "def:2" } })
        EXPECT_EQ (palette.dragDescription (mouseEvent (palette, from + c.offset, {}, 1, from, true)), c.description)
            << c.offset.toString();

    // The drag image: a 68 x 42 block, transparent outside its rounded corners,
    // with the number in the text colour in its middle.
    const auto image = OV::UI::Palette::dragImage (2);
    saveForViewing (image.rescaled (272, 168), "palette-drag-image");
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 68, 42));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (coloursNear (image.getPixelAt (8, 21), Theme::modBlock.withAlpha ((juce::uint8) 0xe6), 2));
    EXPECT_GT (brightestIn (image, { 26, 12, 16, 18 }), 0.85f);
    EXPECT_NE (image.getPixelAt (34, 21), OV::UI::Palette::dragImage (7).getPixelAt (34, 21));
}

TEST (Palette, EightDefinitionsFillTheColumnWithNoPlusEntry)
{
    PaletteFixture f (8);
    auto& palette = f.palette();
    EXPECT_EQ (palette.entryAt ({ 48, 34 }), 0);
    EXPECT_EQ (palette.entryAt ({ 48, 489.9f }), 7);
    EXPECT_EQ (palette.entryAt ({ 48, 500 }), -1);
    press (palette, { 48, 510 });
    EXPECT_EQ (f.processor->layout.numDefs, 8);

    const auto text = drawnText (palette);
    EXPECT_TRUE (text.contains ("\n8\n"));
    EXPECT_FALSE (text.contains ("+"));
}

TEST (Palette, SelectionOutlinesTheEntryAndAPatchCountOutOfRangeDrawsEightAtMost)
{
    PaletteFixture f (2);
    auto& palette = f.palette();
    f.state().select ({ Selection::Definition, 1 });
    const auto image = snapshot (palette);
    EXPECT_TRUE (coloursNear (image.getPixelAt (10, 34 + 58 + 25), Theme::text, 40));
    EXPECT_TRUE (coloursNear (image.getPixelAt (10, 34 + 25), Theme::edgeHi, 12));

    // A count no patch should carry still draws, and only eight entries.
    f.processor->layout.numDefs = 40;
    f.showLayout();
    EXPECT_TRUE (drawnText (palette).contains ("\n8\n"));
    EXPECT_FALSE (drawnText (palette).contains ("9"));
    EXPECT_EQ (palette.entryAt ({ 48, 520 }), -1);
}
} // namespace

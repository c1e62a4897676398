/*
 * Checks the theme helpers against the colours they return and the pixels they leave in a fresh
 * image. It covers blendOklab's weighting, the colours Look assigns to stock colour IDs, how
 * accentOf finds its accent, and what drawGlow and drawPanel paint. blendOf copies the initializer
 * lists into vectors because blendOklab takes raw pointers and a count. drawn paints through a
 * Graphics that goes out of scope before the image is returned, so all drawing is finished when a
 * test reads pixels.
 */
#include "ui/GuiHarness.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

namespace
{
using OV::Test::coloursNear;
namespace Theme = OV::UI::Theme;

// The weights are read in step with the colours, but only the colour count is passed, so the
// weights list must be at least as long as the colours list.
juce::Colour blendOf (std::initializer_list<juce::Colour> colours, std::initializer_list<float> weights)
{
    std::vector<juce::Colour> c (colours);
    std::vector<float> w (weights);
    return OV::UI::blendOklab (c.data(), w.data(), (int) c.size());
}

TEST (BlendOklab, OneColourAtAnyWeightComesBackItself)
{
    for (auto colour : { Theme::accent, Theme::danger, juce::Colour (0xff19c9b6u), juce::Colour (0xfff2c230u),
                         juce::Colours::black, juce::Colours::white, juce::Colour (0xff010203u) })
    {
        // The second check gives red a weight of zero, which must drop it entirely; a tolerance of
        // 1 allows for rounding on the way into the colour space and back.
        EXPECT_TRUE (coloursNear (blendOf ({ colour }, { 1.0f }), colour, 1)) << colour.toString();
        EXPECT_TRUE (coloursNear (blendOf ({ colour, juce::Colours::red }, { 0.3f, 0.0f }), colour, 1)) << colour.toString();
    }
}

TEST (BlendOklab, ZeroWeightsGiveMuted)
{
    EXPECT_EQ (blendOf ({ Theme::accent, Theme::danger }, { 0.0f, 0.0f }), Theme::muted);
    // A lone weight of 1e-7 counts as no weight at all, so the result is muted rather than the
    // colour itself.
    EXPECT_EQ (blendOf ({ Theme::accent }, { 1.0e-7f }), Theme::muted);
}

TEST (BlendOklab, MixesInOklabNotInSrgb)
{
    // Equal weights on black and white give the lightness midpoint, and a grey needs all three
    // channels equal.
    const auto mid = blendOf ({ juce::Colours::black, juce::Colours::white }, { 1.0f, 1.0f });
    // Oklab's lightness midpoint is a darker grey than the channel mean (127.5).
    EXPECT_EQ (mid.getRed(), mid.getGreen());
    EXPECT_EQ (mid.getGreen(), mid.getBlue());
    EXPECT_NEAR (mid.getRed(), 99, 2);

    // Weights act as proportions, whatever their sum.
    EXPECT_EQ (blendOf ({ juce::Colours::black, juce::Colours::white }, { 4.0f, 4.0f }), mid);
}

TEST (BlendOklab, AlphaNeverReachesTheResult)
{
    // The inputs carry alpha 0 and 0x40, yet both blends must match exactly, so alpha changes
    // neither the weighting nor the mixed colour.
    const auto opaque = blendOf ({ Theme::accent, Theme::danger }, { 0.5f, 0.5f });
    const auto seeThrough = blendOf ({ Theme::accent.withAlpha ((juce::uint8) 0), Theme::danger.withAlpha ((juce::uint8) 0x40) },
                                     { 0.5f, 0.5f });
    EXPECT_EQ (opaque, seeThrough);
    EXPECT_EQ (seeThrough.getAlpha(), 255);
}

TEST (Look, SetsTheThemeColourIds)
{
    OV::UI::Look look;
    const std::vector<std::pair<int, juce::Colour>> cases {
        { juce::ResizableWindow::backgroundColourId, Theme::bg },
        { juce::Label::textColourId, Theme::text },
        { juce::ComboBox::textColourId, Theme::text },
        { juce::ComboBox::arrowColourId, Theme::muted },
        { juce::PopupMenu::backgroundColourId, Theme::panelHi },
        { juce::PopupMenu::textColourId, Theme::text },
        { juce::PopupMenu::headerTextColourId, Theme::muted },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x598b6cffu) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::TextButton::textColourOffId, Theme::text },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::TextButton::buttonColourId, Theme::panelHi },
        { juce::TextButton::buttonOnColourId, Theme::accent },
        { juce::ToggleButton::textColourId, Theme::text },
        { juce::Slider::textBoxTextColourId, Theme::text },
        { juce::TooltipWindow::backgroundColourId, Theme::panelHi },
        { juce::TooltipWindow::textColourId, Theme::text },
        { juce::TooltipWindow::outlineColourId, Theme::edgeHi },
        { juce::TextEditor::backgroundColourId, Theme::bg },
        { juce::TextEditor::textColourId, Theme::text },
        { juce::TextEditor::outlineColourId, Theme::edge },
        { juce::TextEditor::focusedOutlineColourId, Theme::accent },
        { juce::AlertWindow::backgroundColourId, Theme::panelHi },
        { juce::AlertWindow::textColourId, Theme::text },
        { juce::AlertWindow::outlineColourId, Theme::edgeHi },
        { juce::ColourSelector::backgroundColourId, Theme::panelHi },
    };
    for (const auto& [id, colour] : cases)
        EXPECT_EQ (look.findColour (id), colour) << juce::String::toHexString (id);

    // Everything else stays as the stock look has it.
    juce::LookAndFeel_V4 stock;
    // One ID that Look does not set, the slider thumb, stands in for the rest and must match a
    // default LookAndFeel_V4.
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), stock.findColour (juce::Slider::thumbColourId));
}

TEST (Look, AccentComesFromTheNearestMarkedAncestor)
{
    juce::Component page, holder, control, outside;
    page.addChildComponent (holder);
    holder.addChildComponent (control);
    page.getProperties().set ("accent", juce::Colour (0xff19c9b6u).toString()); // lower-case hex
    // accentOf climbs from control through holder to page and parses the stored string. outside
    // has no parent with the property, so it gets the theme accent.
    EXPECT_EQ (OV::UI::Look::accentOf (control), juce::Colour (0xff19c9b6u));
    EXPECT_EQ (OV::UI::Look::accentOf (outside), Theme::accent);

    // A property on holder is nearer to control than page's, so it takes over.
    holder.getProperties().set ("accent", juce::String ("fff2c230"));
    EXPECT_EQ (OV::UI::Look::accentOf (control), juce::Colour (0xfff2c230u));
}

// The image starts fully transparent, so any non-zero alpha is paint left by the helper under
// test.
juce::Image drawn (int w, int h, std::function<void (juce::Graphics&)> paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

TEST (DrawGlow, HaloReachesTheWidestPassAndTheCoreIsTheColour)
{
    juce::Path line;
    line.startNewSubPath (10.0f, 20.0f);
    line.lineTo (90.0f, 20.0f);
    // A 2 px line along y 20 from x 10 to 90, drawn with three glow passes.
    const auto image = drawn (100, 40, [&] (juce::Graphics& g) { OV::UI::drawGlow (g, line, juce::Colours::red, 2.0f, 3); });

    EXPECT_TRUE (coloursNear (image.getPixelAt (50, 19), juce::Colours::red, 3));
    // The widest halo is 4.6 w across: about 4.6 pixels either side of the line.
    EXPECT_GT (image.getPixelAt (50, 16).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (50, 16).getAlpha(), 90); // three faint layers of alpha 26
    // Pixel (50, 16) is 4 px from the line, inside the 4.6 px reach. Pixel (50, 13) is 7 px away,
    // beyond every pass, so it must stay empty.
    EXPECT_EQ (image.getPixelAt (50, 13).getAlpha(), 0);

    // An empty path must leave no trace, not even a halo.
    juce::Path empty;
    const auto none = drawn (20, 20, [&] (juce::Graphics& g) { OV::UI::drawGlow (g, empty, juce::Colours::red, 2.0f, 3); });
    EXPECT_EQ (none.getPixelAt (10, 10).getAlpha(), 0);
}

TEST (DrawPanel, FrameGradientHighlightAndTitle)
{
    // Passing an empty title means no title text. (0, 100) lies on the left frame, and (100, 170)
    // is low enough in the body to test the panel fill.
    const auto image = drawn (200, 200, [] (juce::Graphics& g) { OV::UI::drawPanel (g, { 0.0f, 0.0f, 200.0f, 200.0f }, {}); });
    EXPECT_TRUE (coloursNear (image.getPixelAt (0, 100), Theme::edge, 2));
    EXPECT_TRUE (coloursNear (image.getPixelAt (100, 170), Theme::panel, 2));
    // The one-pixel highlight under the top edge is lighter than the fill below it.
    EXPECT_GT (image.getPixelAt (100, 1).getBrightness(), image.getPixelAt (100, 3).getBrightness());

    // On a 20 px wide panel, the row under the top edge must not be lighter than the fill below
    // it, give or take 0.01 brightness.
    const auto narrow = drawn (20, 40, [] (juce::Graphics& g) { OV::UI::drawPanel (g, { 0.0f, 0.0f, 20.0f, 40.0f }, {}); });
    EXPECT_LE (narrow.getPixelAt (10, 1).getBrightness(), narrow.getPixelAt (10, 3).getBrightness() + 0.01f);

    const auto titled = drawn (200, 60, [] (juce::Graphics& g) { OV::UI::drawPanel (g, { 0.0f, 0.0f, 200.0f, 60.0f }, "Output"); });
    int titlePixels = 0;
    // Text is counted in the box x 12..79, y 8..21, where the title lands. A titled panel needs
    // more than 10 pixels brighter than 0.3 there; an untitled one may have none.
    for (int y = 8; y < 22; ++y)
        for (int x = 12; x < 80; ++x)
            titlePixels += titled.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
    EXPECT_GT (titlePixels, 10);
    const auto untitled = drawn (200, 60, [] (juce::Graphics& g) { OV::UI::drawPanel (g, { 0.0f, 0.0f, 200.0f, 60.0f }, {}); });
    for (int y = 8; y < 22; ++y)
        for (int x = 12; x < 80; ++x)
            ASSERT_LT (untitled.getPixelAt (x, y).getBrightness(), 0.3f);
}
} // namespace

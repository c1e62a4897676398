/*
 * Provides font helpers, weighted colour mixing in the Oklab space, and the two drawing routines
 * behind panels and glowing strokes. blendOklab decodes each colour from sRGB to linear light,
 * converts it to Oklab, and averages it by weight. The average is then converted back and encoded
 * as bytes. drawPanel and drawGlow draw only with the Theme constants and the given colour, and
 * skip work the clip cannot show.
 */
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
juce::Font Theme::font (float size, bool bold)
{
    return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain);
}

float Theme::textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

namespace
{
    struct Lab
    {
        float l, a, b;
    };

    // This is the sRGB decoding curve: linear below 0.04045, a 2.4 power above it.
    float toLinear (float c)
    {
        return c < 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    }

    // This is the inverse of toLinear, turning linear light back into an sRGB channel value.
    float toGamma (float c)
    {
        return c < 0.0031308f ? c * 12.92f : 1.055f * std::pow (c, 1.0f / 2.4f) - 0.055f;
    }

    // The colour's alpha is not read. The matrix rows give the cone-like responses, whose cube
    // roots are mixed into L, a and b.
    Lab toOklab (juce::Colour colour)
    {
        const float r = toLinear (colour.getRed() / 255.0f);
        const float g = toLinear (colour.getGreen() / 255.0f);
        const float b = toLinear (colour.getBlue() / 255.0f);
        const float l = std::cbrt (0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
        const float m = std::cbrt (0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
        const float s = std::cbrt (0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
        return { 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
                 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
                 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s };
    }

    juce::uint8 encode (float linear)
    {
        // A mix can fall outside the sRGB range, so the value is clamped before and after the
        // curve. 1.2 becomes 1, which encodes as 255.
        const float c = std::clamp (toGamma (std::clamp (linear, 0.0f, 1.0f)), 0.0f, 1.0f);
        return (juce::uint8) juce::roundToInt (c * 255.0f);
    }

    // This undoes toOklab: mix back to the cone-like responses, cube them, then mix to linear RGB.
    juce::Colour fromOklab (Lab lab)
    {
        const float l = lab.l + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
        const float m = lab.l - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
        const float s = lab.l - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
        const float l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
        // A colour built from three bytes is opaque.
        return juce::Colour (encode (4.0767416621f * l3 - 3.3077115913f * m3 + 0.2309699292f * s3),
                             encode (-1.2684380046f * l3 + 2.6097574011f * m3 - 0.3413193965f * s3),
                             encode (-0.0041960863f * l3 - 0.7034186147f * m3 + 1.7076147010f * s3));
    }
} // namespace

juce::Colour blendOklab (const juce::Colour* colours, const float* weights, int n)
{
    Lab sum { 0.0f, 0.0f, 0.0f };
    float total = 0.0f;
    // colours and weights each hold at least n entries.
    for (int i = 0; i < n; ++i)
    {
        const auto lab = toOklab (colours[i]);
        sum.l += weights[i] * lab.l;
        sum.a += weights[i] * lab.a;
        sum.b += weights[i] * lab.b;
        total += weights[i];
    }
    // A total near zero would make the division below meaningless, so a fixed grey is returned
    // instead.
    if (total < 1.0e-6f)
        return Theme::muted;
    // Dividing by the total means the weights need not sum to 1: weights of 2 and 2 give the same
    // mix as 0.5 and 0.5.
    return fromOklab ({ sum.l / total, sum.a / total, sum.b / total });
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The shading runs from panelHi at the top to panel 160 px down, or at the bottom if the panel
    // is shorter.
    g.setGradientFill (juce::ColourGradient (Theme::panelHi, x, y, Theme::panel, x, y + std::min (h, 160.0f), false));
    g.fillRoundedRectangle (area, 10.0f);

    // The edge and the top's highlight, soft edges included, lie within 5 px
    // of the panel's sides (round its corners too): a repaint further in (a
    // control's, a marker's) strokes neither.
    if (! area.reduced (6.0f).contains (g.getClipBounds().toFloat()))
    {
        g.setColour (Theme::edge);
        // The 1 px edge is inset by half a pixel so it falls on pixel centres. The sizes are
        // floored at 0 for tiny areas.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 10.0f, 1.0f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        // The highlight line is drawn only when the panel is wider than its two 10 px corners. It
        // runs between them on the row below the top.
        if (x + w - 10.0f > x + 10.0f)
            g.fillRect (x + 10.0f, (float) ((int) y + 1), w - 20.0f, 1.0f);
    }

    const juce::Rectangle<float> titleArea { x + 12.0f, y + 8.0f, std::max (w - 24.0f, 0.0f), 14.0f };
    // The title is laid out only when the clip meets its box, widened by 2 px for soft glyph
    // edges.
    if (title.isNotEmpty() && g.clipRegionIntersects (titleArea.getSmallestIntegerContainer().expanded (2)))
    {
        g.setColour (Theme::muted);
        g.setFont (Theme::font (10.5f, true));
        g.drawText (title.toUpperCase(), titleArea, juce::Justification::topLeft, true);
    }
}

void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, int passes)
{
    if (g.getClipBounds().isEmpty() || path.isEmpty())
        return;

    // The halo keeps 10% of the colour's alpha: 255 gives 26.
    const auto halo = colour.withAlpha ((juce::uint8) std::min (juce::roundToInt (colour.getAlpha() * 0.1f), 255));
    const auto stroke = [&] (float thickness)
    { return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    g.setColour (halo);
    // With no passes, one faint stroke at the line's own width still lies under it.
    if (passes <= 0)
        g.strokePath (path, stroke (width));
    // The widest strokes come first. At width 2 with 3 passes they are 9.2, 6.8 and 4.4 px wide,
    // and their overlap makes the halo denser near the line.
    for (int k = passes; k >= 1; --k)
        g.strokePath (path, stroke (width * (1.0f + 1.2f * (float) k)));

    g.setColour (colour);
    // The full-colour stroke goes last, on top of the halo.
    g.strokePath (path, stroke (width));
}
} // namespace OV::UI

// The root's background painted from its learnt gradient steps must be the
// renderer's own picture of it, wherever it shows and at any scale.
#include "ui/Root.h"
#include "ui/RootBackdrop.h"
#include "ui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A stand-in for the root: the editor's size, two panels that cover parts of
// it, and where the background shows round them.
struct Backdrop : juce::Component
{
    Backdrop()
    {
        setSize (OV::UI::Root::logicalWidth, OV::UI::Root::logicalHeight);
        shows.subtract (juce::Rectangle<int> (120, 60, 640, 524));
        shows.subtract (juce::Rectangle<int> (772, 60, 496, 524));
    }

    juce::Image picture (float scale, juce::Colour morph, bool learnt, juce::Image::PixelFormat format)
    {
        juce::Image image (format, (int) std::ceil (scale * (float) getWidth()), (int) std::ceil (scale * (float) getHeight()), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (learnt)
            backdrop.paint (g, *this, morph, shows);
        else
            OV::UI::paintRootBackground (g, morph);
        return image;
    }

    OV::UI::RootBackdrop backdrop;
    juce::RectangleList<int> shows { getLocalBounds() };
};

int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0 ? 1 : 0;
    return count;
}
} // namespace

TEST (RootBackdrop, PaintsTheRenderersPictureInAnyColourAtAnyScale)
{
    for (const float scale : { 0.75f, 1.0f, 1.25f, 1706.0f / 1280.0f, 1.5f, 2.0f })
        for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        {
            SCOPED_TRACE (juce::String (scale) + (format == juce::Image::RGB ? " RGB" : " ARGB"));
            Backdrop root;
            // Learnt once for the scale, then each colour from it.
            for (const auto morph : { juce::Colour (0xff8b6cffu), juce::Colour (0xff20c0e0u), juce::Colour (0xffe02060u) })
            {
                const auto learnt = root.picture (scale, morph, true, format);
                ASSERT_TRUE (root.backdrop.painted());
                EXPECT_EQ (pixelsDiffering (learnt, root.picture (scale, morph, false, format)), 0) << morph.toString();
            }
        }
}

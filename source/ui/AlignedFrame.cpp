#include "ui/AlignedFrame.h"

#include "ui/LayerCache.h"

#include <cmath>

namespace OV::UI
{
void AlignedFrame::draw (juce::Graphics& g, const juce::Component& owner, const juce::RectangleList<int>& areas, const Paint& paint)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (s > 0.0f))
        return;
    const auto f = pixelFraction (owner, s);
    const int w = std::max (1, (int) std::ceil (f.x + (float) owner.getWidth() * s));
    const int h = std::max (1, (int) std::ceil (f.y + (float) owner.getHeight() * s));
    // The painting covers every pixel it is given, so the frame needs no
    // alpha, and what it shows is copied rather than blended.
    if (image.isNull() || image.getWidth() != w || image.getHeight() != h)
        image = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());

    drawnScale = s;
    drawnFraction = f;

    // The display pixels the areas reach, in the frame: pixel p of the frame
    // is display pixel (owner's corner - fraction + p).
    juce::RectangleList<int> pixels;
    for (const auto& r : areas)
        pixels.add (pixelsOf (r));
    if (pixels.isEmpty())
        return;
    {
        auto context = makeContext != nullptr ? makeContext (image, pixels)
                                              : std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image, juce::Point<int>(), pixels);
        juce::Graphics frame (*context);
        frame.addTransform (juce::AffineTransform::scale (s).translated (f.x, f.y));
        paint (frame);
    }

    // A whole pixel step from the frame to the display: the renderer copies
    // rather than resamples, and only the part under each area.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (const auto& p : pixels)
        if (g.clipRegionIntersects (((p.toFloat() - f) / s).getSmallestIntegerContainer()))
            g.drawImageTransformed (image.getClippedImage (p),
                                    juce::AffineTransform::translation ((float) p.getX() - f.x, (float) p.getY() - f.y).scaled (1.0f / s));
}

juce::Rectangle<int> AlignedFrame::pixelsOf (juce::Rectangle<int> area) const
{
    // As the renderer rounds a rectangle it is clipped to: outward.
    return (area.toFloat() * drawnScale + drawnFraction).getSmallestIntegerContainer().getIntersection (image.getBounds());
}
} // namespace OV::UI

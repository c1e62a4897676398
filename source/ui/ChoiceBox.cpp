#include "ui/ChoiceBox.h"

#include "ui/LayerCache.h"

#include <cmath>

namespace OV::UI
{
void ChoiceBox::paint (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (s > 0.0f))
        return;
    // Pixel (0, 0) of the picture is the display pixel the box's corner lies
    // in, so the picture's pixels are the display's.
    const auto f = pixelFraction (*this, s);
    const int w = std::max (1, (int) std::ceil (f.x + (float) getWidth() * s));
    const int h = std::max (1, (int) std::ceil (f.y + (float) getHeight() * s));
    if (picture.getWidth() != w || picture.getHeight() != h)
        picture = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else
        picture.clear (picture.getBounds());
    {
        juce::Graphics frame (picture);
        frame.addTransform (juce::AffineTransform::scale (s).translated (f.x, f.y));
        juce::ComboBox::paint (frame);
    }

    // A whole pixel step from the picture to the display: the renderer blends
    // the pixels as they are rather than resampling them.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture, juce::AffineTransform::translation (-f.x, -f.y).scaled (1.0f / s));
}
} // namespace OV::UI

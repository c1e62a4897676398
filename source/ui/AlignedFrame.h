#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace OV::UI
{
// Draws a component's painting in a frame whose origin is the component's own
// corner, then copies the pixels to where they are shown. A window paints a
// repaint from the corner of the area it repaints, and JUCE flattens curves
// more or less finely by the size of the pixel coordinates it works in: drawn
// straight into the window, a ring painted in a small repaint comes out a few
// levels off the same ring in a whole repaint. In the component's own frame
// every repaint, small or whole and from any origin, draws the same pixels.
class AlignedFrame
{
public:
    using Paint = std::function<void (juce::Graphics&)>;

    // Paints `paint` (in the owner's own coordinates) within `areas` (the
    // owner's coordinates; each area's pixels rounded outward) and shows the
    // result through `g`, whose clip must lie within those pixels. The frame
    // keeps no alpha and is not cleared: paint must cover every pixel it is
    // given with opaque colour.
    void draw (juce::Graphics& g, const juce::Component& owner, const juce::RectangleList<int>& areas, const Paint& paint);
    void clear() { image = {}; }

    // While paint runs: the frame's picture, and whether a picture of the
    // owner at this scale and pixel fraction lies on the same pixels.
    const juce::Image& picture() const { return image; }
    bool sharesPixels (float scale, juce::Point<float> fraction) const { return scale == drawnScale && fraction == drawnFraction; }
    // The scale and pixel fraction the frame's picture is drawn at.
    float scale() const { return drawnScale; }
    juce::Point<float> fraction() const { return drawnFraction; }
    // The frame's pixels that a clip reduced to this area of the owner holds.
    juce::Rectangle<int> pixelsOf (juce::Rectangle<int> area) const;

    // Makes the renderer that draws into the frame's image, limited to the
    // given pixels: JUCE's software renderer unless set (a test counts the
    // work a paint does through its own).
    std::function<std::unique_ptr<juce::LowLevelGraphicsContext> (const juce::Image&, const juce::RectangleList<int>&)> makeContext;

private:
    juce::Image image;
    float drawnScale = 0.0f;
    juce::Point<float> drawnFraction;
};
} // namespace OV::UI

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace OV::UI
{
// Paints the root's background pixel for pixel as the renderer paints it,
// from the steps of its gradient learnt once for each scale. The renderer
// would walk the gradient afresh, a square root for every pixel, each time
// the morph colour moves the gaps between the panels; here it is a lookup.
class RootBackdrop
{
public:
    // Paints `root`'s background in the morph colour where `g` is clipped:
    // from the learnt steps within `shows` (where it shows between the panels,
    // in the root's coordinates), as the renderer paints it elsewhere.
    void paint (juce::Graphics& g, const juce::Component& root, juce::Colour morph, const juce::RectangleList<int>& shows);
    // Whether the last paint had the gradient's steps, or left it all to the
    // renderer.
    bool painted() const { return learntLast; }

private:
    float scale = 0.0f;
    bool learntLast = false;
    int width = 0, height = 0;
    std::vector<std::uint16_t> steps;
    std::vector<juce::PixelARGB> colours, blended;
    juce::Image tile;
};
} // namespace OV::UI

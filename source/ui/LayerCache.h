#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace OV::UI
{
// An opaque picture of what a component draws beneath its moving parts, kept in
// the display's own pixels so that drawing it back is a straight copy of the
// same pixels. It is drawn anew whenever its key (whatever the layer shows:
// colours, states, size) or the display's scale or pixel grid changes.
class LayerCache
{
public:
    using Key = std::vector<double>;

    // Draws the layer over the owner's whole area; `paintLayer` draws it in the
    // owner's own coordinates and must cover every pixel.
    void draw (juce::Graphics& g, const juce::Component& owner, const Key& key,
               const std::function<void (juce::Graphics&)>& paintLayer);
    void clear();

private:
    juce::Image image;
    Key key;
    float scale = 0.0f;
    juce::Point<float> fraction;
};

// Where a component's origin falls on the display when painted with `g`: the
// fraction of a pixel past a whole pixel, found from the component's place in
// its top-level component and the context's scale.
juce::Point<float> pixelFraction (const juce::Component& c, float physicalScale);
} // namespace OV::UI

#pragma once

#include "ui/AlignedFrame.h"
#include "ui/FillReplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace OV::UI
{
// An opaque picture of what a component draws beneath its moving parts, kept in
// the display's own pixels so that drawing it back is a straight copy of the
// same pixels. It is a software image on every platform: drawn or replayed, it
// comes from one renderer. It is drawn anew whenever its key (whatever the layer shows:
// colours, states, size) or the display's scale or pixel grid changes.
class LayerCache
{
public:
    using Key = std::vector<double>;

    // Draws the layer over the owner's whole area; `paintLayer` draws it in the
    // owner's own coordinates and must cover every pixel.
    void draw (juce::Graphics& g, const juce::Component& owner, const Key& key,
               const std::function<void (juce::Graphics&)>& paintLayer);
    // The same for a layer of which some of what it shows (rimKey) changes only
    // the pixels in `rim`: a change there redraws the layer within it alone.
    void draw (juce::Graphics& g, const juce::Component& owner, const Key& key, const Key& rimKey,
               const juce::RectangleList<int>& rim, const std::function<void (juce::Graphics&)>& paintLayer);
    // The same for `g` drawing into `frame` clipped to `area` of the owner:
    // where the layer lies on the frame's own pixels its pixels are copied
    // straight into the frame's picture, which the renderer would do with
    // far more work round each small area.
    void draw (juce::Graphics& g, const juce::Component& owner, const Key& key,
               const std::function<void (juce::Graphics&)>& paintLayer, const AlignedFrame& frame, juce::Rectangle<int> area);
    // The same for a layer drawn as what lies behind (`paintBehind`, drawn
    // each time) and path fills over it (`paintFills`). A new key with the same
    // `shapeKey` changes only the fills' colours: once a shape has been drawn
    // twice running, its fills are recorded and drawn from the recording. An
    // empty shapeKey marks a passing shape, never recorded.
    // With a frame and an area, it is shown as the overload above shows it.
    void draw (juce::Graphics& g, const juce::Component& owner, const Key& key, const Key& shapeKey,
               const std::function<void (juce::Graphics&)>& paintBehind,
               const std::function<void (juce::Graphics&)>& paintFills, const AlignedFrame* frame = nullptr,
               juce::Rectangle<int> area = {});
    void clear();

private:
    bool needsDrawing (const Key& newKey, int w, int h, float s, juce::Point<float> f) const;
    void prepare (int w, int h);
    void drawPart (juce::Graphics& g, float s, juce::Point<float> f) const;
    // Copies the layer's pixels within `area` of the owner into the frame's
    // picture where the layer lies on the frame's pixels, else draws them
    // through g.
    void show (juce::Graphics& g, float s, juce::Point<float> f, const AlignedFrame* frame, juce::Rectangle<int> area) const;
    // Draws the layer anew where its key, size, scale or pixel grid changed,
    // or within the rim where only the rim's key did.
    void refresh (float s, juce::Point<float> f, int w, int h, const Key& newKey, const Key& newRimKey,
                  const juce::RectangleList<int>& rim, const std::function<void (juce::Graphics&)>& paintLayer);
    void refreshShown (juce::Rectangle<int> area);
    FillReplay replay;
    Key lastShape, recordedShape;

    juce::Image image;
    // The layer as it is shown: the same pixels without alpha when all are
    // opaque, which the renderer copies where it would blend the layer.
    juce::Image shown;
    Key key, rimKey;
    float scale = 0.0f;
    juce::Point<float> fraction;
};

// Where a component's origin falls on the display when painted with `g`: the
// fraction of a pixel past a whole pixel, found from the component's place in
// its top-level component and the context's scale.
juce::Point<float> pixelFraction (const juce::Component& c, float physicalScale);

// Whether the clip of `g`, painting component `c`, holds no display pixel but
// those the areas reach (each area's pixels rounded outward, as a window asks
// for them). Asking in the component's own coordinates alone cannot tell at a
// scale that puts an area's edges between pixels: the area's outward pixels
// reach beyond it there.
bool clipLiesWithin (juce::Graphics& g, const juce::Component& c, const juce::RectangleList<int>& areas);

// A component's rounded rim: its corners (radius r) and, for scales that put
// its edges between pixels, one pixel along each edge. A panel that paints its
// whole area shows what lies behind it only here.
juce::RectangleList<int> roundedRim (int width, int height, int radius);
} // namespace OV::UI

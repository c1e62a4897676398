#include "ui/LayerCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OV::UI
{
juce::Point<float> pixelFraction (const juce::Component& c, float physicalScale)
{
    auto* top = c.getTopLevelComponent();
    if (top == nullptr || top == &c)
        return {};
    const auto origin = top->getLocalPoint (&c, juce::Point<float>());
    const auto unit = top->getLocalPoint (&c, juce::Point<float> (1.0f, 0.0f));
    const float between = origin.getDistanceFrom (unit);
    if (between <= 0.0f)
        return {};
    const auto device = origin * (physicalScale / between);
    const auto part = [] (float v)
    {
        const float f = v - std::floor (v);
        // Within rounding of a whole pixel counts as on it.
        return f < 1.0e-3f || f > 1.0f - 1.0e-3f ? 0.0f : f;
    };
    return { part (device.x), part (device.y) };
}

bool clipLiesWithin (juce::Graphics& g, const juce::Component& c, const juce::RectangleList<int>& areas)
{
    if (areas.isEmpty())
        return false;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (s > 0.0f))
        return false;
    const auto f = pixelFraction (c, s);
    // An edge within rounding of a pixel's side is taken to lie inside: a
    // pixel that the window may not have asked for is then looked for in the
    // clip rather than assumed to be there.
    const auto displayPixels = [s, f] (juce::Rectangle<int> r)
    {
        return (r.toFloat() * s + f).reduced (1.0e-3f).getSmallestIntegerContainer();
    };

    // Taking the areas' display pixels out of the clip is cheap: in a frame
    // whose units are display pixels (up to a whole-pixel offset) a pixel is
    // taken out only where float rounding leaves it wholly within its area's
    // pixels, so an empty clip is never a wrong answer.
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation (-f.x, -f.y).scaled (1.0f / s));
        for (const auto& r : areas)
            g.excludeClipRegion (displayPixels (r));
        if (g.isClipEmpty())
            return true;
    }
    // Most often nothing of the clip lies round the areas at all: reducing the
    // clip to a piece round them is exact at any scale, and cheap.
    juce::RectangleList<int> elsewhere (g.getClipBounds());
    elsewhere.subtract (areas);
    const auto clipReaches = [&g] (juce::Rectangle<int> r)
    {
        if (! g.clipRegionIntersects (r))
            return false;
        juce::Graphics::ScopedSaveState saved (g);
        return g.reduceClipRegion (r);
    };
    if (std::none_of (elsewhere.begin(), elsewhere.end(), clipReaches))
        return true;

    // Where a piece's pixels are partly the areas' own, look in display pixels.
    juce::RectangleList<int> asked;
    for (const auto& r : areas)
        asked.add (displayPixels (r));
    if (asked.isEmpty())
        return false;

    // Everything round them, drawn as a path whose sides lie on pixel sides:
    // the clip holds nothing else exactly when it holds nothing of this.
    const auto local = [s, f] (juce::Rectangle<int> r)
    {
        return juce::Rectangle<float> (((float) r.getX() - f.x) / s, ((float) r.getY() - f.y) / s,
                                       (float) r.getWidth() / s, (float) r.getHeight() / s);
    };
    juce::Path around;
    around.setUsingNonZeroWinding (false);
    around.addRectangle (local (displayPixels (g.getClipBounds()).getUnion (asked.getBounds()).expanded (2)));
    for (const auto& r : asked) // no two share a pixel
        around.addRectangle (local (r));
    juce::Graphics::ScopedSaveState saved (g);
    return ! g.reduceClipRegion (around);
}

juce::RectangleList<int> roundedRim (int width, int height, int radius)
{
    juce::RectangleList<int> rim;
    for (const auto& corner : { juce::Point<int> (0, 0), { width - radius, 0 }, { 0, height - radius }, { width - radius, height - radius } })
        rim.add ({ corner.x, corner.y, radius, radius });
    rim.add ({ 0, 0, width, 1 });
    rim.add ({ 0, height - 1, width, 1 });
    rim.add ({ 0, 0, 1, height });
    rim.add ({ width - 1, 0, 1, height });
    return rim;
}

void LayerCache::draw (juce::Graphics& g, const juce::Component& owner, const Key& newKey,
                       const std::function<void (juce::Graphics&)>& paintLayer)
{
    draw (g, owner, newKey, Key(), juce::RectangleList<int>(), paintLayer);
}

bool LayerCache::needsDrawing (const Key& newKey, int w, int h, float s, juce::Point<float> f) const
{
    return image.isNull() || image.getWidth() != w || image.getHeight() != h || s != scale || f != fraction || newKey != key;
}

void LayerCache::prepare (int w, int h)
{
    if (image.isNull() || image.getWidth() != w || image.getHeight() != h)
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else
        image.clear (image.getBounds());
}

namespace
{
struct Placement
{
    float scale;
    juce::Point<float> fraction;
    int width, height;

    juce::AffineTransform transform() const { return juce::AffineTransform::scale (scale).translated (fraction.x, fraction.y); }
};

Placement placementOf (juce::Graphics& g, const juce::Component& owner)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto f = pixelFraction (owner, s);
    return { s, f, std::max (1, (int) std::ceil (f.x + (float) owner.getWidth() * s)),
             std::max (1, (int) std::ceil (f.y + (float) owner.getHeight() * s)) };
}
} // namespace

void LayerCache::draw (juce::Graphics& g, const juce::Component& owner, const Key& newKey, const Key& newRimKey,
                       const juce::RectangleList<int>& rim, const std::function<void (juce::Graphics&)>& paintLayer)
{
    const auto at = placementOf (g, owner);
    refresh (at.scale, at.fraction, at.width, at.height, newKey, newRimKey, rim, paintLayer);
    drawPart (g, at.scale, at.fraction);
}

void LayerCache::draw (juce::Graphics& g, const juce::Component& owner, const Key& newKey,
                       const std::function<void (juce::Graphics&)>& paintLayer, const AlignedFrame& frame, juce::Rectangle<int> area)
{
    const auto at = placementOf (g, owner);
    refresh (at.scale, at.fraction, at.width, at.height, newKey, Key(), {}, paintLayer);
    show (g, at.scale, at.fraction, &frame, area);
}

void LayerCache::show (juce::Graphics& g, float s, juce::Point<float> f, const AlignedFrame* frame, juce::Rectangle<int> area) const
{
    if (frame == nullptr)
    {
        drawPart (g, s, f);
        return;
    }
    const auto& target = frame->picture();
    // The pixels the clip holds, rounded as the renderer rounds the area it
    // is clipped to; copied only where they are the frame's own pixels of
    // the area, as they are at every scale but where float rounding differs.
    const auto t = juce::AffineTransform::scale (s).translated (f.x, f.y);
    const auto pixels = area.transformedBy (t).getIntersection (target.getBounds());
    if (! shown.isValid() || shown.getFormat() != target.getFormat() || shown.getBounds() != target.getBounds()
        || ! frame->sharesPixels (s, f) || pixels != frame->pixelsOf (area))
    {
        drawPart (g, s, f);
        return;
    }
    if (pixels.isEmpty())
        return;
    // Other handles to the same pixels: the frame's picture is written in place.
    auto source = shown;
    auto picture = target;
    const juce::Image::BitmapData from (source, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (picture, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (pixels.getWidth() * to.pixelStride));
}

void LayerCache::refresh (float s, juce::Point<float> f, int w, int h, const Key& newKey, const Key& newRimKey,
                          const juce::RectangleList<int>& rim, const std::function<void (juce::Graphics&)>& paintLayer)
{
    const auto transform = juce::AffineTransform::scale (s).translated (f.x, f.y);
    if (needsDrawing (newKey, w, h, s, f))
    {
        prepare (w, h);
        juce::Graphics layer (image);
        layer.addTransform (transform);
        paintLayer (layer);
        key = newKey;
        rimKey = newRimKey;
        scale = s;
        fraction = f;
        refreshShown (image.getBounds());
    }
    else if (newRimKey != rimKey)
    {
        // Painting is the same pixel by pixel whatever the clip: redrawn within
        // the rim, the layer is as if drawn whole.
        juce::Graphics layer (image);
        layer.addTransform (transform);
        if (layer.reduceClipRegion (rim))
            paintLayer (layer);
        rimKey = newRimKey;
        refreshShown (((rim.getBounds().toFloat() * s) + f).getSmallestIntegerContainer().expanded (1));
    }
}

void LayerCache::draw (juce::Graphics& g, const juce::Component& owner, const Key& newKey, const Key& shapeKey,
                       const std::function<void (juce::Graphics&)>& paintBehind,
                       const std::function<void (juce::Graphics&)>& paintFills, const AlignedFrame* frame,
                       juce::Rectangle<int> area)
{
    const auto at = placementOf (g, owner);
    if (needsDrawing (newKey, at.width, at.height, at.scale, at.fraction))
    {
        const auto transform = at.transform();

        // Recording costs a few frames' drawing: it waits until a shape is seen
        // twice running, so that a passing one (a cell lit under a drag) is not
        // recorded for nothing.
        auto shape = shapeKey;
        shape.insert (shape.end(), { (double) at.width, (double) at.height, (double) at.scale,
                                     (double) at.fraction.x, (double) at.fraction.y });
        const bool held = ! shapeKey.empty() && shape == lastShape;
        const bool recorded = held && shape == recordedShape && ! replay.isEmpty();
        const auto paintBehindOver = [&] (bool whole)
        {
            // A replay rewrites every pixel but those with something behind.
            if (whole || image.isNull() || image.getWidth() != at.width || image.getHeight() != at.height)
                prepare (at.width, at.height);
            else
                replay.clearBehind (image);
            juce::Graphics layer (image);
            layer.addTransform (transform);
            paintBehind (layer);
        };
        paintBehindOver (! recorded);

        bool drawn = false, copied = false;
        if (held)
        {
            if (shape != recordedShape)
            {
                recordedShape = shape;
                replay.record (image, transform, paintFills);
            }
            // Copied as it is made, the layer need not be written whole. Shown
            // whole in a frame on its own pixels, it is made straight into the
            // frame's picture, and made again for whatever shows it next.
            const bool intoFrame = frame != nullptr && frame->sharesPixels (at.scale, at.fraction)
                                   && frame->picture().getFormat() == juce::Image::RGB
                                   && frame->picture().getBounds() == juce::Rectangle<int> (at.width, at.height)
                                   && frame->pixelsOf (area) == frame->picture().getBounds() && area.contains (owner.getLocalBounds());
            if (! intoFrame && (shown.isNull() || shown.getBounds() != image.getBounds()))
                shown = juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
            auto target = intoFrame ? frame->picture() : shown;
            bool opaque = false;
            drawn = ! replay.isEmpty() && replay.replay (image, transform, paintFills, target, opaque);
            copied = drawn && opaque;
            if (intoFrame && copied)
            {
                // The frame holds the layer now; nothing kept shows it.
                shown = {};
                key.clear();
                lastShape = std::move (shape);
                return;
            }
            if (intoFrame)
                shown = {};
            if (! drawn)
            {
                replay.clear();
                paintBehindOver (true);
            }
            else if (! opaque)
            {
                shown = {};
            }
        }
        if (! drawn)
        {
            juce::Graphics layer (image);
            layer.addTransform (transform);
            paintFills (layer);
        }
        lastShape = std::move (shape);
        key = newKey;
        rimKey.clear();
        scale = at.scale;
        fraction = at.fraction;
        if (! copied)
            refreshShown (image.getBounds());
    }
    show (g, at.scale, at.fraction, frame, area);
}

void LayerCache::refreshShown (juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (shown.isNull() || shown.getBounds() != image.getBounds())
    {
        shown = juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
        area = image.getBounds();
    }
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shown, juce::Image::BitmapData::writeOnly);
    bool opaque = true;
    for (int y = area.getY(); y < area.getBottom() && opaque; ++y)
    {
        const auto* a = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (area.getX(), y));
        auto* b = to.getPixelPointer (area.getX(), y);
        for (int x = 0; x < area.getWidth(); ++x, b += to.pixelStride)
        {
            opaque = opaque && a[x].getAlpha() == 0xff;
            reinterpret_cast<juce::PixelRGB*> (b)->set (a[x]);
        }
    }
    if (! opaque)
        shown = {};
}

void LayerCache::drawPart (juce::Graphics& g, float s, juce::Point<float> f) const
{
    // Only the part under the clip is drawn: the renderer clips an image by
    // its whole area, which for a large layer and a small repaint costs more
    // than the copy.
    const auto wanted = ((g.getClipBounds().toFloat() * s) + f).getSmallestIntegerContainer().expanded (1);
    const auto part = wanted.getIntersection (image.getBounds());
    if (part.isEmpty())
        return;
    const auto& source = shown.isValid() ? shown : image;

    // Image pixel p lands on display pixel (origin - fraction + p): a whole
    // pixel step, so the renderer copies rather than resamples.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (source.getClippedImage (part),
                            juce::AffineTransform::translation ((float) part.getX() - f.x, (float) part.getY() - f.y).scaled (1.0f / s));
}

void LayerCache::clear()
{
    image = {};
    shown = {};
    replay.clear();
    lastShape.clear();
    recordedShape.clear();
    key.clear();
    rimKey.clear();
}
} // namespace OV::UI

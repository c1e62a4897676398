// How the routing matrix draws itself: panel, grid, wires with their moving
// dots, buses, ring block, blocks and the feedback of a gesture in progress.
#include "ui/Matrix.h"

#include "plugin/PluginProcessor.h"
#include "ui/MatrixGeometry.h"
#include "ui/Root.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace OV::UI
{
namespace Geo = MatrixGeometry;

namespace
{
    const juce::Colour white = juce::Colours::white;

    // The ring modulator as its parameters set it; it sounds only with two
    // different inputs that both have carriers.
    struct Ring
    {
        int inA, inB, dest;
        bool active;
    };

    // From the ring's parameters: inA, inB, dest, on.
    Ring readRing (const Layout& layout, const std::array<float, 4>& values)
    {
        const int inA = std::clamp (juce::roundToInt (values[0]), 0, numOutputs - 1);
        const int inB = std::clamp (juce::roundToInt (values[1]), 0, numOutputs - 1);
        const int dest = ((juce::roundToInt (values[2]) % numOutputs) + numOutputs) % numOutputs;
        const bool on = values[3] > 0.5f;
        return { inA, inB, dest, on && inA != inB && layout.outUsed (inA) && layout.outUsed (inB) };
    }

    // Squared weights, normalised to sum 1 when they are not all silent.
    std::array<float, 4> lightOf (const std::array<float, 4>& weights)
    {
        std::array<float, 4> q {};
        float sum = 0.0f;
        for (size_t i = 0; i < q.size(); ++i)
            sum += (q[i] = weights[i] * weights[i]);
        if (sum > 1.0e-6f)
            for (auto& v : q)
                v /= sum;
        return q;
    }

    float frac (double v)
    {
        return (float) (v - std::floor (v));
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    void strokeDashed (juce::Graphics& g, const juce::Path& path, float thickness, float on, float off)
    {
        juce::Path dashed;
        const float pattern[] { on, off };
        juce::PathStrokeType (thickness).createDashedStroke (dashed, path, pattern, 2);
        g.fillPath (dashed);
    }

    void drawDashedRoundedRect (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, float on, float off)
    {
        juce::Path outline;
        outline.addRoundedRectangle (r, corner);
        strokeDashed (g, outline, thickness, on, off);
    }

    // Dots at fractions of the path's length, as the squares they fill; none on
    // a path too short to travel.
    template <typename Fraction, typename Use>
    void forEachDot (const WireShape& shape, int count, float diameter, Fraction fractionOf, Use use)
    {
        const float length = shape.length();
        if (length < 1.0f)
            return;
        for (int j = 0; j < count; ++j)
        {
            const auto centre = shape.pointAt (fractionOf (j) * length);
            use (juce::Rectangle<float> (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter));
        }
    }

    // The dots of each kind of wire at animation time s.
    template <typename Use>
    void outputDots (const WireShape& shape, double s, Use use)
    {
        forEachDot (shape, 3, 3.25f, [&] (int j) { return frac (0.55 * s + j / 3.0); }, use);
    }

    template <typename Use>
    void ringDots (const WireShape& shape, double s, Use use)
    {
        forEachDot (shape, 4, 3.5f, [&] (int j) { return frac (0.61 * s + j / 4.0); }, use);
    }

    // A stronger link carries more, larger and faster dots.
    template <typename Use>
    void linkDots (const WireShape& shape, float amount, double s, Use use)
    {
        if (amount < 0.01f)
            return;
        const int n = (int) std::floor (5.0f * amount);
        forEachDot (shape, n + 1, 2.0f + 2.5f * amount,
                    [&] (int j) { return frac ((double) j / (n + 1) + s * (0.25 + 0.6 * amount)); }, use);
    }

    float linkAmount (float value)
    {
        return std::clamp (value, 0.0f, 1.0f);
    }

    // A ring input wire from bus `bus` down to x on the ring block.
    juce::Path ringInput (const Ring& ring, int bus, float x)
    {
        const float destX = Geo::busCentre (ring.dest);
        // The destination's own input leaves room for the returning wire.
        const float offset = destX < 320.0f ? 10.0f : -10.0f;
        const float bx = Geo::busCentre (bus) + (bus == ring.dest ? offset : 0.0f);
        juce::Path in;
        in.startNewSubPath (bx, 453.0f);
        in.cubicTo (bx, 468.5f, x, 465.5f, x, 481.0f);
        return in;
    }

    // The ring mod's output wire, from the ring block up to its bus.
    juce::Path ringOutput (const Ring& ring)
    {
        const int lo = std::min (ring.inA, ring.inB), hi = std::max (ring.inA, ring.inB);
        const float destX = Geo::busCentre (ring.dest);
        juce::Path out;
        if (lo < ring.dest && ring.dest < hi)
        {
            const float sx = std::clamp (destX, 280.0f, 360.0f);
            out.startNewSubPath (sx, 481.0f);
            out.cubicTo (sx, 465.5f, destX, 468.5f, destX, 453.0f);
        }
        else if (destX < 320.0f)
        {
            out.startNewSubPath (200.0f, 496.0f);
            out.cubicTo (170.0f, 496.0f, destX - 14.0f, 496.0f, destX - 14.0f, 453.0f);
        }
        else
        {
            out.startNewSubPath (440.0f, 496.0f);
            out.cubicTo (470.0f, 496.0f, destX + 14.0f, 496.0f, destX + 14.0f, 453.0f);
        }
        return out;
    }

    // How far beyond its path a wire's drawing reaches: glow, stroke and
    // arrowhead included, with a pixel of edge to spare.
    constexpr float outputReach = 5.0f, linkReach = 10.0f, ringReach = 4.0f;

    // The wires in drawing order, as the reach grid numbers them: output
    // wires by slot, then these.
    constexpr int ringPart = numInstances, linkPart = numInstances + 3;

    // How far round a straight piece of a wire its stroke of this width can
    // touch a pixel. The stroke is flattened on its own, up to 1.2 px off the
    // measured pieces, and its soft edge spans a display pixel (4/3 px at the
    // smallest scale).
    juce::Rectangle<float> lineReach (const juce::Line<float>& line, float width)
    {
        return juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (0.5f * width + 3.0f);
    }
    // A glow's widest stroke.
    float glowWidth (float width, int passes)
    {
        return width * (1.0f + 1.2f * (float) passes);
    }

    // The arrowhead's corners lie 8 px back from the tip.
    juce::Rectangle<float> arrowheadReach (const WireShape& shape)
    {
        const auto tip = shape.pointAt (shape.length());
        return juce::Rectangle<float> (tip, tip).expanded (10.0f);
    }

    // Whether a wire, drawn with strokes up to `width` wide and its dots, can
    // touch the clip: first by its bounds, then, for a clip that does not hold
    // them (a small area of moving dots), piece by piece. A wire crossing the
    // panel would otherwise be drawn whole for every small area its bounds
    // take in.
    bool wireTouches (juce::Graphics& g, const WireShape& shape, juce::Rectangle<float> bounds, float width)
    {
        const auto clip = g.getClipBounds();
        if (! clip.intersects (bounds.getSmallestIntegerContainer()) || ! g.clipRegionIntersects (bounds.getSmallestIntegerContainer()))
            return false;
        if (clip.contains (bounds.getSmallestIntegerContainer()))
            return true;
        // The largest dot, with its soft edge, lies within 5 px of its path.
        const auto area = clip.toFloat();
        for (const auto& line : shape.lines())
            if (lineReach (line, std::max (width, 5.0f)).intersects (area))
                return true;
        return false;
    }

    // The pixels a dot can touch: a pixel round it for its soft edge.
    juce::Rectangle<int> dotFootprint (juce::Rectangle<float> dot, float margin)
    {
        return dot.expanded (margin).getSmallestIntegerContainer();
    }

    // A part of the picture drawn within a clip that holds all of it comes out
    // the same pixel for pixel, and the renderer sizes each fill's working
    // table by the clip: within its own reach, a small part costs by its size
    // rather than by the panel's.
    // A clip already within the reach is left as it is (the same clip).
    struct ClippedTo
    {
        ClippedTo (juce::Graphics& g, juce::Rectangle<float> reach)
        {
            const auto area = reach.getSmallestIntegerContainer();
            if (area.contains (g.getClipBounds()))
                return;
            saved.emplace (g);
            g.reduceClipRegion (area);
        }
        std::optional<juce::Graphics::ScopedSaveState> saved;
    };

    // Everything a block draws lies within this much around it: its glow
    // reaches 8 px out, its port 7.5 px below, with two pixels of soft edge.
    juce::Rectangle<float> blockReach (juce::Rectangle<float> block)
    {
        return block.expanded (10.0f, 10.0f);
    }
    juce::Rectangle<float> busReach (int bus)
    {
        return Geo::busRect (bus).expanded (7.0f);
    }
    juce::Rectangle<float> ringBlockReach()
    {
        return Geo::ringRect().expanded (4.0f);
    }

    // A dot outside the clip is not even shaped: a frame of moving dots
    // draws each wire's dots once for every small area it repaints.
    void fillDot (juce::Graphics& g, juce::Rectangle<float> dot)
    {
        if (g.clipRegionIntersects (dot.getSmallestIntegerContainer().expanded (1)))
            g.fillEllipse (dot);
    }

    // Whether a fill or stroke within `area` (stroke included) can touch the
    // clip. A small repaint by a block's port or a bus's end meets few of the
    // many things drawn there; the rest draw nothing and are skipped.
    bool touches (juce::Graphics& g, juce::Rectangle<float> area)
    {
        return g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (1));
    }

    void drawArrowhead (juce::Graphics& g, const WireShape& shape)
    {
        const float length = shape.length();
        const auto tip = shape.pointAt (length);
        const auto back = shape.pointAt (std::max (length - 7.0f, 0.0f));
        const float angle = std::atan2 (tip.y - back.y, tip.x - back.x);
        juce::Path head;
        head.addTriangle (tip, tip - 8.0f * juce::Point<float> (std::cos (angle - 0.45f), std::sin (angle - 0.45f)),
                          tip - 8.0f * juce::Point<float> (std::cos (angle + 0.45f), std::sin (angle + 0.45f)));
        g.fillPath (head);
    }

    juce::String shortNumber (float v)
    {
        return std::abs (v - std::round (v)) < 1.0e-4f ? juce::String (juce::roundToInt (v)) : juce::String (v);
    }

    const juce::String times = juce::String::charToString (0x00d7);
} // namespace

double Matrix::animationSeconds() const
{
    return ((frameTime >= 0.0 ? frameTime : now()) - startTime) / 1000.0;
}

void Matrix::paint (juce::Graphics& g)
{
    const auto& layout = state.layout();
    const auto light = lightOf (state.weights());
    const auto morph = blendOklab (layout.colours.data(), light.data(), numOutputs);
    const bool dropOnEmpty = dropCell.x >= 0 && Geo::instOnCell (layout, dropCell) < 0;
    const auto lit = dropOnEmpty ? dropCell : juce::Point<int> { -1, -1 };
    const auto behind = state.morphColour();

    const LayerCache::Key key { (double) morph.getARGB(), (double) behind.getARGB(), (double) lit.x, (double) lit.y,
                                (double) getWidth(), (double) getHeight() };
    const double seconds = animationSeconds();
    refreshShapes();
    // Drawn into the panel's frame within one of its areas, the kept panel is
    // copied there rather than drawn.
    const auto paintInto = [&] (juce::Graphics& target, Layers layers, const AlignedFrame* frame = nullptr, juce::Rectangle<int> area = {})
    {
        // A cell lit under a drag passes too quickly to be worth recording.
        const auto shape = lit.x >= 0 ? LayerCache::Key() : LayerCache::Key { (double) getWidth(), (double) getHeight() };
        background.draw (target, *this, key, shape,
                         [&] (juce::Graphics& layer) { paintBehind (layer); },
                         [&] (juce::Graphics& layer) { paintBackground (layer, morph, lit); }, frame, area);
        paintLayers (target, light, seconds, layers);
    };
    // A frame in which only dots moved asks for many small areas: each is drawn
    // on its own, so that no drawing works over the space between them. That
    // holds only while nothing else is asked for: the clip must lie within them.
    const bool onlyDots = ! dotRepaints.isEmpty() && clipLiesWithin (g, *this, dotRepaints);
    const auto areas = onlyDots ? dotRepaints : juce::RectangleList<int> (g.getClipBounds());
    const bool morphOnly = morphMoved && ! onlyDots;
    morphMoved = false;
    bool paintedWhole = false;

    // Everything is drawn in the panel's own frame, and only then shown.
    panelFrame.draw (g, *this, areas, [&] (juce::Graphics& fg)
    {
        const auto paintArea = [&] { paintInto (fg, Layers::all); };
        if (! onlyDots)
        {
            if (morphOnly && paintMoving (fg, areas.getBounds(), morph, light, seconds))
                return;
            paintArea();
            paintedWhole = areas.getBounds().contains (getLocalBounds());
            return;
        }
        // Once the picture stands still, an area is drawn from a kept picture
        // without the dots, then the dots, where no wire drawn after a dot's
        // own is drawn over any pixel of that dot: the whole picture where
        // nothing over the wires is drawn over them either, else the panel and
        // wires, the dots and what lies over the wires. Other areas are drawn
        // whole.
        dots.clear();
        const bool fromStill = stillServes();
        if (fromStill)
        {
            const float s = panelFrame.scale();
            const auto f = panelFrame.fraction();
            if (! coverMapped || s != coverScale || f != coverFraction)
                mapCover (s, f, panelFrame.picture().getWidth(), panelFrame.picture().getHeight());
            const auto t = juce::AffineTransform::scale (s).translated (f.x, f.y);
            const float margin = dotMargin();
            visitDots (seconds, [&] (juce::Rectangle<float> dot, int part)
                       {
                           const auto pixels = dot.transformedBy (t).getSmallestIntegerContainer().expanded (1);
                           const auto drawnOver = cover.within (pixels);
                           dots.push_back ({ dot, dotFootprint (dot, margin), part, drawnOver.lastPart <= part, ! drawnOver.over });
                       });
        }
        for (const auto& r : dotRepaints)
        {
            juce::Graphics::ScopedSaveState saved (fg);
            if (! fg.reduceClipRegion (r))
                continue;
            const auto within = [r] (const DotPlace& d) { return d.footprint.intersects (r); };
            if (! fromStill || std::any_of (dots.begin(), dots.end(), [&] (const DotPlace& d) { return within (d) && ! d.free; }))
            {
                paintInto (fg, Layers::all, &panelFrame, r);
                continue;
            }
            const bool underOver = std::any_of (dots.begin(), dots.end(), [&] (const DotPlace& d) { return within (d) && ! d.clearOfOver; });
            if (underOver)
                still.draw (fg, *this, settledInputs, [&] (juce::Graphics& layer) { paintInto (layer, Layers::wires); }, panelFrame, r);
            else
                whole.draw (fg, *this, settledInputs, [&] (juce::Graphics& layer) { paintInto (layer, Layers::still); }, panelFrame, r);
            // Within the area a dot comes out as within its wire's reach: a
            // fill is the same at every pixel its clip holds.
            for (const auto& d : dots)
                if (within (d))
                {
                    fg.setColour (dotColour (d.part));
                    fg.fillEllipse (d.dot);
                }
            if (underOver)
                paintLayers (fg, light, seconds, Layers::over);
        }
    });
    if (paintedWhole)
        keepInsides();
    dotRepaints.clear();
}

void Matrix::insidePixels (juce::RectangleList<int>& pixels) const
{
    const auto& layout = state.layout();
    const float s = panelFrame.scale();
    const auto f = panelFrame.fraction();
    pixels.clear();
    for (int slot = 0; slot < numInstances; ++slot)
    {
        const auto& inst = layout.insts[(size_t) slot];
        if (! inst.used || Geo::instOnCell (layout, Geo::cellOf (inst)) != slot)
            continue;
        // Neighbours' glows and ports, and this block's own soft edge, reach
        // under 2 px into its body; its texts lie further in.
        const auto inside = Geo::blockRect (Geo::cellOf (inst)).reduced (2.0f) * s + f;
        const juce::Rectangle<int> wholly { (int) std::ceil (inside.getX()), (int) std::ceil (inside.getY()),
                                            0, 0 };
        const auto r = wholly.withRight ((int) std::floor (inside.getRight())).withBottom ((int) std::floor (inside.getBottom()));
        if (! r.isEmpty())
            pixels.add (r);
    }
}

void Matrix::keepInsides()
{
    // Only a picture whose blocks are opaque: elsewhere the morph shows
    // through them.
    const auto& layout = state.layout();
    for (const auto& inst : layout.insts)
        if (inst.used && Geo::outOf (inst) >= 0 && ! layout.colours[(size_t) Geo::outOf (inst)].isOpaque())
        {
            keptFor.clear();
            return;
        }
    if (! Theme::modBlock.isOpaque())
    {
        keptFor.clear();
        return;
    }
    shapeInputs (shapesScratch);
    shapesScratch.insert (shapesScratch.end(), { (double) panelFrame.scale(), (double) panelFrame.fraction().x,
                                                 (double) panelFrame.fraction().y });
    if (shapesScratch == keptFor && kept.getBounds() == panelFrame.picture().getBounds())
        return;
    std::swap (keptFor, shapesScratch);
    const auto& picture = panelFrame.picture();
    if (kept.getBounds() == picture.getBounds() && kept.getFormat() == picture.getFormat())
        copyPixels (picture, kept, picture.getBounds());
    else
        kept = picture.createCopy();
}

bool Matrix::paintMoving (juce::Graphics& fg, juce::Rectangle<int> area, juce::Colour morph, const std::array<float, 4>& light,
                          double seconds)
{
    if (mode != idle || dropDef >= 0 || dropCell.x >= 0)
        return false;
    const float s = panelFrame.scale();
    const auto f = panelFrame.fraction();
    shapeInputs (shapesScratch);
    shapesScratch.insert (shapesScratch.end(), { (double) s, (double) f.x, (double) f.y });
    if (shapesScratch != keptFor || kept.getBounds() != panelFrame.picture().getBounds())
        return false;

    // The panel, its wires and blocks, recoloured. A new morph reshapes none
    // of their fills: once they have been drawn twice they are replayed.
    frameInputs (inputsNow);
    recoloured.draw (fg, *this, inputsNow, shapesScratch, [&] (juce::Graphics& layer) { paintBehind (layer); },
                 [&] (juce::Graphics& layer)
                 {
                     paintBackground (layer, morph, { -1, -1 });
                     withoutText = true;
                     paintLayers (layer, light, seconds, Layers::moving);
                     withoutText = false;
                 },
                 &panelFrame, area);

    // The blocks' insides as the last whole picture has them: their texts.
    insidePixels (insides);
    const auto pixels = panelFrame.pixelsOf (area);
    for (const auto& r : insides)
        copyPixels (kept, panelFrame.picture(), r.getIntersection (pixels));

    // Over that, in the order a whole paint draws them: the dots, then the
    // buses and the ring box, which the morph reshapes or shows through. A
    // dot that a later wire or a block is drawn over is drawn whole in an area
    // of its own instead, as is wherever a block reaches over a bus.
    if (coverFor != shapesScratch || ! coverMapped || s != coverScale || f != coverFraction)
    {
        mapCover (s, f, panelFrame.picture().getWidth(), panelFrame.picture().getHeight());
        coverFor = shapesScratch;
    }
    const auto& layout = state.layout();
    blockReaches.clear();
    for (int slot = 0; slot < numInstances; ++slot)
    {
        const auto& inst = layout.insts[(size_t) slot];
        if (inst.used && Geo::instOnCell (layout, Geo::cellOf (inst)) == slot)
            blockReaches.addWithoutMerging (blockReach (Geo::blockRect (Geo::cellOf (inst))).getSmallestIntegerContainer());
    }
    const auto t = juce::AffineTransform::scale (s).translated (f.x, f.y);
    if (blockCoverFor != shapesScratch)
    {
        blockCoverFor = shapesScratch;
        coverScratch.clear (coverScratch.getBounds());
        {
            juce::Graphics g (coverScratch);
            g.addTransform (t);
            paintLayers (g, light, seconds, Layers::blocks);
        }
        blockCover.reset (coverScratch.getWidth(), coverScratch.getHeight());
        for (const auto& reach : blockReaches)
            blockCover.markOver (coverScratch, reach.toFloat().transformedBy (t).getSmallestIntegerContainer().expanded (1));
    }
    directAreas.clear();
    for (const auto& block : blockReaches)
    {
        for (int k = 0; k < numOutputs; ++k)
            if (const auto both = block.getIntersection (busReach (k).getSmallestIntegerContainer()); ! both.isEmpty())
                directAreas.addWithoutMerging (both);
        if (const auto both = block.getIntersection (ringBlockReach().getSmallestIntegerContainer()); ! both.isEmpty())
            directAreas.addWithoutMerging (both);
    }
    const float margin = dotMargin();
    dots.clear();
    visitDots (seconds, [&] (juce::Rectangle<float> dot, int part)
               {
                   const auto footprint = dotFootprint (dot, margin);
                   if (! footprint.intersects (area))
                       return;
                   const auto dotPixels = dot.transformedBy (t).getSmallestIntegerContainer().expanded (1);
                   const bool free = cover.within (dotPixels).lastPart <= part && ! blockCover.within (dotPixels).over;
                   dots.push_back ({ dot, footprint, part, free, free });
                   if (! free)
                       directAreas.addWithoutMerging (footprint);
               });
    for (const auto& d : dots)
        if (d.free)
        {
            fg.setColour (dotColour (d.part));
            fg.fillEllipse (d.dot);
        }
    drawBuses (fg, light);
    if (fg.clipRegionIntersects (ringBlockReach().getSmallestIntegerContainer()))
    {
        const ClippedTo clipped (fg, ringBlockReach());
        drawRing (fg);
    }

    drawWholeWithin (directAreas, area, morph, light, seconds);
    return true;
}

void Matrix::drawWholeWithin (const juce::RectangleList<int>& areas, juce::Rectangle<int> area, juce::Colour morph,
                              const std::array<float, 4>& light, double seconds)
{
    const auto& picture = panelFrame.picture();
    const auto t = juce::AffineTransform::scale (panelFrame.scale()).translated (panelFrame.fraction().x, panelFrame.fraction().y);
    if (directFrame.getBounds() != picture.getBounds())
        directFrame = juce::Image (juce::Image::RGB, picture.getWidth(), picture.getHeight(), false, juce::SoftwareImageType());
    // Drawn on a frame of their own with a margin round each area, then
    // copied: JUCE puts the edges of a fill that reach beyond its clip just
    // inside the clip, so the areas' own edges must lie inside it. One area
    // at a time, each copied before the next one's margin can reach it: a
    // fill's working table spans its clip's bounds.
    for (const auto& r : areas)
    {
        const auto pixels = panelFrame.pixelsOf (r.getIntersection (area));
        if (pixels.isEmpty())
            continue;
        {
            juce::LowLevelGraphicsSoftwareRenderer context (directFrame, {}, pixels.expanded (3).getIntersection (directFrame.getBounds()));
            juce::Graphics direct (context);
            direct.addTransform (t);
            {
                juce::Graphics::ScopedSaveState behind (direct);
                paintBehind (direct);
            }
            paintBackground (direct, morph, { -1, -1 });
            paintLayers (direct, light, seconds, Layers::all);
        }
        copyPixels (directFrame, picture, pixels);
    }
}

void Matrix::copyPixels (const juce::Image& from, const juce::Image& to, juce::Rectangle<int> pixels)
{
    pixels = pixels.getIntersection (from.getBounds()).getIntersection (to.getBounds());
    if (pixels.isEmpty())
        return;
    // Another handle to the same pixels: the picture is written in place.
    auto target = to;
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dest (target, juce::Image::BitmapData::writeOnly);
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        std::memcpy (dest.getPixelPointer (pixels.getX(), y), source.getPixelPointer (pixels.getX(), y),
                     (size_t) (pixels.getWidth() * dest.pixelStride));
}

bool Matrix::stillServes()
{
    // A gesture draws wherever the pointer is, and passes soon.
    if (mode != idle || dropDef >= 0 || dropCell.x >= 0)
    {
        settledInputs.clear();
        return false;
    }
    // Kept from the second frame that finds the picture unchanged: one change
    // after another would otherwise draw it whole at every frame.
    frameInputs (inputsNow);
    if (inputsNow != settledInputs)
    {
        std::swap (settledInputs, inputsNow);
        coverMapped = false;
        return false;
    }
    return true;
}

void Matrix::mapCover (float scale, juce::Point<float> fraction, int width, int height)
{
    const auto& layout = state.layout();
    coverScale = scale;
    coverFraction = fraction;
    coverMapped = true;
    cover.reset (width, height);
    if (coverScratch.isNull() || coverScratch.getWidth() != width || coverScratch.getHeight() != height)
        coverScratch = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const auto t = juce::AffineTransform::scale (scale).translated (fraction.x, fraction.y);
    const auto light = lightOf (state.weights());
    const double seconds = animationSeconds();

    // Each wire alone, within the reach its drawing is clipped to.
    const auto markWire = [&] (int part, juce::Rectangle<float> reach)
    {
        {
            juce::Graphics g (coverScratch);
            g.addTransform (t);
            onlyPart = part;
            drawWires (g, seconds, false);
            onlyPart = -1;
        }
        cover.markPart (coverScratch, reach.transformedBy (t).getSmallestIntegerContainer().expanded (1), part);
    };
    for (int slot = 0; slot < numInstances; ++slot)
        if (layout.insts[(size_t) slot].used && Geo::outOf (layout.insts[(size_t) slot]) >= 0)
            markWire (slot, outputShapes[(size_t) slot].path().getBounds().expanded (outputReach));
    if (readRing (layout, ringParams()).active)
    {
        markWire (ringPart, ringShapes[0].path().getBounds().expanded (ringReach));
        markWire (ringPart + 1, ringShapes[1].path().getBounds().expanded (ringReach));
        markWire (ringPart + 2, ringOutShape.path().getBounds().expanded (ringReach));
    }
    for (int l = 0; l < numLinks; ++l)
        if (Geo::isDrawnLink (layout, l))
            markWire (linkPart + l, linkShapes[(size_t) l].path().getBounds().expanded (linkReach));

    // Then what lies over the wires, each part within its own reach.
    {
        juce::Graphics g (coverScratch);
        g.addTransform (t);
        paintLayers (g, light, seconds, Layers::over);
    }
    const auto markOver = [&] (juce::Rectangle<float> reach)
    { cover.markOver (coverScratch, reach.transformedBy (t).getSmallestIntegerContainer().expanded (1)); };
    for (int k = 0; k < numOutputs; ++k)
        markOver (busReach (k));
    markOver (ringBlockReach());
    for (const auto& inst : layout.insts)
        if (inst.used)
            markOver (blockReach (Geo::blockRect (Geo::cellOf (inst))));
}

float Matrix::outputWireWidth (int slot) const
{
    const Selection wire { Selection::OutputWire, slot };
    return state.selection == wire ? glowWidth (2.0f, 2) : hoverWire == wire ? glowWidth (1.6f, 1) : 1.8f;
}

float Matrix::linkWidth (int link) const
{
    const float amount = linkAmount (linkParam (link));
    return state.selection == Selection { Selection::Link, link } ? glowWidth (3.0f * amount + 1.5f, 2) : 3.0f * amount + 1.2f;
}

juce::Colour Matrix::dotColour (int part) const
{
    const auto& layout = state.layout();
    if (part < ringPart)
        return layout.colours[(size_t) std::max (0, Geo::outOf (layout.insts[(size_t) part]))].brighter (0.4f);
    if (part < ringPart + 2)
    {
        const auto ring = readRing (layout, ringParams());
        const int bus = part == ringPart ? std::min (ring.inA, ring.inB) : std::max (ring.inA, ring.inB);
        return layout.colours[(size_t) bus].brighter (0.4f);
    }
    return white.withAlpha ((juce::uint8) 0xd9);
}

void Matrix::paintBehind (juce::Graphics& g) const
{
    // The root shows round the panel's corners (and, at scales that put the
    // panel between pixels, along its edges), and only there: the panel's
    // fill covers the rest whole.
    g.reduceClipRegion (roundedRim (getWidth(), getHeight(), 12));
    g.setOrigin (-getPosition());
    paintRootBackground (g, state.morphColour());
}

void Matrix::paintBackground (juce::Graphics& g, juce::Colour morph, juce::Point<int> litCell) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Theme::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);
    g.setGradientFill (juce::ColourGradient (morph.withAlpha ((juce::uint8) 0x33), 0.5f * w, 0.42f * h,
                                             morph.withAlpha ((juce::uint8) 0x08), 0.0f, h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);

    const auto frame = [&] (float inset, float thickness, juce::uint8 alpha)
    {
        // The frames lie within 5 px of the panel's edge.
        if (getLocalBounds().reduced (6).contains (g.getClipBounds()))
            return;
        g.setColour (morph.withAlpha (alpha));
        g.drawRoundedRectangle (inset, inset, std::max (w - 2.0f * inset, 0.0f), std::max (h - 2.0f * inset, 0.0f), 12.0f,
                                thickness);
    };
    frame (3.0f, 1.0f, 0x36);
    frame (2.0f, 1.0f, 0x24);
    frame (1.0f, 1.0f, 0x12);
    frame (0.5f, 1.2f, 0xa6);

    // Most small areas (a bus, a dot) hold none of the cells: their paths
    // are not built for them.
    const auto grid = Geo::blockRect ({ 0, 0 }).getUnion (Geo::blockRect ({ gridSize - 1, gridSize - 1 })).expanded (2.0f);
    if (! g.clipRegionIntersects (grid.getSmallestIntegerContainer()))
        return;

    // The cells never share a pixel: one fill of all their bodies, then one of
    // all their outlines, draws what a body and an outline per cell would. So
    // a small area (a dot's) draws only the cells it holds, as the same pixels.
    const auto clip = g.getClipBounds().toFloat();
    const bool allCells = clip.contains (grid);
    juce::Path bodies, outlines;
    for (int row = 0; row < gridSize; ++row)
        for (int col = 0; col < gridSize; ++col)
        {
            const auto cell = Geo::blockRect ({ col, row });
            if (litCell == juce::Point<int> (col, row) || ! (allCells || cell.expanded (2.0f).intersects (clip)))
                continue;
            bodies.addRoundedRectangle (cell, 6.0f);
            outlines.addRoundedRectangle (cell.getX() + 0.5f, cell.getY() + 0.5f, 67.0f, 41.0f, 6.0f);
        }
    auto& shape = allCells ? gridOutlines : someCellOutlines;
    shape.setPath (outlines);
    g.setColour (white.withAlpha ((juce::uint8) 0x07));
    g.fillPath (bodies);
    g.setColour (white.withAlpha ((juce::uint8) 0x0b));
    g.fillPath (shape.stroked (juce::PathStrokeType (1.0f), g.getInternalContext().getPhysicalPixelScaleFactor()));

    if (litCell.x >= 0)
    {
        const auto cell = Geo::blockRect (litCell);
        g.setColour (white.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (cell, 6.0f);
        g.setColour (white.withAlpha ((juce::uint8) 0x4c));
        g.drawRoundedRectangle (cell.getX() + 0.5f, cell.getY() + 0.5f, 67.0f, 41.0f, 6.0f, 1.0f);
    }
}

void Matrix::paintLayers (juce::Graphics& g, const std::array<float, 4>& light, double seconds, Layers layers) const
{
    const auto& layout = state.layout();
    if (layers != Layers::over && layers != Layers::blocks)
        drawWires (g, seconds, layers == Layers::all);
    if (layers == Layers::wires)
        return;
    if (layers != Layers::moving && layers != Layers::blocks)
    {
        drawBuses (g, light);
        if (g.clipRegionIntersects (ringBlockReach().getSmallestIntegerContainer()))
        {
            const ClippedTo clipped (g, ringBlockReach());
            drawRing (g);
        }
    }
    for (int slot = 0; slot < numInstances; ++slot)
    {
        const auto& inst = layout.insts[(size_t) slot];
        // Of two instances on one cell only the one the hit tests find is drawn.
        if (inst.used && Geo::instOnCell (layout, Geo::cellOf (inst)) == slot
            && g.clipRegionIntersects (blockReach (Geo::blockRect (Geo::cellOf (inst))).getSmallestIntegerContainer()))
        {
            const ClippedTo clipped (g, blockReach (Geo::blockRect (Geo::cellOf (inst))));
            drawBlock (g, slot, light);
        }
    }
    if (layers != Layers::moving && layers != Layers::blocks)
        drawGesture (g);
}

void Matrix::refreshShapes() const
{
    const auto& layout = state.layout();

    // The wires follow the layout and the ring's settings alone. Asked at
    // every tick and paint: the list is written where the last one was.
    auto& from = shapesNow;
    from.clear();
    for (const auto& inst : layout.insts)
        from.insert (from.end(), { (double) inst.used, (double) inst.def, (double) inst.col, (double) inst.row, (double) inst.out });
    for (const auto& link : layout.links)
        from.insert (from.end(), { (double) link.used, (double) link.from, (double) link.to });
    for (const float v : ringParams())
        from.push_back (v);
    if (from == shapesFrom)
        return;
    std::swap (shapesFrom, from);
    for (int slot = 0; slot < numInstances; ++slot)
        if (layout.insts[(size_t) slot].used && Geo::outOf (layout.insts[(size_t) slot]) >= 0)
            outputShapes[(size_t) slot].setPath (Geo::outputWirePath (layout, slot));
    if (const auto ring = readRing (layout, ringParams()); ring.active)
    {
        ringShapes[0].setPath (ringInput (ring, std::min (ring.inA, ring.inB), 240.0f));
        ringShapes[1].setPath (ringInput (ring, std::max (ring.inA, ring.inB), 400.0f));
        ringOutShape.setPath (ringOutput (ring));
    }
    for (int l = 0; l < numLinks; ++l)
        if (Geo::isDrawnLink (layout, l))
            linkShapes[(size_t) l].setPath (Geo::linkPath (layout, layout.links[(size_t) l].from, layout.links[(size_t) l].to));
}

template <typename Use>
void Matrix::visitDots (double seconds, Use use) const
{
    refreshShapes();
    const auto& layout = state.layout();
    for (int slot = 0; slot < numInstances; ++slot)
        if (layout.insts[(size_t) slot].used && Geo::outOf (layout.insts[(size_t) slot]) >= 0)
            outputDots (outputShapes[(size_t) slot], seconds, [&] (juce::Rectangle<float> dot) { use (dot, slot); });
    if (readRing (layout, ringParams()).active)
        for (int k = 0; k < 2; ++k)
            ringDots (ringShapes[(size_t) k], seconds, [&] (juce::Rectangle<float> dot) { use (dot, ringPart + k); });
    for (int l = 0; l < numLinks; ++l)
        if (Geo::isDrawnLink (layout, l))
            linkDots (linkShapes[(size_t) l], linkAmount (linkParam (l)), seconds,
                      [&] (juce::Rectangle<float> dot) { use (dot, linkPart + l); });
}

float Matrix::dotMargin() const
{
    // A display pixel, however many of the panel's units it takes, and no
    // more than one unit: the window's pixels may lie closer together than
    // the panel is scaled (a high-density display), never further apart.
    return 1.0f / std::max (1.0f, juce::Component::getApproximateScaleFactorForComponent (this));
}

void Matrix::dotAreas (double seconds, std::vector<juce::Rectangle<int>>& areas) const
{
    areas.clear();
    const float margin = dotMargin();
    visitDots (seconds, [&] (juce::Rectangle<float> dot, int) { areas.push_back (dotFootprint (dot, margin)); });
}

void Matrix::drawWires (juce::Graphics& g, double seconds, bool withDots) const
{
    drawOutputWires (g, seconds, withDots);
    drawRingWires (g, seconds, withDots);
    drawLinks (g, seconds, withDots);
}

void Matrix::drawOutputWires (juce::Graphics& g, double seconds, bool withDots) const
{
    const auto& layout = state.layout();
    for (int slot = 0; slot < numInstances; ++slot)
    {
        const auto& inst = layout.insts[(size_t) slot];
        const int out = Geo::outOf (inst);
        if (! inst.used || out < 0 || (onlyPart >= 0 && onlyPart != slot))
            continue;

        auto& shape = outputShapes[(size_t) slot];
        const auto& path = shape.path();
        if (! wireTouches (g, shape, path.getBounds().expanded (outputReach), outputWireWidth (slot)))
            continue;
        const ClippedTo clipped (g, path.getBounds().expanded (outputReach));
        const auto colour = layout.colours[(size_t) out];
        const Selection wire { Selection::OutputWire, slot };
        const bool selected = state.selection == wire;
        if (selected)
            drawGlow (g, path, Theme::danger, 2.0f, 2);
        else if (hoverWire == wire)
            drawGlow (g, path, colour.brighter (0.3f), 1.6f, 1);

        g.setColour (selected ? Theme::danger : colour.withAlpha ((juce::uint8) 0xbf));
        g.fillPath (shape.dashed (1.8f, 5.0f, 4.0f));
        if (withDots)
        {
            g.setColour (dotColour (slot));
            outputDots (shape, seconds, [&] (juce::Rectangle<float> dot) { fillDot (g, dot); });
        }
    }
}

void Matrix::drawRingWires (juce::Graphics& g, double seconds, bool withDots) const
{
    const auto ring = readRing (state.layout(), ringParams());
    if (! ring.active)
        return;

    const auto& colours = state.layout().colours;
    const int lo = std::min (ring.inA, ring.inB), hi = std::max (ring.inA, ring.inB);

    for (int k = 0; k < 2; ++k)
    {
        const int bus = k == 0 ? lo : hi;
        if (onlyPart >= 0 && onlyPart != ringPart + k)
            continue;
        const auto* shape = &ringShapes[(size_t) k];
        if (! g.clipRegionIntersects (shape->path().getBounds().expanded (ringReach).getSmallestIntegerContainer()))
            continue;
        const ClippedTo clipped (g, shape->path().getBounds().expanded (ringReach));
        g.setColour (colours[(size_t) bus].withAlpha ((juce::uint8) 0xcc));
        g.fillPath (ringShapes[(size_t) k].stroked (juce::PathStrokeType (2.0f), g.getInternalContext().getPhysicalPixelScaleFactor()));
        if (withDots)
        {
            g.setColour (dotColour (ringPart + k));
            ringDots (*shape, seconds, [&] (juce::Rectangle<float> dot) { fillDot (g, dot); });
        }
    }

    const auto& out = ringOutShape.path();
    if ((onlyPart < 0 || onlyPart == ringPart + 2) && g.clipRegionIntersects (out.getBounds().expanded (ringReach).getSmallestIntegerContainer()))
    {
        const ClippedTo clipped (g, out.getBounds().expanded (ringReach));
        g.setColour (colours[(size_t) ring.dest]);
        g.fillPath (ringOutShape.dashed (2.2f, 2.0f, 4.0f));
    }
}

void Matrix::drawLinks (juce::Graphics& g, double seconds, bool withDots) const
{
    const auto& layout = state.layout();
    for (int l = 0; l < numLinks; ++l)
    {
        if (! Geo::isDrawnLink (layout, l) || (onlyPart >= 0 && onlyPart != linkPart + l))
            continue;
        const float amount = linkAmount (linkParam (l));
        auto& shape = linkShapes[(size_t) l];
        const auto& path = shape.path();
        if (! wireTouches (g, shape, path.getBounds().expanded (linkReach), linkWidth (l))
            && ! g.clipRegionIntersects (arrowheadReach (shape).getSmallestIntegerContainer()))
            continue;
        const ClippedTo clipped (g, path.getBounds().expanded (linkReach));
        const Selection wire { Selection::Link, l };

        if (state.selection == wire)
        {
            drawGlow (g, path, Theme::danger, 3.0f * amount + 1.5f, 2);
            g.setColour (Theme::danger);
        }
        else
        {
            g.setColour (hoverWire == wire ? Theme::text.withAlpha ((juce::uint8) 0xe6)
                                           : Theme::wire.withAlpha (0.35f + 0.5f * amount));
            g.fillPath (shape.stroked (roundStroke (3.0f * amount + 1.2f), g.getInternalContext().getPhysicalPixelScaleFactor()));
        }
        drawArrowhead (g, shape);
        if (withDots)
        {
            g.setColour (dotColour (linkPart + l));
            linkDots (shape, amount, seconds, [&] (juce::Rectangle<float> dot) { fillDot (g, dot); });
        }
    }
}

void Matrix::drawBuses (juce::Graphics& g, const std::array<float, 4>& light) const
{
    const auto& layout = state.layout();
    for (int k = 0; k < numOutputs; ++k)
    {
        const auto bus = Geo::busRect (k);
        const float x = bus.getX(), weight = light[(size_t) k];
        const auto colour = layout.colours[(size_t) k];
        const bool selected = state.selection == Selection { Selection::Output, k };
        if (! g.clipRegionIntersects (busReach (k).getSmallestIntegerContainer()))
            continue;
        const ClippedTo clipped (g, busReach (k));

        g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (bus, 16.0f);

        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path shape;
            shape.addRoundedRectangle (bus, 16.0f);
            g.reduceClipRegion (shape);
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0xbf), x, 0.0f,
                                                     colour.withAlpha ((juce::uint8) 0x59), x + 141.0f * weight + 1.0f, 0.0f,
                                                     false));
            g.fillRect (juce::Rectangle<float> (x, 420.0f, 141.0f * weight, 32.0f));
        }

        if (weight > 0.3f)
        {
            const float alphas[] { 0.18f, 0.12f, 0.06f };
            for (int ring = 0; ring < 3; ++ring)
            {
                const float grow = 1.5f * (float) (ring + 1);
                g.setColour (colour.withAlpha (alphas[ring] * weight));
                g.drawRoundedRectangle (bus.expanded (grow), 18.0f, 2.0f);
            }
        }

        g.setColour (colour.withAlpha (layout.outUsed (k) ? 1.0f : 0.5f));
        g.drawRoundedRectangle (x + 0.5f, 420.5f, 140.0f, 31.0f, 16.0f, selected ? 2.4f : 1.4f);
        if (selected)
        {
            g.setColour (white);
            g.drawRoundedRectangle (x - 3.0f, 417.0f, 147.0f, 38.0f, 19.0f, 1.2f);
        }

        // The labels' soft edges stay within the middle 22 px of the bus's
        // height, clear of the wires that end on it.
        if (touches (g, { x, 425.0f, 141.0f, 22.0f }))
        {
            g.setColour (Theme::text);
            g.setFont (Theme::font (15.0f, true));
            g.drawText (outName (k), juce::Rectangle<float> (x, 420.0f, 84.6f, 32.0f), juce::Justification::centredRight, false);
            g.setColour (Theme::text.withAlpha ((juce::uint8) 0xd9));
            g.setFont (Theme::font (11.0f, false));
            g.drawText ("  " + juce::String (juce::roundToInt (weight * 100.0f)) + "%",
                        juce::Rectangle<float> (x + 84.6f, 420.0f, 56.4f, 32.0f), juce::Justification::centredLeft, false);
        }
    }
}

void Matrix::drawRing (juce::Graphics& g) const
{
    const auto ring = readRing (state.layout(), ringParams());
    const auto& colours = state.layout().colours;
    const auto box = Geo::ringRect();

    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (box, 8.0f);
    const juce::Rectangle<float> outline { 200.5f, 482.5f, 239.0f, 27.0f };
    if (ring.active)
    {
        g.setColour (Theme::wire.withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle (outline, 8.0f, 1.4f);
    }
    else
    {
        g.setColour (Theme::dim);
        drawDashedRoundedRect (g, outline, 8.0f, 1.2f, 4.0f, 4.0f);
    }
    if (state.selection.kind == Selection::Ring)
    {
        g.setColour (white);
        g.drawRoundedRectangle (197.0f, 479.0f, 246.0f, 34.0f, 10.0f, 1.2f);
    }

    g.setColour (colours[(size_t) ring.inA]);
    g.fillEllipse (211.0f, 490.0f, 12.0f, 12.0f);
    g.setColour (colours[(size_t) ring.inB].withAlpha ((juce::uint8) 0xd9));
    g.fillEllipse (217.0f, 490.0f, 12.0f, 12.0f);

    // Laying text out costs more than anything else here; the ring's text
    // lies within its box.
    if (! touches (g, box))
        return;
    g.setColour (Theme::text);
    g.setFont (Theme::font (12.5f, true));
    g.drawText ("Ring mod", juce::Rectangle<float> (236.0f, 482.0f, 204.0f, 28.0f), juce::Justification::centredLeft, false);

    g.setFont (Theme::font (11.5f, false));
    const juce::Rectangle<float> status { 200.0f, 482.0f, 228.0f, 28.0f };
    if (ring.active)
    {
        g.setColour (Theme::text.withAlpha ((juce::uint8) 0xcc));
        g.drawText (juce::String (outName (ring.inA)) + " " + times + " " + outName (ring.inB) + "  "
                        + juce::String::charToString (0x2192) + "  " + outName (ring.dest),
                    status, juce::Justification::centredRight, false);
    }
    else
    {
        g.setColour (Theme::dim);
        g.drawText ("inactive", status, juce::Justification::centredRight, false);
    }
}

void Matrix::drawBlock (juce::Graphics& g, int slot, const std::array<float, 4>& light) const
{
    const auto& layout = state.layout();
    const auto& inst = layout.insts[(size_t) slot];
    const int def = Geo::defOf (inst), out = Geo::outOf (inst);
    const auto block = Geo::blockRect (Geo::cellOf (inst));
    const float x = block.getX(), y = block.getY();

    const bool selected = state.selection == Selection { Selection::Instance, slot };
    const bool cloned = layout.countDef (def) >= 2;
    const bool linked = cloned && Geo::isUsed (layout, hoverInst) && Geo::defOf (layout.insts[(size_t) hoverInst]) == def;
    const auto colour = out >= 0 ? layout.colours[(size_t) out] : Theme::modBlock;

    if (out >= 0)
    {
        const float glow = 0.07f * (0.85f * light[(size_t) out] + 0.15f);
        for (int k = 1; k <= 4; ++k)
            if (touches (g, block.expanded (2.0f * (float) k)))
            {
                g.setColour (colour.withAlpha ((float) (5 - k) * glow));
                g.fillRoundedRectangle (block.expanded (2.0f * (float) k), 8.0f + (float) k);
            }
    }

    const bool onBody = touches (g, block);
    if (onBody)
    {
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.25f), 0.0f, y, colour.darker (0.35f), 0.0f, y + 42.0f, false));
        g.fillRoundedRectangle (block, 6.0f);
    }

    bool firstOfDef = true;
    for (int lower = 0; lower < slot; ++lower)
        if (layout.insts[(size_t) lower].used && Geo::defOf (layout.insts[(size_t) lower]) == def)
            firstOfDef = false;
    if (! firstOfDef && onBody)
    {
        // Clones are hatched; the definition's first instance is not.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path body;
        body.addRoundedRectangle (block, 6.0f);
        g.reduceClipRegion (body);
        g.setColour (white.withAlpha ((juce::uint8) 0x17));
        for (float u = x - 42.0f; u < x + 68.0f; u += 9.0f)
            g.drawLine (u, y + 42.0f, u + 42.0f, y, 3.5f);
    }

    // The outline as drawRoundedRectangle strokes it, kept with the block.
    if (onBody)
    {
        juce::Path outline;
        outline.addRoundedRectangle (x + 0.5f, y + 0.5f, 67.0f, 41.0f, 6.0f);
        auto& shape = blockOutlines[(size_t) slot];
        shape.setPath (outline);
        g.setColour (white.withAlpha ((juce::uint8) 0x2e));
        g.fillPath (shape.stroked (juce::PathStrokeType (1.0f), g.getInternalContext().getPhysicalPixelScaleFactor()));
    }
    if (selected && touches (g, block.expanded (4.0f)))
    {
        g.setColour (white);
        g.drawRoundedRectangle (block.expanded (3.0f), 8.0f, 2.0f);
    }
    else if (linked && touches (g, block.expanded (3.0f)))
    {
        g.setColour (Theme::text.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (block.expanded (2.0f), 8.0f, 1.2f);
    }

    // Dark ink on light carriers, white on the rest.
    const float r = colour.getFloatRed(), gr = colour.getFloatGreen(), b = colour.getFloatBlue();
    const auto ink = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b) > 0.72f ? Theme::bg : white;

    // A block's text, soft edges included, stays 3 px clear of its bottom
    // edge, by which its port and the wires leaving it are repainted.
    const bool inked = ! withoutText && touches (g, block.withTrimmedBottom (2.0f));
    const int wave = std::clamp (juce::roundToInt (waveParam (def)), 0, numWaves - 1);
    if (inked)
    {
        g.setColour (ink.withAlpha ((juce::uint8) 0xbf));
        g.setFont (Theme::font (9.0f, false));
        g.drawText (waveNames[(size_t) wave], juce::Rectangle<float> (x + 5.0f, y + 3.0f, 46.0f, 36.0f),
                    juce::Justification::topLeft, true);

    }

    juce::StringArray info;
    const int rmul = std::clamp (juce::roundToInt (instParam (slot, 0)), 0,
                                 (int) ratioMultipliers.size() - 1);
    const float multiplier = ratioMultipliers[(size_t) rmul];
    if (std::abs (multiplier - 1.0f) > 0.01f)
        info.add (times + shortNumber (multiplier));
    if (const int cents = juce::roundToInt (instParam (slot, 1)); cents != 0)
        info.add ((cents > 0 ? "+" : "") + juce::String (cents) + "c");
    if (const float trim = instParam (slot, 2); std::abs (trim - 1.0f) > 0.01f)
        info.add (juce::String (juce::roundToInt (trim * 100.0f)) + "%");

    if (inked)
    {
        // Over a per-instance line the number rises into the room under the
        // wave name, so the two keep a clear row between them at any size.
        const float lift = info.isEmpty() ? 0.0f : 2.0f;
        g.setColour (ink);
        g.setFont (Theme::font (17.0f, true));
        g.drawText (juce::String (def + 1), juce::Rectangle<float> (x, y + 1.0f - lift, 68.0f, 42.0f), juce::Justification::centred,
                    false);
    }
    if (! info.isEmpty() && inked)
    {
        g.setColour (ink.withAlpha ((juce::uint8) 0xcc));
        g.setFont (Theme::font (9.0f, false));
        g.drawFittedText (info.joinIntoString (" "), Geo::infoArea (Geo::cellOf (inst), out >= 0), juce::Justification::centred, 1, 0.75f);
    }

    if (cloned && onBody)
    {
        g.setColour (ink.withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (x + 53.3f, y + 5.75f, 7.0f, 4.5f, 2.2f, 1.2f);
        g.drawRoundedRectangle (x + 57.7f, y + 5.75f, 7.0f, 4.5f, 2.2f, 1.2f);
    }

    if (out >= 0)
    {
        const juce::Rectangle<float> badge { x + 52.0f, y + 27.0f, 13.0f, 12.0f };
        if (touches (g, badge))
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
            g.fillRoundedRectangle (badge, 3.0f);
        }
        if (inked)
        {
            g.setColour (ink);
            g.setFont (Theme::font (9.5f, true));
            g.drawText (outName (out), badge, juce::Justification::centred, false);
        }
    }

    const float port = hoverInst == slot ? 13.0f : 11.0f;
    const auto portArea = juce::Rectangle<float> (port, port).withCentre ({ x + 34.0f, y + 42.0f });
    if (touches (g, portArea.expanded (1.0f)))
    {
        g.setColour (Theme::bg);
        g.fillEllipse (portArea);
        g.setColour (white);
        g.drawEllipse (portArea, 2.0f);
    }
}

void Matrix::drawGesture (juce::Graphics& g) const
{
    const auto& layout = state.layout();

    if (mode == pullingWire && Geo::isUsed (layout, source))
    {
        const auto port = Geo::portOf (Geo::cellOf (layout.insts[(size_t) source]));
        juce::Path pulled;
        pulled.startNewSubPath (port);
        pulled.cubicTo (port.x, port.y + 50.0f, mouse.x, mouse.y - 50.0f, mouse.x, mouse.y);
        g.setColour (Theme::wire);
        strokeDashed (g, pulled, 2.0f, 5.0f, 4.0f);
    }

    if (dropDef >= 0 && dropCell.x >= 0)
    {
        const int target = Geo::instOnCell (layout, dropCell);
        if (target >= 0 && Geo::defOf (layout.insts[(size_t) target]) != dropDef)
        {
            const auto block = Geo::blockRect (dropCell);
            const auto hint = block.expanded (3.0f);
            g.setColour (Theme::text.withAlpha ((juce::uint8) 0x24));
            g.fillRoundedRectangle (hint, 8.0f);
            g.setColour (Theme::text.withAlpha ((juce::uint8) 0xd9));
            drawDashedRoundedRect (g, hint, 8.0f, 1.5f, 4.0f, 3.0f);
            // On a backing of its own: what lies under it may be light.
            const auto label = Geo::replaceLabelArea (mouse, getApproximateScaleFactorForComponent (this));
            g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xf2));
            g.fillRoundedRectangle (label.toFloat(), 4.0f);
            g.setColour (Theme::text.withAlpha ((juce::uint8) 0xd9));
            g.setFont (Theme::font (10.0f, true));
            g.drawFittedText ("Replace with op " + juce::String (dropDef + 1), label, juce::Justification::centred, 2, 0.85f);
        }
    }

    if (mode == pressingBlock && moved && source >= 0)
    {
        const juce::Rectangle<float> ghost { mouse.x - 34.0f, mouse.y - 21.0f, 68.0f, 42.0f };
        g.setColour (Theme::text.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (ghost, 6.0f);
        g.setColour (Theme::text.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (ghost, 6.0f, 1.2f);
    }
}
} // namespace OV::UI

/*
 * Paints the root's background either from a table of gradient steps, one per device pixel, or by
 * handing it to paintRootBackground. Each paint reads the physical pixel scale. When the scale or
 * the device size differs from the one the steps were learnt for, FillReplay relearns both the
 * steps and the colour table; otherwise it relearns only the colour table for the current morph.
 * Each shown rectangle is then filled from blended colours into a reusable RGB tile and copied to
 * the display. The rest of the clip goes to paintRootBackground. The scale, width and height
 * members record what the steps were learnt for.
 */
#include "ui/RootBackdrop.h"

#include "ui/FillReplay.h"
#include "ui/LayerCache.h"
#include "ui/Root.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
void RootBackdrop::paint (juce::Graphics& g, const juce::Component& root, juce::Colour morph, const juce::RectangleList<int>& shows)
{
    // The root's size in device pixels, rounded up; 1280 x 800 at a scale of 1.5 gives 1920 x
    // 1200.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = (int) std::ceil ((float) root.getWidth() * s), h = (int) std::ceil ((float) root.getHeight() * s);
    // The fill that FillReplay learns from, in root coordinates: rootGradient over the whole local
    // bounds. The scale transform carries it to device pixels.
    const auto gradientFill = [&root, morph] (juce::Graphics& l)
    {
        l.setGradientFill (rootGradient (morph));
        juce::Path all;
        all.addRectangle (root.getLocalBounds().toFloat());
        l.fillPath (all);
    };
    const auto transform = juce::AffineTransform::scale (s);
    // Learnt where the root's pixels lie on the display's own.
    bool learnt = s > 0.0f && pixelFraction (root, s).isOrigin();
    // The steps are relearnt only when the geometry changed. A failed learn resets scale to 0,
    // which no positive scale matches, so the next paint tries again.
    if (learnt && (s != scale || w != width || h != height))
    {
        // The steps come with this colour's table.
        learnt = FillReplay::learnGradient (transform, gradientFill, { w, h }, colours, &steps);
        scale = learnt ? s : 0.0f;
        width = w;
        height = h;
    }
    else if (learnt)
    {
        // The geometry is unchanged, so only the colour table is relearnt for this morph; an empty
        // size and a null steps pointer skip the per-pixel table.
        learnt = FillReplay::learnGradient (transform, gradientFill, {}, colours, nullptr);
    }
    // An empty colour table counts as a failure, which also keeps `last` below from wrapping.
    learnt = learnt && ! colours.empty();
    learntLast = learnt;
    if (! learnt)
    {
        // This paints the whole clip the renderer's way.
        paintRootBackground (g, morph);
        return;
    }

    // Each step's pixel, over the plain colour as the renderer blends it.
    blended.resize (colours.size());
    // The tile is opaque RGB, so each step's colour is composited over Theme::bg here rather than
    // by the renderer.
    for (std::size_t i = 0; i < colours.size(); ++i)
    {
        blended[i] = Theme::bg.getPixelARGB();
        blended[i].blend (colours[i]);
    }
    // Step indices past the colour table are clamped to its last entry.
    const auto last = blended.size() - 1;
    const auto clip = g.getClipBounds();
    // Elsewhere (under a panel that paints over it) as the renderer paints it.
    juce::RectangleList<int> elsewhere (clip);
    // The part of the clip left to the renderer: everything outside `shows`.
    elsewhere.subtract (shows);

    // Restores the opacity and resampling quality changed below once the tiles are drawn.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (const auto& shown : shows)
    {
        const auto area = shown.getIntersection (clip);
        // Areas outside the clip are skipped.
        if (area.isEmpty() || ! g.clipRegionIntersects (area))
            continue;
        // The area in device pixels, rounded outwards and kept inside the learnt w x h, so every
        // step index read below lies in the table. At s = 1.5, x from 10 to 20 becomes 15 to 30.
        const auto part = (area.toFloat() * s).getSmallestIntegerContainer().getIntersection ({ w, h });
        if (part.isEmpty())
            continue;
        // The tile only ever grows, to the largest part seen in each direction, and is reused
        // across paints.
        if (tile.getWidth() < part.getWidth() || tile.getHeight() < part.getHeight())
            tile = juce::Image (juce::Image::RGB, std::max (tile.getWidth(), part.getWidth()), std::max (tile.getHeight(), part.getHeight()),
                                false, juce::SoftwareImageType());
        {
            // The scope ends the write access before the tile is drawn.
            const juce::Image::BitmapData out (tile, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < part.getHeight(); ++y)
            {
                // The steps are stored row by row, w per row: this points at row part.y + y,
                // column part.x.
                const auto* step = steps.data() + (std::size_t) (part.getY() + y) * (std::size_t) w + (std::size_t) part.getX();
                auto* line = out.getLinePointer (y);
                for (int x = 0; x < part.getWidth(); ++x, line += out.pixelStride)
                    reinterpret_cast<juce::PixelRGB*> (line)->set (blended[std::min<std::size_t> (step[x], last)]);
            }
        }
        // A whole pixel step from the tile to the display: copied, not
        // resampled.
        g.drawImageTransformed (tile.getClippedImage ({ part.getWidth(), part.getHeight() }),
                                juce::AffineTransform::translation ((float) part.getX(), (float) part.getY()).scaled (1.0f / s));
    }
    // reduceClipRegion returns false when nothing of `elsewhere` is left in the clip; the fill is
    // then skipped.
    if (! elsewhere.isEmpty() && g.reduceClipRegion (elsewhere))
        paintRootBackground (g, morph);
}
} // namespace OV::UI

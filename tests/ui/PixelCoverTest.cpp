// The cover decides where a moving dot may be drawn over a kept picture: a
// pixel it leaves unmarked must be one the part leaves unchanged over any
// picture, or a dot would show through what is drawn over it.
#include "ui/PixelCover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using OV::UI::PixelCover;
using Draw = std::function<void (juce::Graphics&)>;

// Faint, soft-edged and half-pixel fills: the ones most likely to change a
// pixel over some pictures while looking empty.
const std::vector<Draw>& parts()
{
    // Built once and kept, so every scale and seed below draws the same three parts in the same
    // order. A part's position in the list is the number it is marked with.
    static const std::vector<Draw> all {
        [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 2));
            juce::Path p;
            p.startNewSubPath (3.3f, 4.7f);
            p.cubicTo (20.0f, 40.0f, 40.0f, 2.0f, 60.2f, 35.1f);
            g.strokePath (p, juce::PathStrokeType (1.2f));
        },
        [] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0x07ffffffu));
            g.fillRoundedRectangle (10.3f, 12.6f, 30.0f, 18.2f, 6.0f);
        },
        [] (juce::Graphics& g)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x33ff8040u), 20.0f, 20.0f, juce::Colour (0x01000000u), 50.0f, 30.0f, true));
            g.fillEllipse (18.4f, 9.9f, 37.0f, 29.5f);
        },
    };
    return all;
}

// Makes an opaque picture of pseudo-random colours. A fixed seed gives the same picture on every
// run, and forcing the alpha bits to full gives the parts an opaque base to blend over.
juce::Image noise (int w, int h, juce::uint32 seed)
{
    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Random random ((juce::int64) seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

TEST (PixelCover, EveryPixelAPartChangesOverAnyPictureIsMarked)
{
    constexpr int w = 72, h = 48;
    for (const float scale : { 1.0f, 1.25f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The 0.4 px shift moves edges off the pixel grid, so antialiased edge pixels appear at
        // every scale, including 1 and 2.
        const auto t = juce::AffineTransform::scale (scale).translated (0.4f, 0.0f);
        // One pixel is added past the rounded-up size, so nothing the shift pushes right falls off
        // the image. At 1.25 the size is ceil(90) + 1 by ceil(60) + 1, which is 91 by 61.
        const int sw = (int) std::ceil ((float) w * scale) + 1, sh = (int) std::ceil ((float) h * scale) + 1;
        // The scratch is created cleared, so before the first part it holds nothing but
        // transparent pixels.
        juce::Image scratch (juce::Image::ARGB, sw, sh, true, juce::SoftwareImageType());
        PixelCover cover;
        cover.reset (sw, sh);
        for (size_t i = 0; i < parts().size(); ++i)
        {
            {
                juce::Graphics g (scratch);
                g.addTransform (t);
                parts()[i] (g);
            }
            // Parts are filed in index order, so where they overlap the later index is the one the
            // cover reports as lastPart. The check below relies on this.
            cover.markPart (scratch, scratch.getBounds(), (int) i);
        }
        // Marking leaves the scratch clear for the next part.
        const juce::Image::BitmapData cleared (scratch, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                ASSERT_EQ (*reinterpret_cast<const juce::uint32*> (cleared.getPixelPointer (x, y)), 0u);

        int changed = 0;
        for (const juce::uint32 seed : { 1u, 2u, 3u })
            for (size_t i = 0; i < parts().size(); ++i)
            {
                // Each seed and part gets a fresh noise picture and its own copy. That way a
                // changed pixel is charged to exactly one part.
                auto picture = noise (sw, sh, seed);
                const auto before = picture.createCopy();
                {
                    juce::Graphics g (picture);
                    g.addTransform (t);
                    parts()[i] (g);
                }
                // Any pixel that differs after the part is drawn is one this part changed over
                // this picture. The cover must have filed it under this part or a later one, hence
                // lastPart >= i.
                for (int y = 0; y < sh; ++y)
                    for (int x = 0; x < sw; ++x)
                        if (picture.getPixelAt (x, y) != before.getPixelAt (x, y))
                        {
                            ++changed;
                            ASSERT_GE (cover.within ({ x, y, 1, 1 }).lastPart, (int) i) << "part " << i << " changed " << x << ", " << y;
                        }
            }
        // Without a floor on the count, parts that drew almost nothing would let the loop above
        // pass having asserted nothing.
        EXPECT_GT (changed, 100);
    }
}

TEST (PixelCover, TellsTheLastPartAndTheLayerOverThem)
{
    juce::Image scratch (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    PixelCover cover;
    cover.reset (40, 20);
    // The temporary Graphics is destroyed at the end of the statement, so the fill is complete
    // before markPart reads the scratch. The fill uses the Graphics default colour, which is
    // opaque.
    const auto fill = [&] (juce::Rectangle<int> r) { juce::Graphics (scratch).fillRect (r); };

    fill ({ 0, 0, 20, 20 });
    cover.markPart (scratch, scratch.getBounds(), 3);
    // Part 7 covers x 10..29 and overlaps the right half of part 3 (x 0..19). Where both lie, 7 is
    // reported.
    fill ({ 10, 0, 20, 20 });
    cover.markPart (scratch, scratch.getBounds(), 7);
    // Only what lies within the area asked for is filed.
    fill ({ 30, 0, 10, 10 });
    // The scratch rows 5..9 at x 30..39 are filled, but the area passed covers only rows 0..4, so
    // only that strip counts as over.
    cover.markOver (scratch, { 30, 0, 10, 5 });

    struct Case
    {
        juce::Rectangle<int> area;
        int lastPart;
        bool over;
    };
    // Case {32, 6} sits in the filled rows left out of the area, so it reports neither parts nor
    // over. Case {28, 0, 4, 4} spans part 7's last columns (28, 29) and the over strip (30, 31),
    // so it reports both. An area wholly off the image reports -1 and false.
    for (const auto& c : { Case { { 0, 0, 5, 5 }, 3, false }, Case { { 5, 5, 10, 2 }, 7, false }, Case { { 32, 1, 2, 2 }, -1, true },
                           Case { { 32, 6, 2, 2 }, -1, false }, Case { { 28, 0, 4, 4 }, 7, true }, Case { { -5, -5, 3, 3 }, -1, false } })
    {
        const auto summary = cover.within (c.area);
        EXPECT_EQ (summary.lastPart, c.lastPart) << c.area.toString();
        EXPECT_EQ (summary.over, c.over) << c.area.toString();
    }
}
} // namespace

/*
 * Builds and reads a per-pixel map of which drawing part covers each pixel. Each part is drawn
 * alone onto an ARGB image; markPart or markOver then records that image's non-transparent pixels
 * and clears them, so the next part can be drawn onto the same image. reset must come first, to
 * size the map.
 */
#include "ui/PixelCover.h"

#include <algorithm>

namespace OV::UI
{
void PixelCover::reset (int w, int h)
{
    width = std::max (0, w);
    height = std::max (0, h);
    cells.assign ((size_t) width * (size_t) height, std::uint16_t {});
}

template <typename Mark>
void PixelCover::mark (juce::Image& drawn, juce::Rectangle<int> area, Mark markPixel)
{
    // The area is clipped to both the map and the image; a non-ARGB image is ignored, because its
    // pixels are read as 32-bit words.
    area = area.getIntersection ({ std::min (width, drawn.getWidth()), std::min (height, drawn.getHeight()) });
    if (area.isEmpty() || drawn.getFormat() != juce::Image::ARGB)
        return;
    const juce::Image::BitmapData data (drawn, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        auto* pixel = reinterpret_cast<std::uint32_t*> (data.getLinePointer (y));
        auto* cell = cells.data() + (size_t) (area.getY() + y) * (size_t) width + (size_t) area.getX();
        for (int x = 0; x < area.getWidth(); ++x)
            if (pixel[x] != 0u)
            {
                markPixel (cell[x]);
                pixel[x] = 0u;
            }
    }
}

void PixelCover::markPart (juce::Image& drawn, juce::Rectangle<int> area, int part)
{
    // part + 1 is stored, so 0 can mean no part; it is clamped below overBit, so a negative part
    // stores 1 and any part above 32766 stores 32767.
    const auto value = (std::uint16_t) std::clamp (part + 1, 1, (int) overBit - 1);
    // Parts come in drawing order: the later one is the last drawn there.
    mark (drawn, area, [value] (std::uint16_t& cell) { cell = (std::uint16_t) ((cell & overBit) | value); });
}

void PixelCover::markOver (juce::Image& drawn, juce::Rectangle<int> area)
{
    mark (drawn, area, [] (std::uint16_t& cell) { cell = (std::uint16_t) (cell | overBit); });
}

PixelCover::Summary PixelCover::within (juce::Rectangle<int> area) const
{
    Summary summary;
    area = area.getIntersection ({ width, height });
    unsigned last = 0, any = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* cell = cells.data() + (size_t) y * (size_t) width;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The low 15 bits hold part + 1, so an unmarked area gives a lastPart of -1.
            last = std::max (last, (unsigned) (cell[x] & (overBit - 1)));
            any |= cell[x];
        }
    }
    summary.lastPart = (int) last - 1;
    summary.over = (any & overBit) != 0;
    return summary;
}
} // namespace OV::UI

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace OV::UI
{
// What of a picture is drawn over each of its pixels: the last of its parts,
// numbered in drawing order, and whether a layer over all of them is. It is
// learnt pixel by pixel from each part drawn alone over a transparent image:
// a pixel a fill leaves transparent there is one it leaves unchanged over any
// picture, so a spot no later part marks shows the parts before it as they
// are drawn.
class PixelCover
{
public:
    // Forgets everything; the map covers width x height pixels.
    void reset (int width, int height);
    // Files the pixels of `drawn` within `area` that are not transparent
    // under `part` (parts in drawing order), or under the layer over them
    // all, and clears them in `drawn` for the next part.
    void markPart (juce::Image& drawn, juce::Rectangle<int> area, int part);
    void markOver (juce::Image& drawn, juce::Rectangle<int> area);

    struct Summary
    {
        int lastPart = -1;
        bool over = false;
    };
    // The last part and whether the layer over them reach any pixel of the area.
    Summary within (juce::Rectangle<int> area) const;

private:
    template <typename Mark>
    void mark (juce::Image& drawn, juce::Rectangle<int> area, Mark markPixel);

    static constexpr std::uint16_t overBit = 1u << 15;
    int width = 0, height = 0;
    // Per pixel: the last part + 1 in the low bits, 0 where none; overBit.
    std::vector<std::uint16_t> cells;
};
} // namespace OV::UI

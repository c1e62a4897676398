#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace OV::UI
{
// Which parts of a picture, numbered in the order they are drawn, reach each
// small square of it. A spot where nothing is drawn after a given part shows
// that part over whatever came before it.
class ReachGrid
{
public:
    // Forgets every part; the grid covers width x height.
    void reset (int width, int height);
    // Parts are added in drawing order; `reach` holds everything the part draws.
    void add (juce::Rectangle<float> reach, int part);
    // The last part reaching any square the area touches, -1 where none does.
    int lastIn (juce::Rectangle<int> area) const;

private:
    struct Span
    {
        int from, to;
    };
    Span columnsOf (float left, float right) const;
    Span rowsOf (float top, float bottom) const;

    int columns = 0, rows = 0;
    std::vector<std::int16_t> last;
};
} // namespace OV::UI

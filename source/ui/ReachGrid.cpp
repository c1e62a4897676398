/*
 * Records, for each 2-pixel square of a picture, the highest-numbered part whose reach rectangle
 * touches it. reset sizes the grid, add records each part's rectangle and lastIn answers for an
 * area. Because it works from whole rectangles rather than drawn pixels, a square can list a part
 * that leaves it untouched.
 */
#include "ui/ReachGrid.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
namespace
{
    constexpr int cell = 2;

    // Squares are clamped to the grid, so anything beyond its edge counts as
    // reaching the edge: an answer may be too cautious, never too bold.
    int squareOf (float v, int count)
    {
        return std::clamp ((int) std::floor (v / (float) cell), 0, count - 1);
    }
} // namespace

void ReachGrid::reset (int width, int height)
{
    // This rounds up: a width of 5 gives 3 columns, and even a zero size keeps one square.
    columns = std::max (1, (width + cell - 1) / cell);
    rows = std::max (1, (height + cell - 1) / cell);
    // -1 marks a square that no part reaches.
    last.assign ((size_t) (columns * rows), -1);
}

ReachGrid::Span ReachGrid::columnsOf (float left, float right) const
{
    return { squareOf (left, columns), squareOf (right, columns) };
}

ReachGrid::Span ReachGrid::rowsOf (float top, float bottom) const
{
    return { squareOf (top, rows), squareOf (bottom, rows) };
}

void ReachGrid::add (juce::Rectangle<float> reach, int part)
{
    if (last.empty())
        return;
    const auto xs = columnsOf (reach.getX(), reach.getRight());
    const auto ys = rowsOf (reach.getY(), reach.getBottom());
    const auto value = (std::int16_t) std::clamp (part, 0, 32767);
    for (int y = ys.from; y <= ys.to; ++y)
        for (int x = xs.from; x <= xs.to; ++x)
        {
            auto& square = last[(size_t) (y * columns + x)];
            // Max keeps the highest part, so adding a lower one later leaves the square unchanged.
            square = std::max (square, value);
        }
}

int ReachGrid::lastIn (juce::Rectangle<int> area) const
{
    // Before reset, every part is treated as reaching, which is the cautious answer.
    if (last.empty())
        return 32767;
    // The right and bottom edges count as touching their own square, so an area from 0 to 4 covers
    // squares 0 to 2.
    const auto xs = columnsOf ((float) area.getX(), (float) area.getRight());
    const auto ys = rowsOf ((float) area.getY(), (float) area.getBottom());
    int result = -1;
    for (int y = ys.from; y <= ys.to; ++y)
        for (int x = xs.from; x <= xs.to; ++x)
            result = std::max (result, (int) last[(size_t) (y * columns + x)]);
    return result;
}
} // namespace OV::UI

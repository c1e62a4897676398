/*
 * Places every piece of the routing matrix in fixed panel coordinates and answers hit tests
 * against the same shapes the painter draws. Layout values are clamped through cellOf, outOf and
 * defOf before they position anything, so a patch with out-of-range fields still lands on the
 * grid. Wire paths are cubic curves built from block, port and bus positions; the wire hit tests
 * measure the distance from the pointer to each drawn path. wireAt searches links first and lets
 * an output wire win only when it is strictly closer, so ties go to the link.
 */
#include "ui/MatrixGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace OV::UI::MatrixGeometry
{
namespace
{
    // The grid starts at (16, 10) with 76 x 50 cells; a 68 x 42 block sits 4 px in from its cell
    // on each side, which is why blockRect adds 20 and 14.
    constexpr float gridX = 16.0f, gridY = 10.0f, cellW = 76.0f, cellH = 50.0f;
    constexpr float blockW = 68.0f, blockH = 42.0f;

    // Uses floor rather than truncation, so a point just left of or above the origin gives -1, not
    // column 0. Example: v = 10, origin 16, size 76 gives floor(-0.08) = -1, so the result is -1.
    int cellIndex (float v, float origin, float size)
    {
        const float k = std::floor ((v - origin) / size);
        return k >= 0.0f && k < (float) gridSize ? (int) k : -1;
    }

    const Layout::Inst& inst (const Layout& layout, int slot)
    {
        // Clamping keeps any slot, even -1 or past the end, on an existing entry.
        return layout.insts[(size_t) std::clamp (slot, 0, numInstances - 1)];
    }
} // namespace

juce::Point<int> cellOf (const Layout::Inst& i)
{
    return { std::clamp (i.col, 0, gridSize - 1), std::clamp (i.row, 0, gridSize - 1) };
}

int outOf (const Layout::Inst& i)
{
    // -1 is kept as a valid result and means the instance feeds no bus.
    return std::clamp (i.out, -1, numOutputs - 1);
}

int defOf (const Layout::Inst& i)
{
    return std::clamp (i.def, 0, numDefs - 1);
}

bool isUsed (const Layout& layout, int slot)
{
    return slot >= 0 && slot < numInstances && layout.insts[(size_t) slot].used;
}

bool isDrawnLink (const Layout& layout, int slot)
{
    if (slot < 0 || slot >= numLinks)
        return false;
    const auto& link = layout.links[(size_t) slot];
    // A link whose either end is unused is treated as absent, so it is neither drawn nor hit.
    return link.used && isUsed (layout, link.from) && isUsed (layout, link.to);
}

juce::Rectangle<float> blockRect (juce::Point<int> cell)
{
    // Example: cell (2, 1) gives x = 20 + 152 = 172, y = 14 + 50 = 64.
    return { 20.0f + cellW * (float) cell.x, 14.0f + cellH * (float) cell.y, blockW, blockH };
}

juce::Point<float> portOf (juce::Point<int> cell)
{
    const auto block = blockRect (cell);
    return { block.getX() + blockW / 2.0f, block.getBottom() };
}

juce::Rectangle<float> busRect (int out)
{
    // Buses are 141 wide on a 153 pitch; busCentre's 90.5 is 20 plus half of 141.
    return { 20.0f + 153.0f * (float) out, 420.0f, 141.0f, 32.0f };
}

float busCentre (int out)
{
    return 90.5f + 153.0f * (float) out;
}

juce::Rectangle<float> ringRect()
{
    return { 200.0f, 482.0f, 240.0f, 28.0f };
}

juce::Rectangle<int> infoArea (juce::Point<int> cell, bool carrier)
{
    const auto block = blockRect (cell).toNearestInt();
    // The badge starts 52 in; the port circle, with its hover size and
    // outline, reaches 34.5 down.
    return { block.getX() + 4, block.getY() + 26, carrier ? 47 : 60, 9 };
}

juce::Rectangle<float> hiddenByDrag (juce::Point<float> pointer, float scale)
{
    // A zero or negative scale is taken as 1 so the division below stays finite.
    const float s = scale > 0.0f ? scale : 1.0f;
    const juce::Rectangle<float> image { pointer.x - 34.0f, pointer.y - 21.0f, 68.0f / s, 42.0f / s };
    return image.getUnion ({ pointer.x, pointer.y, 12.0f / s, 20.0f / s });
}

juce::Rectangle<int> replaceLabelArea (juce::Point<float> pointer, float scale)
{
    const auto hidden = hiddenByDrag (pointer, scale).getSmallestIntegerContainer();
    const juce::Rectangle<int> panel { 0, 0, 640, 524 };
    // Centred 10 px below the hidden area (a 3 px gap plus half the 14 px height) and kept 4 px
    // inside the panel.
    return juce::Rectangle<int> (114, 14)
        .withCentre ({ hidden.getCentreX(), hidden.getBottom() + 3 + 7 })
        .constrainedWithin (panel.reduced (4));
}

juce::Point<int> cellAt (juce::Point<float> p)
{
    const int col = cellIndex (p.x, gridX, cellW), row = cellIndex (p.y, gridY, cellH);
    if (col < 0 || row < 0)
        return { -1, -1 };
    return { col, row };
}

int instOnCell (const Layout& layout, juce::Point<int> cell)
{
    // Scanning from slot 0 makes the lowest used slot on the cell the one found, matching what is
    // drawn.
    for (int slot = 0; slot < numInstances; ++slot)
        if (layout.insts[(size_t) slot].used && cellOf (layout.insts[(size_t) slot]) == cell)
            return slot;
    return -1;
}

int instAt (const Layout& layout, juce::Point<float> p)
{
    const auto cell = cellAt (p);
    if (cell.x < 0)
        return -1;
    // The 4-pixel margin round a block belongs to no block.
    if (! blockRect (cell).contains (p))
        return -1;
    return instOnCell (layout, cell);
}

int portAt (const Layout& layout, juce::Point<float> p)
{
    // Slot order: of two instances on one cell the lowest is the one drawn.
    for (int slot = 0; slot < numInstances; ++slot)
        if (layout.insts[(size_t) slot].used && portOf (cellOf (layout.insts[(size_t) slot])).getDistanceFrom (p) < portRadius)
            return slot;
    return -1;
}

int busAt (juce::Point<float> p)
{
    for (int out = 0; out < numOutputs; ++out)
        if (busRect (out).contains (p))
            return out;
    return -1;
}

bool onRing (juce::Point<float> p)
{
    return ringRect().contains (p);
}

juce::Path outputWirePath (const Layout& layout, int slot)
{
    const auto& i = inst (layout, slot);
    const auto cell = cellOf (i);
    // Starts 4 px below the port so the wire clears the port circle.
    const auto start = portOf (cell).translated (0.0f, 4.0f);
    // The eight columns arrive spread across the bus, 4 pixels apart.
    const juce::Point<float> end { busCentre (std::max (outOf (i), 0)) + 4.0f * ((float) cell.x - 3.5f), busBase };
    // Both control points sit 60% of the vertical drop from their ends, giving a vertical start
    // and end.
    const float t = 0.6f * (busBase - start.y);
    juce::Path path;
    path.startNewSubPath (start);
    path.cubicTo (start.x, start.y + t, end.x, busBase - t, end.x, end.y);
    return path;
}

juce::Path linkPath (const Layout& layout, int from, int to)
{
    const auto a = blockRect (cellOf (inst (layout, from)));
    const auto b = blockRect (cellOf (inst (layout, to)));
    juce::Path path;

    if (from == to)
    {
        // A loop round the left of the block, ending just above it; in the
        // first column there is no room on the left, so it goes round the right.
        const bool right = cellOf (inst (layout, from)).x == 0;
        // The loop swings 40 px beyond the block's side.
        const float side = right ? a.getRight() + 40.0f : a.getX() - 40.0f;
        path.startNewSubPath (a.getCentreX(), a.getBottom() + 2.0f);
        path.cubicTo (side, a.getBottom() + 34.0f, side, a.getY() - 34.0f, a.getCentreX() + (right ? 8.0f : -8.0f), a.getY() - 3.0f);
        return path;
    }

    const juce::Point<float> start { a.getCentreX(), a.getBottom() + 4.0f };
    const juce::Point<float> end { b.getCentreX(), b.getY() - 3.0f };
    const float dy = end.y - start.y, dx = std::abs (b.getCentreX() - a.getCentreX());
    path.startNewSubPath (start);

    if (dy > 30.0f && dx < 10.0f)
    {
        // Further down the same column: bow out to the right instead of
        // crossing the blocks between.
        path.cubicTo (a.getX() + 90.0f, start.y + 12.0f, a.getX() + 90.0f, end.y - 12.0f, end.x + 6.0f, end.y);
    }
    else if (dy > -4.0f)
    {
        // A floor of 14 keeps short or level links curved: with dy = 20, k is 14 rather than 10.
        const float k = std::max (dy / 2.0f, 14.0f);
        path.cubicTo (start.x, start.y + k, end.x, end.y - k, end.x, end.y);
    }
    else
    {
        // An upward link curves down and back up through 60 px control offsets; within one column
        // they are shifted 60 px left so the curve bows sideways.
        const float o = dx < 10.0f ? -60.0f : 0.0f;
        path.cubicTo (start.x + o, start.y + 60.0f, end.x + o, end.y - 60.0f, end.x, end.y);
    }
    return path;
}

float distanceTo (const juce::Path& path, juce::Point<float> p)
{
    // The nearest-point search answers with the distance along the path; the
    // distance that matters is to the point it found.
    juce::Point<float> nearest;
    // The 1.0 tolerance sets how finely the curve is flattened for the search.
    path.getNearestPoint (p, nearest, {}, 1.0f);
    return nearest.getDistanceFrom (p);
}

namespace
{
    // The nearest drawn link strictly within `reach` (slot order breaks ties)
    // and its distance.
    std::pair<int, float> nearestLink (const Layout& layout, juce::Point<float> p, float reach)
    {
        // Starting from `reach` means only links strictly closer than it replace the -1 result.
        std::pair<int, float> best { -1, reach };
        for (int l = 0; l < numLinks; ++l)
        {
            if (! isDrawnLink (layout, l))
                continue;
            const auto& link = layout.links[(size_t) l];
            const float d = distanceTo (linkPath (layout, link.from, link.to), p);
            if (d < best.second)
                best = { l, d };
        }
        return best;
    }
} // namespace

Selection wireAt (const Layout& layout, juce::Point<float> p)
{
    const auto [link, linkDistance] = nearestLink (layout, p, wireReach);
    Selection best { link >= 0 ? Selection::Link : Selection::None, link };
    // With no link hit, output wires must still beat wireReach itself.
    float bestDistance = link >= 0 ? linkDistance : wireReach;
    // Output wires come second: on a tie the link keeps the hit.
    for (int slot = 0; slot < numInstances; ++slot)
    {
        const auto& i = layout.insts[(size_t) slot];
        // Unused instances and those with no bus have no output wire to hit.
        if (! i.used || outOf (i) < 0)
            continue;
        const float d = distanceTo (outputWirePath (layout, slot), p);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = { Selection::OutputWire, slot };
        }
    }
    return best;
}

int linkNear (const Layout& layout, juce::Point<float> p, float reach)
{
    return nearestLink (layout, p, reach).first;
}
} // namespace OV::UI::MatrixGeometry

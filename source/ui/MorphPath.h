#pragma once

#include "model/Routing.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace OV::UI
{
// The morph path's geometry, shared by the pad (recording, point edits) and the
// panel (ready-made shapes). Plain functions: no layout, no processor.
namespace MorphPath
{
    // Evenly spaced times in path order. A cycle wraps from the last point back
    // to the first, so it leaves room for that last step (t = i / n); an
    // envelope ends on its last point (t = i / (n - 1)).
    void space (std::vector<PathPoint>& path, bool cycle);

    // Indices of the recorded positions worth keeping, rising, the first and
    // the last always among them: a Ramer-Douglas-Peucker pass at a tolerance
    // of 0.02 pad units, loosened by 1.6 until no more than `limit` remain.
    std::vector<int> simplify (const std::vector<juce::Point<float>>& positions, int limit);

    // Shapes 1 to 5 ("Square", "Circle", "Figure 8", "Zigzag", "A to D"), each
    // point at t 0; any other id gives an empty path.
    std::vector<PathPoint> shape (int id);
    extern const juce::StringArray shapeNames;
} // namespace MorphPath
} // namespace OV::UI

/*
 * Reads the engine's scope ring and turns it into a drawable trace. read copies the ring and
 * returns the write index, triggerStart uses that index to find a start point, and trace builds
 * the path from that point. Every index is wrapped into the ring, so any start or offset is valid.
 */
#include "ui/Scope.h"

#include <algorithm>
#include <cmath>

namespace OV::UI::Scope
{
namespace
{
    int wrap (int index)
    {
        // This wraps negative indices as well: -1 becomes size - 1.
        return ((index % size) + size) % size;
    }
} // namespace

int read (const Engine& engine, Ring& ring)
{
    // The write index is taken before the copy.
    const int position = wrap (writeIndex (engine));
    for (int i = 0; i < size; ++i)
        ring[(size_t) i] = sample (engine, i);
    return position;
}

int triggerStart (const Ring& ring, int writeIndex)
{
    // The search starts lag samples behind the writer.
    const int s = wrap (writeIndex - lag);
    for (int k = 0; k < searchLength; ++k)
    {
        const float a = ring[(size_t) wrap (s + k)];
        const float b = ring[(size_t) wrap (s + k + 1)];
        // A rising crossing is a negative sample followed by a non-negative one; the start is the
        // negative sample.
        if (a < 0.0f && b >= 0.0f)
            return wrap (s + k);
    }
    // With no crossing in the window, the trace starts at the window's start.
    return s;
}

juce::Path trace (const Ring& ring, int start, float left, float width, float top, float height)
{
    const float centre = top + height / 2.0f;
    juce::Path path;
    path.preallocateSpace (points * 3);
    for (int j = 0; j < points; ++j)
    {
        // A sample that is not a number would put the path out of any bounds.
        const float raw = ring[(size_t) wrap (start + j)];
        // A non-finite sample is drawn on the centre line.
        const float v = std::isfinite (raw) ? std::clamp (raw, -1.0f, 1.0f) : 0.0f;
        // The points are spaced width / points apart, so the last one lies a step short of left +
        // width.
        const juce::Point<float> p (left + (float) j * width / (float) points, centre - 0.45f * height * v);
        if (j == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}
} // namespace OV::UI::Scope

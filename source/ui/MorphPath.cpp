#include "ui/MorphPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace OV::UI::MorphPath
{
const juce::StringArray shapeNames { "Square", "Circle", "Figure 8", "Zigzag", "A to D" };

void space (std::vector<PathPoint>& path, bool cycle)
{
    const auto n = path.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (cycle)
            path[i].t = (float) i / (float) n;
        else
            path[i].t = n == 1 ? 0.0f : (float) i / (float) (n - 1);
    }
}

namespace
{
    float distance (juce::Point<float> a, juce::Point<float> b)
    {
        return a.getDistanceFrom (b);
    }

    // Distance of p from the segment a..b: to its foot when that falls on the
    // segment, else to the nearer end.
    float segmentDistance (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
    {
        const auto d = b - a;
        const double lengthSquared = (double) d.x * d.x + (double) d.y * d.y;
        if (lengthSquared > 0.0)
        {
            const double h = ((double) (p.x - a.x) * d.x + (double) (p.y - a.y) * d.y) / lengthSquared;
            if (h >= 0.0 && h <= 1.0)
                return distance (p, a + d * (float) h);
        }
        return std::min (distance (p, a), distance (p, b));
    }

    // One pass at tolerance `epsilon`. A stack in place of recursion: a long
    // gesture of nearly straight strokes would otherwise nest once per sample.
    // The kept set is the same; it is sorted afterwards anyway.
    std::vector<int> pass (const std::vector<juce::Point<float>>& positions, float epsilon)
    {
        const int last = (int) positions.size() - 1;
        std::vector<int> keep { 0 };
        std::vector<std::pair<int, int>> spans { { 0, last } };
        while (! spans.empty())
        {
            const auto [first, end] = spans.back();
            spans.pop_back();
            float largest = 0.0f;
            int index = -1;
            for (int i = first + 1; i < end; ++i)
            {
                const float d = segmentDistance (positions[(size_t) i], positions[(size_t) first], positions[(size_t) end]);
                // Strictly larger: on a tie the earlier index stays.
                if (index < 0 || d > largest)
                {
                    largest = d;
                    index = i;
                }
            }
            if (index >= 0 && largest > epsilon)
            {
                keep.push_back (index);
                spans.push_back ({ index, end });
                spans.push_back ({ first, index });
            }
        }
        keep.push_back (last);
        return keep;
    }
} // namespace

std::vector<int> simplify (const std::vector<juce::Point<float>>& positions, int limit)
{
    if (positions.size() < 2)
        return std::vector<int> (positions.size(), 0);

    float epsilon = 0.02f;
    auto keep = pass (positions, epsilon);
    // Loosening ends: past the pad's diagonal every inner point goes.
    while ((int) keep.size() > std::max (limit, 2))
    {
        epsilon *= 1.6f;
        keep = pass (positions, epsilon);
    }
    std::sort (keep.begin(), keep.end());
    return keep;
}

std::vector<PathPoint> shape (int id)
{
    using juce::MathConstants;
    std::vector<PathPoint> points;
    const auto add = [&points] (float x, float y) { points.push_back ({ 0.0f, x, y }); };
    switch (id)
    {
        case 1:
            add (0.08f, 0.08f);
            add (0.92f, 0.08f);
            add (0.92f, 0.92f);
            add (0.08f, 0.92f);
            break;
        case 2:
            // Starts near the A corner (up and left of the centre) and turns clockwise.
            for (int i = 0; i < 12; ++i)
            {
                const float a = MathConstants<float>::twoPi * (float) i / 12.0f - 2.356f;
                add (0.5f + 0.42f * std::cos (a), 0.5f + 0.42f * std::sin (a));
            }
            break;
        case 3:
            for (int i = 0; i < 16; ++i)
            {
                const float a = MathConstants<float>::twoPi * (float) i / 16.0f;
                add (0.5f + 0.42f * std::sin (a), 0.5f + 0.4f * std::sin (2.0f * a));
            }
            break;
        case 4:
            add (0.05f, 0.05f);
            add (0.95f, 0.3f);
            add (0.05f, 0.55f);
            add (0.95f, 0.8f);
            add (0.5f, 0.95f);
            break;
        case 5:
            add (0.05f, 0.05f);
            add (0.95f, 0.95f);
            break;
        default:
            break;
    }
    return points;
}
} // namespace OV::UI::MorphPath

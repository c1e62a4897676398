/*
 * Flattens a path once into straight pieces with their lengths, so points along it are found
 * without measuring again, and keeps one filled outline (stroked or dashed) until the path or the
 * stroke settings change. setPath must be called before the other methods; it drops any kept
 * outline.
 */
#include "ui/WireShape.h"

namespace OV::UI
{
void WireShape::setPath (const juce::Path& path)
{
    // A repeated path keeps its pieces and outline; an empty path counts as taken even with no
    // pieces.
    if (path == source && (! segments.empty() || path.isEmpty()))
        return;
    source = path;
    segments.clear();
    lengths.clear();
    total = 0.0f;
    // The same walk and sums as juce::Path::getLength and getPointAlongPath.
    juce::PathFlatteningIterator i (source);
    while (i.next())
    {
        segments.emplace_back (i.x1, i.y1, i.x2, i.y2);
        lengths.push_back (segments.back().getLength());
        total += lengths.back();
    }
    kind = none;
    outline.clear();
}

juce::Point<float> WireShape::pointAt (float distance) const
{
    // Every dot of every wire is placed 40 times a second: the pieces'
    // lengths are kept rather than measured again each time.
    for (size_t i = 0; i < segments.size(); ++i)
    {
        // With lengths {3, 4} and distance 5: 5 > 3, so 2 remains and the point lies 2 along the
        // second piece.
        if (distance <= lengths[i])
            return segments[i].getPointAlongLine (distance);
        distance -= lengths[i];
    }
    // Distances past the end give the last point; an empty path gives the origin.
    return segments.empty() ? juce::Point<float>() : segments.back().getEnd();
}

const juce::Path& WireShape::stroked (const juce::PathStrokeType& type, float scale)
{
    // scaleOrOn holds the scale here and the dash length in dashed(), so kind must match too.
    if (kind != stroke || thickness != type.getStrokeThickness() || scaleOrOn != scale || joint != type.getJointStyle()
        || cap != type.getEndStyle())
    {
        outline.clear();
        type.createStrokedPath (outline, source, {}, scale);
        kind = stroke;
        thickness = type.getStrokeThickness();
        scaleOrOn = scale;
        joint = type.getJointStyle();
        cap = type.getEndStyle();
    }
    return outline;
}

const juce::Path& WireShape::dashed (float newThickness, float on, float newOff)
{
    if (kind != dash || thickness != newThickness || scaleOrOn != on || off != newOff)
    {
        outline.clear();
        const float pattern[] { on, newOff };
        juce::PathStrokeType (newThickness).createDashedStroke (outline, source, pattern, 2);
        kind = dash;
        thickness = newThickness;
        scaleOrOn = on;
        off = newOff;
    }
    return outline;
}
} // namespace OV::UI

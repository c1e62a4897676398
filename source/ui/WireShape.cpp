#include "ui/WireShape.h"

namespace OV::UI
{
void WireShape::setPath (const juce::Path& path)
{
    if (path == source && (! segments.empty() || path.isEmpty()))
        return;
    source = path;
    segments.clear();
    total = 0.0f;
    // The same walk and sums as juce::Path::getLength and getPointAlongPath.
    juce::PathFlatteningIterator i (source);
    while (i.next())
    {
        segments.emplace_back (i.x1, i.y1, i.x2, i.y2);
        total += segments.back().getLength();
    }
    kind = none;
    outline.clear();
}

juce::Point<float> WireShape::pointAt (float distance) const
{
    for (const auto& line : segments)
    {
        const auto lineLength = line.getLength();
        if (distance <= lineLength)
            return line.getPointAlongLine (distance);
        distance -= lineLength;
    }
    return segments.empty() ? juce::Point<float>() : segments.back().getEnd();
}

const juce::Path& WireShape::stroked (const juce::PathStrokeType& type, float scale)
{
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

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace OV::UI
{
// A wire's path with what costs most to work out from it: its length and the
// points along it (as JUCE's own path measuring finds them, to the bit), and
// the outline that is filled to draw it. Each piece is kept while the path and
// the stroke that made it stay the same.
class WireShape
{
public:
    // Takes the path to draw; pieces of another path are dropped.
    void setPath (const juce::Path& path);
    const juce::Path& path() const { return source; }

    float length() const { return total; }
    // The point `distance` along the path (juce::Path::getPointAlongPath).
    juce::Point<float> pointAt (float distance) const;
    // The straight pieces the path is measured along, in order.
    const std::vector<juce::Line<float>>& lines() const { return segments; }

    // The outline of the path stroked, as juce::Graphics::strokePath makes it
    // on a display of this scale.
    const juce::Path& stroked (const juce::PathStrokeType& type, float scale);
    // The outline of the path dashed (on, off) at this thickness.
    const juce::Path& dashed (float thickness, float on, float off);

private:
    juce::Path source;
    std::vector<juce::Line<float>> segments;
    std::vector<float> lengths;
    float total = 0.0f;

    juce::Path outline;
    enum Kind { none, stroke, dash } kind = none;
    float thickness = 0.0f, scaleOrOn = 0.0f, off = 0.0f;
    juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
    juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::butt;
};
} // namespace OV::UI

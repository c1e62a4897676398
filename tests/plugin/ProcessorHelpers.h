#pragma once

#include "plugin/PluginProcessor.h"

#include <vector>

namespace OV::Test
{
// Every parameter's value in its own units, in creation order.
inline std::vector<float> allParamValues (const OrvelProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.push_back (processor.getParam (ranged->paramID));
    return values;
}

inline juce::ValueTree layoutTree (const OrvelProcessor& processor) { return processor.layout.toTree(); }
} // namespace OV::Test

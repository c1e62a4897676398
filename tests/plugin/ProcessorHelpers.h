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

// One processBlock call on a cleared buffer of `channels` x `samples`, returned.
inline juce::AudioBuffer<float> runBlock (OrvelProcessor& processor, int channels, int samples, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    processor.processBlock (buffer, midi);
    return buffer;
}

inline juce::ValueTree layoutTree (const OrvelProcessor& processor) { return processor.layout.toTree(); }
} // namespace OV::Test

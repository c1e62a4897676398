#include "plugin/SettledValue.h"

#include <cmath>

namespace OV
{
namespace
{
// Each pass moves a value by about one float step. Most values need none or
// one; the worst of every float in every range Orvel has needs 104 (near the
// bottom of the morph path's length, skewed hard), so this bound is never met.
constexpr int maxPasses = 4096;

const juce::Identifier idProp { "id" };
const juce::Identifier valueProp { "value" };

// A host can push a NaN or an infinity into a parameter; written out it would
// read "nan", and turning a NaN into text is undefined inside juce::String.
// Dropping the entry instead would make the parameter fall back to its default.
float finiteValueOf (const juce::RangedAudioParameter& param, const juce::AudioProcessorValueTreeState& params)
{
    if (const auto* current = params.getRawParameterValue (param.paramID))
        if (const float value = current->load(); std::isfinite (value))
            return value;
    return param.convertFrom0to1 (param.getDefaultValue());
}
} // namespace

float settledValue (const juce::RangedAudioParameter& param, float value)
{
    float current = param.convertFrom0to1 (param.convertTo0to1 (value));
    for (int pass = 0; pass < maxPasses; ++pass)
    {
        const float next = param.convertFrom0to1 (param.convertTo0to1 (current));
        if (next == current)
            break;
        current = next;
    }
    return current;
}

void settleValues (juce::ValueTree paramTree, const juce::AudioProcessorValueTreeState& params)
{
    for (auto child : paramTree)
    {
        if (! child.hasProperty (valueProp))
            continue;
        const auto* param = params.getParameter (child.getProperty (idProp).toString());
        const auto stored = static_cast<double> (child.getProperty (valueProp));
        const bool finite = std::isfinite (stored) && std::isfinite (static_cast<float> (stored));
        if (param == nullptr)
        {
            if (! finite)
                child.setProperty (valueProp, 0.0f, nullptr);
            continue;
        }
        // The stored text stays when it already reads as the settled value, so
        // a file's own spelling of a number survives being loaded and saved.
        const float usable = finite ? static_cast<float> (stored) : finiteValueOf (*param, params);
        const float settled = settledValue (*param, usable);
        if (! finite || settled != static_cast<float> (stored))
            child.setProperty (valueProp, settled, nullptr);
    }
}
} // namespace OV

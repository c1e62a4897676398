#include "plugin/SettledValue.h"

#include "model/NumberText.h"

#include <algorithm>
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

// Whether a stored value already reads as `value`. Outside text reaches the
// tree with every exponent bounded (see XmlText.h), so where it is a number
// JUCE's reader, which the parameter tree and hosts use, takes it as this.
bool readsAs (const juce::var& stored, float value)
{
    const auto number = numberIn (stored);
    return number.has_value() && static_cast<float> (*number) == value;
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

float loadedValue (const juce::RangedAudioParameter& param, const juce::var& stored)
{
    const auto number = numberIn (stored);
    if (! number.has_value())
        return settledValue (param, param.convertFrom0to1 (param.getDefaultValue()));
    // Clamped as a double: past a float's range a value would become infinite
    // first, and where a range ends is all such a value can mean.
    const auto& range = param.getNormalisableRange();
    const double held = std::clamp (*number, (double) range.start, (double) range.end);
    return settledValue (param, static_cast<float> (held));
}

void settleValues (juce::ValueTree paramTree, const juce::AudioProcessorValueTreeState& params)
{
    for (auto child : paramTree)
    {
        if (! child.hasProperty (valueProp))
            continue;
        const auto stored = child.getProperty (valueProp);
        const auto* param = params.getParameter (child.getProperty (idProp).toString());
        if (param == nullptr)
        {
            // Kept for whoever wrote it, unless it would be saved as "nan" or
            // "inf": a NaN in memory, or a number past a float's range.
            const auto number = numberIn (stored);
            if (number.has_value() ? ! std::isfinite (static_cast<float> (*number)) : std::isnan (static_cast<double> (stored)))
                child.setProperty (valueProp, 0.0f, nullptr);
            continue;
        }
        // The stored text stays when it already reads as the settled value, so
        // a file's own spelling of a number survives being loaded and saved.
        const float settled = loadedValue (*param, stored);
        if (! readsAs (stored, settled))
            child.setProperty (valueProp, settled, nullptr);
    }
}
} // namespace OV

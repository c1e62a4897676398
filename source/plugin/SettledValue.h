#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace OV
{
// The value a parameter ends up holding when it is given `value` and then
// stored and loaded any number of times. The value tree state keeps a value
// in the parameter's own units and hands it to the parameter as a 0..1
// position, and for a skewed range that round trip can land on a neighbouring
// float; a value saved as it plays would then come back one step away. The
// result is a value the round trip leaves alone, inside the range and on its
// steps. `value` must be finite.
float settledValue (const juce::RangedAudioParameter& param, float value);

// Puts the value of every "PARAM" child of a parameter tree (a patch's
// "Params") as its parameter will hold it, in place, so what is saved loads
// back to the same value and saves again as the same text. A value that is
// not a finite number becomes the parameter's current value (its default
// when the current one is not finite either).
void settleValues (juce::ValueTree paramTree, const juce::AudioProcessorValueTreeState& params);
} // namespace OV

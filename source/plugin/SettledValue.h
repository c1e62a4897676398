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

// The value a parameter holds once a patch stores `stored` for it (text from
// a file or a host state, or a number in memory), whatever it held before:
// a number outside the range, infinite ones and those past a float's range
// included, is held at the nearer end; a NaN, and text that is not a number,
// give the parameter's default. Settled as above.
float loadedValue (const juce::RangedAudioParameter& param, const juce::var& stored);

// Puts the value of every "PARAM" child of a parameter tree (a patch's
// "Params") as its parameter will hold it (loadedValue), in place, so what is
// saved loads back to the same value and saves again as the same text. A
// value already spelled as one that reads so keeps its text. A child of no
// known parameter is left as it is unless its value reads as no finite
// number, which becomes 0, so nothing saved ever reads "nan" or "inf".
void settleValues (juce::ValueTree paramTree, const juce::AudioProcessorValueTreeState& params);
} // namespace OV

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace OV
{
// Fixed capacities shared by every subsystem.
constexpr int numVoices = 16;
constexpr int numDefs = 8;
constexpr int numInstances = 16;
constexpr int numLinks = 32;
constexpr int numOutputs = 4;
constexpr int numPaths = 5; // four outputs and the ring modulator's path
constexpr int ringPath = 4;
constexpr int numFxPerOutput = 4;
constexpr int numFxSlots = numOutputs * numFxPerOutput;
constexpr int numLfos = 2;
constexpr int maxPathPoints = 32;
constexpr int numWaves = 57;
constexpr int gridSize = 8;
constexpr int numParameters = 464;

enum FilterType
{
    filterOff = 0,
    filterLowPass,
    filterBandPass,
    filterHighPass,
    filterNotch,
    filterComb,
    filterVowel,
    numFilterTypes
};

enum FxType
{
    fxNone = 0,
    fxDrive,
    fxChorus,
    fxPhaser,
    fxDelay,
    fxReverb,
    fxBitCrusher,
    fxTiltEq,
    fxCompressor,
    numFxTypes
};

struct Division
{
    const char* name;
    float beats;
};

struct FxInfo
{
    const char* name;
    std::array<const char*, 3> params;
};

extern const std::array<const char*, numFilterTypes> filterNames;
extern const std::array<const char*, 6> lfoShapeNames;
extern const std::array<const char*, 4> lfoTargetNames;
extern const std::array<Division, 11> divisions;
extern const std::array<Division, 3> feels;
extern const std::array<FxInfo, numFxTypes> fxInfo;
extern const std::array<float, 23> ratios;
extern const std::array<float, 5> ratioMultipliers;
extern const std::array<const char*, numWaves> waveNames;

// Suffixes of an operator definition's, of one LFO's and of the morph section's
// parameters, in creation order.
extern const std::array<const char*, 8> opNames;
extern const std::array<const char*, 8> lfoNames;
extern const std::array<const char*, 18> morphNames;

namespace ParamId
{
    juce::String op (int op, const juce::String& name);
    juce::String inst (int slot, const juce::String& name);
    juce::String link (int slot);
    juce::String path (int path, const juce::String& name);
    juce::String fx (int path, int slot, const juce::String& name);
    juce::String ring (const juce::String& name);
    juce::String morph (const juce::String& name);
} // namespace ParamId

const char* outName (int index);

// The 18 tempo-synced delay times, sorted by length; built once on first call,
// safe to call from any thread (the audio thread reads it every block).
const std::vector<Division>& delayTimes();

juce::String formatSeconds (float seconds);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace OV

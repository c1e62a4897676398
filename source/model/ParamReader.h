#pragma once

#include "model/Params.h"
#include "model/Settings.h"

#include <array>
#include <atomic>

namespace OV
{
// Resolves every parameter ID once, then turns the live parameter values into a
// Settings snapshot without lookups, locks or allocation.
class ParamReader
{
public:
    // One parameter: its live value and the value to use when that is missing or
    // not finite (the parameter's default, 0 when the ID named no parameter).
    struct Ref
    {
        const std::atomic<float>* value = nullptr;
        float fallback = 0.0f;
    };

    static constexpr int numPathRefs = 16 + numLfos * 8;
    static constexpr int numFxRefs = 8;

    // "level", "pan", "drive", "ft", "cut", "res", "kt", "fenv", "fa", "fd", "fs",
    // "fr", "aa", "ad", "as", "ar", then LFO 1 and LFO 2 in lfoNames order.
    struct PathRefs
    {
        std::array<Ref, numPathRefs> refs {};
    };

    // Returns true when every ID named a parameter of the tree.
    bool bind (juce::AudioProcessorValueTreeState& tree);
    static bool bindPath (juce::AudioProcessorValueTreeState& tree, int path, PathRefs& refs);

    // Fills everything but bpm, ppq and playing; bpm is read for synced times.
    void read (Settings& out) const;
    static void readPath (const PathRefs& refs, PathSettings& out);

    // Entries whose ID named no parameter at the last bind.
    int unboundCount() const noexcept { return unbound; }

private:
    std::array<std::array<Ref, 8>, numDefs> ops {};
    std::array<std::array<Ref, 3>, numInstances> insts {};
    std::array<Ref, numLinks> links {};
    std::array<PathRefs, numOutputs> paths {};
    PathRefs ringPath {};
    std::array<std::array<std::array<Ref, numFxRefs>, numFxPerOutput>, numOutputs> fx {};
    std::array<Ref, 12> ring {};
    std::array<Ref, 18> morph {};
    Ref master {};
    Ref bend {};
    int unbound = 0;
};
} // namespace OV

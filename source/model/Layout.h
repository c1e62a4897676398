#pragma once

#include "model/Params.h"
#include "model/Routing.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <vector>

namespace OV
{
// The editable operator layout. Message thread only; the audio thread sees it
// only through compile().
struct Layout
{
    struct Inst
    {
        bool used = false;
        int def = 0;
        int col = 0;
        int row = 0;
        int out = -1; // output 0..3 fed as a carrier, -1 for a pure modulator
    };

    struct Link
    {
        bool used = false;
        int from = 0;
        int to = 0;
    };

    std::array<Inst, numInstances> insts {};
    std::array<Link, numLinks> links {};
    int numDefs = 1;
    std::array<juce::Colour, numOutputs> colours { juce::Colour (0xff8b6cffu), juce::Colour (0xff19c9b6u),
                                                   juce::Colour (0xffff7043u), juce::Colour (0xfff2c230u) };
    std::vector<PathPoint> path;
    int loopStart = -1;
    int loopEnd = -1;
    juce::String name { "Init" };

    // Lowest used slot on the cell, or -1.
    int instAt (int col, int row) const;
    int countDef (int def) const;
    bool outUsed (int out) const;

    juce::ValueTree toTree() const;
    // Resets, then reads; any tree (even an invalid one) yields a layout within range.
    void fromTree (const juce::ValueTree& tree);

    std::unique_ptr<Routing> compile() const;
};
} // namespace OV

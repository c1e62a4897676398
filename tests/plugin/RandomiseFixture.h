#pragma once

#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"
#include "plugin/RandomiseSeeds.h"

#include <map>

namespace RandomiseTest
{
using ParamValues = std::map<juce::String, float>;

// Every parameter's value in its own range, by ID.
inline ParamValues paramValues (OrvelProcessor& processor)
{
    ParamValues values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->paramID] = processor.getParam (ranged->paramID);
    return values;
}

inline juce::StringArray changedIds (const ParamValues& before, const ParamValues& after)
{
    juce::StringArray ids;
    for (auto& [id, value] : after)
        if (before.at (id) != value)
            ids.add (id);
    return ids;
}

// A clean patch with one sine carrier on each output in outs, unfiltered,
// organ-enveloped, ring modulator off, at a moderate master level; seeded
// auditions.
inline void sinePatch (OrvelProcessor& processor, std::initializer_list<int> outs, int wave = 0, float ratio = 1.0f)
{
    processor.resetParameters();
    processor.layout = OV::Layout();
    OV::Builder b (processor);
    b.def (0, wave, ratio, 0.8f, 0.0f, 0.002f, 1.0f, 1.0f, 0.1f);
    int col = 0;
    for (int out : outs)
    {
        b.inst (0, col, 5, out, 0.0f, 1.0f, 1);
        b.filt (out, OV::filterOff, 20000.0f, 0.1f, 0.0f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
        b.amp (out, 0.002f, 1.0f, 1.0f, 0.1f);
        col += 2;
    }
    processor.setParam ("rm_on", 0.0f);
    processor.setParam ("master", 0.5f);
    processor.auditionSeed = 1;
}

// The parameters levelling may rewrite after any section has written its own.
inline bool levelled (const juce::String& id)
{
    return id == "master" || id == OV::ParamId::ring ("amt") || id.matchesWildcard ("in*_trim", false)
           || id.matchesWildcard ("?_level", false);
}

inline const OV::Randomise::Profile& profileOf (OV::Randomise::Character c)
{
    return OV::Randomise::profiles()[(size_t) c - 1];
}
} // namespace RandomiseTest

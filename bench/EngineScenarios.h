#pragma once

#include "engine/Engine.h"
#include "model/Layout.h"
#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"

#include <memory>

// Whole-engine scenarios at 48 kHz in 512-sample blocks, shared by the
// benchmarks and the instruction counter.
namespace OV::Bench
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Scenario
{
    OV::Settings settings;
    OV::Layout layout;
    std::unique_ptr<OV::Routing> routing;
    std::unique_ptr<OV::Engine> engine = std::make_unique<OV::Engine>();
    int voices = 0;
    int instances = 0;

    void start()
    {
        routing = layout.compile();
        engine->prepare (rate, block);
        for (int v = 0; v < voices; ++v)
            engine->noteOn (36 + 3 * v, 0.8f, settings, *routing);
    }
};

inline void sustainEverything (OV::Settings& s)
{
    for (auto& op : s.ops)
    {
        op.s = 1.0f;
        op.level = 0.7f;
    }
    auto hold = [] (OV::PathSettings& ps) {
        ps.as = 1.0f;
        ps.fs = 0.5f;
    };
    for (auto& ps : s.paths)
        hold (ps);
    hold (s.ringPath);
}

// 16 voices x 16 instances, 32 links (16 of them feedback), every path on
// Vowel with drive and both LFOs, the ring modulator on, all 16 effect slots busy.
inline void worstCase (Scenario& sc, bool allReverb)
{
    auto& L = sc.layout;
    for (int i = 0; i < OV::numInstances; ++i)
        L.insts[(size_t) i] = OV::Layout::Inst { true, i % OV::numDefs, i % OV::gridSize, i / OV::gridSize, i % 4 };
    for (int i = 0; i < OV::numInstances; ++i)
    {
        L.links[(size_t) i] = OV::Layout::Link { true, i, i };
        L.links[(size_t) (16 + i)] = OV::Layout::Link { true, (i + 1) % OV::numInstances, i };
    }
    L.numDefs = OV::numDefs;

    auto& s = sc.settings;
    sustainEverything (s);
    for (int d = 0; d < OV::numDefs; ++d)
        s.ops[(size_t) d].wave = 18 + d;
    s.links.fill (0.3f);
    for (auto& ps : s.paths)
    {
        ps.ft = OV::filterVowel;
        ps.drive = 4.0f;
        ps.lfo[0] = OV::LfoSettings { OV::lfoSine, false, 3.0f, 1.0f, false, OV::lfoToCutoff, 0.3f };
        ps.lfo[1] = OV::LfoSettings { OV::lfoSmoothRandom, false, 1.0f, 1.0f, false, OV::lfoToPan, 0.3f };
    }
    s.ringPath.ft = OV::filterVowel;
    s.ringPath.drive = 4.0f;
    s.ring.on = true;
    s.ring.inA = 0;
    s.ring.inB = 1;
    s.ring.mix = 0.5f;
    for (int p = 0; p < OV::numOutputs; ++p)
        for (int k = 0; k < OV::numFxPerOutput; ++k)
        {
            auto& fx = s.fx[(size_t) p][(size_t) k];
            fx.type = allReverb ? OV::fxReverb : 1 + (p * 4 + k) % 8;
            fx.mix = 0.4f;
        }
    s.morph.pon = true;
    sc.voices = OV::numVoices;
    sc.instances = OV::numInstances;
}

// 8 voices, 6 instances on 2 outputs, low-pass, two effects.
inline void typicalCase (Scenario& sc)
{
    auto& L = sc.layout;
    const int outs[6] = { 0, -1, -1, 1, -1, -1 };
    for (int i = 0; i < 6; ++i)
        L.insts[(size_t) i] = OV::Layout::Inst { true, i, i, 0, outs[i] };
    L.links[0] = OV::Layout::Link { true, 1, 0 };
    L.links[1] = OV::Layout::Link { true, 2, 1 };
    L.links[2] = OV::Layout::Link { true, 4, 3 };
    L.links[3] = OV::Layout::Link { true, 5, 3 };
    L.links[4] = OV::Layout::Link { true, 2, 2 };
    L.numDefs = 6;

    auto& s = sc.settings;
    sustainEverything (s);
    for (auto& ps : s.paths)
        ps.ft = OV::filterLowPass;
    s.ring.on = false;
    for (auto& row : s.fx)
        for (auto& fx : row)
            fx.type = OV::fxNone;
    s.fx[0][0].type = OV::fxChorus;
    s.fx[1][0].type = OV::fxDelay;
    sc.voices = 8;
    sc.instances = 6;
}

// A factory program as the processor loads it, with no note played: what a
// patch costs while the instrument sits idle in a session.
inline void factoryAtRest (Scenario& sc, int program)
{
    OrvelProcessor processor;
    processor.selectPatch (program);
    processor.reader.read (sc.settings);
    sc.layout = processor.layout;
    sc.voices = 0;
    sc.instances = 0;
}

// The factory programs with effects that the at-rest figures follow.
constexpr int restPrograms[] = { 0, 2, 3 };

inline int factoryProgram (const char* name)
{
    for (int i = 0; i < (int) OV::Factory::entries.size(); ++i)
        if (juce::String (OV::Factory::entries[(size_t) i].name) == name)
            return i;
    return -1;
}

} // namespace OV::Bench

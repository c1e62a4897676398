/*
 * Binds every parameter ID of the value tree to a Ref once, then copies the live atomic values
 * into a Settings snapshot. bind must run before read. read does only relaxed atomic loads and
 * table lookups, clamps each choice index and replaces any non-finite value with the parameter's
 * default. The ID suffixes listed here must match the names createParameterLayout registers, or
 * the Ref stays unbound and read returns its fallback of 0.
 */
#include "model/ParamReader.h"

#include "model/Tempo.h"

#include <algorithm>
#include <cmath>

namespace OV
{
namespace
{
    // Order matters: readPath reads these refs by position, so index 3 must stay the filter type
    // and 16 onward the LFO blocks.
    const std::array<const char*, 16> pathNames { "level", "pan", "drive", "ft", "cut", "res", "kt", "fenv",
                                                  "fa",    "fd",  "fs",    "fr", "aa",  "ad",  "as", "ar" };
    const std::array<const char*, 3> instNames { "rmul", "detune", "trim" };
    // Also positional: read expects type, three parameters, mix, the sync switch, the free time
    // and the synced time at indices 0 to 7.
    const std::array<const char*, ParamReader::numFxRefs> fxNames { "type", "p1",   "p2",   "p3",
                                                                    "mix",  "sync", "time", "stime" };
    // read takes the ring refs by these positions, 0 to 11.
    const std::array<const char*, 12> ringNames { "on",     "inA", "inB",  "tapA", "tapB", "blend",
                                                  "offset", "dry", "gain", "dest", "amt",  "mix" };

    bool bindOne (juce::AudioProcessorValueTreeState& tree, const juce::String& id, ParamReader::Ref& ref)
    {
        // Reset first, so a failed bind leaves a null value and a fallback of 0 instead of a stale
        // pointer.
        ref = {};
        auto* param = tree.getParameter (id);
        if (param == nullptr)
            return false;
        ref.value = tree.getRawParameterValue (id);
        // The default is kept in real units, because the raw tree values are in real units rather
        // than 0..1.
        ref.fallback = param->convertFrom0to1 (param->getDefaultValue());
        return ref.value != nullptr;
    }

    // Values come from the host, state blobs and files; whatever slipped past the
    // parameter's own range checks as NaN or infinity must not reach the engine.
    float load (const ParamReader::Ref& ref) noexcept
    {
        if (ref.value == nullptr)
            return ref.fallback;
        const float v = ref.value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : ref.fallback;
    }

    // Every choice index is clamped before it selects a table row or reaches code
    // that indexes with it. Halves go to the even neighbour, as the default
    // floating-point rounding does.
    int choice (const ParamReader::Ref& ref, int last) noexcept
    {
        // Example: 2.5 gives 2 and 3.5 gives 4 in the default rounding mode; -3 gives 0, and
        // anything past last gives last.
        const float v = std::nearbyint (load (ref));
        return (int) std::clamp (v, 0.0f, (float) last);
    }

    // A switch is on only above one half: a value that is not a number reads as
    // off rather than as the default, and any comparison with it is safe.
    bool toggle (const ParamReader::Ref& ref) noexcept
    {
        // Reads the atomic directly rather than through load, so a NaN compares false instead of
        // being replaced by a default that might be on.
        const float v = ref.value != nullptr ? ref.value->load (std::memory_order_relaxed) : ref.fallback;
        return v > 0.5f;
    }

    template <size_t N>
    int lastIndex (const std::array<Division, N>&) noexcept
    {
        return (int) N - 1;
    }

    float beatsOf (const ParamReader::Ref& div, const ParamReader::Ref& feel) noexcept
    {
        // Example: 1/8 (0.5 beats) with Dotted (1.5) gives 0.75 beats.
        return divisions[(size_t) choice (div, lastIndex (divisions))].beats
               * feels[(size_t) choice (feel, lastIndex (feels))].beats;
    }

    // A slow tempo lengthens synced times only down to 20 BPM, which keeps
    // them inside the delay lines.
    double secondsPerBeat (double bpm) noexcept { return 60.0 / usableBpm (bpm); }
} // namespace

bool ParamReader::bindPath (juce::AudioProcessorValueTreeState& tree, int path, PathRefs& refs)
{
    // Every suffix is tried even after a miss, so all refs are set; the result only reports
    // whether every one bound.
    bool complete = true;
    int k = 0;
    for (auto* suffix : pathNames)
        complete &= bindOne (tree, ParamId::path (path, suffix), refs.refs[(size_t) k++]);

    for (int l = 0; l < numLfos; ++l)
        for (auto* suffix : lfoNames)
            complete &= bindOne (tree, ParamId::path (path, "l" + juce::String (l + 1) + "_" + suffix),
                                 refs.refs[(size_t) k++]);
    return complete;
}

bool ParamReader::bind (juce::AudioProcessorValueTreeState& tree)
{
    // The count restarts on every bind, so binding to another tree reports only that tree's
    // misses.
    unbound = 0;
    auto bindId = [&] (const juce::String& id, Ref& ref)
    {
        if (! bindOne (tree, id, ref))
            ++unbound;
    };
    auto countPath = [&] (int path, PathRefs& refs)
    {
        // bindPath's result is ignored here; misses are counted one per ref left with a null
        // value.
        bindPath (tree, path, refs);
        for (auto& ref : refs.refs)
            if (ref.value == nullptr)
                ++unbound;
    };

    for (int op = 0; op < numDefs; ++op)
        for (size_t k = 0; k < opNames.size(); ++k)
            bindId (ParamId::op (op, opNames[k]), ops[(size_t) op][k]);

    for (int slot = 0; slot < numInstances; ++slot)
        for (size_t k = 0; k < instNames.size(); ++k)
            bindId (ParamId::inst (slot, instNames[k]), insts[(size_t) slot][k]);

    for (int slot = 0; slot < numLinks; ++slot)
        bindId (ParamId::link (slot), links[(size_t) slot]);

    for (int p = 0; p < numOutputs; ++p)
    {
        countPath (p, paths[(size_t) p]);
        for (int s = 0; s < numFxPerOutput; ++s)
            for (size_t k = 0; k < fxNames.size(); ++k)
                bindId (ParamId::fx (p, s, fxNames[k]), fx[(size_t) p][(size_t) s][k]);
    }
    // The ring-mod path uses the same PathRefs layout under its own ID prefix.
    countPath (OV::ringPath, ringPath);

    for (size_t k = 0; k < ringNames.size(); ++k)
        bindId (ParamId::ring (ringNames[k]), ring[k]);

    for (size_t k = 0; k < morphNames.size(); ++k)
        bindId (ParamId::morph (morphNames[k]), morph[k]);

    bindId ("master", master);
    bindId ("bend", bend);
    return unbound == 0;
}

void ParamReader::readPath (const PathRefs& refs, PathSettings& out)
{
    const auto& r = refs.refs;
    out.level = load (r[0]);
    out.pan = load (r[1]);
    out.drive = load (r[2]);
    out.ft = choice (r[3], numFilterTypes - 1);
    out.cut = load (r[4]);
    out.res = load (r[5]);
    out.kt = load (r[6]);
    out.fenv = load (r[7]);
    out.fa = load (r[8]);
    out.fd = load (r[9]);
    out.fs = load (r[10]);
    out.fr = load (r[11]);
    out.aa = load (r[12]);
    out.ad = load (r[13]);
    out.as = load (r[14]);
    out.ar = load (r[15]);

    for (size_t l = 0; l < (size_t) numLfos; ++l)
    {
        // LFO block l starts at 16 + l * 8, the layout that numPathRefs is sized for.
        const auto* lr = r.data() + 16 + l * lfoNames.size();
        auto& lfo = out.lfo[l];
        lfo.shape = choice (lr[0], (int) lfoShapeNames.size() - 1);
        lfo.sync = toggle (lr[1]);
        lfo.rate = load (lr[2]);
        lfo.beats = beatsOf (lr[3], lr[4]);
        lfo.ks = toggle (lr[5]);
        lfo.dest = choice (lr[6], (int) lfoTargetNames.size() - 1);
        lfo.amt = load (lr[7]);
    }
}

void ParamReader::read (Settings& out) const
{
    for (size_t op = 0; op < ops.size(); ++op)
    {
        const auto& r = ops[op];
        auto& o = out.ops[op];
        o.wave = choice (r[0], numWaves - 1);
        // The stored value is an index into ratios, not the ratio itself: index 3 reads as 1.0.
        o.ratio = ratios[(size_t) choice (r[1], (int) ratios.size() - 1)];
        o.level = load (r[2]);
        o.vel = load (r[3]);
        o.a = load (r[4]);
        o.d = load (r[5]);
        o.s = load (r[6]);
        o.r = load (r[7]);
    }

    for (size_t slot = 0; slot < insts.size(); ++slot)
    {
        const auto& r = insts[slot];
        auto& i = out.insts[slot];
        i.rmul = ratioMultipliers[(size_t) choice (r[0], (int) ratioMultipliers.size() - 1)];
        i.detune = load (r[1]);
        i.trim = load (r[2]);
    }

    for (size_t slot = 0; slot < links.size(); ++slot)
        out.links[slot] = load (links[slot]);

    // out.bpm must already hold the tempo before this call; read never sets it.
    const double spb = secondsPerBeat (out.bpm);
    const auto& times = delayTimes();

    for (size_t p = 0; p < paths.size(); ++p)
    {
        readPath (paths[p], out.paths[p]);
        for (size_t s = 0; s < (size_t) numFxPerOutput; ++s)
        {
            const auto& r = fx[p][s];
            auto& f = out.fx[p][s];
            f.type = choice (r[0], numFxTypes - 1);
            f.p1 = load (r[1]);
            f.p2 = load (r[2]);
            f.p3 = load (r[3]);
            f.mix = load (r[4]);
            if (toggle (r[5]))
                f.time = (float) ((double) times[(size_t) choice (r[7], (int) times.size() - 1)].beats * spb);
            else
                f.time = load (r[6]);
        }
    }

    auto& g = out.ring;
    g.on = toggle (ring[0]);
    g.inA = choice (ring[1], numOutputs - 1);
    g.inB = choice (ring[2], numOutputs - 1);
    // Index 1 is After filter, so true means the tap is taken after the path filter.
    g.tapA = choice (ring[3], 1) == 1;
    g.tapB = choice (ring[4], 1) == 1;
    g.blend = load (ring[5]);
    g.offset = load (ring[6]);
    g.dry = load (ring[7]);
    g.gain = load (ring[8]);
    g.dest = choice (ring[9], numOutputs - 1);
    g.amt = load (ring[10]);
    g.mix = load (ring[11]);
    readPath (ringPath, out.ringPath);

    auto& m = out.morph;
    // Mode 0 is XY pad and 1 is Scan; for pmode, 0 is Envelope and 1 is Cycle.
    m.mode = choice (morph[0], 1);
    m.x = load (morph[1]);
    m.y = load (morph[2]);
    m.scan = load (morph[3]);
    m.pon = toggle (morph[4]);
    m.pmode = choice (morph[5], 1);
    m.len = load (morph[6]);
    m.sync = toggle (morph[7]);
    m.rate = load (morph[8]);
    m.beats = beatsOf (morph[9], morph[10]);
    m.ks = toggle (morph[11]);
    m.voice = toggle (morph[12]);
    m.amt = load (morph[13]);
    m.wx = load (morph[14]);
    m.wy = load (morph[15]);
    m.px = load (morph[16]);
    m.py = load (morph[17]);

    out.master = load (master);
    out.bend = load (bend);
}
} // namespace OV

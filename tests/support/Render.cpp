/*
 * Helpers for engine tests: a neutral patch, layout editing, an engine made with a fixed seed,
 * block-wise rendering into stereo buffers, and measurements over a stretch of a rendered channel.
 * A test builds Settings and a Layout with these, renders through an Engine, then measures the
 * samples it got back.
 */
#include "support/Render.h"

#include <algorithm>
#include <cmath>

namespace OV::Test
{
Settings neutralSettings()
{
    Settings s;
    for (auto& op : s.ops)
        op = OpSettings { 0, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    for (auto& inst : s.insts)
        inst = InstSettings { 1.0f, 0.0f, 1.0f };
    s.links.fill (0.0f);

    PathSettings path;
    path.level = 1.0f;
    path.pan = 0.0f;
    path.drive = 1.0f;
    path.ft = filterOff;
    path.cut = 1000.0f;
    path.res = 0.0f;
    path.kt = 0.0f;
    path.fenv = 0.0f;
    path.fa = path.fd = path.fr = 0.0f;
    path.fs = 1.0f;
    path.aa = path.ad = 0.0f;
    path.as = 1.0f;
    path.ar = 0.01f;
    for (auto& l : path.lfo)
        l = LfoSettings { 0, false, 1.0f, 1.0f, false, 0, 0.0f };
    s.paths.fill (path);
    s.ringPath = path;

    for (auto& row : s.fx)
        for (auto& slot : row)
            slot.type = fxNone;

    s.ring.on = false;
    s.morph = MorphSettings {};
    s.morph.mode = 0;
    s.morph.x = s.morph.y = 0.0f;
    s.morph.scan = 0.0f;
    s.morph.pon = false;
    s.morph.pmode = 0;
    s.morph.len = 1.0f;
    s.morph.sync = false;
    s.morph.rate = 1.0f;
    s.morph.beats = 4.0f;
    s.morph.ks = false;
    s.morph.voice = false;
    s.morph.amt = 1.0f;
    s.morph.wx = s.morph.wy = s.morph.px = s.morph.py = 0.0f;
    s.master = 1.0f / 3.0f;
    s.bend = 2.0f;
    s.bpm = 120.0;
    s.ppq = 0.0;
    s.playing = false;
    return s;
}

void place (Layout& layout, int slot, int def, int out)
{
    auto& inst = layout.insts[(size_t) slot];
    inst.used = true;
    inst.def = def;
    // The cell comes from the slot alone, so slot k sits at column k % gridSize and row k /
    // gridSize.
    inst.col = slot % gridSize;
    inst.row = slot / gridSize;
    inst.out = out;
    // numDefs only grows to cover def: def 2 lifts it from 1 to 3, and a smaller def leaves it as
    // it is.
    layout.numDefs = std::max (layout.numDefs, def + 1);
}

void connect (Layout& layout, int link, int from, int to)
{
    layout.links[(size_t) link] = Layout::Link { true, from, to };
}

std::unique_ptr<Engine> makeEngine (double sampleRate, int blockSize)
{
    auto engine = std::make_unique<Engine>();
    // A fixed seed makes every engine made here draw the same random numbers, so renders repeat
    // from run to run.
    engine->random.setSeed (1234);
    engine->prepare (sampleRate, blockSize);
    return engine;
}

void renderInto (Engine& engine, Stereo& into, int numSamples, const Settings& s, const Routing& r, int block)
{
    // Appends after what is already there. The loop hands the engine at most block samples a call:
    // 600 samples in 256-sample blocks go as 256, 256 and 88.
    const auto start = into.left.size();
    into.left.resize (start + (size_t) numSamples);
    into.right.resize (start + (size_t) numSamples);
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (block, numSamples - done);
        engine.render (into.left.data() + start + done, into.right.data() + start + done, n, s, r);
        done += n;
    }
}

Stereo render (Engine& engine, int numSamples, const Settings& s, const Routing& r, int block)
{
    Stereo out;
    renderInto (engine, out, numSamples, s, r, block);
    return out;
}

double rms (const std::vector<float>& x, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    // An empty stretch yields 0 rather than a division by zero.
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

float peak (const std::vector<float>& x, int start, int count)
{
    float p = 0.0f;
    for (int i = start; i < start + count; ++i)
        p = std::max (p, std::fabs (x[(size_t) i]));
    return p;
}

double mean (const std::vector<float>& x, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += x[(size_t) i];
    return count > 0 ? sum / count : 0.0;
}

double zeroCrossingHz (const std::vector<float>& x, int start, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < start + count; ++i)
    {
        const float a = x[(size_t) i - 1], b = x[(size_t) i];
        if (a < 0.0f && b >= 0.0f)
        {
            // Linear interpolation of the crossing between samples i - 1 and i: a = -0.5 and b =
            // 0.5 put it halfway, at i - 0.5.
            const double at = (i - 1) + (double) a / (double) (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Counts whole periods over the time between the first and last rising crossings, so at least
    // two crossings are needed. For example, 5 crossings spanning 400 samples at 48 kHz give 4 *
    // 48000 / 400 = 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

double toneAmplitude (const std::vector<float>& x, int start, int count, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    for (int i = 0; i < count; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (count - 1));
        const double v = x[(size_t) (start + i)] * hann;
        re += v * std::cos (w * i);
        im -= v * std::sin (w * i);
        windowSum += hann;
    }
    // Doubling and dividing by the window's sum turns the bin's magnitude into the tone's peak
    // amplitude: a sine of amplitude 0.5 at exactly hz measures about 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

bool anyDenormal (const std::vector<float>& x)
{
    return std::any_of (x.begin(), x.end(), [] (float v) { return std::fpclassify (v) == FP_SUBNORMAL; });
}
} // namespace OV::Test

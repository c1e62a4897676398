#pragma once

#include "engine/Engine.h"
#include "model/Layout.h"
#include "model/Settings.h"

#include <memory>
#include <vector>

namespace OV::Test
{
// A neutral patch for measuring one thing at a time: sine operators at full
// level with instant attack and full sustain, every path open (filter off,
// level 1, centred, instant envelopes), no LFO, no effect, ring modulator off,
// morph pad at A, and a master stage with unity gain before its saturation.
Settings neutralSettings();

// Places instance `slot` playing definition `def` on output `out` (-1: none).
void place (Layout& layout, int slot, int def, int out);
// Uses link slot `link` from instance `from` to instance `to`.
void connect (Layout& layout, int link, int from, int to);

struct Stereo
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

// The engine is far too large for the stack.
std::unique_ptr<Engine> makeEngine (double sampleRate = 48000.0, int blockSize = 512);

// Renders numSamples in calls of `block` samples and appends them to `into`.
void renderInto (Engine& engine, Stereo& into, int numSamples, const Settings& s, const Routing& r, int block = 256);
Stereo render (Engine& engine, int numSamples, const Settings& s, const Routing& r, int block = 256);

// Measurements of a stretch [start, start + count) of a signal.
double rms (const std::vector<float>& x, int start, int count);
float peak (const std::vector<float>& x, int start, int count);
double mean (const std::vector<float>& x, int start, int count);
// Frequency from the rising zero crossings, interpolated between samples.
double zeroCrossingHz (const std::vector<float>& x, int start, int count, double sampleRate);
// Amplitude of the sinusoid at `hz` (a Hann-windowed single-bin DFT).
double toneAmplitude (const std::vector<float>& x, int start, int count, double hz, double sampleRate);
bool allFinite (const std::vector<float>& x);
bool anyDenormal (const std::vector<float>& x);
} // namespace OV::Test

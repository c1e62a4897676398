#pragma once

#include "model/Params.h"

#include <array>

namespace OV
{
// Plain snapshot of every parameter in engine units, filled once per block by
// ParamReader::read. The member defaults match the parameters' own defaults so a
// default-constructed snapshot already describes the init patch (handy for engine
// code that runs without a parameter tree); read overwrites all of them except the
// host fields bpm, ppq and playing.

struct OpSettings
{
    int wave = 0;
    float ratio = 1.0f;
    float level = 0.8f;
    float vel = 0.5f;
    float a = 0.005f;
    float d = 0.6f;
    float s = 0.5f;
    float r = 0.5f;
};

struct InstSettings
{
    float rmul = 1.0f;
    float detune = 0.0f; // cents
    float trim = 1.0f;
};

struct LfoSettings
{
    int shape = 0;
    bool sync = false;
    float rate = 1.0f;  // Hz
    float beats = 1.0f; // synced cycle length in quarter notes
    bool ks = true;
    int dest = 0;
    float amt = 0.0f;
};

struct PathSettings
{
    float level = 0.8f;
    float pan = 0.0f;
    float drive = 1.0f;
    int ft = filterLowPass;
    float cut = 3000.0f; // Hz
    float res = 0.2f;
    float kt = 0.5f;
    float fenv = 0.0f; // semitones
    float fa = 0.005f;
    float fd = 0.5f;
    float fs = 0.5f;
    float fr = 0.5f;
    float aa = 0.005f;
    float ad = 0.6f;
    float as = 0.8f;
    float ar = 0.5f;
    std::array<LfoSettings, numLfos> lfo {};
};

struct FxSettings
{
    int type = fxNone;
    float p1 = 0.5f;
    float p2 = 0.4f;
    float p3 = 0.5f;
    float mix = 0.35f;
    float time = 1.0f / 3.0f; // seconds: a synced 1/4 triplet at 120 BPM
};

struct RingSettings
{
    bool on = true;
    int inA = 0;
    int inB = 2;
    bool tapA = false; // true: taken after the path's filter
    bool tapB = false;
    float blend = 0.0f;
    float offset = 0.0f;
    float dry = 0.0f;
    float gain = 1.0f;
    int dest = 3;
    float amt = 1.0f;
    float mix = 0.5f;
};

struct MorphSettings
{
    int mode = 0; // 0 XY pad, 1 scan
    float x = 0.2f;
    float y = 0.2f;
    float scan = 0.0f;
    bool pon = true;
    int pmode = 1; // 0 envelope, 1 cycle
    float len = 4.0f;
    bool sync = true;
    float rate = 0.25f;
    float beats = 8.0f;
    bool ks = false;
    bool voice = true;
    float amt = 0.85f;
    float wx = 0.0f;
    float wy = 0.0f;
    float px = 0.0f;
    float py = 0.0f;
};

inline std::array<float, numLinks> defaultLinkAmounts()
{
    std::array<float, numLinks> amounts;
    amounts.fill (0.4f);
    return amounts;
}

struct Settings
{
    std::array<OpSettings, numDefs> ops {};
    std::array<InstSettings, numInstances> insts {};
    std::array<float, numLinks> links = defaultLinkAmounts();
    std::array<PathSettings, numOutputs> paths {};
    std::array<std::array<FxSettings, numFxPerOutput>, numOutputs> fx {};
    RingSettings ring {};
    PathSettings ringPath {};
    MorphSettings morph {};
    float master = 0.8f;
    float bend = 2.0f;
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
};
} // namespace OV

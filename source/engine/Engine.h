#pragma once

#include "engine/Envelope.h"
#include "engine/FxSlot.h"
#include "engine/Lfo.h"
#include "engine/Svf.h"
#include "model/Routing.h"
#include "model/Params.h"
#include "model/Settings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace OV
{
class OpWaveBank;
namespace Lanes
{
    struct Run;
}

// The synthesizer's sound engine: 16 voices of up to 16 phase-modulated
// operator instances feeding four output paths and the ring modulator's path,
// morph-blended, run through the effect slots and the master stage.
//
// One thread drives it (prepare, noteOn, noteOff, render and the controller
// members). The editor reads the snapshot members, the scope and the load meter
// from another thread; they are all atomics.
class Engine
{
public:
    using EnvCoefs = OV::EnvCoefs;
    using EnvState = OV::EnvState;
    using Svf = OV::Svf;
    using LfoState = OV::LfoState;

    static constexpr int scopeSize = 2048;
    static constexpr int combSize = 4096;
    static constexpr int controlPeriod = 32;
    // Longer calls are rendered in chunks of at most this many samples, so an
    // absurd block size announced by a host cannot ask for absurd buffers.
    static constexpr int maxChunkSize = 8192;

    struct PathCoefs
    {
        EnvCoefs filter; // for the control rate
        EnvCoefs amp;    // for the sample rate
    };

    // The control-rate coefficients of a path with the inputs they were
    // last computed from: the same input bits give the same result bits, so
    // the transcendental calls run only when an input moves.
    struct PathCoefCache
    {
        bool cutoffKnown = false;
        float semis = 0.0f, cut = 0.0f, cutoff = 0.0f;
        // The state-variable coefficients' inputs as of the latest tick, and
        // those the filter's coefficients were computed from. Only the four
        // types that read the coefficients bring them up to date: at a tick,
        // or, after a switch between ticks, before their first sample.
        bool svfInputsKnown = false;
        float svfTanArg = 0.0f, svfDamping = 0.0f;
        bool svfKnown = false;
        float tanArg = 0.0f, damping = 0.0f;
        bool vowelKnown = false;
        float vowelCutoff = 0.0f, vowelDamping = 0.0f;
        bool panKnown = false;
        float theta = 0.0f;
    };

    struct PathState
    {
        EnvState filterEnv;
        EnvState ampEnv;
        Svf svf;
        std::array<Svf, 3> vowel;
        std::array<float, combSize> comb {};
        int combPos = 0;
        // How many of the latest samples written into the comb were zero, up
        // to its size: at its size the comb holds nothing.
        int combQuiet = combSize;
        float combDelay = 100.0f;
        std::array<LfoState, numLfos> lfo {};
        float levelGain = 0.0f;
        float panL = 0.70710678f, panR = 0.70710678f;
        float in = 0.0f;       // input of the latest sample, before drive
        float out = 0.0f;      // filter output times amplitude envelope
        float outLevel = 0.0f; // out times levelGain
        PathCoefCache cache;
    };

    struct Voice
    {
        bool active = false;
        bool gate = false;
        int note = -1;
        float velocity = 1.0f;
        float freq = 440.0f;
        std::uint32_t age = 0;
        std::array<double, numInstances> phase {};
        std::array<float, numInstances> out {};
        std::array<float, numInstances> prev1 {};
        std::array<float, numInstances> prev2 {};
        std::array<float, numInstances> level {};
        std::array<float, numInstances> inc {};
        std::array<const float*, numInstances> table {};
        std::array<EnvState, numInstances> env {};
        std::array<PathState, numPaths> paths {};
        std::array<float, numOutputs> outGain {};
        float pathTime = 0.0f;
        float pathPhase = 0.0f;
        float morphX = 0.5f, morphY = 0.5f;
        // The frequency and wave each instance's increment and table were
        // last computed from: they are the same until one of them moves.
        std::array<bool, numInstances> oscKnown {};
        std::array<float, numInstances> oscFreq {};
        std::array<int, numInstances> oscWave {};
        // The exponent freq was last computed from, and the result.
        bool pitchKnown = false;
        float pitchExponent = 0.0f, pitchHz = 440.0f;
    };

    struct DcBlocker
    {
        float pole = 0.999f;
        float lastIn = 0.0f;
        float lastOut = 0.0f;
    };

    Engine();
    ~Engine();

    // Sizes the path buffers and the effect slots; audio stopped.
    void prepare (double sampleRate, int maxBlockSize);

    void noteOn (int note, float velocity, const Settings& settings, const Routing& routing);
    void noteOff (int note);

    // Writes (replaces) numSamples samples into left and right.
    void render (float* left, float* right, int numSamples, const Settings& settings, const Routing& routing);

    //==============================================================================
    // Editor snapshot, refreshed about 40 times a second by render.
    std::atomic<float> morphX { 0.5f }, morphY { 0.5f };
    std::array<std::atomic<float>, numOutputs> outGain {};
    std::atomic<int> activeVoices { 0 };
    std::atomic<bool> live { false };
    std::array<std::atomic<float>, numVoices> voiceX {};
    std::array<std::atomic<float>, numVoices> voiceY {};
    std::array<std::atomic<bool>, numVoices> voiceOn {};

    // Final mono output for the scope. The editor reads it while the audio
    // thread writes: relaxed atomics cost a plain store on the platforms we
    // build for, and a reader at worst sees samples from two different blocks.
    std::array<std::atomic<float>, scopeSize> scope {};
    // Where the next scope sample goes. The editor reads it while render
    // writes it; relaxed is enough for a display that only needs a recent value.
    std::atomic<int> scopePos { 0 };

    // Smoothed render time relative to real time.
    std::atomic<float> cpuLoad { 0.0f };

    //==============================================================================
    double sampleRate = 48000.0;
    std::array<Voice, numVoices> voices;
    std::array<std::array<FxSlot, numFxPerOutput>, numOutputs> fx;
    std::array<std::vector<float>, numOutputs> pathLeft, pathRight;
    std::array<EnvCoefs, numInstances> opEnv {};
    std::array<PathCoefs, numPaths> pathCoefs {};
    float ringBalance = 0.5f;
    std::array<DcBlocker, 2> dcBlock {};
    juce::Random random { 1 };
    std::uint32_t noteCounter = 0;
    int controlCountdown = 0;

    // Lets silent effect slots and paths that cannot sound stop working (see
    // FxSlot::mayRest); the output is the same either way. Cleared only to
    // compare against the engine that always works.
    bool mayRest = true;

    // Controllers, written by the owner between renders.
    float bendSemitones = 0.0f;
    float modWheel = 0.0f;
    float pressure = 0.0f;

    float sharedPathTime = 0.0f, sharedPathPhase = 0.0f;
    float sharedX = 0.5f, sharedY = 0.5f;
    int snapshotCountdown = 0;

private:
    // The operators of one render call in evaluation order, with their link
    // amounts resolved, so the sample loop reads plain arrays.
    struct OpStep
    {
        int slot = 0;
        int out = -1;
        float feedbackAmount = 0.0f; // link amount x 0.25, applied to prev1 + prev2
        int modCount = 0;
        std::array<int, numLinks> mods {};
        std::array<float, numLinks> modAmounts {};
    };

    // Per-render control state that the control tick and the voices share.
    struct RenderContext
    {
        const Settings* settings = nullptr;
        const Routing* routing = nullptr;
        const OpWaveBank* bank = nullptr;
        bool ringActive = false;
        int ringInA = 0, ringInB = 1, ringDest = 0;
        bool sharedActive = false;
        // Outputs that some operator feeds; the others get +0 from the operators.
        std::array<bool, numOutputs> fed {};
        float manualX = 0.5f, manualY = 0.5f;
        float dt = 0.0f;
    };

    void setUpOscillators (Voice& v, const Settings& s, const Routing& r, const OpWaveBank& bank) noexcept;
    void setPitch (Voice& v) const noexcept;

    void controlTick (RenderContext& ctx);
    bool anyVoiceActive() const noexcept;
    // The path buffers and the DC blockers hold nothing but +0.
    bool masterAtRest (int count, float masterGain) const noexcept;
    void publishSnapshot (const RenderContext& ctx);
    void controlPath (const PathSettings& ps, const PathCoefs& coefs, PathState& st, float key, float dt, double bpm);
    void advancePath (float& time, float& phase, bool gate, float dt, const Settings& s, const Routing& r, bool shared, float& x, float& y) const;
    void morphVoice (Voice& v, const RenderContext& ctx) const;

    // Active voices are rendered in groups of up to sixteen, one voice per
    // vector lane (see Lanes.h), so that up to four registers are in flight at
    // once; a LaneRun holds one signal of four voices over one control run.
    static constexpr int lanesPerRegister = 4;
    static constexpr int groupSize = 16;
    using LaneRun = Lanes::Run;

    void renderActiveVoices (const RenderContext& ctx, int offset, int count);
    // sums: numOutputs runs per register of four voices.
    void renderOperators (Voice* const* group, int size, LaneRun* sums, int count) noexcept;
    template <std::size_t V>
    void renderOperatorLanes (Voice* const* group, int size, LaneRun* sums, int count) noexcept;
    template <typename Group>
    void runOperatorMajor (Group& group, LaneRun* sums, int count) const noexcept;
    template <bool Fast, typename Group>
    void runSampleMajor (Group& group, LaneRun* sums, int count) const noexcept;
    template <bool Bounded, typename Group>
    void runOneVoiceSampleMajor (Group& group, LaneRun* sums, int count) const noexcept;
    void renderPaths (Voice* const* group, int size, const RenderContext& ctx, const LaneRun* sums, int offset, int count);
    // Brings a path's state-variable coefficients up to its latest tick.
    static void refreshSvf (PathState& st) noexcept;
    static void tickPaths (const PathSettings& ps, const PathCoefs& coefs, PathState* const* st, const LaneRun& in, LaneRun& out, LaneRun& outLevel, int count) noexcept;
    // A path whose input is +0 and whose filter holds only +0 would give +0
    // throughout: only its clocks run on (amplitude envelope, comb position).
    static bool pathsSilent (int filterType, PathState* const* st) noexcept;
    static void restPaths (int filterType, const PathCoefs& coefs, PathState* const* st, int count) noexcept;

    std::array<OpStep, numInstances> opSteps {};
    int opStepCount = 0;
    // True when every operator hears only operators evaluated before it (its
    // own feedback aside): then each one can run a whole control run at once.
    bool opStepsFeedForward = false;
    // The wave bank's largest sample, which bounds every table read.
    float tablePeak = 1.0f;

    // Each instance's detune in cents and the frequency ratio it gives, so
    // that the ratio is computed only when the detune moves.
    std::array<float, numInstances> detuneCents {};
    std::array<float, numInstances> detuneRatio {};
    std::array<bool, numInstances> detuneKnown {};

    // Ring balance gains of the current control segment, per sample.
    std::array<float, controlPeriod> fmGains {}, ringGains {}, ringExcesses {};

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
} // namespace OV

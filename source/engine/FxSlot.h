#pragma once

#include "model/Settings.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OV
{
// One insert effect of an output path, of any of the nine FxType kinds. It
// keeps every kind's state side by side; switching kind clears the state the
// new kind reads, so an effect always starts from silence. Nothing here
// allocates after prepare().
class FxSlot
{
public:
    // One modulated line of the reverb's feedback network.
    struct ReverbLine
    {
        std::vector<float> buffer;
        int mask = 0;
        float damp = 0.0f;
        // The modulation runs as a rotating unit vector: four multiplications
        // per sample instead of a sine call.
        float rotCos = 1.0f, rotSin = 0.0f;
        float stepCos = 1.0f, stepSin = 0.0f;
    };

    // One input diffuser of the reverb.
    struct Allpass
    {
        std::vector<float> buffer;
        int pos = 0;
    };

    struct PhaserChannel
    {
        float in[4] {};
        float out[4] {};
    };

    static constexpr int numReverbLines = 8;
    static constexpr int numAllpasses = 8;

    // Sizes every buffer for the rate (zero-filled) and forces a clear on the
    // next effect call. Not for the audio thread while it runs this slot.
    void prepare (double newSampleRate);

    // Runs the effect in place. A type outside 0..8 plays as None.
    void process (float* left, float* right, int numSamples, const FxSettings& settings) noexcept;

    // While its input and its whole state are exactly zero (or, for the
    // compressor, its envelope holds still), a slot would only write zeros
    // where zeros already are: it rests instead, running on only
    // what keeps time (LFO phases, rotators, glides, positions), so that it
    // wakes exactly as if it had worked all along. Cleared only to compare
    // against the slot that always works.
    bool mayRest = true;
    // The last call rested.
    bool resting = false;

    double sampleRate = 48000.0;
    int type = -1; // the type the state belongs to; -1 before the first call

    float toneState[2] {}; // Drive's tone filter and Tilt EQ's band split

    std::vector<float> chorusLeft, chorusRight;
    int chorusPos = 0;
    int chorusMask = 0;
    float chorusPhase = 0.0f;
    float chorusWobblePhase = 0.0f;

    PhaserChannel phaserStages[2];
    float phaserPhase = 0.0f;
    float phaserFeedback[2] {};

    std::vector<float> delayLeft, delayRight;
    int delayPos = 0;
    int delayMask = 0;
    float delaySmoothed = 0.0f; // 0 = not yet set: the first call jumps to its time

    std::array<ReverbLine, numReverbLines> lines;
    std::array<Allpass, numAllpasses> allpasses;
    std::vector<float> preDelayLeft, preDelayRight;
    int preDelayMask = 0;
    // Unsigned so that it wraps instead of overflowing; every use masks it
    // with a power-of-two size, which the wrap leaves consistent.
    std::uint32_t reverbPos = 0;
    float reverbSize = 0.0f; // 0 = not yet set
    float reverbLow[2] {};
    float reverbIn[2] {};

    float compEnv = 0.0f; // gain reduction in dB

    int crushCount = 0;
    float crushHeld[2] {};

    // How many of the latest samples written into the chorus and delay lines
    // were zero, up to the line size: at the line size the line is all zero.
    int chorusQuiet = 0;
    int delayQuiet = 0;

private:
    struct Controls
    {
        float p1, p2, p3, mix;
    };

    // The smallest power of two not below n: line sizes, so that positions wrap by masking.
    static int nextPow2 (double n) noexcept;

    void clearState (int newType) noexcept;
    void prepareReverb();
    void clearReverb() noexcept;

    // Rests for this call when the input and the state are silent.
    bool rest (const float* left, const float* right, int numSamples, Controls c, float time) noexcept;
    bool stateSilent (Controls c) const noexcept;
    bool reverbSilent() const noexcept;
    void keepTime (int numSamples, Controls c, float time) noexcept;
    void keepReverbTime (int numSamples, Controls c) noexcept;
    void renormaliseRotators() noexcept;
    // Counts the zeros just written into the chorus or delay lines.
    void noteQuiet (int numSamples) noexcept;

    static float chorusIncrement (float p1, float sampleRate) noexcept;
    // The chorus's wobble runs at a fixed 3.3 Hz.
    static float chorusWobbleIncrement (float sampleRate) noexcept { return 3.3f / sampleRate; }
    // One sample's step of the chorus's two phases. Working and at rest the
    // chorus steps alike: a float phase does not advance n steps at once to
    // the same bits, and a chorus woken from rest must be where it would be.
    static void stepChorus (float& phase, float& wobble, float inc1, float inc2) noexcept
    {
        phase += inc1;
        if (phase >= 1.0f)
            phase -= 1.0f;
        wobble += inc2;
        if (wobble >= 1.0f)
            wobble -= 1.0f;
    }
    static float phaserIncrement (float p1, float sampleRate) noexcept;
    static float compressorRelease (float p3, float sampleRate) noexcept;
    float delayTarget (float time) const noexcept;
    static float delayGlide (float smoothed, float target) noexcept;

    void processDrive (float* left, float* right, int numSamples, Controls c) noexcept;
    void processChorus (float* left, float* right, int numSamples, Controls c) noexcept;
    void processPhaser (float* left, float* right, int numSamples, Controls c) noexcept;
    void processDelay (float* left, float* right, int numSamples, Controls c, float time) noexcept;
    void processReverb (float* left, float* right, int numSamples, Controls c) noexcept;
    void processBitCrusher (float* left, float* right, int numSamples, Controls c) noexcept;
    void processTiltEq (float* left, float* right, int numSamples, Controls c) noexcept;
    void processCompressor (float* left, float* right, int numSamples, Controls c) noexcept;
};
} // namespace OV

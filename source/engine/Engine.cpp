/*
 * Sets the engine up for a sample rate and starts and stops notes. prepare clears every voice,
 * effect slot, path buffer and DC blocker, and touches the shared wave bank. noteOn picks a voice,
 * restarts its envelopes and sets its pitch and oscillators. noteOff sends a held note's envelopes
 * into release. Each voice caches its phase increment and wave table against the frequency and
 * wave they came from, and setUpOscillators recomputes them only when one of those moves, whether
 * called from noteOn or from the control tick.
 */
#include "engine/Engine.h"

#include "engine/MorphGains.h"
#include "engine/OpWaveBank.h"
#include "engine/SampleRate.h"
#include "engine/Silence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace OV
{
namespace
{
    // The richest mip level whose highest harmonic lies at least one
    // fundamental below Nyquist; the plainest when none does.
    // The first level j whose harmonic limit + 1 (1024 >> j) fits below
    // maxHarmonics. Those limits are powers of two, so j follows from the
    // binary exponent of maxHarmonics alone.
    int mipLevelFor (double sampleRate, float freq) noexcept
    {
        static_assert (OpWaveBank::harmonicLimit (0) + 1 == 1024 && OpWaveBank::harmonicLimit (8) + 1 == 4,
                       "level j keeps the harmonics below 1024 >> j");
        constexpr int last = OpWaveBank::numLevels - 1;
        // Harmonics of freq that fit below Nyquist, with any frequency under 1 Hz, 0 included,
        // counted as 1 Hz: at 48 kHz and 440 Hz this is 24000 / 440, about 54.5.
        const double maxHarmonics = (sampleRate * 0.5) / std::max (1.0, (double) std::fabs (freq));
        // Below 4 (and for a NaN) no level but the last qualifies.
        if (! (maxHarmonics >= 4.0))
            return last;
        std::uint64_t bits;
        std::memcpy (&bits, &maxHarmonics, sizeof bits);
        // For a normal positive double this is floor (log2 (maxHarmonics)): 54.5 gives 5, so level
        // 10 - 5 = 5, whose harmonics stay below 1024 >> 5 = 32. Room for 2048 harmonics or more
        // would give a negative level, hence the floor at 0.
        const int exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
        return std::max (0, 10 - exponent);
    }

    void resetPath (Engine::PathState& p) noexcept
    {
        p = Engine::PathState {};
    }
} // namespace

Engine::Engine()
{
    random.setSeedRandomly();
}

Engine::~Engine() = default;

void Engine::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = heldSampleRate (newSampleRate);

    for (auto& v : voices)
    {
        // Each voice goes silent and forgets phases, envelopes and oscillators; oscKnown false
        // makes setUpOscillators recompute increments, which depend on the new rate.
        v.active = v.gate = false;
        v.note = -1;
        v.velocity = 1.0f;
        v.freq = 440.0f;
        v.age = 0;
        v.phase.fill (0.0);
        v.out.fill (0.0f);
        v.prev1.fill (0.0f);
        v.prev2.fill (0.0f);
        v.level.fill (0.0f);
        v.inc.fill (0.0f);
        v.table.fill (nullptr);
        v.oscKnown.fill (false);
        v.env.fill (EnvState {});
        for (auto& p : v.paths)
            resetPath (p);
        v.outGain.fill (0.0f);
        v.pathTime = v.pathPhase = 0.0f;
        v.morphX = v.morphY = 0.5f;
    }

    for (auto& path : fx)
        for (auto& slot : path)
            slot.prepare (sampleRate);

    // At least 512 samples even when a smaller block is announced, and never more than
    // maxChunkSize.
    const auto bufferSize = (size_t) std::clamp (maxBlockSize, 512, maxChunkSize);
    for (int p = 0; p < numOutputs; ++p)
    {
        pathLeft[(size_t) p].assign (bufferSize, 0.0f);
        pathRight[(size_t) p].assign (bufferSize, 0.0f);
    }

    // A 5 Hz corner: removes offsets without touching the lowest notes.
    const auto pole = (float) (1.0 - 10.0 * juce::MathConstants<double>::pi / sampleRate);
    // At 48 kHz the pole is 1 - 2π·5 / 48000, about 0.99935, with both histories starting at 0.
    for (auto& dc : dcBlock)
        dc = DcBlocker { pole, 0.0f, 0.0f };

    controlCountdown = 0;
    sharedPathTime = sharedPathPhase = 0.0f;
    // Done while audio is stopped, so noteOn and the control tick find the bank already built.
    OpWaveBank::get();
}

void Engine::setPitch (Voice& v) const noexcept
{
    const float exponent = ((float) v.note - 69.0f + bendSemitones) / 12.0f;
    // Compared bit for bit, so exp2 runs only when the note or the bend moves, although
    // controlTick calls this on every tick for every active voice.
    if (! v.pitchKnown || floatBits (exponent) != floatBits (v.pitchExponent))
    {
        v.pitchExponent = exponent;
        // Note 81 with no bend gives an exponent of 1, so 880 Hz.
        v.pitchHz = 440.0f * std::exp2 (exponent);
        v.pitchKnown = true;
    }
    v.freq = v.pitchHz;
}

void Engine::setUpOscillators (Voice& v, const Settings& s, const Routing& r, const OpWaveBank& bank) noexcept
{
    for (int i = 0; i < numInstances; ++i)
    {
        // An unused slot gets no table and zero level, and loses its cached frequency so that a
        // later use recomputes it.
        const auto& slot = r.slots[(size_t) i];
        if (! slot.used)
        {
            v.table[(size_t) i] = nullptr;
            v.level[(size_t) i] = 0.0f;
            v.oscKnown[(size_t) i] = false;
            continue;
        }

        const auto& op = s.ops[(size_t) std::clamp (slot.def, 0, numDefs - 1)];
        const auto& inst = s.insts[(size_t) i];
        // exp2 (0) is exactly 1: most instances are not detuned, so skip the call.
        if (! detuneKnown[(size_t) i] || floatBits (inst.detune) != floatBits (detuneCents[(size_t) i]))
        {
            detuneCents[(size_t) i] = inst.detune;
            // The cache is the engine's, not the voice's: the first voice to meet a new detune
            // computes the ratio for all of them. 1200 cents gives exactly 2.
            detuneRatio[(size_t) i] = inst.detune == 0.0f ? 1.0f : std::exp2 (inst.detune / 1200.0f);
            detuneKnown[(size_t) i] = true;
        }
        const float detune = detuneRatio[(size_t) i];
        const float f = v.freq * op.ratio * inst.rmul * detune;
        if (! v.oscKnown[(size_t) i] || floatBits (f) != floatBits (v.oscFreq[(size_t) i]) || op.wave != v.oscWave[(size_t) i])
        {
            // Cycles per sample: 440 Hz at 48 kHz gives about 0.00917. The mip level follows the
            // same frequency, so table and increment change together.
            v.inc[(size_t) i] = (float) ((double) f / sampleRate);
            v.table[(size_t) i] = bank.table (op.wave, mipLevelFor (sampleRate, f));
            v.oscFreq[(size_t) i] = f;
            v.oscWave[(size_t) i] = op.wave;
            v.oscKnown[(size_t) i] = true;
        }
        // op.vel blends a fixed level with one proportional to velocity: velocity 0.5 gives 0.75
        // with op.vel 0.5 and 1 with op.vel 0.
        v.level[(size_t) i] = (v.velocity * op.vel + 1.0f - op.vel) * op.level * inst.trim;
    }
}

void Engine::noteOn (int note, float velocity, const Settings& s, const Routing& r)
{
    // Taken before the chosen voice changes, so they describe only the notes already sounding.
    bool anyGate = false, anyActive = false;
    for (const auto& v : voices)
    {
        anyGate = anyGate || v.gate;
        anyActive = anyActive || v.active;
    }

    if (! anyGate)
    {
        sharedPathTime = 0.0f;
        if (s.morph.ks)
            sharedPathPhase = 0.0f;
    }
    if (! anyActive)
        ringBalance = s.ring.on ? s.ring.mix : 0.5f;

    // Voice choice, in order: the voice already sounding this note, then an inactive one, then the
    // released voice with the smallest age (ages grow with each note), then the oldest of all.
    int chosen = -1;
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (voices[(size_t) i].active && voices[(size_t) i].note == note)
            chosen = i;
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (! voices[(size_t) i].active)
            chosen = i;
    if (chosen < 0)
    {
        // Every voice sounds: steal the oldest released one.
        int released = -1;
        for (int i = 0; i < numVoices; ++i)
            if (! voices[(size_t) i].gate && (released < 0 || voices[(size_t) i].age < voices[(size_t) released].age))
                released = i;
        chosen = released;
    }
    if (chosen < 0)
    {
        chosen = 0;
        for (int i = 1; i < numVoices; ++i)
            if (voices[(size_t) i].age < voices[(size_t) chosen].age)
                chosen = i;
    }

    auto& v = voices[(size_t) chosen];
    // A voice that was still sounding keeps its filter and comb state and its morph gains, so a
    // retrigger or steal carries on from the current sound.
    const bool wasActive = v.active;

    v.active = v.gate = true;
    v.note = note;
    v.velocity = velocity;
    v.age = ++noteCounter;
    setPitch (v);

    v.pathTime = 0.0f;
    v.pathPhase = s.morph.ks ? 0.0f : sharedPathPhase;

    for (int i = 0; i < numInstances; ++i)
    {
        // Only an idle operator restarts from phase 0 with its outputs and feedback history
        // cleared. One that is still sounding keeps its phase.
        if (v.env[(size_t) i].stage == envIdle)
        {
            v.phase[(size_t) i] = 0.0;
            v.out[(size_t) i] = v.prev1[(size_t) i] = v.prev2[(size_t) i] = 0.0f;
        }
        v.env[(size_t) i].stage = envAttack;
    }

    for (int p = 0; p < numPaths; ++p)
    {
        // Path indices past the outputs take the ring path's settings.
        const auto& ps = p < numOutputs ? s.paths[(size_t) p] : s.ringPath;
        auto& st = v.paths[(size_t) p];
        st.filterEnv.stage = envAttack;
        st.ampEnv.stage = envAttack;
        for (int l = 0; l < numLfos; ++l)
            if (ps.lfo[(size_t) l].ks)
                st.lfo[(size_t) l].phase = 0.0f;
        if (! wasActive)
        {
            st.svf.clearState();
            for (auto& f : st.vowel)
                f.clearState();
            st.comb.fill (0.0f);
            st.combPos = 0;
            st.combQuiet = combSize;
        }
    }

    if (! wasActive)
        morphGains (s.morph, s.morph.x, s.morph.y, v.outGain.data());

    // Unprepared, the engine renders silence and prepare resets every voice; not
    // touching the wave bank here keeps its first build off the audio thread.
    if (pathLeft[0].empty())
        return;

    setUpOscillators (v, s, r, OpWaveBank::get());
}

void Engine::noteOff (int note)
{
    // Only stages that are running go to release; an idle stage stays idle.
    auto release = [] (EnvState& e) {
        if (e.stage != envIdle)
            e.stage = envRelease;
    };

    for (auto& v : voices)
    {
        // The voice stays active after this until controlTick finds its path amplitude envelopes
        // idle.
        if (v.note != note || ! v.gate)
            continue;
        v.gate = false;
        for (auto& e : v.env)
            release (e);
        for (auto& p : v.paths)
        {
            release (p.filterEnv);
            release (p.ampEnv);
        }
    }
}
} // namespace OV

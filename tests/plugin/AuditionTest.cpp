#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

using namespace OV;

namespace
{
// One sine carrier on output A, no filter, no effects, an organ envelope
// (instant attack, full sustain) and a release of releaseSeconds.
struct SinePatch
{
    explicit SinePatch (float releaseSeconds = 0.005f)
    {
        processor.resetParameters();
        processor.layout = Layout();
        Builder b (processor);
        b.def (0, 0, 1.0f, 0.8f, 0.0f, 0.001f, 1.0f, 1.0f, releaseSeconds);
        b.inst (0, 3, 5, 0, 0.0f, 1.0f, 1);
        b.filt (0, filterOff, 20000.0f, 0.1f, 0.0f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
        b.amp (0, 0.001f, 1.0f, 1.0f, releaseSeconds);
        processor.setParam ("master", 0.5f);
        processor.auditionSeed = 1;
    }

    OrvelProcessor::AuditionResult run (double hold, double tail, juce::Array<int> notes = { 69 }) const
    {
        return processor.audition (notes, hold, tail);
    }

    OrvelProcessor processor;
};

// The sum of squares the audition divided by the requested sample count.
double sumOfSquares (const OrvelProcessor::AuditionResult& r, double total)
{
    return (double) r.rms * (double) r.rms * total;
}

void expectSameAudition (const OrvelProcessor::AuditionResult& a, const OrvelProcessor::AuditionResult& b)
{
    EXPECT_EQ (a.rms, b.rms);
    EXPECT_EQ (a.peak, b.peak);
    EXPECT_EQ (a.dcOffset, b.dcOffset);
    EXPECT_EQ (a.brightness, b.brightness);
    EXPECT_EQ (a.finite, b.finite);
}
} // namespace

TEST (Audition, NothingToPlayIsSilentAndFinite)
{
    SinePatch patch;
    for (auto r : { patch.run (1.0, 0.5, {}), patch.run (0.0, 0.0), patch.run (0.00001, 0.0), patch.run (-1.0, 0.5),
                    patch.run (std::numeric_limits<double>::quiet_NaN(), 1.0) })
    {
        EXPECT_EQ (r.rms, 0.0f);
        EXPECT_EQ (r.peak, 0.0f);
        EXPECT_EQ (r.dcOffset, 0.0f);
        EXPECT_EQ (r.brightness, 0.0f);
        EXPECT_TRUE (r.finite);
    }
}

TEST (Audition, PureSineMeasuresItsLevelAndFrequency)
{
    SinePatch patch;
    for (int note : { 57, 69, 81 })
    {
        const double freq = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const auto r = patch.run (1.0, 0.2, { note });
        SCOPED_TRACE (note);
        EXPECT_TRUE (r.finite);
        EXPECT_NEAR (r.brightness, freq, freq * 0.03);
        EXPECT_GT (r.rms, 0.02f);
        // A sustained sine: its rms sits near peak / sqrt 2.
        EXPECT_NEAR (r.rms / r.peak, 0.7071f, 0.07f);
        EXPECT_LT (r.dcOffset, 0.01f * r.rms);
    }
}

TEST (Audition, SumsRunOverWholeBlocksButDivideByTheRequestedLength)
{
    // A long release keeps the tail sounding to the last block.
    SinePatch patch (2.0f);
    // 66150 and 66049 samples both render 259 blocks; 66047 renders 258.
    const auto full = patch.run (1.0, 0.5);
    const auto sameBlocks = patch.run (1.0, 21949.5 / 44100.0);
    const auto oneBlockLess = patch.run (1.0, 21947.5 / 44100.0);

    EXPECT_NEAR (sumOfSquares (sameBlocks, 66049) / sumOfSquares (full, 66150), 1.0, 1e-6);
    EXPECT_GT (sameBlocks.rms, full.rms) << "the same sums over a shorter request";
    EXPECT_LT (sumOfSquares (oneBlockLess, 66047) / sumOfSquares (full, 66150), 1.0 - 1e-5);
}

TEST (Audition, NotesAreReleasedBeforeTheBlockHoldingTheHoldPoint)
{
    SinePatch patch;
    const double total = 66150.5 / 44100.0;
    auto at = [&] (double holdSamples) { return patch.run (holdSamples / 44100.0, total - holdSamples / 44100.0); };

    // Samples 44032 and 44100 lie in the same block, 44031 in the one before.
    const auto atHold = at (44100.5);
    expectSameAudition (at (44032.5), atHold);
    EXPECT_LT (sumOfSquares (at (44031.5), 66150) / sumOfSquares (atHold, 66150), 1.0 - 1e-3);

    // A hold of exactly one block lies in no rendered block: never released.
    const auto held = patch.run (256.5 / 44100.0, 0.0);
    const auto released = patch.run (255.5 / 44100.0, 0.0);
    EXPECT_GT (held.rms, 0.02f);
    EXPECT_LT (released.rms, held.rms * 0.5f);
}

TEST (Audition, NonFiniteOutputIsReportedAndStopsTheMeasurement)
{
    SinePatch patch;
    const auto good = patch.run (0.5, 0.2);
    ASSERT_TRUE (good.finite);

    // A gain no host can set, written past the parameter's range: the master
    // stage overflows to infinity.
    patch.processor.params.getRawParameterValue ("master")->store (std::numeric_limits<float>::max());
    const auto bad = patch.run (0.5, 0.2);
    EXPECT_FALSE (bad.finite);
    EXPECT_EQ (bad.rms, 0.0f);
    EXPECT_EQ (bad.dcOffset, 0.0f);
    EXPECT_EQ (bad.brightness, 0.0f);
    EXPECT_TRUE (std::isfinite (bad.peak));
}

TEST (Audition, IndependentOfTheHostAndLeavesThePlayerAlone)
{
    SinePatch patch;
    const auto before = patch.processor.saveState().toXmlString();
    const auto reference = patch.run (0.6, 0.3, { 48, 60, 64 });

    for (auto [rate, block] : { std::pair { 96000.0, 64 }, std::pair { 22050.0, 1024 }, std::pair { 48000.0, 7 } })
    {
        patch.processor.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.9f), 0);
        patch.processor.processBlock (buffer, midi);
        const auto& engine = patch.processor.engine;
        const auto playing = [&engine] {
            return std::count_if (engine.voices.begin(), engine.voices.end(), [] (auto& v) { return v.active; });
        };
        ASSERT_EQ (playing(), 1);

        expectSameAudition (patch.run (0.6, 0.3, { 48, 60, 64 }), reference);

        EXPECT_EQ (playing(), 1) << "the player's voices are not used by the audition";
        EXPECT_TRUE (std::any_of (engine.voices.begin(), engine.voices.end(),
                                  [] (auto& v) { return v.active && v.gate && v.note == 72; }));
        EXPECT_EQ (engine.sampleRate, rate);

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        patch.processor.processBlock (buffer, off);
    }
    EXPECT_EQ (patch.processor.saveState().toXmlString(), before);
}

// The audition done by hand: a fresh engine at 44100 Hz in blocks of 256, the
// notes started at velocity 0.8 at 120 BPM whatever the host plays, released
// before the block holding the hold point, sums over whole blocks divided by
// the requested length. Velocity sensitivity and a tempo-synced level LFO make
// velocity and tempo audible.
TEST (Audition, MatchesTheSameRenderDoneByHand)
{
    SinePatch patch (0.2f);
    auto& processor = patch.processor;
    processor.setParam (ParamId::op (0, "vel"), 1.0f);
    Builder (processor).lfo (0, 0, 1, 2, 0.8f, 1.0f, true, 2, true);
    processor.hostBpm = 90.0;
    processor.settings.bpm = 90.0;

    const juce::Array<int> notes { 57, 64, 69 };
    const double hold = 0.7, tail = 0.35;
    const auto result = patch.run (hold, tail, notes);

    juce::ScopedNoDenormals noDenormals;
    auto engine = std::make_unique<Engine>();
    engine->random.setSeed (*processor.auditionSeed);
    engine->prepare (44100.0, 256);
    Settings settings;
    settings.bpm = 120.0;
    processor.reader.read (settings);
    const auto routing = processor.layout.compile();
    for (int note : notes)
        engine->noteOn (note, 0.8f, settings, *routing);

    const auto total = (juce::int64) ((hold + tail) * 44100.0);
    const auto holdAt = (juce::int64) (hold * 44100.0);
    std::array<float, 256> left {}, right {};
    double sum = 0.0, squares = 0.0, differences = 0.0;
    float previous = 0.0f, peak = 0.0f;
    for (juce::int64 b = 0; b < total; b += 256)
    {
        if (b <= holdAt && holdAt < b + 256)
            for (int note : notes)
                engine->noteOff (note);
        engine->render (left.data(), right.data(), 256, settings, *routing);
        for (size_t i = 0; i < 256; ++i)
        {
            const float m = (left[i] + right[i]) * 0.5f;
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            sum += m;
            squares += (double) m * m;
            const float step = m - previous;
            differences += (double) step * step;
            previous = m;
        }
    }

    ASSERT_TRUE (result.finite);
    EXPECT_EQ (result.rms, (float) std::sqrt (squares / (double) total));
    EXPECT_EQ (result.dcOffset, (float) std::abs (sum / (double) total));
    EXPECT_EQ (result.peak, peak);
    EXPECT_EQ (result.brightness, (float) (std::sqrt (differences / squares) * 7018.732990352584));
}

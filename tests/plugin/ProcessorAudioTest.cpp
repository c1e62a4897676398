/*
 * Drives the processor through processBlock with made-up MIDI and buffers, checking how notes,
 * controllers, pitch bend and pressure reach the engine, where in a block each event acts, how
 * mono and multichannel outputs are filled, and how broken sample rates, huge announced block
 * sizes and long releases are survived. Almost every test starts from setUpCarrier, which rebuilds
 * the processor around one panned carrier and prepares it at 48 kHz. runBlock, from the test
 * support, takes a channel count, a sample count and optional MIDI and returns the rendered
 * buffer. voiceFor and activeVoices read the engine's voices directly, so tests check state left
 * after a block as well as audio.
 */
#include "plugin/ProcessorHelpers.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"

#include "model/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OV::Test::runBlock;

namespace
{
// Every setUpCarrier prepares at this rate; the broken-rate test relies on it being the last good
// one.
constexpr double rate = 48000.0;

// One sine carrier on output A, panned off centre so the two channels differ.
void setUpCarrier (OrvelProcessor& p, int blockSize)
{
    // Parameters are reset and the layout replaced before anything is placed, so no earlier patch
    // content survives into a test.
    p.resetParameters();
    p.layout = OV::Layout {};
    // The returned slot indexes insts, so the output routing below lands on the instance just
    // placed.
    const int slot = p.placeInstance (0, 0, 0);
    p.layout.insts[(size_t) slot].out = 0;
    p.setParam (OV::ParamId::path (0, "pan"), -0.6f);
    p.layoutChanged();
    // Called last, after the layout and pan are in place, with the block size each test chooses.
    p.prepareToPlay (rate, blockSize);
}

// Positions are handed to addEvent unchanged, so the timing test can pass -40 and 5000 and leave
// the clamping to the processor.
juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [message, position] : events)
        midi.addEvent (message, position);
    return midi;
}

// Largest absolute sample on one channel over [from, to); an empty range gives 0, which the timing
// test uses when nothing precedes the note.
float peakOf (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (b.getSample (channel, i)));
    return peak;
}

// First active voice holding the note, or null; inactive voices that still hold a note number are
// skipped.
const OV::Engine::Voice* voiceFor (const OrvelProcessor& p, int note)
{
    for (const auto& v : p.engine.voices)
        if (v.active && v.note == note)
            return &v;
    return nullptr;
}

int activeVoices (const OrvelProcessor& p)
{
    int count = 0;
    for (const auto& v : p.engine.voices)
        count += v.active ? 1 : 0;
    return count;
}

// Each test gets a fresh processor with the carrier set up at a block size of 256.
class ProcessorAudio : public ::testing::Test
{
protected:
    OrvelProcessor p;
    void SetUp() override { setUpCarrier (p, 256); }
};
} // namespace

TEST_F (ProcessorAudio, NotesStartWithScaledVelocityAndEndOnNoteOffOrVelocityZero)
{
    // Channels 3, 16 and 1 show notes taken on any channel; velocity is divided by 127, so 100
    // gives about 0.787 and 1 gives about 0.0079.
    runBlock (p, 2, 64, midiOf ({ { juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0 },
                             { juce::MidiMessage::noteOn (16, 64, (juce::uint8) 127), 10 },
                             { juce::MidiMessage::noteOn (1, 67, (juce::uint8) 1), 20 } }));
    ASSERT_NE (voiceFor (p, 60), nullptr);
    EXPECT_FLOAT_EQ (voiceFor (p, 60)->velocity, 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (voiceFor (p, 64)->velocity, 1.0f);
    EXPECT_FLOAT_EQ (voiceFor (p, 67)->velocity, 1.0f / 127.0f);
    for (const int note : { 60, 64, 67 })
        EXPECT_TRUE (voiceFor (p, note)->gate) << note;

    // Velocity 0 is a note-off; so is a plain note-off on any channel.
    runBlock (p, 2, 64, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0 },
                             { juce::MidiMessage::noteOff (9, 64, (juce::uint8) 40), 5 } }));
    // Released, not cut: the voices sound on in their release stage.
    for (const int note : { 60, 64 })
    {
        ASSERT_NE (voiceFor (p, note), nullptr) << note;
        EXPECT_FALSE (voiceFor (p, note)->gate) << note;
    }
    ASSERT_NE (voiceFor (p, 67), nullptr);
    EXPECT_TRUE (voiceFor (p, 67)->gate);
}

TEST_F (ProcessorAudio, AllNotesOffAndAllSoundOffCutEveryVoiceAtOnce)
{
    // 123 is All Notes Off and 120 is All Sound Off, both sent on channel 7 while the notes were
    // on channels 1 and 2.
    for (const int controller : { 123, 120 })
    {
        runBlock (p, 2, 64, midiOf ({ { juce::MidiMessage::noteOn (1, 50, 0.8f), 0 }, { juce::MidiMessage::noteOn (2, 55, 0.8f), 0 } }));
        ASSERT_EQ (activeVoices (p), 2);
        const auto out = runBlock (p, 2, 512, midiOf ({ { juce::MidiMessage::controllerEvent (7, controller, 0), 0 } }));
        EXPECT_EQ (activeVoices (p), 0) << controller;
        for (const auto& v : p.engine.voices)
        {
            EXPECT_FALSE (v.gate);
            EXPECT_EQ (v.note, -1);
        }
        // No release tail: no tone is left, only the master DC blocker settling
        // smoothly from the last sample.
        float largestStep = 0.0f;
        // The largest step between neighbouring left-channel samples in the block after the cut
        // must stay under 1e-4.
        for (int i = 1; i < 512; ++i)
            largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
        EXPECT_LT (largestStep, 1.0e-4f) << controller;
    }
}

TEST_F (ProcessorAudio, WheelBendAndPressureFollowTheirMessages)
{
    // With a 12 semitone range, 0 maps to -12 and 16383 to 12 * 8191 / 8192, about 11.9985, since
    // the centre is 8192.
    p.setParam ("bend", 12.0f);
    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        // Pointer to member choosing which engine field a case reads after its block.
        float OV::Engine::*field;
        float expected;
    };
    const Case cases[] {
        { "wheel 64", juce::MidiMessage::controllerEvent (4, 1, 64), &OV::Engine::modWheel, 64.0f / 127.0f },
        { "wheel 127", juce::MidiMessage::controllerEvent (1, 1, 127), &OV::Engine::modWheel, 1.0f },
        { "bend centre", juce::MidiMessage::pitchWheel (1, 8192), &OV::Engine::bendSemitones, 0.0f },
        { "bend bottom", juce::MidiMessage::pitchWheel (2, 0), &OV::Engine::bendSemitones, -12.0f },
        { "bend top", juce::MidiMessage::pitchWheel (1, 16383), &OV::Engine::bendSemitones, 12.0f * 8191.0f / 8192.0f },
        { "poly pressure", juce::MidiMessage::aftertouchChange (1, 60, 32), &OV::Engine::pressure, 32.0f / 127.0f },
        { "channel pressure", juce::MidiMessage::channelPressureChange (11, 127), &OV::Engine::pressure, 1.0f },
    };
    for (const auto& c : cases)
    {
        runBlock (p, 2, 32, midiOf ({ { c.message, 3 } }));
        EXPECT_FLOAT_EQ (p.engine.*c.field, c.expected) << c.what;
    }

    // The range is the one of the block the bend arrives in.
    p.setParam ("bend", 2.0f);
    // Bend 0 now gives -2, not -12: the range read is the one set before this block.
    runBlock (p, 2, 32, midiOf ({ { juce::MidiMessage::pitchWheel (1, 0), 0 } }));
    EXPECT_FLOAT_EQ (p.engine.bendSemitones, -2.0f);

    // Other controllers and messages change none of them.
    const float wheel = p.engine.modWheel, bend = p.engine.bendSemitones, pressure = p.engine.pressure;
    // Volume, a program change and All Controllers Off must leave wheel, bend and pressure exactly
    // as they were.
    runBlock (p, 2, 32, midiOf ({ { juce::MidiMessage::controllerEvent (1, 7, 10), 0 },
                             { juce::MidiMessage::programChange (1, 3), 1 },
                             { juce::MidiMessage::allControllersOff (1), 2 } }));
    EXPECT_EQ (p.engine.modWheel, wheel);
    EXPECT_EQ (p.engine.bendSemitones, bend);
    EXPECT_EQ (p.engine.pressure, pressure);
    // No notes were sent in this test, so no voice should exist after any of these messages.
    EXPECT_EQ (activeVoices (p), 0);
}

TEST (ProcessorAudioTiming, EventsActAtTheirSamplePositionClampedToTheBlock)
{
    struct Case
    {
        const char* what;
        int position;
        int silentUpTo; // samples before the note, exactly silent
    };
    // Position 100 leaves exactly 100 silent samples, -40 is treated as the block's start, and
    // 5000 leaves the whole 256-sample block silent yet still creates the voice.
    for (const auto& c : { Case { "inside", 100, 100 }, Case { "before the block", -40, 0 }, Case { "past the end", 5000, 256 } })
    {
        OrvelProcessor p;
        setUpCarrier (p, 256);
        const auto out = runBlock (p, 2, 256, midiOf ({ { juce::MidiMessage::noteOn (1, 69, 1.0f), c.position } }));
        EXPECT_EQ (peakOf (out, 0, 0, c.silentUpTo), 0.0f) << c.what;
        // When the note lands past the block there are no samples after it to check.
        if (c.silentUpTo < 256)
        {
            // Sound must appear within 64 samples of the note's start, capped at the block's end.
            EXPECT_GT (peakOf (out, 0, c.silentUpTo, std::min (256, c.silentUpTo + 64)), 1.0e-4f) << c.what;
        }
        EXPECT_NE (voiceFor (p, 69), nullptr) << c.what;
    }
}

TEST_F (ProcessorAudio, BlocksWithoutSamplesOrChannelsStillTakeTheirMidi)
{
    // A zero-sample block still has to start the note.
    runBlock (p, 2, 0, midiOf ({ { juce::MidiMessage::noteOn (1, 72, 0.5f), 0 } }));
    EXPECT_NE (voiceFor (p, 72), nullptr);

    // Zero channels but 64 samples: the note-off must still release the voice, leaving it active
    // with its gate closed.
    juce::AudioBuffer<float> none (0, 64);
    juce::MidiBuffer midi = midiOf ({ { juce::MidiMessage::noteOff (1, 72), 10 } });
    p.processBlock (none, midi);
    ASSERT_NE (voiceFor (p, 72), nullptr);
    EXPECT_FALSE (voiceFor (p, 72)->gate);
}

TEST (ProcessorAudioLayouts, MonoIsTheMeanAndExtraChannelsAreSilent)
{
    // Identical processors given identical input render identical audio, so a
    // stereo reference shows what the mono and four-channel outputs must hold.
    OrvelProcessor stereo, mono, quad;
    for (auto* p : { &stereo, &mono, &quad })
        setUpCarrier (*p, 64);

    // 1000 samples against the 64 announced, so each render goes through in pieces.
    const int samples = 1000; // larger than announced: rendered in pieces
    const auto midi = midiOf ({ { juce::MidiMessage::noteOn (1, 57, 0.9f), 0 }, { juce::MidiMessage::noteOn (1, 64, 0.9f), 300 } });
    const auto ref = runBlock (stereo, 2, samples, midi);

    const auto one = runBlock (mono, 1, samples, midi);
    // Filled with 0.7 so extra channels show they were overwritten with silence, not left holding
    // their input.
    juce::AudioBuffer<float> four (4, samples);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (four.getWritePointer (ch), 0.7f, samples);
    // A copy, since processBlock takes the buffer by non-const reference and midi is shared with
    // the other renders.
    auto midiCopy = midi;
    quad.processBlock (four, midiCopy);

    // Both guards keep the mean check meaningful: there is sound, and pan made the two channels
    // differ.
    ASSERT_GT (peakOf (ref, 0, 0, samples), 0.01f);
    ASSERT_GT (std::abs (peakOf (ref, 0, 0, samples) - peakOf (ref, 1, 0, samples)), 1.0e-3f);
    for (int i = 0; i < samples; ++i)
    {
        const float mean = (ref.getSample (0, i) + ref.getSample (1, i)) * 0.5f;
        // Mono is compared with a tolerance, while the first two quad channels must match the
        // stereo reference exactly.
        ASSERT_NEAR (one.getSample (0, i), mean, 1.0e-6f) << i;
        ASSERT_EQ (four.getSample (0, i), ref.getSample (0, i)) << i;
        ASSERT_EQ (four.getSample (1, i), ref.getSample (1, i)) << i;
        ASSERT_EQ (four.getSample (2, i), 0.0f) << i;
        ASSERT_EQ (four.getSample (3, i), 0.0f) << i;
    }
}

TEST (ProcessorAudioLayouts, OutputIsFiniteAndFreeOfDenormalsThroughARelease)
{
    OrvelProcessor p;
    setUpCarrier (p, 512);
    runBlock (p, 2, 512, midiOf ({ { juce::MidiMessage::noteOn (1, 40, 1.0f), 0 }, { juce::MidiMessage::noteOn (1, 96, 1.0f), 0 } }));
    runBlock (p, 2, 512, midiOf ({ { juce::MidiMessage::noteOff (1, 40), 0 }, { juce::MidiMessage::noteOff (1, 96), 0 } }));
    // 400 blocks of 512 samples is 204,800 samples, about 4.3 seconds at 48 kHz.
    for (int block = 0; block < 400; ++block)
    {
        const auto out = runBlock (p, 2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float s = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s));
                // A nonzero sample below the smallest normal float is a denormal.
                ASSERT_FALSE (s != 0.0f && std::abs (s) < std::numeric_limits<float>::min()) << block << " " << i;
            }
    }
    EXPECT_EQ (activeVoices (p), 0);
}

TEST (ProcessorAudioLayouts, BrokenSampleRatesKeepTheLastGoodOne)
{
    // Zero, negative, NaN and infinite rates are each tried in turn.
    for (const double broken : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity() })
    {
        OrvelProcessor p;
        setUpCarrier (p, 256);
        // A broken rate arriving after a good prepare must not replace the rate already in use.
        p.prepareToPlay (broken, 256);
        auto out = runBlock (p, 2, 256, midiOf ({ { juce::MidiMessage::noteOn (1, 69, 1.0f), 0 } }));
        float peak = 0.0f;
        // The comma expression renders the next block after each pass, so 20 blocks are scanned.
        for (int block = 0; block < 20; ++block, out = runBlock (p, 2, 256))
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << broken;
                peak = std::max (peak, std::abs (out.getSample (0, i)));
            }
        EXPECT_GT (peak, 0.01f) << broken;

        // Never prepared at a usable rate: silent, and still finite.
        OrvelProcessor unprepared;
        // This processor never saw a usable rate, so it must stay exactly silent even when sent a
        // note.
        unprepared.prepareToPlay (broken, 256);
        const auto quiet = runBlock (unprepared, 2, 256, midiOf ({ { juce::MidiMessage::noteOn (1, 69, 1.0f), 0 } }));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (quiet.getSample (0, i), 0.0f) << broken;
    }
}

TEST (ProcessorAudioLayouts, AnAbsurdAnnouncedBlockSizeIsRenderedInBoundedChunks)
{
    // A host announcing an enormous block must not make the processor ask for
    // gigabytes; what it then sends is rendered exactly as with a sane size.
    OrvelProcessor absurd, sane;
    // INT_MAX announced; the same 20000 samples must then match a processor announced at 256,
    // sample for sample.
    setUpCarrier (absurd, std::numeric_limits<int>::max());
    setUpCarrier (sane, 256);
    const auto note = [] { return midiOf ({ { juce::MidiMessage::noteOn (1, 69, 1.0f), 0 } }); };
    const auto a = runBlock (absurd, 2, 20000, note());
    const auto b = runBlock (sane, 2, 20000, note());
    EXPECT_GT (peakOf (a, 0, 0, 20000), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
}

TEST (ProcessorAudioLayouts, BlockWithMidiDoesNotAllocate)
{
    // The test is skipped where the build cannot count allocations.
    ORVEL_SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    OrvelProcessor p;
    setUpCarrier (p, 256);
    // A play head is attached so reading the host's position is inside the counted blocks too.
    OV::Test::FakePlayHead head;
    head.set (128.0, 4.0, true);
    p.setPlayHead (&head);

    // The 2000-sample buffer is larger than the 256 announced, so the chunked render path is
    // counted as well.
    juce::AudioBuffer<float> stereo (2, 256), mono (1, 256), big (1, 2000);
    auto midi = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.7f), 0 },
                          { juce::MidiMessage::pitchWheel (1, 12000), 20 },
                          { juce::MidiMessage::controllerEvent (1, 1, 90), 30 },
                          { juce::MidiMessage::channelPressureChange (1, 50), 40 },
                          { juce::MidiMessage::noteOff (1, 60), 200 },
                          { juce::MidiMessage::allNotesOff (1), 250 } });
    // A system exclusive event joins the note and controller messages so a message of another kind
    // also passes through the counted blocks.
    const juce::uint8 sysex[] { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 100);

    // Created after all setup so only the three processBlock calls below are counted; the same
    // MIDI is reused in each.
    OV::Test::AllocationCounter counter;
    p.processBlock (stereo, midi);
    p.processBlock (mono, midi);
    p.processBlock (big, midi);
    EXPECT_EQ (counter.count(), 0);
}

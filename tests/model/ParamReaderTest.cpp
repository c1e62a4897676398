/*
 * Tests OV::ParamReader against the full parameter layout held by a minimal processor: bind looks
 * up each parameter in the tree, and read fills an OV::Settings snapshot from the live atomic
 * values. The fixture writes those atomics directly and reads a fresh snapshot at a chosen tempo,
 * so each test sets parameters and then inspects fields. The checks cover that each parameter
 * reaches its own field, that switches, choice tables and divisions are converted and clamped,
 * that non-finite values fall back to defaults, that tempo is bounded, that host fields stay
 * untouched and that read does not allocate. A separate test binds a tree that holds only one
 * parameter.
 */
#include <gtest/gtest.h>

#include "model/ParamReader.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace
{
// The smallest processor that can own a parameter tree, so the reader is tested
// against the real parameter set without the plug-in's own processor.
struct TreeHolder final : juce::AudioProcessor
{
    // The tree is built against this processor, so its parameters are added to it and show up in
    // getParameters(); no undo manager is used.
    explicit TreeHolder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "Params", std::move (layout))
    {
    }

    const juce::String getName() const override { return "TreeHolder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // The using-declaration above keeps the base's double-precision overload visible next to this
    // empty float override.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Constructed after the AudioProcessor base, which it takes as its owner.
    juce::AudioProcessorValueTreeState tree;
};

class ParamReaderTest : public ::testing::Test
{
protected:
    // holder and reader are declared first, so both exist when bind runs here; the result is
    // stored so that a test can assert on it.
    ParamReaderTest() { bound = reader.bind (holder.tree); }

    // Writes the parameter's live value directly, so values no host could send
    // (out of range, not finite) reach the reader too.
    void set (const juce::String& id, float value)
    {
        // Null for an id the layout lacks; ASSERT_NE then returns from this helper only, with the
        // failure still recorded against the test.
        auto* raw = holder.tree.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        // A raw store skips the range and the parameter's conversion, so NaN, infinities and
        // out-of-range numbers land exactly as given.
        raw->store (value);
    }

    OV::Settings read (double bpm = 120.0)
    {
        OV::Settings s;
        // bpm is set before read because read leaves it alone while synced times depend on it; the
        // default 120 BPM makes one beat 0.5 s.
        s.bpm = bpm;
        reader.read (s);
        return s;
    }

    // Holds the layout from OV::createParameterLayout, so every id the reader looks up is expected
    // to exist.
    TreeHolder holder { OV::createParameterLayout() };
    OV::ParamReader reader;
    bool bound = false;
};

// A snapshot in storage that starts zeroed, so two snapshots compare byte for byte
// even where the compiler leaves padding untouched.
struct RawSettings
{
    RawSettings()
    {
        std::memset (storage, 0, sizeof (storage));
        // The bytes are zeroed before the Settings is constructed in place, so padding that
        // construction does not write stays zero and memcmp compares only what read writes.
        settings = new (storage) OV::Settings();
    }

    // Byte comparison, so a NaN field equals itself and -0 differs from 0, unlike a field-by-field
    // float comparison.
    bool operator== (const RawSettings& other) const { return std::memcmp (storage, other.storage, sizeof (storage)) == 0; }

    alignas (OV::Settings) unsigned char storage[sizeof (OV::Settings)];
    OV::Settings* settings;
};
} // namespace

TEST_F (ParamReaderTest, BindResolvesEveryParameterAndEachOneReachesTheSnapshot)
{
    ASSERT_TRUE (bound);
    EXPECT_EQ (reader.unboundCount(), 0);

    // Moving any one parameter away from its default must change what read
    // produces; a table entry bound twice or to the wrong block leaves one
    // parameter with no effect and fails here.
    RawSettings baseline;
    // Baseline with every parameter at its default; compared again at the end to show that every
    // parameter was put back.
    reader.read (*baseline.settings);

    int checked = 0;
    for (auto* p : holder.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (param, nullptr);
        const auto id = param->getParameterID();
        const float def = param->convertFrom0to1 (param->getDefaultValue());
        const auto& range = param->getNormalisableRange();
        // Picks whichever range end is farther from the default, so the move is as large as
        // possible: a 0..1 parameter defaulting to 0.8 moves to 0, one defaulting to 0.3 moves to
        // 1.
        const float other = std::abs (range.end - def) > std::abs (range.start - def) ? range.end : range.start;

        // A slot's free time is only heard with its sync off.
        const bool freeTime = id.endsWith ("_time");
        // Keeps everything up to and including the last underscore and appends sync, so B_fx3_time
        // gives B_fx3_sync; it is computed for every id but used only for free times.
        const auto syncId = id.upToLastOccurrenceOf ("_", true, false) + "sync";
        if (freeTime)
            set (syncId, 0.0f);

        RawSettings before, after;
        reader.read (*before.settings);
        set (id, other);
        reader.read (*after.settings);
        // Restored at once, so the next parameter is measured from the default state and not from
        // this one's extreme.
        set (id, def);
        if (freeTime)
            set (syncId, 1.0f);

        EXPECT_FALSE (before == after) << id << " has no effect on the snapshot";
        ++checked;
    }
    // Ties the number of parameters in the tree to OV::numParameters, so a parameter missing from
    // the layout cannot pass unnoticed.
    EXPECT_EQ (checked, OV::numParameters);

    RawSettings again;
    reader.read (*again.settings);
    // Equality with the baseline shows that each set and restore left no trace, including the sync
    // switches set back on.
    EXPECT_TRUE (again == baseline);
}

TEST_F (ParamReaderTest, LastEntryOfEachBlockLandsInItsField)
{
    // Each id is the last of its block or sits at a block boundary, where an off-by-one in the
    // reader's table would land in a neighbouring field; 0.375 is exact in float, so a value
    // copied unchanged compares equal.
    const std::vector<std::pair<juce::String, std::function<float (const OV::Settings&)>>> cases {
        { "op8_r", [] (auto& s) { return s.ops[7].r; } },
        { "in16_detune", [] (auto& s) { return s.insts[15].detune; } },
        { "ln32", [] (auto& s) { return s.links[31]; } },
        { "D_ar", [] (auto& s) { return s.paths[3].ar; } },
        { "D_l2_amt", [] (auto& s) { return s.paths[3].lfo[1].amt; } },
        { "B_l1_rate", [] (auto& s) { return s.paths[1].lfo[0].rate; } },
        { "D_fx4_p3", [] (auto& s) { return s.fx[3][3].p3; } },
        { "C_fx2_mix", [] (auto& s) { return s.fx[2][1].mix; } },
        { "rm_mix", [] (auto& s) { return s.ring.mix; } },
        { "rm_offset", [] (auto& s) { return s.ring.offset; } },
        { "rp_level", [] (auto& s) { return s.ringPath.level; } },
        { "rp_l2_amt", [] (auto& s) { return s.ringPath.lfo[1].amt; } },
        { "mo_py", [] (auto& s) { return s.morph.py; } },
        { "mo_len", [] (auto& s) { return s.morph.len; } },
        { "master", [] (auto& s) { return s.master; } },
        { "bend", [] (auto& s) { return s.bend; } },
    };
    for (auto& [id, field] : cases)
    {
        // Values stay set across iterations; each case reads only its own field, so the earlier
        // sets do not disturb it.
        set (id, 0.375f);
        EXPECT_EQ (field (read()), 0.375f) << id;
    }
}

TEST_F (ParamReaderTest, ConvertsSwitchesTablesAndDivisions)
{
    struct Case
    {
        const char* id;
        float value;
        std::function<float (const OV::Settings&)> field;
        float expected;
    };
    auto ratio = [] (auto& s) { return s.ops[2].ratio; };
    auto rmul = [] (auto& s) { return s.insts[4].rmul; };
    auto ringOn = [] (auto& s) { return (float) s.ring.on; };
    auto lfoSync = [] (auto& s) { return (float) s.paths[0].lfo[1].sync; };
    auto tapB = [] (auto& s) { return (float) s.ring.tapB; };
    auto lfoBeats = [] (auto& s) { return s.paths[2].lfo[0].beats; };
    auto morphBeats = [] (auto& s) { return s.morph.beats; };

    // A switch is on only above 0.5, so 0.5 itself and NaN read as off and infinity as on; choice
    // indices round to the nearest row and clamp, so ratio index 25 gives the last ratio 16 and -2
    // the first 0.25, and rmul 7 gives 4; division 4 is one beat and division 7 is 8 beats.
    const Case cases[] = {
        { "rm_on", 0.5f, ringOn, 0.0f },
        { "rm_on", 0.51f, ringOn, 1.0f },
        { "rm_on", std::numeric_limits<float>::quiet_NaN(), ringOn, 0.0f }, // default on, but NaN is not above 0.5
        { "rm_on", std::numeric_limits<float>::infinity(), ringOn, 1.0f },
        { "A_l2_sync", std::numeric_limits<float>::quiet_NaN(), lfoSync, 0.0f },
        { "A_l2_sync", 0.5f, lfoSync, 0.0f },
        { "A_l2_sync", 0.51f, lfoSync, 1.0f },
        { "op3_ratio", 3.0f, ratio, 1.0f },
        { "op3_ratio", 2.5f, ratio, 0.75f }, // halves go to the even index
        { "op3_ratio", 3.5f, ratio, 1.5f },
        { "op3_ratio", 25.0f, ratio, 16.0f },
        { "op3_ratio", -2.0f, ratio, 0.25f },
        { "in5_rmul", 1.0f, rmul, 1.0f },
        { "in5_rmul", 7.0f, rmul, 4.0f },
        { "in5_rmul", -1.0f, rmul, 0.5f },
        { "rm_tapB", 1.0f, tapB, 1.0f },
        { "rm_tapB", 0.0f, tapB, 0.0f },
        { "C_l1_div", 4.0f, lfoBeats, 1.0f },
        { "mo_div", 7.0f, morphBeats, 8.0f },
    };
    for (auto& c : cases)
    {
        // All cases share one fixture and run in sequence, so each field must depend only on the
        // parameter just set.
        set (c.id, c.value);
        EXPECT_EQ (c.field (read()), c.expected) << c.id << " = " << c.value;
    }

    set ("C_l1_div", 4.0f);
    set ("C_l1_feel", 2.0f);
    // The beats are the division times the feel: division 4 is one beat and feel 2 scales by
    // 0.6666667.
    EXPECT_EQ (read().paths[2].lfo[0].beats, 1.0f * 0.6666667f);
    set ("mo_div", 3.0f);
    set ("mo_feel", 1.0f);
    // The morph path's length is the same product of division and feel.
    EXPECT_EQ (read().morph.beats, 0.75f);
}

TEST_F (ParamReaderTest, SyncedEffectTimeFollowsTempoAndFreeTimeDoesNot)
{
    set ("B_fx3_sync", 1.0f);
    set ("B_fx3_stime", 10.0f); // "1/4", one beat
    // Synced time is beats times 60 divided by the tempo: one beat at 120 BPM is 0.5 s and at 60
    // BPM 1 s.
    EXPECT_FLOAT_EQ (read (120.0).fx[1][2].time, 0.5f);
    // In the loops below, 3 s is one beat at the 20 BPM floor (60 / 20) and 0.06 s one beat at the
    // 1000 BPM ceiling (60 / 1000).
    EXPECT_FLOAT_EQ (read (60.0).fx[1][2].time, 1.0f);
    // Any finite tempo below 20 BPM counts as 20, zero and negative ones too.
    for (double bpm : { 19.0, 10.0, 0.0, -90.0, -std::numeric_limits<double>::max() })
        EXPECT_FLOAT_EQ (read (bpm).fx[1][2].time, 3.0f) << bpm;
    // And any above 1000 BPM as 1000, as the LFOs and the morph path read it.
    for (double bpm : { 1000.0, 5000.0, 1.0e300, std::numeric_limits<double>::max() })
        EXPECT_FLOAT_EQ (read (bpm).fx[1][2].time, 0.06f) << bpm;

    // A tempo that is no number falls back to 120 rather than poisoning the time.
    for (double bpm : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() })
        EXPECT_FLOAT_EQ (read (bpm).fx[1][2].time, 0.5f) << bpm;

    set ("B_fx3_sync", 0.0f);
    set ("B_fx3_time", 0.8f);
    // Free time is copied as set in seconds, so the same 0.8 comes back at every tempo.
    for (double bpm : { 10.0, 120.0, 300.0 })
        EXPECT_EQ (read (bpm).fx[1][2].time, 0.8f);
}

TEST_F (ParamReaderTest, ChoiceIndicesAreClampedToTheirTables)
{
    struct Case
    {
        const char* id;
        float value;
        std::function<float (const OV::Settings&)> field;
        float expected;
    };
    // Out-of-range indices clamp to the first or last row: wave 80 gives 56, the last of the 57
    // waves; division 15 gives the last row, 64 beats; feel 5 gives the last feel, which scales
    // the 8-beat morph default by 0.6666667; stime 40 gives the last of the 18 delay times, 6
    // beats, which is 3 s at 120 BPM.
    const Case cases[] = {
        { "op1_wave", 80.0f, [] (auto& s) { return (float) s.ops[0].wave; }, 56.0f },
        { "op1_wave", -3.0f, [] (auto& s) { return (float) s.ops[0].wave; }, 0.0f },
        { "rm_inA", 9.0f, [] (auto& s) { return (float) s.ring.inA; }, 3.0f },
        { "rm_inB", -4.0f, [] (auto& s) { return (float) s.ring.inB; }, 0.0f },
        { "rm_dest", 6.0f, [] (auto& s) { return (float) s.ring.dest; }, 3.0f },
        { "A_ft", 9.0f, [] (auto& s) { return (float) s.paths[0].ft; }, 6.0f },
        { "rp_ft", -1.0f, [] (auto& s) { return (float) s.ringPath.ft; }, 0.0f },
        { "A_fx1_type", 12.0f, [] (auto& s) { return (float) s.fx[0][0].type; }, 8.0f },
        { "A_l1_div", 15.0f, [] (auto& s) { return s.paths[0].lfo[0].beats; }, 64.0f },
        { "A_l1_div", -2.0f, [] (auto& s) { return s.paths[0].lfo[0].beats; }, 0.0625f },
        { "mo_feel", 5.0f, [] (auto& s) { return s.morph.beats; }, 8.0f * 0.6666667f },
        { "A_fx2_stime", 40.0f, [] (auto& s) { return s.fx[0][1].time; }, 3.0f }, // 1 bar dotted
    };
    for (auto& c : cases)
    {
        set (c.id, c.value);
        // EXPECT_FLOAT_EQ allows for rounding in the feel product and in the conversion from beats
        // to seconds.
        EXPECT_FLOAT_EQ (c.field (read()), c.expected) << c.id << " = " << c.value;
    }
}

TEST_F (ParamReaderTest, NonFiniteValuesTakeTheParameterDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    set ("A_cut", nan);
    set ("ln7", inf);
    set ("op2_wave", nan);
    set ("op2_ratio", -inf);
    set ("A_fx1_stime", nan);

    // Each field takes its own parameter's default, not zero: A_cut 3000, ln7 0.4, wave index 0,
    // ratio index 3 (ratio 1) and stime index 8, which is 0.6666667 beats.
    const auto s = read();
    EXPECT_EQ (s.paths[0].cut, 3000.0f);
    EXPECT_EQ (s.links[6], 0.4f);
    EXPECT_EQ (s.ops[1].wave, 0);
    EXPECT_EQ (s.ops[1].ratio, 1.0f);
    EXPECT_FLOAT_EQ (s.fx[0][0].time, 1.0f / 3.0f); // default 1/4 triplet at 120 BPM
}

TEST_F (ParamReaderTest, HostFieldsAreLeftAsTheyWere)
{
    OV::Settings s;
    s.bpm = 97.5;
    s.ppq = 33.25;
    s.playing = true;
    // read must leave bpm, ppq and playing exactly as the caller set them.
    reader.read (s);
    EXPECT_EQ (s.bpm, 97.5);
    EXPECT_EQ (s.ppq, 33.25);
    EXPECT_TRUE (s.playing);
}

TEST_F (ParamReaderTest, ReadAllocatesNothing)
{
    // Skipped where the build cannot count allocations, so a pass only shows something in builds
    // that count them.
    ORVEL_SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    OV::Settings s;
    // This first read runs before the counter exists, so one-time work is not counted; only the
    // ten later reads must not allocate.
    reader.read (s);

    OV::Test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        reader.read (s);
    EXPECT_EQ (counter.count(), 0);
}

TEST (ParamReaderUnboundTest, MissingParametersAreReportedAndReadSafely)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "master", 1 }, "Master",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.3f));
    TreeHolder holder (std::move (layout));

    OV::ParamReader reader;
    // bind returns false when any id is missing, but it still binds the ids it finds.
    EXPECT_FALSE (reader.bind (holder.tree));
    // Only master exists in this tree, so every other parameter is reported unbound.
    EXPECT_EQ (reader.unboundCount(), OV::numParameters - 1);

    OV::Settings s;
    reader.read (s);
    // The bound parameter reads its default 0.3; an unbound one still gets a value, here the first
    // ratio row instead of the layout's default of ratio 1.
    EXPECT_EQ (s.master, 0.3f);
    EXPECT_EQ (s.ops[0].ratio, OV::ratios[0]);
}

/*
 * Checks the helpers that write a patch into a processor's parameters and layout, then the
 * five-patch factory bank against a table of golden values. BuilderTest gives each builder test a
 * processor with default parameters and an empty Layout, so every value a helper writes can be
 * read straight back. The factory tests load each program with setCurrentProgram and compare
 * instance slots, links, path points, loop points and a chosen set of parameters with
 * factoryGoldens(), whose order must match Factory::entries. The last test plays a held chord
 * through every patch in the test engine and checks level, finiteness and decay.
 */
#include <gtest/gtest.h>

#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"
#include "support/Render.h"

#include <cmath>
#include <set>
#include <vector>

namespace
{
// Values go through the parameters' normalised form, so skewed ranges come
// back a little off their exact decimal value.
void expectParam (OrvelProcessor& p, const juce::String& id, float expected)
{
    // The tolerance scales with the value above one and is absolute below it: expected 6000 allows
    // 0.6, while expected 0.25 allows 1e-4.
    const float tolerance = 1.0e-4f * juce::jmax (1.0f, std::abs (expected));
    EXPECT_NEAR (p.getParam (id), expected, tolerance) << id;
}

// processor is declared before builder, so it already exists when the builder is built from it;
// the constructor body then resets parameters and layout before any test runs.
struct BuilderTest : ::testing::Test
{
    BuilderTest()
    {
        processor.resetParameters();
        processor.layout = OV::Layout();
    }

    OrvelProcessor processor;
    OV::Builder builder { processor };
};

// One expected instance slot. out is -1 where the instance has no output, as inst is called with
// -1 in the builder tests.
struct InstGolden
{
    int def, col, row, out;
};

// The amount is not stored in the link slot; it is read back from the parameter named by
// ParamId::link for that slot.
struct LinkGolden
{
    int from, to;
    float amount;
};

// Only the listed params are compared. loopStart and loopEnd are -1 in every patch but Glass Ring.
struct PatchGolden
{
    const char* name;
    int numDefs;
    std::vector<InstGolden> insts;
    std::vector<LinkGolden> links;
    std::vector<OV::PathPoint> path; // empty: checked by its own test
    int loopStart, loopEnd;
    std::vector<std::pair<const char*, float>> params;
};

// Built once on first call and shared by every test; entry i must be the patch at program index i.
const std::vector<PatchGolden>& factoryGoldens()
{
    static const std::vector<PatchGolden> goldens {
        { "Init Morph",
          6,
          { { 2, 1, 1, -1 }, { 0, 1, 4, 0 }, { 0, 2, 4, 0 }, { 3, 4, 2, -1 }, { 1, 4, 4, 1 }, { 5, 6, 1, -1 },
            { 3, 6, 3, -1 }, { 0, 6, 5, 2 }, { 4, 7, 6, 3 } },
          { { 0, 0, 0.25f }, { 0, 1, 0.4f }, { 0, 2, 0.3f }, { 3, 4, 0.35f }, { 5, 6, 0.5f }, { 6, 7, 0.55f },
            { 5, 7, 0.2f } },
          { { 0.0f, 0.08f, 0.08f }, { 0.25f, 0.92f, 0.08f }, { 0.5f, 0.92f, 0.92f }, { 0.75f, 0.08f, 0.92f } },
          -1,
          -1,
          { { "op3_wave", 18 },   { "op4_ratio", 8 },   { "op6_ratio", 13 },     { "op5_wave", 52 },
            { "op1_a", 0.004f },  { "in3_detune", 7 },  { "in3_trim", 0.8f },    { "in9_trim", 0.5f },
            { "A_fenv", 28 },     { "A_fa", 0.25f },    { "B_ft", 6 },           { "C_level", 1 },
            { "D_ft", 3 },        { "rp_cut", 5000 },   { "rp_ad", 1.2f },       { "A_l1_dest", 3 },
            { "A_l1_amt", 0.45f }, { "A_l1_ks", 0 },    { "B_l1_sync", 1 },      { "B_l1_ks", 1 },
            { "A_fx1_type", 2 },  { "A_fx1_stime", 8 }, { "B_fx1_stime", 7 },    { "D_fx2_stime", 9 },
            { "D_fx1_type", 6 },  { "rm_blend", 0.15f }, { "rm_dest", 3 },       { "mo_div", 7 },
            { "mo_voice", 1 },    { "mo_amt", 0.85f },  { "mo_ks", 0 } } },
        { "Init",
          2,
          { { 1, 3, 2, -1 }, { 0, 3, 4, 0 } },
          { { 0, 1, 0.3f } },
          { { 0.0f, 0.1f, 0.1f }, { 0.5f, 0.9f, 0.9f } },
          -1,
          -1,
          { { "op2_ratio", 5 }, { "op1_d", 1 }, { "A_cut", 6000 }, { "A_res", 0.1f }, { "mo_pon", 0 } } },
        { "Glass Ring",
          4,
          { { 1, 2, 2, -1 }, { 0, 2, 4, 0 }, { 3, 5, 1, -1 }, { 2, 5, 3, 2 }, { 0, 5, 5, 2 } },
          { { 0, 1, 0.45f }, { 2, 3, 0.3f }, { 0, 0, 0.15f }, { 3, 4, 0.2f } },
          { { 0.0f, 0.05f, 0.05f },
            { 0.25f, 0.5f, 0.1f },
            { 0.5f, 0.95f, 0.05f },
            { 0.75f, 0.7f, 0.6f },
            { 1.0f, 0.1f, 0.9f } },
          2,
          3,
          { { "op3_wave", 2 },   { "op2_ratio", 8 },   { "op4_s", 0 },        { "in4_detune", 3 },
            { "in5_detune", -4 }, { "in5_trim", 0.7f }, { "A_ar", 2 },       { "C_aa", 0.3f },
            { "rp_cut", 3000 },  { "B_fx2_p1", 0.9f }, { "C_fx1_stime", 7 }, { "rm_dest", 1 },
            { "rm_amt", 1.2f },  { "mo_pmode", 0 },    { "mo_len", 3 } } },
        { "Vowel Drift",
          4,
          { { 2, 3, 1, -1 }, { 0, 1, 4, 0 }, { 1, 3, 4, 1 }, { 3, 5, 4, 2 }, { 0, 7, 4, 3 } },
          { { 0, 1, 0.2f }, { 0, 2, 0.25f }, { 0, 3, 0.15f }, { 0, 4, 0.3f } },
          {},
          -1,
          -1,
          { { "op1_wave", 42 }, { "op2_wave", 54 }, { "op3_ratio", 1 },    { "op4_wave", 33 },
            { "in5_rmul", 0 },  { "in5_detune", 9 }, { "A_cut", 60 },      { "C_cut", 9000 },
            { "D_ft", 1 },      { "D_ar", 2.5f },   { "B_fx2_type", 5 },   { "D_fx1_type", 3 },
            { "rm_on", 0 },     { "mo_rate", 0.08f }, { "mo_sync", 0 },    { "mo_voice", 0 } } },
        { "Pulse Steps",
          4,
          { { 2, 1, 2, -1 }, { 0, 1, 4, 0 }, { 1, 3, 4, 1 }, { 2, 5, 2, -1 }, { 0, 5, 4, 2 }, { 3, 7, 4, 3 } },
          { { 0, 1, 0.6f }, { 1, 2, 0.2f }, { 3, 4, 0.7f }, { 5, 5, 0.4f } },
          { { 0.0f, 0.02f, 0.02f },
            { 0.125f, 0.04f, 0.02f },
            { 0.25f, 0.98f, 0.02f },
            { 0.375f, 0.96f, 0.02f },
            { 0.5f, 0.02f, 0.98f },
            { 0.625f, 0.04f, 0.98f },
            { 0.75f, 0.98f, 0.98f },
            { 0.875f, 0.96f, 0.98f } },
          -1,
          -1,
          { { "op2_wave", 20 }, { "op3_ratio", 11 }, { "op4_ratio", 1 },    { "op4_wave", 23 },
            { "in4_rmul", 3 },  { "A_fenv", 30 },    { "B_ft", 5 },         { "B_res", 0.8f },
            { "B_fx1_type", 1 }, { "C_fx1_stime", 5 }, { "D_fx1_p2", 0.1f }, { "rm_amt", 0.6f },
            { "mo_div", 6 },    { "mo_sync", 1 } } },
    };
    return goldens;
}
} // namespace

//==============================================================================
TEST_F (BuilderTest, DefLooksTheRatioUpInTheTableAndFallsBackToOne)
{
    // Each pair is a ratio passed to def and the index op3_ratio must then hold. 0.2505 is close
    // enough to take index 0, while 3.4 and 0.252 both end on index 3, the fallback the test name
    // refers to.
    const std::vector<std::pair<float, int>> cases { { 3.5f, 8 },    { 3.4f, 3 },  { 0.2505f, 0 },
                                                     { 0.252f, 3 }, { 16.0f, 22 }, { 0.5f, 1 } };
    for (auto [ratio, index] : cases)
    {
        // Every pass writes the same other values to definition 2, so the checks after the loop
        // see them unchanged by the ratio.
        builder.def (2, 5, ratio, 0.7f, 0.3f, 0.01f, 2.0f, 0.4f, 1.5f);
        EXPECT_EQ (processor.getParam ("op3_ratio"), (float) index) << ratio;
    }
    expectParam (processor, "op3_wave", 5);
    expectParam (processor, "op3_level", 0.7f);
    expectParam (processor, "op3_vel", 0.3f);
    expectParam (processor, "op3_a", 0.01f);
    expectParam (processor, "op3_d", 2.0f);
    expectParam (processor, "op3_s", 0.4f);
    expectParam (processor, "op3_r", 1.5f);
}

TEST_F (BuilderTest, DefRaisesTheDefinitionCountButNeverLowersIt)
{
    processor.layout.numDefs = 2;
    // Writing definition 5 makes six definitions in use, raising numDefs from 2 to 6; writing
    // definition 0 with numDefs at 4 leaves it at 4.
    builder.def (5, 0, 1.0f, 0.8f, 0.5f, 0.01f, 1.0f, 0.5f, 0.5f);
    EXPECT_EQ (processor.layout.numDefs, 6);

    processor.layout.numDefs = 4;
    builder.def (0, 0, 1.0f, 0.8f, 0.5f, 0.01f, 1.0f, 0.5f, 0.5f);
    EXPECT_EQ (processor.layout.numDefs, 4);
}

TEST_F (BuilderTest, InstPlacesWithItsOutputAndAlwaysSetsTheInstanceValues)
{
    // The first free slot is 0, so inst returns 0 and marks it used.
    ASSERT_EQ (builder.inst (0, 2, 3, 1, 12.0f, 0.5f, 4), 0);
    EXPECT_TRUE (processor.layout.insts[0].used);
    EXPECT_EQ (processor.layout.insts[0].out, 1);
    expectParam (processor, "in1_detune", 12);
    expectParam (processor, "in1_trim", 0.5f);
    expectParam (processor, "in1_rmul", 4);

    // A slot freed earlier must not pass its old values on.
    processor.layout.insts[0].used = false;
    // With used cleared the slot is free again; the default detune, trim and rmul passed here must
    // replace the 12, 0.5 and 4 left from before.
    ASSERT_EQ (builder.inst (0, 5, 5, -1, 0.0f, 1.0f, 1), 0);
    EXPECT_EQ (processor.layout.insts[0].out, -1);
    expectParam (processor, "in1_detune", 0);
    expectParam (processor, "in1_trim", 1);
    expectParam (processor, "in1_rmul", 1);
}

TEST_F (BuilderTest, InstThatCannotPlaceWritesNothing)
{
    ASSERT_EQ (builder.inst (0, 2, 3, 0, 0.0f, 1.0f, 1), 0);
    const auto before = processor.saveState();
    // The cell at column 2, row 3 is taken, so placing there returns -1 and the saved state stays
    // equivalent.
    EXPECT_EQ (builder.inst (0, 2, 3, 2, 20.0f, 0.3f, 4), -1);
    EXPECT_TRUE (processor.saveState().isEquivalentTo (before));

    // Column i % 8 and row 4 + i / 8 give every slot its own cell below row 3: i = 9 goes to
    // column 1, row 5.
    for (int i = 1; i < OV::numInstances; ++i)
        ASSERT_EQ (builder.inst (0, i % 8, 4 + i / 8, -1, 0.0f, 1.0f, 1), i);
    const auto full = processor.saveState();
    // With every slot used, inst returns -1 and again writes none of its values.
    EXPECT_EQ (builder.inst (0, 7, 7, 3, -9.0f, 0.2f, 0), -1);
    EXPECT_TRUE (processor.saveState().isEquivalentTo (full));
}

TEST_F (BuilderTest, FxLeavesTheSyncedTimeAloneForANegativeIndex)
{
    // Group 1 and effect 2 name the B_fx3 parameters, as the checks below show.
    processor.setParam ("B_fx3_stime", 12);
    processor.setParam ("B_fx3_time", 0.7f);
    // A negative synced-time index leaves B_fx3_stime at 12, and the free time B_fx3_time is never
    // written; an index of 0 does write stime.
    builder.fx (1, 2, OV::fxDelay, 0.6f, 0.1f, 0.2f, 0.3f, -1);
    expectParam (processor, "B_fx3_stime", 12);
    expectParam (processor, "B_fx3_type", OV::fxDelay);
    expectParam (processor, "B_fx3_mix", 0.6f);
    expectParam (processor, "B_fx3_p1", 0.1f);
    expectParam (processor, "B_fx3_p2", 0.2f);
    expectParam (processor, "B_fx3_p3", 0.3f);
    expectParam (processor, "B_fx3_time", 0.7f);

    builder.fx (1, 2, OV::fxDelay, 0.6f, 0.1f, 0.2f, 0.3f, 0);
    expectParam (processor, "B_fx3_stime", 0);
}

TEST_F (BuilderTest, LfoAndFilterReachTheRingPathAndLeaveTheFeelAlone)
{
    // The feel is set first so that an lfo call which wrote it would show up.
    processor.setParam ("rp_l2_feel", 2);
    // Group 4 maps to the rp_ prefix and LFO 1 to l2; true becomes sync 1 and the final false
    // becomes ks 0.
    builder.lfo (4, 1, 5, 2, -0.5f, 3.0f, true, 9, false);
    expectParam (processor, "rp_l2_shape", 5);
    expectParam (processor, "rp_l2_dest", 2);
    expectParam (processor, "rp_l2_amt", -0.5f);
    expectParam (processor, "rp_l2_rate", 3.0f);
    expectParam (processor, "rp_l2_sync", 1);
    expectParam (processor, "rp_l2_div", 9);
    expectParam (processor, "rp_l2_ks", 0);
    expectParam (processor, "rp_l2_feel", 2);

    // filt and amp on group 4 write the rp_ filter and amp parameters, checked in one table.
    builder.filt (4, OV::filterNotch, 700.0f, 0.5f, 0.25f, -12.0f, 0.1f, 0.2f, 0.3f, 0.4f);
    builder.amp (4, 0.02f, 0.3f, 0.6f, 0.9f);
    const std::vector<std::pair<const char*, float>> expected {
        { "rp_ft", OV::filterNotch }, { "rp_cut", 700 }, { "rp_res", 0.5f }, { "rp_kt", 0.25f },
        { "rp_fenv", -12 },           { "rp_fa", 0.1f }, { "rp_fd", 0.2f },  { "rp_fs", 0.3f },
        { "rp_fr", 0.4f },            { "rp_aa", 0.02f }, { "rp_ad", 0.3f }, { "rp_as", 0.6f },
        { "rp_ar", 0.9f }
    };
    for (auto& [id, value] : expected)
        expectParam (processor, id, value);
}

//==============================================================================
TEST (FactoryTest, BankHoldsTheFivePatchesInOrder)
{
    // The processor starts on program 0 of the built-in bank, with no bank file behind it.
    ASSERT_EQ (OV::Factory::entries.size(), 5u);
    OrvelProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.bankName, "Factory");
    EXPECT_TRUE (processor.bankFile.isEmpty());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.layout.name, "Init Morph");
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (juce::String (OV::Factory::entries[(size_t) i].name), factoryGoldens()[(size_t) i].name);
        EXPECT_EQ (processor.getProgramName (i), factoryGoldens()[(size_t) i].name);
    }
}

TEST (FactoryTest, EachPatchHasItsLayoutAndGoldenValues)
{
    OrvelProcessor processor;
    // One processor is reused for every program, so each load must fully replace the layout and
    // parameters left by the one before.
    for (int program = 0; program < 5; ++program)
    {
        const auto& golden = factoryGoldens()[(size_t) program];
        SCOPED_TRACE (golden.name);
        processor.setCurrentProgram (program);
        const auto& layout = processor.layout;

        EXPECT_EQ (layout.name, golden.name);
        EXPECT_EQ (layout.numDefs, golden.numDefs);
        // Slots past the golden count must be unused, so nothing left over from the previous
        // program survives.
        for (int slot = 0; slot < OV::numInstances; ++slot)
        {
            const bool expected = slot < (int) golden.insts.size();
            ASSERT_EQ (layout.insts[(size_t) slot].used, expected) << "instance " << slot;
            if (! expected)
                continue;
            const auto& inst = layout.insts[(size_t) slot];
            const auto& want = golden.insts[(size_t) slot];
            EXPECT_EQ (inst.def, want.def) << "instance " << slot;
            EXPECT_EQ (inst.col, want.col) << "instance " << slot;
            EXPECT_EQ (inst.row, want.row) << "instance " << slot;
            EXPECT_EQ (inst.out, want.out) << "instance " << slot;
        }
        for (int slot = 0; slot < OV::numLinks; ++slot)
        {
            const bool expected = slot < (int) golden.links.size();
            ASSERT_EQ (layout.links[(size_t) slot].used, expected) << "link " << slot;
            if (! expected)
                continue;
            const auto& want = golden.links[(size_t) slot];
            EXPECT_EQ (layout.links[(size_t) slot].from, want.from) << "link " << slot;
            EXPECT_EQ (layout.links[(size_t) slot].to, want.to) << "link " << slot;
            expectParam (processor, OV::ParamId::link (slot), want.amount);
        }
        // An empty golden path is skipped; Vowel Drift's path is checked by its own test.
        if (! golden.path.empty())
        {
            ASSERT_EQ (layout.path.size(), golden.path.size());
            for (size_t i = 0; i < golden.path.size(); ++i)
            {
                EXPECT_FLOAT_EQ (layout.path[i].t, golden.path[i].t) << "point " << i;
                EXPECT_FLOAT_EQ (layout.path[i].x, golden.path[i].x) << "point " << i;
                EXPECT_FLOAT_EQ (layout.path[i].y, golden.path[i].y) << "point " << i;
            }
        }
        EXPECT_EQ (layout.loopStart, golden.loopStart);
        EXPECT_EQ (layout.loopEnd, golden.loopEnd);
        for (auto& [id, value] : golden.params)
            expectParam (processor, id, value);
    }
}

TEST (FactoryTest, VowelDriftDrawsAFigureOfEight)
{
    OrvelProcessor processor;
    processor.setCurrentProgram (3);
    const auto& path = processor.layout.path;
    // Sixteen points at t = i / 16: x runs one sine cycle and y two, which traces a figure of
    // eight.
    ASSERT_EQ (path.size(), 16u);
    for (size_t i = 0; i < path.size(); ++i)
    {
        EXPECT_FLOAT_EQ (path[i].t, (float) i / 16.0f);
        EXPECT_NEAR (path[i].x, 0.5 + 0.42 * std::sin (juce::MathConstants<double>::twoPi * (double) i / 16.0), 1e-5);
        EXPECT_NEAR (path[i].y, 0.5 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * (double) i / 8.0), 1e-5);
    }
    // Right and left extremes a quarter and three quarters of the way round,
    // crossing the centre halfway.
    EXPECT_NEAR (path[4].x, 0.92f, 1e-5);
    // Point 4 is sin(pi/2) = 1, giving x = 0.92; point 12 gives 0.08; at point 8 both sines are
    // zero, giving 0.5 for x and y.
    EXPECT_NEAR (path[12].x, 0.08f, 1e-5);
    EXPECT_NEAR (path[8].x, 0.5f, 1e-5);
    EXPECT_NEAR (path[8].y, 0.5f, 1e-5);
}

TEST (FactoryTest, InitChangesOnlyItsOwnParameters)
{
    OrvelProcessor processor;
    processor.setCurrentProgram (1);

    // Every parameter Init is expected to move away from its default. mo_pon, mo_x and mo_y are in
    // this set and are expected to be 0, so their defaults must differ from 0.
    const std::set<juce::String> changed { "op1_level", "op1_a",   "op1_d", "op1_s", "op2_ratio", "op2_level",
                                           "op2_vel",   "op2_a",   "op2_s", "op2_r", "ln1",       "A_cut",
                                           "A_res",     "mo_pon",  "mo_x",  "mo_y" };
    std::set<juce::String> found;
    for (auto* parameter : processor.getParameters())
    {
        // Every parameter must be ranged; the default is compared in normalised form, within 1e-6.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        if (std::abs (ranged->getValue() - ranged->getDefaultValue()) > 1.0e-6f)
            found.insert (ranged->paramID);
    }
    EXPECT_EQ (found, changed);
    expectParam (processor, "mo_pon", 0);
    expectParam (processor, "mo_x", 0);
    expectParam (processor, "mo_y", 0);
}

TEST (FactoryTest, BuildingTheBankAgainGivesTheSamePatches)
{
    OrvelProcessor processor;
    // A copy of the bank taken before the edits. Editing master and the layout name must not reach
    // the rebuilt bank, and a second processor must build the same patches.
    const auto first = processor.bank;
    processor.setCurrentProgram (2);
    processor.setParam ("master", 0.1f);
    processor.layout.name = "Edited";
    processor.loadFactoryBank();

    ASSERT_EQ (processor.bank.size(), first.size());
    for (int i = 0; i < first.size(); ++i)
        EXPECT_TRUE (processor.bank[i].isEquivalentTo (first[i])) << i;

    OrvelProcessor other;
    for (int i = 0; i < first.size(); ++i)
        EXPECT_TRUE (other.bank[i].isEquivalentTo (first[i])) << i;
}

TEST (FactoryTest, EveryPatchPlaysAHeldChordAndFadesAfterRelease)
{
    constexpr double rate = 48000.0;
    // At 48 kHz, 72000 samples is a 1.5 s hold and 384000 an 8 s tail.
    constexpr int hold = 72000, tail = 384000;
    const std::array<int, 4> chord { 48, 60, 64, 67 };

    OrvelProcessor processor;
    for (int program = 0; program < 5; ++program)
    {
        SCOPED_TRACE (OV::Factory::entries[(size_t) program].name);
        processor.setCurrentProgram (program);
        OV::Settings settings;
        processor.reader.read (settings);
        // Settings and routing are taken from the loaded program, as a player would hear it, and
        // fed to a fresh engine in 512-sample blocks.
        const auto routing = processor.layout.compile();
        auto engine = OV::Test::makeEngine (rate, 512);

        for (int note : chord)
            engine->noteOn (note, 0.8f, settings, *routing);
        auto out = OV::Test::render (*engine, hold, settings, *routing);
        for (int note : chord)
            engine->noteOff (note);
        OV::Test::renderInto (*engine, out, tail, settings, *routing);

        for (auto* channel : { &out.left, &out.right })
        {
            EXPECT_TRUE (OV::Test::allFinite (*channel));
            EXPECT_FALSE (OV::Test::anyDenormal (*channel));
            // The held window skips the first 4800 samples (0.1 s) and runs to the release; the
            // end window is the last 24000 samples (0.5 s).
            const double held = OV::Test::rms (*channel, 4800, hold - 4800);
            const double end = OV::Test::rms (*channel, hold + tail - 24000, 24000);
            // Pulse Steps, the quietest, holds about 0.03 once its plucks decay.
            EXPECT_GT (held, 0.01);
            EXPECT_LE (OV::Test::peak (*channel, 0, hold + tail), 1.0f);
            // Eight seconds on, even the reverb and delay tails have died away.
            EXPECT_LT (end, held * 0.01);
        }
    }
}

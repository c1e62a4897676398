/*
 * Tests the processor's layout-editing calls: placing instances, connecting links, adding and
 * splitting definitions, moving an instance to another definition, and setting and resetting
 * parameters. Each test starts from a fixture with default parameters and an empty layout, calls
 * one operation, and checks both its result (a slot index or -1, or a bool) and the layout fields
 * and parameter values it touches. Rejected calls are also checked to leave the layout tree and
 * every parameter value as they were. The last test shows that none of these calls compiles a new
 * routing, so publishing stays with layoutChanged.
 */
#include "plugin/ProcessorHelpers.h"

#include "model/Params.h"

#include <gtest/gtest.h>

using OV::ParamId::inst;
using OV::ParamId::link;
using OV::ParamId::op;

namespace
{
// Fixture shared by every test in this file; each test gets its own fresh processor.
class ProcessorOps : public ::testing::Test
{
protected:
    OrvelProcessor p;

    void SetUp() override
    {
        // Start every test from the default patch so slot numbers are predictable.
        p.resetParameters();
        // The layout is replaced separately because resetParameters keeps the layout, as the reset
        // test below confirms.
        p.layout = OV::Layout {};
    }

    void fillInstances()
    {
        // Fills the slots in order, walking columns then rows: i = 9 goes to column 1, row 1. Each
        // placement must land in slot i. A failed ASSERT here returns only from this helper, not
        // from the calling test.
        for (int i = 0; i < OV::numInstances; ++i)
            ASSERT_EQ (p.placeInstance (0, i % 8, i / 8), i);
    }
};
} // namespace

TEST_F (ProcessorOps, SetParamTakesOwnUnitsClampsAndIgnoresUnknownIds)
{
    struct Case
    {
        juce::String id;
        float value;
        float expected;
    };
    // Trim runs from 0 to 1.5. Op ratio is a choice whose last index is 22. Bend steps in whole
    // semitones, so 7.4 becomes 7.
    const Case cases[] {
        { inst (0, "trim"), 3.0f, 1.5f },     // above the range: its top
        { inst (0, "trim"), -1.0f, 0.0f },    // below: its bottom
        { inst (0, "trim"), 0.75f, 0.75f },   // inside: unchanged
        { op (2, "ratio"), 5.0f, 5.0f },      // a choice takes its index
        { op (2, "ratio"), 99.0f, 22.0f },    // the last choice
        { "bend", 7.4f, 7.0f },               // snapped to the whole-semitone step
        { OV::ParamId::ring ("on"), 0.0f, 0.0f },
        { OV::ParamId::ring ("on"), 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        p.setParam (c.id, c.value);
        EXPECT_FLOAT_EQ (p.getParam (c.id), c.expected) << c.id << " <- " << c.value;
    }

    // An unknown ID must change no parameter, and reading it yields 0.
    const auto before = OV::Test::allParamValues (p);
    p.setParam ("no_such_param", 0.5f);
    EXPECT_EQ (OV::Test::allParamValues (p), before);
    EXPECT_EQ (p.getParam ("no_such_param"), 0.0f);
}

TEST_F (ProcessorOps, SetParamNotifiesTheHost)
{
    struct Listener : juce::AudioProcessorListener
    {
        int index = -1;
        float value = -1.0f;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { index = i, value = v; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;
    p.addListener (&listener);
    p.setParam ("master", 0.5f);
    p.removeListener (&listener);

    // The listener must get the parameter's index and its 0-to-1 value, not the raw 0.5 in its own
    // units.
    auto* master = p.params.getParameter ("master");
    EXPECT_EQ (listener.index, master->getParameterIndex());
    EXPECT_FLOAT_EQ (listener.value, master->convertTo0to1 (0.5f));
}

TEST_F (ProcessorOps, PlaceInstanceTakesTheLowestFreeSlotAndResetsItsTuning)
{
    EXPECT_EQ (p.placeInstance (0, 0, 0), 0);
    EXPECT_EQ (p.placeInstance (0, 1, 0), 1);
    // A fresh instance starts with out set to -1.
    EXPECT_EQ (p.layout.insts[1].out, -1);

    // Free slot 0 after detuning it; the next instance reuses it fresh.
    p.setParam (inst (0, "rmul"), 4.0f);
    p.setParam (inst (0, "detune"), 30.0f);
    p.setParam (inst (0, "trim"), 0.2f);
    // Frees the slot by clearing its flag directly. The next placement must take slot 0 and reset
    // its rmul, detune and trim tuning.
    p.layout.insts[0].used = false;
    EXPECT_EQ (p.placeInstance (0, 5, 6), 0);
    EXPECT_EQ (p.layout.insts[0].col, 5);
    EXPECT_EQ (p.layout.insts[0].row, 6);
    EXPECT_EQ (p.getParam (inst (0, "rmul")), 1.0f);
    EXPECT_EQ (p.getParam (inst (0, "detune")), 0.0f);
    EXPECT_EQ (p.getParam (inst (0, "trim")), 1.0f);
}

TEST_F (ProcessorOps, PlaceInstanceRefusesAnOccupiedCellAFullGridAndBadArguments)
{
    ASSERT_EQ (p.placeInstance (0, 3, 4), 0);
    p.setParam (inst (1, "trim"), 0.3f);
    const auto layoutBefore = OV::Test::layoutTree (p);
    const auto paramsBefore = OV::Test::allParamValues (p);

    // Each entry is {definition, column, row}. The first hits the occupied cell (3, 4). The others
    // are out of range: definition 8 or -1, and column or row 8 or -1.
    const int rejected[][3] { { 0, 3, 4 }, { 8, 0, 0 }, { -1, 0, 0 }, { 0, 8, 0 }, { 0, -1, 0 }, { 0, 0, 8 }, { 0, 0, -1 } };
    for (const auto& r : rejected)
        EXPECT_EQ (p.placeInstance (r[0], r[1], r[2]), -1) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_TRUE (OV::Test::layoutTree (p).isEquivalentTo (layoutBefore));
    EXPECT_EQ (OV::Test::allParamValues (p), paramsBefore);

    // Definitions above the current count are accepted: patches are written that way.
    EXPECT_EQ (p.placeInstance (7, 0, 0), 1);

    // After all slots are filled, cell (7, 7) is free but no instance slot is, so the call must
    // return -1.
    p.layout = OV::Layout {};
    fillInstances();
    EXPECT_EQ (p.placeInstance (0, 7, 7), -1);
}

TEST_F (ProcessorOps, ConnectReusesAnExistingLinkAndInitialisesNewAmounts)
{
    const int slot = p.connect (2, 5);
    EXPECT_EQ (slot, 0);
    // A new non-feedback link starts at 0.4, and a self-link (3 to 3) starts at 0.25.
    EXPECT_FLOAT_EQ (p.getParam (link (slot)), 0.4f);
    p.setParam (link (slot), 0.9f);
    // Connecting the same ordered pair again returns the existing slot and keeps its amount of
    // 0.9.
    EXPECT_EQ (p.connect (2, 5), slot);
    EXPECT_FLOAT_EQ (p.getParam (link (slot)), 0.9f);

    // The reverse direction is another link.
    EXPECT_EQ (p.connect (5, 2), 1);

    const int feedback = p.connect (3, 3);
    EXPECT_EQ (feedback, 2);
    EXPECT_FLOAT_EQ (p.getParam (link (feedback)), 0.25f);
    EXPECT_FLOAT_EQ (p.getParam (link (p.connect (3, 4))), 0.4f);

    // A freed slot is taken again before higher ones.
    p.layout.links[1].used = false;
    // Slot 1 was freed, so it is reused ahead of slot 3.
    EXPECT_EQ (p.connect (6, 7), 1);
}

TEST_F (ProcessorOps, ConnectRefusesAFullLinkTableAndEndsOutsideTheSlots)
{
    // Pairs (i % 16, i / 16) are all distinct, so each call takes a new slot. Ends run from 0 to
    // 15.
    for (int i = 0; i < OV::numLinks; ++i)
        ASSERT_EQ (p.connect (i % 16, i / 16), i);
    const auto before = OV::Test::layoutTree (p);
    // The pair (15, 5) is new, so only the full table can refuse it.
    EXPECT_EQ (p.connect (15, 5), -1);
    for (const auto& ends : { std::pair { -1, 0 }, std::pair { 0, 16 }, std::pair { 16, 16 } })
        EXPECT_EQ (p.connect (ends.first, ends.second), -1);
    EXPECT_TRUE (OV::Test::layoutTree (p).isEquivalentTo (before));
}

TEST_F (ProcessorOps, AddDefinitionResetsTheNewDefinitionUntilEightExist)
{
    p.setParam (op (1, "level"), 0.1f);
    p.setParam (op (1, "wave"), 12.0f);
    // The layout starts with one definition, so the first add returns index 1. Its op parameters,
    // changed just above, must come back at their defaults.
    EXPECT_EQ (p.addDefinition(), 1);
    EXPECT_EQ (p.layout.numDefs, 2);
    for (const auto* name : { "wave", "ratio", "level", "vel", "a", "d", "s", "r" })
    {
        auto* param = p.params.getParameter (op (1, name));
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << name;
    }

    for (int d = 2; d < 8; ++d)
        EXPECT_EQ (p.addDefinition(), d);
    // Definitions are capped at 8, and a refused add leaves the count at 8.
    EXPECT_EQ (p.addDefinition(), -1);
    EXPECT_EQ (p.layout.numDefs, 8);
}

TEST_F (ProcessorOps, UnlinkInstanceCopiesTheDefinitionAndSplitsFromIt)
{
    const int a = p.placeInstance (0, 0, 0);
    const int b = p.placeInstance (0, 1, 0);
    p.setParam (op (0, "wave"), 9.0f);
    p.setParam (op (0, "level"), 0.33f);
    p.setParam (op (0, "r"), 2.5f);

    // Unlinking copies definition 0's op values into a new definition 1 and points only b at it.
    ASSERT_TRUE (p.unlinkInstance (b));
    EXPECT_EQ (p.layout.insts[(size_t) b].def, 1);
    EXPECT_EQ (p.layout.insts[(size_t) a].def, 0);
    EXPECT_EQ (p.layout.numDefs, 2);
    for (const auto* name : { "wave", "ratio", "level", "vel", "a", "d", "s", "r" })
        EXPECT_FLOAT_EQ (p.getParam (op (1, name)), p.getParam (op (0, name))) << name;

    // Now each follows only its own definition.
    p.setParam (op (1, "level"), 0.9f);
    EXPECT_FLOAT_EQ (p.getParam (op (0, "level")), 0.33f);

    // Both are now the only instances of their definitions.
    EXPECT_FALSE (p.unlinkInstance (a));
    EXPECT_FALSE (p.unlinkInstance (b));
    EXPECT_FALSE (p.unlinkInstance (5));  // not in use
    EXPECT_FALSE (p.unlinkInstance (-1));
    EXPECT_FALSE (p.unlinkInstance (16));
}

TEST_F (ProcessorOps, UnlinkInstanceNeedsAFreeDefinition)
{
    p.placeInstance (0, 0, 0);
    const int b = p.placeInstance (0, 1, 0);
    // With all eight definitions taken, unlinking must fail and leave b's definition and every
    // parameter untouched.
    p.layout.numDefs = 8;
    const auto before = OV::Test::allParamValues (p);
    EXPECT_FALSE (p.unlinkInstance (b));
    EXPECT_EQ (p.layout.insts[(size_t) b].def, 0);
    EXPECT_EQ (OV::Test::allParamValues (p), before);
}

TEST_F (ProcessorOps, SetInstanceDefMovesToAnExistingDefinitionWithFreshTuning)
{
    const int slot = p.placeInstance (0, 0, 0);
    p.addDefinition();
    p.setParam (inst (slot, "detune"), 12.0f);
    p.setParam (inst (slot, "trim"), 0.5f);

    // The current definition 0 is refused, as are -1 and 2, which equals the count after one add.
    for (const int bad : { 0, -1, 2 }) // its own, negative, the definition count
        EXPECT_FALSE (p.setInstanceDef (slot, bad)) << bad;
    EXPECT_FALSE (p.setInstanceDef (3, 1)); // not in use
    EXPECT_FALSE (p.setInstanceDef (-1, 1));
    EXPECT_FALSE (p.setInstanceDef (16, 1));
    EXPECT_EQ (p.getParam (inst (slot, "detune")), 12.0f);

    // A successful move resets rmul to 1, detune to 0 and trim to 1.
    EXPECT_TRUE (p.setInstanceDef (slot, 1));
    EXPECT_EQ (p.layout.insts[(size_t) slot].def, 1);
    EXPECT_EQ (p.getParam (inst (slot, "rmul")), 1.0f);
    EXPECT_EQ (p.getParam (inst (slot, "detune")), 0.0f);
    EXPECT_EQ (p.getParam (inst (slot, "trim")), 1.0f);
}

TEST_F (ProcessorOps, ResetParametersRestoresDefaultsAndKeepsTheLayout)
{
    p.placeInstance (0, 2, 2);
    p.connect (0, 0);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    const auto layoutBefore = OV::Test::layoutTree (p);

    p.resetParameters();
    for (auto* param : p.getParameters())
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << param->getName (50);
    EXPECT_TRUE (OV::Test::layoutTree (p).isEquivalentTo (layoutBefore));
}

TEST_F (ProcessorOps, LayoutOperationsDoNotPublish)
{
    // The routing pointer and count are taken before the edits; both must be unchanged afterwards,
    // since only layoutChanged publishes.
    const auto* routing = p.getCurrentRouting();
    const int count = p.numRoutings();
    const int slot = p.placeInstance (0, 0, 0);
    p.connect (slot, slot);
    p.addDefinition();
    p.placeInstance (0, 1, 0);
    p.unlinkInstance (slot);
    p.setInstanceDef (slot, 0);
    EXPECT_EQ (p.getCurrentRouting(), routing);
    EXPECT_EQ (p.numRoutings(), count);
}

/*
 * Runs the operator randomiser through a GridRun helper that wraps one processor. clear resets
 * parameters and layout, run seeds a fresh juce::Random through spreadSeed and hands a Dice and
 * Builder to randomOperators, and the accessors read values back. The tests check where carriers
 * land, the limits of every written parameter, that a seed reproduces the saved state, and that a
 * run with mask 1 over a prepared layout keeps its outputs and name. Every test calls clear before
 * each run, so no seed sees the output of an earlier one.
 */
#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"
#include "plugin/RandomiseSeeds.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace OV;
using namespace OV::Randomise;

namespace
{
// Holds only a reference to the processor, so the processor must outlive it; all state lives in
// the processor.
struct GridRun
{
    explicit GridRun (OrvelProcessor& p) : processor (p) {}

    // A new juce::Random per call makes the result depend only on seed, profile, mask and what the
    // processor already holds, which SameSeedGivesTheSameOperators relies on.
    void run (const Profile& profile, juce::int64 seed, int mask)
    {
        juce::Random random (spreadSeed (seed));
        Dice dice (random);
        Builder builder (processor);
        randomOperators (builder, dice, profile, mask);
    }

    void clear()
    {
        // Both are reset because PartsOnlyKeepsTheOutputsInUse shows that a run builds on whatever
        // layout is already there.
        processor.resetParameters();
        processor.layout = Layout();
    }

    float param (const juce::String& id) const { return processor.getParam (id); }
    // The ratio parameter holds an index into ratios, not the ratio itself, so it is rounded and
    // looked up; profile ratios must therefore equal table entries exactly.
    float ratioOfDef (int def) const { return ratios[(size_t) juce::roundToInt (param (ParamId::op (def, "ratio")))]; }

    // Returns the lowest-numbered used instance sending to out, or -1 when none does; a second
    // carrier may share the output, so the first one found wins.
    int firstCarrierOf (int out) const
    {
        for (int i = 0; i < numInstances; ++i)
            if (processor.layout.insts[(size_t) i].used && processor.layout.insts[(size_t) i].out == out)
                return i;
        return -1;
    }

    OrvelProcessor& processor;
};

// Column of the k-th target output, in ascending order, when n outputs are used; row 0 stays empty
// because n is at least 1. The values equal roundToInt((k + 0.5) * 8 / n - 1) from
// GridModel::wholeSection, e.g. n = 3, k = 2 gives 5.67, so 6.
int expectedColumn (int k, int n)
{
    static const int columns[5][4] = { {}, { 3 }, { 1, 5 }, { 0, 3, 6 }, { 0, 2, 4, 6 } };
    return columns[n][k];
}

// Same 0.03 to 0.9 clamp as GridModel::amountFor, so the link bounds below pass through it.
float clampAmount (float a)
{
    return a < 0.03f ? 0.03f : std::min (a, 0.9f);
}
} // namespace

TEST (RandomiseGrid, CarriersSitInTheColumnsOfTheirOutputCount)
{
    OrvelProcessor processor;
    GridRun grid (processor);
    // Counts runs by the number of outputs they used; index 0 stays unused.
    std::array<int, 5> outputCounts {};
    for (auto& profile : profiles())
    {
        for (juce::int64 seed = 1; seed <= 60; ++seed)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (seed));
            grid.clear();
            grid.run (profile, seed, 31);

            juce::Array<int> targets;
            for (int o = 0; o < numOutputs; ++o)
                if (processor.layout.outUsed (o))
                    targets.add (o);
            const int n = targets.size();
            ASSERT_GE (n, 1);
            ++outputCounts[(size_t) n];
            for (int k = 0; k < n; ++k)
            {
                const auto& carrier = processor.layout.insts[(size_t) grid.firstCarrierOf (targets[k])];
                EXPECT_EQ (carrier.col, expectedColumn (k, n));
                // Row 5 or 6: 5 plus a 0 or 1 draw per output, as in GridModel::oneOutput.
                EXPECT_TRUE (carrier.row == 5 || carrier.row == 6) << carrier.row;
            }
        }
    }
    // One output one time in ten, two, three or four three times in ten each.
    const double total = 7 * 60;
    // 7 profiles times 60 seeds give 420 runs; the tolerances are wide because that many draws
    // still scatter by a few percent.
    EXPECT_NEAR (outputCounts[1] / total, 0.1, 0.05);
    for (int n = 2; n <= 4; ++n)
        EXPECT_NEAR (outputCounts[(size_t) n] / total, 0.3, 0.08) << n;
}

TEST (RandomiseGrid, EverythingItWritesStaysWithinItsLimits)
{
    OrvelProcessor processor;
    GridRun grid (processor);
    for (auto& profile : profiles())
    {
        for (juce::int64 seed = 100; seed < 160; ++seed)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (seed));
            grid.clear();
            grid.run (profile, seed, 31);
            const auto& layout = processor.layout;

            ASSERT_GE (layout.numDefs, 1);
            ASSERT_LE (layout.numDefs, numDefs);

            juce::Array<juce::Point<int>> cells;
            for (int i = 0; i < numInstances; ++i)
            {
                const auto& inst = layout.insts[(size_t) i];
                if (! inst.used)
                    continue;
                EXPECT_LT (inst.def, layout.numDefs);
                EXPECT_TRUE (inst.col >= 0 && inst.col < gridSize && inst.row >= 0 && inst.row < gridSize);
                // cells gathers each occupied cell, so a second instance on the same cell is
                // reported.
                EXPECT_FALSE (cells.contains ({ inst.col, inst.row })) << "two instances on one cell";
                cells.add ({ inst.col, inst.row });

                // Carriers play carrier definitions and modulators modulator ones.
                const float ratio = grid.ratioOfDef (inst.def);
                // An instance with an output (out >= 0) is a carrier; the rest are modulators.
                const auto& allowed = inst.out >= 0 ? profile.carrierRatios : profile.modulatorRatios;
                EXPECT_TRUE (allowed.contains (ratio)) << "ratio " << ratio << " on instance " << i;

                const float trim = grid.param (ParamId::inst (i, "trim"));
                // Trim stays 1 except on a detuned second carrier, which draws 0.6 to 0.9.
                EXPECT_TRUE (trim == 1.0f || (trim >= 0.6f && trim <= 0.9f)) << trim;
                // First carriers detune by up to 9 and second carriers by 4 to 14 of either sign.
                EXPECT_LE (std::abs (grid.param (ParamId::inst (i, "detune"))), 14.0f);
                EXPECT_EQ (juce::roundToInt (grid.param (ParamId::inst (i, "rmul"))), 1);
            }

            for (int d = 0; d < numDefs; ++d)
            {
                const int wave = juce::roundToInt (grid.param (ParamId::op (d, "wave")));
                if (d >= layout.numDefs)
                {
                    // Definitions beyond the count are back at their defaults.
                    EXPECT_EQ (wave, 0);
                    EXPECT_EQ (juce::roundToInt (grid.param (ParamId::op (d, "ratio"))), 3);
                    continue;
                }
                // GridModel::drawDef's wave bands are 0, 0 to 7, and ranges starting at 18, 28, 39
                // and 49, so none falls in 8 to 17.
                EXPECT_FALSE (wave >= 8 && wave < 18) << "wave " << wave;
                const float level = grid.param (ParamId::op (d, "level"));
                // One range covers both kinds: carriers draw 0.75 to 0.95, modulators 0.6 to 0.9.
                EXPECT_TRUE (level >= 0.6f && level <= 0.95f) << level;
                const float vel = grid.param (ParamId::op (d, "vel"));
                EXPECT_TRUE (vel >= 0.3f && vel <= 1.0f) << vel;
                EXPECT_GT (grid.param (ParamId::op (d, "a")), 0.0f);
                // The 0.999 factor lets a decay clamped to exactly 0.02 pass after float rounding.
                EXPECT_GE (grid.param (ParamId::op (d, "d")), 0.02f * 0.999f);
            }

            for (int l = 0; l < numLinks; ++l)
            {
                const auto& link = layout.links[(size_t) l];
                if (! link.used)
                    continue;
                // ASSERT, because the ratio lookups below read both ends of the link.
                ASSERT_TRUE (layout.insts[(size_t) link.from].used && layout.insts[(size_t) link.to].used);
                const float amount = grid.param (ParamId::link (l));
                if (link.from == link.to)
                {
                    // Self-links come from feedback draws (0.08 to 0.3) or the lone-carrier case
                    // (0.2 to 0.45); 1e-4 absorbs storage rounding.
                    EXPECT_TRUE (amount >= 0.08f - 1e-4f && amount <= 0.45f + 1e-4f) << amount;
                    continue;
                }
                // Links from high ratios onto low ones are scaled down by 1 + 0.12 e.
                const float rf = grid.ratioOfDef (layout.insts[(size_t) link.from].def);
                const float rt = grid.ratioOfDef (layout.insts[(size_t) link.to].def);
                // Example: rf 14 onto rt 1 gives e = 13 and divisor 2.56; an rt below 0.25 counts
                // as 0.25.
                const float divisor = 1.0f + 0.12f * std::max (0.0f, rf / std::max (rt, 0.25f) - 1.0f);
                // Link scales range from 0.6 to 1.1 times a profile draw, so these are the widest
                // bounds any link can reach.
                EXPECT_GE (amount, clampAmount (0.6f * profile.linkAmount.min / divisor) - 1e-4f);
                EXPECT_LE (amount, clampAmount (1.1f * profile.linkAmount.max / divisor) + 1e-4f);
            }
        }
    }
}

TEST (RandomiseGrid, SameSeedGivesTheSameOperators)
{
    OrvelProcessor a, b;
    GridRun ga (a), gb (b);
    for (juce::int64 seed : { 3, 77, 4096 })
    {
        ga.clear();
        gb.clear();
        // Index 4 is Bell in menu order.
        ga.run (profiles()[4], seed, 31);
        gb.run (profiles()[4], seed, 31);
        // Comparing the saved state as XML text checks everything saveState writes in one go.
        EXPECT_EQ (a.saveState().toXmlString(), b.saveState().toXmlString());
    }
}

TEST (RandomiseGrid, PartsOnlyKeepsTheOutputsInUse)
{
    OrvelProcessor processor;
    GridRun grid (processor);
    for (juce::int64 seed = 1; seed <= 30; ++seed)
    {
        grid.clear();
        // Hand-built layout with one definition and two instances; the run below must keep the
        // outputs they use.
        Builder builder (processor);
        builder.def (0, 0, 1.0f, 0.9f, 0.5f, 0.01f, 1.0f, 0.5f, 0.5f);
        builder.inst (0, 0, 0, 1, 0.0f, 1.0f, 1);
        builder.inst (0, 7, 7, 3, 0.0f, 1.0f, 1);
        processor.layout.name = "Kept";

        // seed % 7 cycles through all seven profiles.
        grid.run (profiles()[(size_t) (seed % 7)], seed, 1);

        const auto& layout = processor.layout;
        EXPECT_FALSE (layout.outUsed (0));
        EXPECT_TRUE (layout.outUsed (1));
        EXPECT_FALSE (layout.outUsed (2));
        EXPECT_TRUE (layout.outUsed (3));
        // With two outputs in use, the carriers move to the two-output columns 1 and 5.
        EXPECT_EQ (layout.insts[(size_t) grid.firstCarrierOf (1)].col, 1);
        EXPECT_EQ (layout.insts[(size_t) grid.firstCarrierOf (3)].col, 5);
        // The name set before the run survives it.
        EXPECT_EQ (layout.name, "Kept");
    }
}

/*
 * Checks that each randomise section draws its random numbers in a fixed order, by replaying the
 * same draws through test-side models and comparing what they predict with what the processor ends
 * up holding. Each test builds a patch, then runs generate or vary on a seeded juce::Random. It
 * then drives a Replay from the same seed through one section's replay function, or through all of
 * them in order, inside replayAttempts. replayAttempts retries until the replay has used exactly
 * as many draws as the real call. Only after that match are parameters, grid layout and morph path
 * compared, skipping the parameters that levelling rewrites afterwards.
 */
#include "plugin/RandomiseReplay.h"

using namespace RandomiseReplay;
using namespace RandomiseTest;

namespace
{
// Compared after the parameter's own range has clamped and snapped the drawn
// value, as writing it does (an attack below 1 ms, a detune between whole cents).
void expectParam (OrvelProcessor& processor, const juce::String& id, float expected)
{
    auto* param = processor.params.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    const auto& range = param->getNormalisableRange();
    // Round-trips the expected value through the parameter's own range (snap to a legal value,
    // normalise, convert back), so stepped and skewed ranges land where a real write would.
    const float stored = range.convertFrom0to1 (range.convertTo0to1 (range.snapToLegalValue (expected)));
    // The tolerance scales with the value's size but never drops below 1e-4: a stored 0.5 allows
    // 1e-4, a stored 2000 allows 0.2.
    EXPECT_NEAR (processor.getParam (id), stored, 1e-4f * std::max (1.0f, std::abs (stored)))
        << id << " drawn " << expected;
}

void expectWritten (OrvelProcessor& processor, const Expected& expected)
{
    // Levelled parameters are skipped because levelling may rewrite them after the section wrote
    // its value, so the replayed value need not be the final one.
    for (auto& [id, value] : expected)
        if (! levelled (id))
            expectParam (processor, id, value);
}

// Every attempt starts from the same saved patch, so each one replays the same
// steps on fresh draws; the generator's source is in step with the replay
// after the attempt it kept (plus whatever follows the attempts, drawn by
// after). Returns false when no attempt up to the eighth matches the number of
// draws taken.
template <typename Attempt, typename After>
bool replayAttempts (Replay& replay, const juce::Random& result, Attempt&& attempt, After&& after)
{
    // The counter only bounds the search at eight attempts; the attempt itself carries all the
    // state.
    for (int n = 1; n <= 8; ++n)
    {
        // Each call draws one more attempt through replay.dice, and callers clear their expected
        // values first so that only the latest attempt's writes remain.
        attempt();
        // The trailing draws run on a copy of the twin, so a mismatch lets the next attempt
        // continue from the twin untouched by them.
        juce::Random probe = replay.twin;
        after (probe);
        // The states agree only when the replay has taken the same number of draws as the real
        // call, which is how the number of attempts the real call kept is found.
        if (inStep (probe, result))
        {
            // Stored so that the twin also reflects the trailing draws once the match is found.
            replay.twin = probe;
            return true;
        }
    }
    return false;
}

template <typename Attempt>
bool replayAttempts (Replay& replay, const juce::Random& result, Attempt&& attempt)
{
    // For sections that draw nothing after their attempts, an empty after leaves the probe equal
    // to the twin.
    return replayAttempts (replay, result, attempt, [] (juce::Random&) {});
}

void expectGrid (OrvelProcessor& processor, const GridModel& model, bool carrierTrimsLevelled)
{
    const auto& layout = processor.layout;
    // The processor keeps at least one definition even when the model has none, hence the max with
    // 1.
    ASSERT_EQ (layout.numDefs, std::max (1, (int) model.defs.size()));
    for (size_t j = 0; j < model.defs.size(); ++j)
    {
        const auto& def = model.defs[j];
        const int index = (int) j;
        EXPECT_EQ (juce::roundToInt (processor.getParam (ParamId::op (index, "wave"))), def.wave);
        // The ratio parameter holds an index, so it is rounded and looked up in ratios and the
        // actual ratio is compared rather than the index.
        EXPECT_FLOAT_EQ (ratios[(size_t) juce::roundToInt (processor.getParam (ParamId::op (index, "ratio")))],
                         def.ratio);
        expectParam (processor, ParamId::op (index, "level"), def.level);
        expectParam (processor, ParamId::op (index, "vel"), def.vel);
        expectParam (processor, ParamId::op (index, "a"), def.a);
        expectParam (processor, ParamId::op (index, "d"), def.d);
        expectParam (processor, ParamId::op (index, "s"), def.s);
        expectParam (processor, ParamId::op (index, "r"), def.r);
    }

    for (int i = 0; i < numInstances; ++i)
    {
        const auto& inst = layout.insts[(size_t) i];
        // Used instance slots must be exactly the first model.insts.size() slots: with three model
        // instances, slots 0 to 2 are used and all later ones are free.
        ASSERT_EQ (inst.used, i < (int) model.insts.size()) << "instance " << i;
        if (! inst.used)
            continue;
        const auto& expected = model.insts[(size_t) i];
        EXPECT_EQ (inst.def, expected.def) << "instance " << i;
        EXPECT_EQ (inst.col, expected.col) << "instance " << i;
        EXPECT_EQ (inst.row, expected.row) << "instance " << i;
        EXPECT_EQ (inst.out, expected.out) << "instance " << i;
        expectParam (processor, ParamId::inst (i, "detune"), expected.detune);
        // When carrierTrimsLevelled is set, instances routed to an output (out >= 0) skip the trim
        // check because levelling rewrites those trims; modulators with out -1 are still compared.
        if (! (carrierTrimsLevelled && expected.out >= 0))
            expectParam (processor, ParamId::inst (i, "trim"), expected.trim);
    }

    for (int l = 0; l < numLinks; ++l)
    {
        const auto& link = layout.links[(size_t) l];
        // Links follow the same prefix rule as instances.
        ASSERT_EQ (link.used, l < (int) model.links.size()) << "link " << l;
        if (! link.used)
            continue;
        EXPECT_EQ (link.from, model.links[(size_t) l].from) << "link " << l;
        EXPECT_EQ (link.to, model.links[(size_t) l].to) << "link " << l;
        expectParam (processor, ParamId::link (l), model.links[(size_t) l].amount);
    }
}

void expectMorphPath (const Layout& layout, const MorphPath& path, int loopStartBefore, int loopEndBefore)
{
    // The counts must match first, so the loop below never reads past layout.path.
    ASSERT_EQ (layout.path.size(), path.points.size());
    for (size_t i = 0; i < path.points.size(); ++i)
    {
        EXPECT_NEAR (layout.path[i].t, path.points[i].t, 1e-6f) << i;
        EXPECT_NEAR (layout.path[i].x, path.points[i].x, 1e-6f) << i;
        EXPECT_NEAR (layout.path[i].y, path.points[i].y, 1e-6f) << i;
    }
    // When the replayed path kept the loop, the layout must still hold the caller's loop points;
    // otherwise it takes the path's own.
    EXPECT_EQ (layout.loopStart, path.loopsKept ? loopStartBefore : path.loopStart);
    EXPECT_EQ (layout.loopEnd, path.loopsKept ? loopEndBefore : path.loopEnd);
}
} // namespace

TEST (RandomiseDrawOrder, OutputPathSection)
{
    // Each character runs with one carrier or three, four seeds each, through section mask 2, the
    // output paths.
    for (auto character : { Bass, Pluck, Pad, Texture })
        for (auto outs : { juce::Array<int> { 1 }, juce::Array<int> { 0, 2, 3 } })
            for (juce::int64 n = 1; n <= 4; ++n)
            {
                SCOPED_TRACE (profileOf (character).name + " outputs " + juce::String (outs.size()) + " seed "
                              + juce::String (n));
                // The offset gives this test its own run of seeds.
                const auto seed = spreadSeed (n + 300);
                OrvelProcessor processor;
                // sinePatch takes an initializer_list, so the Array is mapped back to whichever of
                // the two literal lists it holds.
                sinePatch (processor, outs.size() == 1 ? std::initializer_list<int> { 1 }
                                                       : std::initializer_list<int> { 0, 2, 3 });
                juce::Random random (seed);
                generate (processor, character, 2, random);

                Replay replay (seed);
                Expected expected;
                // Clearing expected at the start of each attempt keeps only the writes of the
                // attempt that matched.
                ASSERT_TRUE (replayAttempts (replay, random, [&] {
                    expected.clear();
                    replayPaths (replay.dice, profileOf (character), outs, expected);
                }));
                expectWritten (processor, expected);
            }
}

TEST (RandomiseDrawOrder, EffectsSection)
{
    for (auto character : { Keys, Texture, Bass, Bell })
        for (juce::int64 n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE (profileOf (character).name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 400);
            OrvelProcessor processor;
            sinePatch (processor, { 0, 2 });
            // Output 1 has no carrier here, so a reverb left in one of its slots brings the
            // section's handling of unused outputs into the comparison.
            processor.setParam (ParamId::fx (1, 2, "type"), (float) fxReverb);
            juce::Random random (seed);
            // Mask 4 runs only the effects section.
            generate (processor, character, 4, random);

            Replay replay (seed);
            Expected expected;
            ASSERT_TRUE (replayAttempts (replay, random, [&] {
                expected.clear();
                replayEffects (replay.dice, profileOf (character), { 0, 2 }, expected);
            }));
            expectWritten (processor, expected);
        }
}

TEST (RandomiseDrawOrder, RingSection)
{
    for (auto character : { Bell, Texture, Keys })
        for (juce::int64 n = 1; n <= 8; ++n)
        {
            SCOPED_TRACE (profileOf (character).name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 600);
            OrvelProcessor processor;
            sinePatch (processor, { 1, 2 });
            juce::Random random (seed);
            // Mask 8 runs only the ring section; sinePatch gave it two used outputs to work on.
            generate (processor, character, 8, random);

            Replay replay (seed);
            Expected expected;
            ASSERT_TRUE (replayAttempts (replay, random, [&] {
                expected.clear();
                replayRing (replay.dice, profileOf (character), { 1, 2 }, expected);
            }));
            expectWritten (processor, expected);
        }
}

TEST (RandomiseDrawOrder, MorphSection)
{
    for (auto character : { Pad, Keys, Texture })
        for (auto outs : { std::vector<int> { 2 }, std::vector<int> { 0, 3 }, std::vector<int> { 0, 1, 2 } })
            for (juce::int64 n = 1; n <= 4; ++n)
            {
                SCOPED_TRACE (profileOf (character).name + " outputs " + juce::String ((int) outs.size()) + " seed "
                              + juce::String (n));
                const auto seed = spreadSeed (n + 700);
                OrvelProcessor processor;
                // With two or three outputs listed, only the first two get sine carriers.
                if (outs.size() == 1)
                    sinePatch (processor, { outs[0] });
                else
                    sinePatch (processor, { outs[0], outs[1] });
                if (outs.size() == 3)
                {
                    // The third output sounds only through the ring modulator.
                    processor.setParam (ParamId::ring ("on"), 1.0f);
                    processor.setParam (ParamId::ring ("inA"), 0.0f);
                    processor.setParam (ParamId::ring ("inB"), 1.0f);
                    processor.setParam (ParamId::ring ("dest"), (float) outs[2]);
                }
                // Loop points are set beforehand, so expectMorphPath can tell whether the section
                // kept them (2 and 3) or replaced them.
                processor.layout.loopStart = 2;
                processor.layout.loopEnd = 3;
                juce::Random random (seed);
                // Mask 16 runs only the morph section.
                generate (processor, character, 16, random);

                Replay replay (seed);
                Expected expected;
                MorphPath path;
                ASSERT_TRUE (replayAttempts (replay, random, [&] {
                    expected.clear();
                    path = replayMorph (replay.dice, profileOf (character), outs, expected);
                }));
                expectWritten (processor, expected);
                expectMorphPath (processor.layout, path, 2, 3);
            }
}

TEST (RandomiseDrawOrder, OperatorSection)
{
    // These counters show that the seeds reach the larger cases; they are asserted after the
    // loops.
    int reused = 0, fullShapes = 0;
    for (const auto& profile : profiles())
        for (juce::int64 n = 1; n <= 40; ++n)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 900);
            OrvelProcessor processor;
            // Starts from a blank patch, so the operator section builds on an empty layout.
            processor.resetParameters();
            processor.layout = Layout();
            juce::Random random (seed);
            {
                Dice dice (random);
                Builder builder (processor);
                // Runs the operator section alone through randomOperators rather than generate, so
                // one pass of the model must account for every draw and no carrier trims are
                // skipped below.
                randomOperators (builder, dice, profile, 31);
            }

            Replay replay (seed);
            GridModel model (replay.dice, profile);
            model.wholeSection();
            // A single replay must leave the twin in step with the real random, because there are
            // no attempts to search through.
            EXPECT_TRUE (inStep (replay.twin, random));
            expectGrid (processor, model, false);

            reused += model.defs.size() == 8 ? 1 : 0;
            // An instance counts when its trim differs from 1 or it sits above row 3.
            for (auto& inst : model.insts)
                fullShapes += inst.trim != 1.0f || inst.row < 3 ? 1 : 0;
        }
    // The runs reach the eight-definition limit and the stacked and doubled shapes.
    EXPECT_GT (reused, 0);
    EXPECT_GT (fullShapes, 0);
}

TEST (RandomiseDrawOrder, WholePatch)
{
    // Sixteen adjectives, matching names.index (16) below.
    static const juce::StringArray adjectives { "Bright", "Hollow", "Woven",  "Silver", "Dusky", "Neon",
                                                "Liquid", "Amber",  "Distant", "Folded", "Iron",  "Soft",
                                                "Copper", "Polar",  "Wild",   "Quiet" };
    // Any appears three times and every run uses its own seed offset.
    const std::vector<std::pair<Character, juce::int64>> runs { { Any, 1 },  { Any, 2 },     { Any, 3 },  { Keys, 4 },
                                                                { Pad, 5 },  { Pluck, 6 },   { Bass, 7 }, { Bell, 8 },
                                                                { Lead, 9 }, { Texture, 10 } };
    for (auto [character, n] : runs)
    {
        SCOPED_TRACE ("character " + juce::String ((int) character) + " seed " + juce::String (n));
        const auto seed = spreadSeed (n + 1300);
        OrvelProcessor processor;
        // auditionSeed, a colour and the loop points are given non-default values, so the test can
        // see which of them generate keeps.
        processor.auditionSeed = 5;
        processor.layout.colours[2] = juce::Colours::hotpink;
        processor.layout.loopStart = 1;
        processor.layout.loopEnd = 2;
        juce::Random random (seed);
        // 31 sets all five section bits, 1 + 2 + 4 + 8 + 16.
        generate (processor, character, 31, random);

        Replay replay (seed);
        auto& d = replay.dice;
        // With Any, the replay's first draw picks one of seven profiles for the whole call, the
        // same draw that AnyDrawsOneProfileForTheWholeCall relies on.
        const auto& profile = character == Any ? profiles()[(size_t) d.index (7)] : profileOf (character);
        Expected expected;
        std::unique_ptr<GridModel> grid;
        MorphPath path;
        juce::String name;
        ASSERT_TRUE (replayAttempts (
            replay, random,
            [&] {
                expected.clear();
                // A fresh model for each attempt discards the grid of a rejected attempt.
                grid = std::make_unique<GridModel> (d, profile);
                grid->wholeSection();
                const auto used = grid->usedOutputs();
                replayPaths (d, profile, used, expected);
                replayEffects (d, profile, used, expected);
                const int dest = replayRing (d, profile, used, expected);
                // The morph section gets the used outputs plus the ring's destination when it is
                // an output not already among them: used {0, 2} with dest 3 gives {0, 2, 3}.
                std::vector<int> list (used.begin(), used.end());
                if (dest >= 0 && ! used.contains (dest))
                    list.push_back (dest);
                path = replayMorph (d, profile, list, expected);
            },
            [&] (juce::Random& after) {
                // The name is drawn after the kept attempt on the probe copy, so its two draws
                // count towards the match.
                Dice names (after);
                const auto adjective = adjectives[names.index (16)];
                name = adjective + " " + profile.nouns[names.index (6)];
            }));

        // In a whole patch, carrier trims are levelled, so they are not compared.
        expectGrid (processor, *grid, true);
        expectWritten (processor, expected);
        // The whole-patch reset clears the loop points before the morph section.
        expectMorphPath (processor.layout, path, -1, -1);
        EXPECT_EQ (processor.layout.name, name);
        // Colours are not part of any section and must survive.
        EXPECT_EQ (processor.layout.colours[2], juce::Colours::hotpink);
    }
}

//==============================================================================
TEST (RandomiseDrawOrder, Variation)
{
    for (float amount : { 0.15f, 0.6f })
        for (juce::int64 n = 1; n <= 4; ++n)
        {
            SCOPED_TRACE ("amount " + juce::String (amount) + " seed " + juce::String (n));
            OrvelProcessor processor;
            sinePatch (processor, { 0, 2 });
            // A modulator (so the ratio rule applies), a link, an effect and a
            // morph path, so that every group of the variation has a member.
            Builder builder (processor);
            // A second definition to serve as the modulator, with the same argument order as
            // sinePatch's carrier definition.
            builder.def (1, 20, 2.0f, 0.7f, 0.5f, 0.01f, 0.8f, 0.4f, 0.5f);
            // An instance of definition 1 with output -1, so it sounds only through a link.
            const int m = builder.inst (1, 0, 3, -1, 0.0f, 1.0f, 1);
            // Links the modulator to the carrier that sinePatch put at column 0, row 5.
            const int link = processor.connect (m, processor.layout.instAt (0, 5));
            processor.setParam (ParamId::link (link), 0.3f);
            builder.fx (2, 1, fxChorus, 0.4f, 0.3f, 0.6f, 0.8f, -1);
            processor.layout.path = { { 0.0f, 0.1f, 0.1f }, { 0.5f, 0.9f, 0.5f } };

            // Normalised 0..1 values, the scale on which the nudges work.
            std::map<juce::String, float> before;
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    before[ranged->paramID] = ranged->getValue();
            const auto pathBefore = processor.layout.path;
            const auto layout = processor.layout;

            const auto seed = spreadSeed (n + 1100);
            juce::Random random (seed);
            vary (processor, amount, random);

            Replay replay (seed);
            std::map<juce::String, float> expected;
            std::map<juce::String, int> choices;
            std::vector<PathPoint> path;
            int attempt = 0;
            const bool matched = replayAttempts (replay, random, [&] {
                auto& d = replay.dice;
                expected = before;
                choices.clear();
                path = pathBefore;
                // The first three attempts vary by the full amount and later ones by half: an
                // amount of 0.6 gives s = 0.3 from the fourth attempt on.
                const float s = ++attempt <= 3 ? amount : amount * 0.5f;
                const auto nudge = [&] (const juce::String& id, float k) {
                    ASSERT_EQ (expected.count (id), 1u) << id;
                    // Separate declarators sequence the three draws; written inside one sum, their
                    // order would be unspecified.
                    const float u1 = d.unit(), u2 = d.unit(), u3 = d.unit();
                    // Three uniforms minus 1.5 give a centre-weighted offset in [-1.5, 1.5],
                    // scaled by 0.8k and clamped to [0, 1]. With amount 0.6 and k = 0.3, the
                    // largest shift is 0.36.
                    expected[id] = juce::jlimit (0.0f, 1.0f, expected[id] + (u1 + u2 + u3 - 1.5f) * 0.8f * k);
                };

                for (int j = 0; j < layout.numDefs; ++j)
                {
                    // Definitions with no instances are skipped and draw nothing.
                    if (layout.countDef (j) == 0)
                        continue;
                    for (auto* name : { "level", "vel", "a", "d", "s", "r" })
                        nudge (ParamId::op (j, name), s * 0.5f);
                    // Wave and ratio are whole-number choices read from the saved normalised
                    // values in their own ranges, not nudged.
                    const int wave = juce::roundToInt (processor.params.getParameter (ParamId::op (j, "wave"))
                                                           ->convertFrom0to1 (before.at (ParamId::op (j, "wave"))));
                    const int ratio = juce::roundToInt (processor.params.getParameter (ParamId::op (j, "ratio"))
                                                            ->convertFrom0to1 (before.at (ParamId::op (j, "ratio"))));
                    choices[ParamId::op (j, "wave")] = wave;
                    choices[ParamId::op (j, "ratio")] = ratio;
                    // A new wave stays in the band of the old one: wave 20 gives lo 18 and hi 28,
                    // so index (10) picks 18 to 27.
                    if (d.chance (s * 0.3f))
                    {
                        const int lo = wave < 8 ? 0 : wave < 18 ? 8 : wave < 28 ? 18 : wave < 39 ? 28 : 39;
                        const int hi = wave < 8 ? 8 : wave < 18 ? 18 : wave < 28 ? 28 : wave < 39 ? 39 : 57;
                        choices[ParamId::op (j, "wave")] = lo + d.index (hi - lo);
                    }
                    const bool carrier = j == 0;
                    // Definition 0 holds sinePatch's carriers, and the && short-circuits, so no
                    // ratio chance is drawn for it. Otherwise a coin moves the ratio index one
                    // step up or down, kept within 0 to 22.
                    if (! carrier && d.chance (s * 0.35f))
                        choices[ParamId::op (j, "ratio")] = juce::jlimit (0, 22, ratio + (d.unit() < 0.5f ? 1 : -1));
                }
                for (int i = 0; i < numInstances; ++i)
                    if (layout.insts[(size_t) i].used)
                    {
                        nudge (ParamId::inst (i, "detune"), s * 0.15f);
                        nudge (ParamId::inst (i, "trim"), s * 0.3f);
                    }
                for (int l = 0; l < numLinks; ++l)
                    if (layout.links[(size_t) l].used)
                        nudge (ParamId::link (l), s * 0.4f);
                for (int p = 0; p < numPaths; ++p)
                {
                    for (auto* name : { "pan", "cut", "res", "kt", "fenv", "fa", "fd", "fs", "fr", "aa", "ad", "as", "ar" })
                        nudge (ParamId::path (p, name), s * 0.35f);
                    for (auto* name : { "l1_rate", "l1_amt", "l2_rate", "l2_amt" })
                        nudge (ParamId::path (p, name), s * 0.3f);
                    // Effect slots exist only on outputs; only output 2 slot 1, the chorus set
                    // above, is nudged.
                    if (p < numOutputs)
                        for (int slot = 0; slot < numFxPerOutput; ++slot)
                            if (p == 2 && slot == 1) // the one effect that is not "None"
                                for (auto* name : { "p1", "p2", "p3", "mix" })
                                    nudge (ParamId::fx (p, slot, name), s * 0.3f);
                }
                for (const auto& name : { ParamId::ring ("blend"), ParamId::ring ("offset"), ParamId::ring ("dry") })
                    nudge (name, s * 0.3f);
                // t is left alone; x and y each move by at most 0.15·s and are clamped to [0, 1].
                for (auto& point : path)
                {
                    point.x = juce::jlimit (0.0f, 1.0f, point.x + s * d.linear (-0.15f, 0.15f));
                    point.y = juce::jlimit (0.0f, 1.0f, point.y + s * d.linear (-0.15f, 0.15f));
                }
            });
            ASSERT_TRUE (matched);

            for (auto& [id, value] : expected)
            {
                // Levelling works on these after the variation.
                if (id == "master" || id == ParamId::ring ("amt") || id.endsWith ("_trim") || id.matchesWildcard ("?_level", false))
                    continue;
                // Choices are compared as whole numbers in the next loop.
                if (choices.count (id) > 0)
                    continue;
                // Stepped ranges (whole cents, whole semitones) land on the nearest legal value.
                auto* param = processor.params.getParameter (id);
                const auto& range = param->getNormalisableRange();
                // The nudged value is mapped into its range, snapped and normalised again,
                // matching what a stepped parameter stores.
                const float stored = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (value)));
                EXPECT_NEAR (param->getValue(), stored, 1e-5f) << id;
            }
            for (auto& [id, value] : choices)
                EXPECT_EQ (juce::roundToInt (processor.getParam (id)), value) << id;
            ASSERT_EQ (processor.layout.path.size(), path.size());
            for (size_t i = 0; i < path.size(); ++i)
            {
                // t is never varied, so it must match exactly.
                EXPECT_EQ (processor.layout.path[i].t, path[i].t);
                EXPECT_NEAR (processor.layout.path[i].x, path[i].x, 1e-6f);
                EXPECT_NEAR (processor.layout.path[i].y, path[i].y, 1e-6f);
            }
        }
}

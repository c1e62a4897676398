/*
 * Exercises generate both as a whole and section by section. Whole patches of every character must
 * give a consistent layout, in-range parameters, a finite audition and a published routing, and
 * the same seed must give the same saved state. The number of retries must follow the pass rule,
 * and a section run alone may touch only its own parameters. expectLayoutSound holds the grid,
 * links and morph path to their structural rules, allowedFor maps each section bit to the IDs it
 * may change, and drawsTaken measures how far a juce::Random advanced by stepping a fresh engine
 * with the same seed.
 */
#include "plugin/RandomiseFixture.h"

#include <gtest/gtest.h>

using namespace OV;
using namespace OV::Randomise;
using namespace RandomiseTest;

namespace
{
void expectLayoutSound (const Layout& layout)
{
    // The layout must hold between one definition and the numDefs limit.
    ASSERT_GE (layout.numDefs, 1);
    ASSERT_LE (layout.numDefs, numDefs);
    for (auto& inst : layout.insts)
        if (inst.used)
        {
            EXPECT_LT (inst.def, layout.numDefs);
            EXPECT_TRUE (inst.out >= -1 && inst.out < numOutputs);
            // Each used instance must be the one the grid lookup finds at its own cell; the
            // pointer difference gives its slot index.
            EXPECT_EQ (layout.instAt (inst.col, inst.row), (int) (&inst - layout.insts.data()));
        }
    for (auto& link : layout.links)
    {
        if (link.used)
        {
            // A used link may only join two used instances.
            EXPECT_TRUE (layout.insts[(size_t) link.from].used && layout.insts[(size_t) link.to].used);
        }
    }

    const int n = (int) layout.path.size();
    EXPECT_LE (n, maxPathPoints);
    for (int i = 0; i < n; ++i)
    {
        const auto& p = layout.path[(size_t) i];
        EXPECT_TRUE (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f);
        EXPECT_TRUE (p.t >= 0.0f && p.t <= 1.0f);
        if (i > 0)
        {
            // Point times must rise strictly, so no two points share a time.
            EXPECT_GT (p.t, layout.path[(size_t) i - 1].t);
        }
    }
    const bool noLoop = layout.loopStart == -1 && layout.loopEnd == -1;
    // A loop, when there is one, runs from the second point to the last.
    EXPECT_TRUE (noLoop || (layout.loopStart == 1 && layout.loopEnd == n - 1));
}

bool allowedFor (const juce::String& id, int mask)
{
    // Levelled parameters may change whichever section ran.
    if (levelled (id))
        return true;
    // Path IDs are one character, an underscore and a name, such as "A_pan"; effect IDs are path
    // IDs that contain "_fx", such as "B_fx2_type".
    const bool path = id.matchesWildcard ("?_*", false) && ! id.startsWith ("rm_") && ! id.startsWith ("rp_")
                      && ! id.startsWith ("mo_");
    const bool fx = path && id.contains ("_fx");
    switch (mask)
    {
        // Mask 1, the operator section, owns the IDs starting with op, in or ln.
        case 1: return id.startsWith ("op") || id.startsWith ("in") || id.startsWith ("ln");
        case 2: return path && ! fx;
        case 4: return fx;
        // The ring's destination output may get an envelope that opens.
        case 8: return id.startsWith ("rm_") || id.startsWith ("rp_") || (path && ! fx && id.matchesWildcard ("?_a?", false));
        case 16: return id.startsWith ("mo_");
        // Any other mask, including a combined one, allows nothing beyond the levelled parameters.
        default: return false;
    }
}

// How far the caller's random has advanced: the number of nextInt steps a
// fresh engine with the same seed takes to reach the same state.
int drawsTaken (juce::int64 seed, juce::Random after)
{
    juce::Random replay (seed);
    // after arrives by value, so probing its next value leaves the caller's random untouched.
    const int probe = after.nextInt();
    for (int n = 0; n < 100000; ++n)
    {
        juce::Random copy = replay;
        // Peeks through a copy: if generate drew twice, the probe equals the fresh engine's third
        // value, which is found at n = 2.
        if (copy.nextInt() == probe)
            return n;
        replay.nextInt();
    }
    // Returns -1 when no match is found within 100000 steps.
    return -1;
}
} // namespace

TEST (RandomiseGenerate, WholePatchesOfEveryCharacterAreSoundAndRenderFinite)
{
    OrvelProcessor processor;
    processor.auditionSeed = 11;
    const std::array<juce::Colour, 4> colours { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                                 juce::Colours::white };
    for (int c = Any; c <= Texture; ++c)
    {
        // One seed per character.
        for (juce::int64 seed = 1; seed <= 1; ++seed)
        {
            SCOPED_TRACE ("character " + juce::String (c) + " seed " + juce::String (seed));
            // Colours set before each run must come back unchanged.
            processor.layout.colours = colours;
            juce::Random random (spreadSeed (seed * 31 + c));
            generate (processor, (Character) c, 31, random);

            const auto& layout = processor.layout;
            expectLayoutSound (layout);
            EXPECT_EQ (layout.colours, colours);

            // The part after the first space must be a noun from the character's profile. With
            // Any, the profile is not known here, so only a non-empty first word is checked.
            const auto noun = layout.name.fromFirstOccurrenceOf (" ", false, false);
            if (c != Any)
            {
                EXPECT_TRUE (profileOf ((Character) c).nouns.contains (noun)) << layout.name;
            }
            EXPECT_FALSE (layout.name.upToFirstOccurrenceOf (" ", false, false).isEmpty());

            for (auto* p : processor.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ASSERT_NE (ranged, nullptr);
                const auto range = ranged->getNormalisableRange();
                const float v = processor.getParam (ranged->paramID);
                // Each parameter must lie within its own range after levelling.
                EXPECT_TRUE (v >= range.start && v <= range.end) << ranged->paramID << " " << v;
            }
            const float master = processor.getParam ("master");
            EXPECT_TRUE (master >= 0.15f && master <= 1.0f);

            // For Any, the first profile supplies the audition's notes, hold and tail.
            const auto& profile = c == Any ? profiles().front() : profileOf ((Character) c);
            EXPECT_TRUE (processor.audition (profile.notes, profile.hold, profile.tail).finite);
            EXPECT_EQ (processor.getCurrentRouting()->orderCount,
                       (int) std::count_if (layout.insts.begin(), layout.insts.end(), [] (auto& i) { return i.used; }))
                << "the generated layout is published";
        }
    }
}

TEST (RandomiseGenerate, SameSeedGivesTheSamePatch)
{
    OrvelProcessor a, b;
    a.auditionSeed = b.auditionSeed = 5;
    juce::Random ra (spreadSeed (8)), rb (spreadSeed (8));
    generate (a, Pluck, 31, ra);
    generate (b, Pluck, 31, rb);
    // Two processors with the same seed and character must save identical XML.
    EXPECT_EQ (a.saveState().toXmlString(), b.saveState().toXmlString());
}

TEST (RandomiseGenerate, ThePassRuleDecidesTheRetries)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> outs;
        int wave;
        float ratio;
        Character character;
        int attempts;
    };
    // The morph section on one used output takes two draws per attempt.
    const Case cases[] = {
        { "a clean sine passes at once", { 0 }, 0, 1.0f, Keys, 1 },
        { "a silent patch fails every attempt", {}, 0, 1.0f, Keys, 8 },
        { "a saw sixteen octaves up is too bright for a bass", { 0 }, 18, 16.0f, Bass, 8 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OrvelProcessor processor;
        sinePatch (processor, c.outs, c.wave, c.ratio);
        const int routingsBefore = processor.numRoutings();
        const juce::int64 seed = spreadSeed (21);
        juce::Random random (seed);
        generate (processor, c.character, 16, random);

        // The draws taken since the seed show how many attempts ran.
        EXPECT_EQ (drawsTaken (seed, random), 2 * c.attempts);
        // Each retry restores the saved patch, which republishes it; the end publishes once more.
        EXPECT_EQ (processor.numRoutings() - routingsBefore, c.attempts);
    }
}

TEST (RandomiseGenerate, ASilentPatchKeepsTheLastAttemptUnlevelled)
{
    OrvelProcessor processor;
    sinePatch (processor, {});
    juce::Random random (spreadSeed (4));
    // With no outputs, every attempt fails and the state after the last one is kept, including its
    // two-point morph path.
    generate (processor, Bell, 16, random);
    EXPECT_FLOAT_EQ (processor.getParam ("master"), 0.8f);
    EXPECT_EQ (processor.layout.path.size(), 2u);
}

TEST (RandomiseGenerate, OneSectionChangesOnlyThatSection)
{
    for (juce::int64 seed = 1; seed <= 2; ++seed)
    {
        OrvelProcessor processor;
        processor.auditionSeed = 3;
        juce::Random random (spreadSeed (seed));
        // A whole generated patch is the starting point for each section run alone.
        generate (processor, seed == 1 ? Pluck : Bass, 31, random);
        const auto start = processor.saveState();

        for (int mask : { 1, 2, 4, 8, 16 })
        {
            SCOPED_TRACE ("mask " + juce::String (mask) + " seed " + juce::String (seed));
            // Each mask starts from the same saved patch, while random carries on from mask to
            // mask.
            processor.loadState (start);
            const Layout layoutBefore = processor.layout;
            const auto before = paramValues (processor);

            // The character cycles with mask and seed: seed 1 with mask 4 gives 1 + 5 % 7 = 6.
            generate (processor, (Character) (1 + (seed + mask) % 7), mask, random);

            for (auto& id : changedIds (before, paramValues (processor)))
                EXPECT_TRUE (allowedFor (id, mask)) << id;

            const auto& layout = processor.layout;
            EXPECT_EQ (layout.name, layoutBefore.name);
            EXPECT_EQ (layout.colours, layoutBefore.colours);
            // Only the morph section may change the path length or the loop.
            if (mask != 16)
            {
                EXPECT_EQ (layout.path.size(), layoutBefore.path.size());
                EXPECT_EQ (layout.loopStart, layoutBefore.loopStart);
            }
            for (int o = 0; o < numOutputs; ++o)
                EXPECT_EQ (layout.outUsed (o), layoutBefore.outUsed (o)) << "outputs in use are kept";
            // Only the operator section may change the grid's structure.
            if (mask != 1)
            {
                EXPECT_EQ (layout.numDefs, layoutBefore.numDefs);
                for (int i = 0; i < numInstances; ++i)
                {
                    EXPECT_EQ (layout.insts[(size_t) i].used, layoutBefore.insts[(size_t) i].used);
                    EXPECT_EQ (layout.insts[(size_t) i].col, layoutBefore.insts[(size_t) i].col);
                }
                for (int l = 0; l < numLinks; ++l)
                    EXPECT_EQ (layout.links[(size_t) l].used, layoutBefore.links[(size_t) l].used);
            }
            expectLayoutSound (layout);
        }
    }
}

TEST (RandomiseGenerate, SectionsOnSmallPatches)
{
    // One random is shared by the blocks below, each continuing its sequence.
    juce::Random random (spreadSeed (77));

    // Morph with one sounding output: rest near its corner, drift to the middle.
    {
        OrvelProcessor processor;
        sinePatch (processor, { 3 });
        processor.setParam ("mo_pon", 1.0f);
        generate (processor, Pad, 16, random);
        // With a single sounding output, the morph section switches mo_pon off.
        EXPECT_EQ (processor.getParam ("mo_pon"), 0.0f);
        ASSERT_EQ (processor.layout.path.size(), 2u);
        const auto& p = processor.layout.path;
        EXPECT_EQ (p[0].t, 0.0f);
        EXPECT_TRUE (p[0].x >= 0.8f && p[0].x <= 0.96f && p[0].y >= 0.8f && p[0].y <= 0.96f) << "corner D";
        EXPECT_EQ (p[1].t, 0.5f);
        EXPECT_EQ (p[1].x, 0.5f);
        EXPECT_EQ (p[1].y, 0.5f);
        // The morph position starts at the path's first point.
        EXPECT_NEAR (processor.getParam ("mo_x"), p[0].x, 1e-6f);
    }

    // The ring modulator needs two outputs.
    {
        OrvelProcessor processor;
        sinePatch (processor, { 0 });
        processor.setParam ("rm_on", 1.0f);
        const auto before = paramValues (processor);
        generate (processor, Texture, 8, random);
        // Only rm_on and the levelled parameters may change.
        for (auto& id : changedIds (before, paramValues (processor)))
            EXPECT_TRUE (id == "rm_on" || levelled (id)) << id;
        EXPECT_EQ (processor.getParam ("rm_on"), 0.0f);
        EXPECT_EQ (processor.getParam ("rm_inB"), before.at ("rm_inB"));
        EXPECT_EQ (processor.getParam ("rp_cut"), before.at ("rp_cut"));
    }

    // Effects with no output in use: every slot is emptied, none is filled.
    {
        OrvelProcessor processor;
        sinePatch (processor, {});
        // A reverb set beforehand must be cleared even though no output is in use.
        processor.setParam ("B_fx2_type", (float) fxReverb);
        generate (processor, Keys, 4, random);
        for (int p = 0; p < numOutputs; ++p)
            for (int s = 0; s < numFxPerOutput; ++s)
                EXPECT_EQ (processor.getParam (ParamId::fx (p, s, "type")), (float) fxNone);
    }

    // Paths spread across the stereo field, first on the left.
    {
        OrvelProcessor processor;
        sinePatch (processor, { 0, 2, 3 });
        generate (processor, Lead, 2, random);
        // With three paths, the middle one sits at the centre, the first goes left and the last
        // goes right.
        EXPECT_EQ (processor.getParam ("C_pan"), 0.0f);
        const float left = processor.getParam ("A_pan"), right = processor.getParam ("D_pan");
        EXPECT_TRUE (left >= -0.4f && left <= -0.15f) << left;
        EXPECT_TRUE (right >= 0.15f && right <= 0.4f) << right;

        sinePatch (processor, { 1 });
        processor.setParam ("B_pan", 0.7f);
        generate (processor, Lead, 2, random);
        // A single path is centred whatever its pan was before.
        EXPECT_EQ (processor.getParam ("B_pan"), 0.0f);
    }
}

TEST (RandomiseGenerate, AnyDrawsOneProfileForTheWholeCall)
{
    // The first draw of the call picks the profile; the name's noun follows it.
    for (juce::int64 seed = 1; seed <= 3; ++seed)
    {
        OrvelProcessor processor;
        processor.auditionSeed = 2;
        const auto s = spreadSeed (seed + 100);
        juce::Random peek (s);
        // A copy with the same seed shows which of the seven profiles the call's first draw picks.
        const auto& expected = profiles()[(size_t) peek.nextInt (7)];
        juce::Random random (s);
        generate (processor, Any, 31, random);
        EXPECT_TRUE (expected.nouns.contains (processor.layout.name.fromFirstOccurrenceOf (" ", false, false)))
            << expected.name << ": " << processor.layout.name;
    }
}

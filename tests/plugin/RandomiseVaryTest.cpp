/*
 * Checks the randomiser's vary and level steps on real processors. Generated builds a patch from a
 * spread seed, and the vary tests compare its layout and parameters before and after. The level
 * tests build small sine patches and check where the master, the carrier trims, the ring amount
 * and the output levels end up. The last test repeats the levelling passes by hand on a second
 * processor and requires every parameter to match.
 */
#include "plugin/RandomiseFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace OV;
using namespace OV::Randomise;
using namespace RandomiseTest;

namespace
{
// Returns the index of the first bound above the wave. For example, wave 20 passes 8 and 18 and
// stops at 28, giving family 2. Any wave of 57 or more returns -1.
int waveFamily (int wave)
{
    static const int bounds[] = { 8, 18, 28, 39, 57 };
    for (int f = 0; f < 5; ++f)
        if (wave < bounds[f])
            return f;
    return -1;
}

// A choice, bool or int parameter counts as discrete. The structure test requires these to keep
// their value, except for the wave and ratio cases.
bool isDiscrete (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr
           || dynamic_cast<juce::AudioParameterBool*> (p) != nullptr
           || dynamic_cast<juce::AudioParameterInt*> (p) != nullptr;
}

// Only used instances of the def with an output index of 0 or more count. A def that only feeds
// other instances returns false.
bool feedsAnOutput (const Layout& layout, int def)
{
    for (auto& i : layout.insts)
        if (i.used && i.def == def && i.out >= 0)
            return true;
    return false;
}

// auditionSeed is fixed at 9 before generate runs, so every Generated starts from the same
// audition seed.
struct Generated
{
    explicit Generated (juce::int64 seed, Character c = Keys)
    {
        processor.auditionSeed = 9;
        juce::Random random (spreadSeed (seed));
        generate (processor, c, 31, random);
    }

    // Runs a fresh audition of the profile's notes, hold and tail and keeps only the rms.
    float rmsNow (const Profile& profile) const
    {
        return processor.audition (profile.notes, profile.hold, profile.tail).rms;
    }

    OrvelProcessor processor;
};
} // namespace

TEST (RandomiseVary, NeverChangesTheStructureOrDiscreteSettings)
{
    for (juce::int64 seed = 1; seed <= 3; ++seed)
    {
        // The character follows the seed: seeds 1, 2 and 3 give characters 2, 3 and 4.
        Generated g (seed, (Character) (1 + seed % 7));
        auto& processor = g.processor;
        const auto start = processor.saveState();
        for (float amount : { 0.15f, 0.6f })
        {
            SCOPED_TRACE ("seed " + juce::String (seed) + " amount " + juce::String (amount));
            // Reloading the saved state makes both amounts vary the same generated patch, not the
            // output of the previous vary.
            processor.loadState (start);
            const Layout layoutBefore = processor.layout;
            const auto before = paramValues (processor);

            // Adding 1000 gives vary a random stream that differs from the one generate used for
            // the same seed.
            juce::Random random (spreadSeed (seed + 1000));
            vary (processor, amount, random);

            const auto& layout = processor.layout;
            // The child count of the serialised tree catches added or removed elements that the
            // field checks below do not cover.
            EXPECT_EQ (layout.toTree().getNumChildren(), layoutBefore.toTree().getNumChildren());
            EXPECT_EQ (layout.numDefs, layoutBefore.numDefs);
            EXPECT_EQ (layout.name, layoutBefore.name);
            EXPECT_EQ (layout.colours, layoutBefore.colours);
            EXPECT_EQ (layout.loopStart, layoutBefore.loopStart);
            EXPECT_EQ (layout.loopEnd, layoutBefore.loopEnd);
            for (int i = 0; i < numInstances; ++i)
            {
                const auto &a = layout.insts[(size_t) i], &b = layoutBefore.insts[(size_t) i];
                EXPECT_TRUE (a.used == b.used && a.def == b.def && a.col == b.col && a.row == b.row && a.out == b.out);
            }
            for (int l = 0; l < numLinks; ++l)
            {
                const auto &a = layout.links[(size_t) l], &b = layoutBefore.links[(size_t) l];
                EXPECT_TRUE (a.used == b.used && a.from == b.from && a.to == b.to);
            }
            ASSERT_EQ (layout.path.size(), layoutBefore.path.size());
            for (size_t i = 0; i < layout.path.size(); ++i)
            {
                EXPECT_EQ (layout.path[i].t, layoutBefore.path[i].t);
                // x may move at most 0.15 × amount, which is 0.09 at amount 0.6, plus 1e-6 for
                // float rounding. y only has to stay within 0..1.
                EXPECT_LE (std::abs (layout.path[i].x - layoutBefore.path[i].x), 0.15f * amount + 1e-6f);
                EXPECT_TRUE (layout.path[i].y >= 0.0f && layout.path[i].y <= 1.0f);
            }

            for (auto* p : processor.getParameters())
            {
                if (! isDiscrete (p))
                    continue;
                const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
                const float was = before.at (id), now = processor.getParam (id);
                // A wave may change, but only to another wave in the same family.
                if (id.matchesWildcard ("op?_wave", false))
                {
                    EXPECT_EQ (waveFamily ((int) now), waveFamily ((int) was)) << id;
                }
                else if (id.matchesWildcard ("op?_ratio", false))
                {
                    // For "op3_ratio", characters 2 to 3 give "3", so def is 2.
                    const int def = id.substring (2, 3).getIntValue() - 1;
                    // Ratios of defs that feed an output, or that have no instance, must not move.
                    // Any other ratio may move by at most 1.
                    if (feedsAnOutput (layout, def) || layout.countDef (def) == 0)
                    {
                        EXPECT_EQ (now, was) << id << ": carriers keep their pitch";
                    }
                    else
                    {
                        EXPECT_LE (std::abs (now - was), 1.0f) << id;
                    }
                }
                else
                {
                    EXPECT_EQ (now, was) << id;
                }
            }
        }
    }
}

TEST (RandomiseVary, NudgesStayInRangeAndTheResultIsPublished)
{
    Generated g (42, Texture);
    auto& processor = g.processor;
    for (int round = 0; round < 4; ++round)
    {
        const int before = processor.numRoutings();
        juce::Random random (spreadSeed (round + 7));
        vary (processor, 0.6f, random);
        // Each vary call must raise numRoutings by at least one.
        EXPECT_GE (processor.numRoutings() - before, 1);
        for (auto* p : processor.getParameters())
        {
            const float v = p->getValue();
            // getValue is the normalised value, so every parameter must stay within 0..1 however
            // far it was nudged.
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        }
        const auto& keys = profiles().front();
        EXPECT_TRUE (processor.audition (keys.notes, keys.hold, keys.tail).finite);
    }
}

TEST (RandomiseVary, AmountZeroOnlyLevels)
{
    Generated g (5, Bell);
    auto& processor = g.processor;
    const auto before = paramValues (processor);
    const auto path = processor.layout.path;

    juce::Random random (spreadSeed (1));
    vary (processor, 0.0f, random);

    // At amount 0 only the levelling parameters may change: master, rm_amt, the input trims and
    // the single-letter output levels.
    for (auto& id : changedIds (before, paramValues (processor)))
        EXPECT_TRUE (id == "master" || id == "rm_amt" || id.matchesWildcard ("in*_trim", false)
                     || id.matchesWildcard ("?_level", false))
            << id;
    ASSERT_EQ (processor.layout.path.size(), path.size());
    // Path points must keep their exact x and y when the amount is 0.
    for (size_t i = 0; i < path.size(); ++i)
        EXPECT_TRUE (processor.layout.path[i].x == path[i].x && processor.layout.path[i].y == path[i].y);
}

TEST (RandomiseLevel, BringsALoudPatchToTheTarget)
{
    OrvelProcessor processor;
    // Two sine instances at master 1 give a patch louder than the 0.16 target.
    sinePatch (processor, { 0, 1 });
    processor.setParam ("master", 1.0f);
    const auto& keys = profiles().front();
    const float loud = processor.audition (keys.notes, keys.hold, keys.tail).rms;
    ASSERT_GT (loud, 0.2f) << "the fixture must start louder than the target";

    level (processor, keys);
    EXPECT_LT (processor.getParam ("master"), 1.0f);
    EXPECT_NEAR (processor.audition (keys.notes, keys.hold, keys.tail).rms, 0.16f, 0.02f);
    // The target is within the master's reach, so the trims stay at their value of 1.
    EXPECT_FLOAT_EQ (processor.getParam ("in1_trim"), 1.0f) << "a reachable target leaves the trims alone";
}

TEST (RandomiseLevel, RaisesWhatFeedsTheMasterWhenItCannotReach)
{
    OrvelProcessor processor;
    sinePatch (processor, { 0 });
    Builder b (processor);
    b.def (1, 0, 2.0f, 0.8f, 0.0f, 0.002f, 1.0f, 1.0f, 0.1f);
    // The returned index names this instance's trim parameter, which is checked below.
    const int modulator = b.inst (1, 0, 2, -1, 0.0f, 0.4f, 1);
    processor.setParam ("in1_trim", 0.05f);
    processor.setParam ("A_level", 0.5f);
    processor.setParam ("B_level", 0.9f);
    processor.setParam ("rm_amt", 0.5f);
    processor.setParam ("master", 0.3f);

    const auto& keys = profiles().front();
    const float quiet = processor.audition (keys.notes, keys.hold, keys.tail).rms;
    ASSERT_GT (quiet, 0.0001f);
    // 0.16 × 0.3 × 0.5 is 0.024. Below it, reaching the target needs more than the master's
    // ceiling of 1 can give.
    ASSERT_LT (quiet, 0.16f * 0.3f * 0.5f) << "the fixture must be too quiet for the master alone";

    level (processor, keys);
    // The first pass alone multiplies what feeds the master by 0.3 * 0.16 / quiet > 2.
    EXPECT_GT (processor.getParam ("in1_trim"), 0.1f);
    // in1_trim starts at 0.05, so a gain above 2 lifts it past 0.1. The cap of 1.5 still bounds
    // it.
    EXPECT_LE (processor.getParam ("in1_trim"), 1.5f);
    EXPECT_FLOAT_EQ (processor.getParam (ParamId::inst (modulator, "trim")), 0.4f) << "modulators keep their trim";
    // B_level starts at 0.9 and A_level at 0.5. A gain above 2 pushes both to their cap of 1.
    EXPECT_EQ (processor.getParam ("B_level"), 1.0f);
    EXPECT_EQ (processor.getParam ("A_level"), 1.0f);
    // 0.5 multiplied by a gain above 2 passes 1, and the ring amount is allowed up to 1.5.
    EXPECT_GT (processor.getParam ("rm_amt"), 1.0f) << "the ring amount rises even with the ring off";
    EXPECT_NEAR (processor.audition (keys.notes, keys.hold, keys.tail).rms, 0.16f, 0.03f);
}

TEST (RandomiseLevel, LeavesASilentOrBrokenPatchAlone)
{
    OrvelProcessor processor;
    // With no instances the patch is silent, so levelling must leave every parameter as it was,
    // master at 0.42 included.
    sinePatch (processor, {});
    processor.setParam ("master", 0.42f);
    const auto before = paramValues (processor);
    level (processor, profiles()[3]);
    EXPECT_TRUE (changedIds (before, paramValues (processor)).isEmpty());
}

// Levelling done by hand on a copy of the patch: up to three passes, the first
// with exponent 1 and the others 0.8, the master limited to 0.15..1, and only
// when the wanted gain exceeds 1 carrier trims (at most 1.5), the ring amount
// (at most 1.5) and the four output levels (at most 1) multiplied by it.
TEST (RandomiseLevel, MatchesThePassesDoneByHand)
{
    const auto& keys = profiles().front();
    const auto loud = [] (OrvelProcessor& p) {
        sinePatch (p, { 0, 1 });
        p.setParam ("master", 1.0f);
    };
    const auto quiet = [] (OrvelProcessor& p) {
        sinePatch (p, { 0, 2 });
        Builder (p).inst (0, 4, 1, -1, 0.0f, 0.5f, 1);
        p.setParam ("in1_trim", 0.05f);
        p.setParam ("in2_trim", 0.1f);
        p.setParam ("A_level", 0.2f);
        p.setParam ("C_level", 0.8f);
        p.setParam ("rm_amt", 0.5f);
        p.setParam ("master", 0.3f);
    };
    // Each setup is paired with whether the by-hand passes must raise anything.
    const std::pair<std::function<void (OrvelProcessor&)>, bool> cases[] = { { loud, false }, { quiet, true } };
    for (auto& [setUp, needsRaising] : cases)
    {
        // Both processors are built by the same setup, so the by-hand result can be compared
        // parameter by parameter.
        OrvelProcessor processor, byHand;
        setUp (processor);
        setUp (byHand);

        level (processor, keys);

        int raised = 0;
        for (int pass = 0; pass < 3; ++pass)
        {
            const auto r = byHand.audition (keys.notes, keys.hold, keys.tail);
            // A non-finite or nearly silent audition ends the passes, the same rule the
            // silent-patch test relies on.
            if (! r.finite || r.rms < 0.0001f)
                break;
            // Pass 0 at master 1 with rms 0.32 gives g = 0.5. A later pass with rms 0.2 multiplies
            // by 0.8^0.8 ≈ 0.84, so each correction after the first is damped.
            const float g = byHand.getParam ("master") * std::pow (0.16f / r.rms, pass == 0 ? 1.0f : 0.8f);
            // Only the master is clamped. The unclamped g decides whether the trims, ring and
            // levels are raised.
            byHand.setParam ("master", juce::jlimit (0.15f, 1.0f, g));
            // When g is 1 or less nothing is raised, but the next pass still runs.
            if (g <= 1.0f)
                continue;
            ++raised;
            for (int i = 0; i < numInstances; ++i)
                if (byHand.layout.insts[(size_t) i].used && byHand.layout.insts[(size_t) i].out != -1)
                    byHand.setParam (ParamId::inst (i, "trim"), std::min (byHand.getParam (ParamId::inst (i, "trim")) * g, 1.5f));
            byHand.setParam ("rm_amt", std::min (byHand.getParam ("rm_amt") * g, 1.5f));
            for (int p = 0; p < numOutputs; ++p)
                byHand.setParam (ParamId::path (p, "level"), std::min (byHand.getParam (ParamId::path (p, "level")) * g, 1.0f));
        }

        const auto expected = paramValues (byHand);
        const auto actual = paramValues (processor);
        EXPECT_TRUE (changedIds (expected, actual).isEmpty()) << changedIds (expected, actual).joinIntoString (", ");
        // Raising must happen for the quiet setup and must not happen for the loud one.
        EXPECT_EQ (raised > 0, needsRaising);
    }
}

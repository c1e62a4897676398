/*
 * Checks the randomiser's fixed data and its drawing helpers: the seven profiles and their value
 * ranges, spot values from the profile tables, Dice draws step by step against a second
 * juce::Random with the same seed, and nameFor's two-word names. The Dice tests pin down how many
 * engine steps each draw takes, because a seed reproduces a patch only if every caller consumes
 * draws in the same order. byName looks profiles up by name, so most checks don't depend on list
 * positions.
 */
#include "plugin/Randomise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace OV;
using namespace OV::Randomise;

namespace
{
// Returns the first profile with the given name; an unknown name records a failure and falls back
// to the first profile so the test can go on.
const Profile& byName (const juce::String& name)
{
    for (auto& p : profiles())
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no profile " << name;
    return profiles().front();
}
} // namespace

TEST (RandomiseProfiles, SevenCharactersInMenuOrderMatchingTheEnumeration)
{
    const auto& list = profiles();
    ASSERT_EQ (list.size(), 7u);
    const char* names[] = { "Keys", "Pad", "Pluck", "Bass", "Bell", "Lead", "Texture" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (list[(size_t) i].name, names[i]);

    // The enumeration runs one ahead of list positions, so Bell - 1 and Texture - 1 index their
    // own entries.
    EXPECT_EQ (list[(size_t) (Bell - 1)].name, "Bell");
    EXPECT_EQ (list[(size_t) (Texture - 1)].name, "Texture");
    // The same address on a second call shows that profiles() hands back one shared list.
    EXPECT_EQ (&profiles(), &list) << "the list is built once and shared";
}

TEST (RandomiseProfiles, EveryProfileIsUsableByTheGenerator)
{
    for (auto& p : profiles())
    {
        SCOPED_TRACE (p.name);
        // Times and cutoffs are drawn log-uniformly, which needs a positive floor.
        for (auto r : { p.attack, p.decay, p.release, p.cutoff })
        {
            EXPECT_GT (r.min, 0.0f);
            EXPECT_LE (r.min, r.max);
        }
        for (auto r : { p.sustain, p.modDecay, p.modSustain, p.linkAmount, p.filterEnv, p.reverbMix })
            EXPECT_LE (r.min, r.max);

        // Every ratio must be one the builder stores exactly.
        for (auto* list : { &p.carrierRatios, &p.modulatorRatios })
        {
            // An empty list would leave pick nothing to choose from.
            EXPECT_FALSE (list->isEmpty());
            for (auto r : *list)
                EXPECT_TRUE (std::any_of (ratios.begin(), ratios.end(), [r] (float e) { return e == r; })) << r;
        }

        // Delays and reverbs are placed by rules of their own.
        EXPECT_FALSE (p.fxTypes.isEmpty());
        for (auto t : p.fxTypes)
            EXPECT_TRUE (t != fxNone && t != fxDelay && t != fxReverb) << t;
        EXPECT_FALSE (p.filterTypes.isEmpty());

        // nameFor draws the noun with nextInt(6), so each profile needs exactly six nouns.
        EXPECT_EQ (p.nouns.size(), 6);
        EXPECT_FALSE (p.notes.isEmpty());
        EXPECT_GE (p.hold + p.tail, 1.4);
        for (auto c : { p.feedbackChance, p.formantChance, p.delayChance, p.ringChance, p.cycleChance })
            EXPECT_TRUE (c >= 0.0f && c <= 1.0f);
    }
}

TEST (RandomiseProfiles, TableColumnsSpotChecked)
{
    const auto& keys = byName ("Keys");
    // Three of five entries are 1.0, so pick returns 1 on 60 percent of draws, as
    // PickFavoursRepeatedEntriesInProportion checks.
    EXPECT_EQ (keys.carrierRatios, (juce::Array<float> { 1.0f, 1.0f, 1.0f, 2.0f, 0.5f }));
    EXPECT_EQ (keys.modulatorRatios, (juce::Array<float> { 1.0f, 2.0f, 2.0f, 3.0f, 4.0f, 1.0f, 7.0f, 14.0f }));
    EXPECT_EQ (keys.notes, (juce::Array<int> { 48, 55, 60, 64 }));
    EXPECT_DOUBLE_EQ (keys.hold, 1.2);
    EXPECT_DOUBLE_EQ (keys.tail, 0.8);
    EXPECT_FLOAT_EQ (keys.maxBrightness, 4200.0f);

    const auto& bass = byName ("Bass");
    // A zero reverb maximum makes replayEffects skip the reverb chance draw for Bass.
    EXPECT_FLOAT_EQ (bass.reverbMix.max, 0.0f);
    EXPECT_EQ (bass.filterTypes, (juce::Array<FilterType> { filterLowPass }));
    // fxCompressor is listed twice, which doubles its weight in a pick.
    EXPECT_EQ (bass.fxTypes, (juce::Array<FxType> { fxDrive, fxChorus, fxTiltEq, fxCompressor, fxCompressor }));
    EXPECT_FLOAT_EQ (bass.maxBrightness, 1800.0f);
    EXPECT_EQ (bass.notes, (juce::Array<int> { 36, 43 }));

    const auto& bell = byName ("Bell");
    EXPECT_FLOAT_EQ (bell.modulatorRatios[0], 3.5f);
    EXPECT_EQ (bell.modulatorRatios.size(), 9);
    EXPECT_FLOAT_EQ (bell.ringChance, 0.5f);
    EXPECT_EQ (bell.notes, (juce::Array<int> { 60, 67, 72 }));
    EXPECT_DOUBLE_EQ (bell.tail, 2.0);
    EXPECT_EQ (bell.nouns[5], "Carillon");

    const auto& pad = byName ("Pad");
    EXPECT_FLOAT_EQ (pad.filterEnv.min, -6.0f);
    EXPECT_FLOAT_EQ (pad.sustain.max, 0.95f);
    EXPECT_FLOAT_EQ (pad.cycleChance, 0.8f);

    const auto& texture = byName ("Texture");
    EXPECT_EQ (texture.filterTypes, (juce::Array<FilterType> { filterLowPass, filterBandPass, filterNotch, filterComb,
                                                               filterVowel, filterHighPass }));
    EXPECT_FLOAT_EQ (texture.filterEnv.min, -24.0f);
    EXPECT_FLOAT_EQ (texture.maxBrightness, 6500.0f);
    EXPECT_FLOAT_EQ (texture.modulatorRatios.getLast(), 16.0f);

    EXPECT_FLOAT_EQ (byName ("Lead").feedbackChance, 0.6f);
    EXPECT_FLOAT_EQ (byName ("Pluck").filterEnv.max, 36.0f);
    EXPECT_FLOAT_EQ (byName ("Pluck").attack.max, 0.003f);
}

TEST (RandomiseDice, ChanceZeroNeverAndOneAlways)
{
    juce::Random random (7);
    Dice dice (random);
    int zeros = 0, ones = 0;
    for (int i = 0; i < 20000; ++i)
    {
        zeros += dice.chance (0.0f) ? 1 : 0;
        ones += dice.chance (1.0f) ? 1 : 0;
    }
    // Over 20000 draws at each end, a single stray result fails the test.
    EXPECT_EQ (zeros, 0);
    EXPECT_EQ (ones, 20000);
}

TEST (RandomiseDice, EachDrawTakesOneStepOfTheCallersRandom)
{
    juce::Random a (1234), b (1234);
    Dice dice (a);

    // A count of zero or less returns 0 without drawing; the next unit() matching b's first
    // nextFloat proves that no step was taken.
    EXPECT_EQ (dice.index (0), 0);
    EXPECT_EQ (dice.index (-3), 0);
    EXPECT_EQ (dice.unit(), b.nextFloat()) << "index of nothing must not advance the random engine";

    // Each draw below is checked against the one juce::Random call it should make: index is
    // nextInt(n), linear is lo + nextFloat * (hi - lo), and pick indexes with nextInt(size).
    EXPECT_EQ (dice.index (7), b.nextInt (7));
    const float lo = 2.0f, hi = 5.0f;
    EXPECT_FLOAT_EQ (dice.linear (lo, hi), lo + b.nextFloat() * (hi - lo));

    const juce::Array<int> list { 10, 20, 30 };
    EXPECT_EQ (dice.pick (list), list[b.nextInt (3)]);

    // A range that starts at zero falls back to the plain linear draw.
    EXPECT_FLOAT_EQ (dice.range ({ 0.0f, 4.0f }), b.nextFloat() * 4.0f);
    // A negative minimum also takes the linear path: -2 + 4 u.
    EXPECT_FLOAT_EQ (dice.range ({ -2.0f, 2.0f }), -2.0f + b.nextFloat() * 4.0f);
    // One more value from each engine shows that neither fell behind or ran ahead.
    EXPECT_EQ (a.nextInt(), b.nextInt()) << "both engines advanced by the same number of steps";
}

TEST (RandomiseDice, RangeIsLogUniformAndLinearIsUniform)
{
    juce::Random random (99);
    Dice dice (random);
    const Range attack { 0.2f, 2.0f };
    const float geometricMid = std::sqrt (0.2f * 2.0f); // 0.632
    int belowLog = 0, belowLinear = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
    {
        const float v = dice.range (attack);
        ASSERT_GE (v, attack.min);
        ASSERT_LE (v, attack.max);
        // For a log-uniform draw the geometric mean is the median, so half the values fall below
        // it.
        belowLog += v < geometricMid ? 1 : 0;
        const float w = dice.linear (attack);
        ASSERT_GE (w, attack.min);
        // linear may reach the minimum but stays below the maximum, while range may reach both
        // ends.
        ASSERT_LT (w, attack.max);
        belowLinear += w < geometricMid ? 1 : 0;
    }
    EXPECT_NEAR (belowLog / (double) n, 0.5, 0.02);
    // Uniform on [0.2, 2) puts (0.632 - 0.2) / 1.8, about 0.24, below the geometric mean.
    EXPECT_NEAR (belowLinear / (double) n, (geometricMid - 0.2) / 1.8, 0.02);
}

TEST (RandomiseDice, PickFavoursRepeatedEntriesInProportion)
{
    juce::Random random (5);
    Dice dice (random);
    // front() is Keys, whose carrier ratios are 1, 1, 1, 2 and 0.5.
    const auto& keys = profiles().front();
    int ones = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        ones += dice.pick (keys.carrierRatios) == 1.0f ? 1 : 0;
    EXPECT_NEAR (ones / (double) n, 0.6, 0.02);
}

TEST (RandomiseNames, AdjectiveIsDrawnBeforeTheNoun)
{
    // The sixteen adjectives, in the order nameFor indexes them.
    const juce::StringArray adjectives { "Bright", "Hollow", "Woven",  "Silver", "Dusky", "Neon",  "Liquid", "Amber",
                                         "Distant", "Folded", "Iron",   "Soft",   "Copper", "Polar", "Wild",   "Quiet" };
    for (auto& profile : profiles())
    {
        for (juce::int64 seed = 1; seed < 40; ++seed)
        {
            juce::Random a (seed), b (seed);
            Dice dice (a);
            // Adjective first with nextInt(16), then noun with nextInt(6), both from the engine
            // the Dice uses.
            const auto adjective = adjectives[b.nextInt (16)];
            const auto noun = profile.nouns[b.nextInt (6)];
            EXPECT_EQ (nameFor (profile, dice), adjective + " " + noun);
        }
    }
}

TEST (RandomiseNames, TextureNamesEndInATextureNoun)
{
    const auto& texture = byName ("Texture");
    juce::Random random (3);
    Dice dice (random);
    juce::StringArray seen;
    for (int i = 0; i < 300; ++i)
    {
        const auto name = nameFor (texture, dice);
        const auto noun = name.fromLastOccurrenceOf (" ", false, false);
        EXPECT_TRUE (texture.nouns.contains (noun)) << name;
        // The first and last spaces coincide, so a name is one word, one space and the noun.
        EXPECT_EQ (name.upToFirstOccurrenceOf (" ", false, false).length() + 1 + noun.length(), name.length());
        seen.addIfNotAlreadyThere (noun);
    }
    // With this seed, 300 draws show all six nouns at least once.
    EXPECT_EQ (seen.size(), 6);
}

#pragma once

#include "model/Params.h"

class OrvelProcessor;

namespace OV
{
class Builder;

// The patch randomiser: new patches of a chosen character, variations of the
// current patch, and levelling to a common loudness. Every decision draws from
// the juce::Random the caller passes in, so one seed reproduces one patch.
// Message thread only.
namespace Randomise
{
    enum Character
    {
        Any = 0, // a random profile, drawn once per call
        Keys,
        Pad,
        Pluck,
        Bass,
        Bell,
        Lead,
        Texture
    };

    struct Range
    {
        float min;
        float max;

        // The point a fraction u of the way from min to max, for a draw made
        // earlier than the value is needed.
        float at (float u) const { return min + u * (max - min); }
    };

    // What a character draws from, how its candidates are auditioned and what
    // its patches are called. Lists may repeat an entry to weight it.
    struct Profile
    {
        juce::String name;
        Range attack, decay, sustain, release;
        Range modDecay, modSustain;
        Range linkAmount;
        juce::Array<float> carrierRatios;
        juce::Array<float> modulatorRatios;
        float feedbackChance;
        float formantChance;
        Range cutoff;
        Range filterEnv;
        juce::Array<FilterType> filterTypes;
        juce::Array<FxType> fxTypes;
        Range reverbMix;
        float delayChance;
        float ringChance;
        float cycleChance;
        juce::Array<int> notes;
        double hold;
        double tail;
        float maxBrightness;
        juce::StringArray nouns;
    };

    // The seven characters, in menu order; built once on first use.
    const std::vector<Profile>& profiles();

    // One random draw per call, in the order the caller asks for them.
    class Dice
    {
    public:
        explicit Dice (juce::Random& r) : random (r) {}

        float unit() { return random.nextFloat(); }
        bool chance (float p) { return unit() < p; }
        float linear (float lo, float hi) { return lo + unit() * (hi - lo); }
        float linear (Range r) { return linear (r.min, r.max); }

        // Log-uniform when the range is strictly positive, so short times are as
        // likely as long ones in proportion.
        float range (Range r);

        // 0 without consuming a draw when n is not positive.
        int index (int n) { return n > 0 ? random.nextInt (n) : 0; }

        template <typename T>
        T pick (const juce::Array<T>& list)
        {
            return list.getUnchecked (index (list.size()));
        }

        juce::String pick (const juce::StringArray& list) { return list[index (list.size())]; }

    private:
        juce::Random& random;
    };

    // Auditions the current patch with the profile's notes and lengths: true
    // when it stays finite, is audible, carries no DC and is no brighter than
    // the profile allows.
    bool auditionPasses (const OrvelProcessor& processor, const Profile& profile);

    // Adjective, a space and one of the profile's nouns: "Amber Chime".
    juce::String nameFor (const Profile& profile, Dice& dice);

    // The bits of a parts mask; wholePatch is every section, a new patch.
    enum Section
    {
        sectionOperators = 1, // operators and routing
        sectionPaths = 2,     // output paths
        sectionEffects = 4,
        sectionRing = 8,      // ring modulator
        sectionMorph = 16,    // morph path
        wholePatch = 31
    };

    // Rewrites the sections of partsMask, auditions up to eight attempts,
    // levels the result and publishes it.
    void generate (OrvelProcessor& processor, Character character, int partsMask, juce::Random& random);

    // Nudges the continuous settings of the current patch by amount (0.15
    // subtle to 0.6 wild) without changing its structure, auditions up to six
    // attempts, levels the result and publishes it.
    void vary (OrvelProcessor& processor, float amount, juce::Random& random);

    // Brings the patch toward a common loudness through "master", then carrier
    // trims, the ring amount and the path levels. Does not publish the layout.
    void level (OrvelProcessor& processor, const Profile& profile);

    // The operators-and-routing section alone: fresh definitions, carriers on
    // the used outputs (or on random ones when none is used), modulators and
    // links in one of six shapes per output. Does not publish the layout.
    void randomOperators (Builder& builder, Dice& dice, const Profile& profile, int partsMask);
} // namespace Randomise
} // namespace OV

/*
 * Holds the seven character profiles and the small shared pieces of the randomiser: log-uniform
 * dice draws, the audition test and patch naming. The profiles are built once into a static list
 * whose order matches the Character enum after Any, so generate turns a character into an index by
 * subtracting one. Every helper here draws only through the Dice it is given, so the order of its
 * calls fixes which values a seed produces.
 */
#include "plugin/Randomise.h"

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace OV::Randomise
{
namespace
{
    // Each profile is filled field by field and pushed in Keys, Pad, Pluck, Bass, Bell, Lead,
    // Texture order; moving one changes which profile each character selects. Attack, decay,
    // release and cutoff are read through Dice::range, so they are drawn log-uniformly. Sustain
    // and reverb mix are read through Range::at, and the other ranges through Dice::linear, so
    // those are drawn evenly.
    std::vector<Profile> makeProfiles()
    {
        std::vector<Profile> list;
        list.reserve (7);

        Profile keys;
        keys.name = "Keys";
        keys.attack = { 0.001f, 0.01f };
        keys.decay = { 0.8f, 2.5f };
        keys.sustain = { 0.3f, 0.7f };
        keys.release = { 0.3f, 0.9f };
        keys.modDecay = { 0.3f, 0.8f };
        keys.modSustain = { 0.05f, 0.35f };
        keys.linkAmount = { 0.2f, 0.5f };
        // Repeats weight the pick: 1.0 fills three of five entries, so three carriers in five draw
        // ratio 1.
        keys.carrierRatios = { 1.0f, 1.0f, 1.0f, 2.0f, 0.5f };
        keys.modulatorRatios = { 1.0f, 2.0f, 2.0f, 3.0f, 4.0f, 1.0f, 7.0f, 14.0f };
        keys.feedbackChance = 0.3f;
        keys.formantChance = 0.1f;
        keys.cutoff = { 2000.0f, 8000.0f };
        // Drawn evenly in randomPaths and then rounded to a whole number.
        keys.filterEnv = { 0.0f, 24.0f };
        keys.filterTypes = { filterLowPass, filterLowPass, filterBandPass, filterOff };
        keys.fxTypes = { fxChorus, fxPhaser, fxTiltEq, fxDrive };
        keys.reverbMix = { 0.12f, 0.3f };
        keys.delayChance = 0.35f;
        keys.ringChance = 0.25f;
        keys.cycleChance = 0.3f;
        // Notes, hold and tail are what auditionPasses plays for this character; maxBrightness is
        // the highest measured brightness it accepts.
        keys.notes = { 48, 55, 60, 64 };
        keys.hold = 1.2;
        keys.tail = 0.8;
        keys.maxBrightness = 4200.0f;
        keys.nouns = { "Tine", "Glass", "Velvet", "Hammer", "Parlour", "Felt" };
        list.push_back (keys);

        Profile pad;
        pad.name = "Pad";
        pad.attack = { 0.3f, 1.5f };
        pad.decay = { 1.5f, 4.0f };
        pad.sustain = { 0.6f, 0.95f };
        pad.release = { 1.0f, 3.0f };
        pad.modDecay = { 1.0f, 2.0f };
        pad.modSustain = { 0.5f, 0.9f };
        pad.linkAmount = { 0.1f, 0.35f };
        pad.carrierRatios = { 1.0f, 1.0f, 0.5f, 2.0f };
        pad.modulatorRatios = { 1.0f, 2.0f, 0.5f, 3.0f, 1.0f, 4.0f };
        pad.feedbackChance = 0.3f;
        pad.formantChance = 0.35f;
        // Cutoff is log-uniform: from 800 to 5000 the median is about 2000, not the linear
        // midpoint of 2900.
        pad.cutoff = { 800.0f, 5000.0f };
        pad.filterEnv = { -6.0f, 18.0f };
        pad.filterTypes = { filterLowPass, filterLowPass, filterBandPass, filterVowel };
        pad.fxTypes = { fxChorus, fxChorus, fxPhaser, fxTiltEq };
        pad.reverbMix = { 0.3f, 0.5f };
        pad.delayChance = 0.4f;
        pad.ringChance = 0.3f;
        pad.cycleChance = 0.8f;
        pad.notes = { 48, 55, 60, 67 };
        pad.hold = 2.5;
        pad.tail = 1.5;
        pad.maxBrightness = 3500.0f;
        pad.nouns = { "Haze", "Drift", "Choir", "Tide", "Aurora", "Mist" };
        list.push_back (pad);

        Profile pluck;
        pluck.name = "Pluck";
        pluck.attack = { 0.001f, 0.003f };
        pluck.decay = { 0.2f, 0.8f };
        pluck.sustain = { 0.0f, 0.15f };
        pluck.release = { 0.2f, 0.5f };
        pluck.modDecay = { 0.15f, 0.5f };
        pluck.modSustain = { 0.0f, 0.1f };
        pluck.linkAmount = { 0.3f, 0.7f };
        pluck.carrierRatios = { 1.0f, 1.0f, 2.0f };
        pluck.modulatorRatios = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f };
        pluck.feedbackChance = 0.25f;
        pluck.formantChance = 0.1f;
        pluck.cutoff = { 800.0f, 4000.0f };
        pluck.filterEnv = { 12.0f, 36.0f };
        pluck.filterTypes = { filterLowPass, filterLowPass, filterBandPass, filterComb };
        pluck.fxTypes = { fxChorus, fxPhaser, fxDrive, fxCompressor };
        pluck.reverbMix = { 0.12f, 0.3f };
        pluck.delayChance = 0.6f;
        pluck.ringChance = 0.25f;
        pluck.cycleChance = 0.2f;
        pluck.notes = { 48, 55, 60, 64 };
        pluck.hold = 0.6;
        pluck.tail = 0.8;
        pluck.maxBrightness = 4200.0f;
        pluck.nouns = { "Pick", "Kalimba", "Harp", "Spark", "Koto", "Drop" };
        list.push_back (pluck);

        Profile bass;
        bass.name = "Bass";
        bass.attack = { 0.001f, 0.01f };
        bass.decay = { 0.3f, 1.2f };
        bass.sustain = { 0.4f, 0.9f };
        bass.release = { 0.1f, 0.3f };
        bass.modDecay = { 0.2f, 0.8f };
        bass.modSustain = { 0.2f, 0.6f };
        bass.linkAmount = { 0.3f, 0.7f };
        bass.carrierRatios = { 0.5f, 1.0f, 1.0f };
        bass.modulatorRatios = { 0.5f, 1.0f, 1.0f, 2.0f, 3.0f };
        bass.feedbackChance = 0.5f;
        bass.formantChance = 0.05f;
        bass.cutoff = { 300.0f, 2500.0f };
        bass.filterEnv = { 6.0f, 30.0f };
        // With a single entry, every bass output gets the low-pass filter.
        bass.filterTypes = { filterLowPass };
        bass.fxTypes = { fxDrive, fxChorus, fxTiltEq, fxCompressor, fxCompressor };
        // A maximum of zero makes randomEffects skip reverb for every bass patch, without drawing
        // its 85% chance.
        bass.reverbMix = { 0.0f, 0.0f };
        bass.delayChance = 0.1f;
        bass.ringChance = 0.15f;
        bass.cycleChance = 0.2f;
        bass.notes = { 36, 43 };
        bass.hold = 1.0;
        bass.tail = 0.4;
        bass.maxBrightness = 1800.0f;
        bass.nouns = { "Sub", "Rubber", "Growl", "Thump", "Low", "Weight" };
        list.push_back (bass);

        Profile bell;
        bell.name = "Bell";
        bell.attack = { 0.001f, 0.005f };
        bell.decay = { 2.0f, 5.0f };
        bell.sustain = { 0.0f, 0.2f };
        bell.release = { 1.5f, 4.0f };
        bell.modDecay = { 0.3f, 0.8f };
        bell.modSustain = { 0.0f, 0.2f };
        bell.linkAmount = { 0.25f, 0.55f };
        bell.carrierRatios = { 1.0f, 1.0f, 2.0f, 0.5f };
        bell.modulatorRatios = { 3.5f, 1.5f, 2.5f, 4.5f, 7.0f, 11.0f, 13.0f, 5.0f, 9.0f };
        bell.feedbackChance = 0.15f;
        bell.formantChance = 0.1f;
        bell.cutoff = { 3000.0f, 12000.0f };
        bell.filterEnv = { 0.0f, 12.0f };
        bell.filterTypes = { filterLowPass, filterHighPass, filterBandPass, filterOff };
        bell.fxTypes = { fxChorus, fxPhaser };
        bell.reverbMix = { 0.25f, 0.45f };
        bell.delayChance = 0.45f;
        bell.ringChance = 0.5f;
        bell.cycleChance = 0.3f;
        bell.notes = { 60, 67, 72 };
        bell.hold = 1.0;
        bell.tail = 2.0;
        bell.maxBrightness = 5000.0f;
        bell.nouns = { "Chime", "Temple", "Crystal", "Gong", "Frost", "Carillon" };
        list.push_back (bell);

        Profile lead;
        lead.name = "Lead";
        lead.attack = { 0.003f, 0.05f };
        lead.decay = { 0.5f, 2.0f };
        lead.sustain = { 0.6f, 0.9f };
        lead.release = { 0.2f, 0.6f };
        lead.modDecay = { 0.6f, 1.5f };
        lead.modSustain = { 0.4f, 0.8f };
        lead.linkAmount = { 0.3f, 0.6f };
        lead.carrierRatios = { 1.0f, 1.0f, 2.0f };
        lead.modulatorRatios = { 1.0f, 2.0f, 3.0f, 1.0f };
        lead.feedbackChance = 0.6f;
        lead.formantChance = 0.2f;
        lead.cutoff = { 1500.0f, 7000.0f };
        lead.filterEnv = { 0.0f, 24.0f };
        lead.filterTypes = { filterLowPass, filterLowPass, filterBandPass, filterVowel };
        lead.fxTypes = { fxDrive, fxChorus, fxPhaser, fxCompressor };
        lead.reverbMix = { 0.1f, 0.25f };
        lead.delayChance = 0.6f;
        lead.ringChance = 0.25f;
        lead.cycleChance = 0.5f;
        lead.notes = { 60, 72 };
        lead.hold = 1.2;
        lead.tail = 0.6;
        lead.maxBrightness = 4500.0f;
        lead.nouns = { "Solo", "Laser", "Reed", "Siren", "Edge", "Flare" };
        list.push_back (lead);

        Profile texture;
        texture.name = "Texture";
        texture.attack = { 0.2f, 2.0f };
        texture.decay = { 2.0f, 6.0f };
        texture.sustain = { 0.4f, 0.9f };
        texture.release = { 1.5f, 4.0f };
        texture.modDecay = { 0.8f, 3.0f };
        texture.modSustain = { 0.3f, 0.9f };
        texture.linkAmount = { 0.2f, 0.8f };
        texture.carrierRatios = { 0.5f, 1.0f, 2.0f, 1.5f, 3.0f };
        texture.modulatorRatios = { 0.25f, 0.5f, 1.5f, 3.5f, 7.0f, 11.0f, 13.0f, 16.0f };
        texture.feedbackChance = 0.5f;
        texture.formantChance = 0.5f;
        texture.cutoff = { 400.0f, 8000.0f };
        texture.filterEnv = { -24.0f, 24.0f };
        // Six distinct types, so each is equally likely.
        texture.filterTypes = { filterLowPass, filterBandPass, filterNotch, filterComb, filterVowel, filterHighPass };
        texture.fxTypes = { fxPhaser, fxBitCrusher, fxChorus, fxTiltEq };
        texture.reverbMix = { 0.3f, 0.55f };
        texture.delayChance = 0.5f;
        texture.ringChance = 0.6f;
        texture.cycleChance = 0.85f;
        texture.notes = { 48, 60 };
        texture.hold = 2.5;
        texture.tail = 1.5;
        texture.maxBrightness = 6500.0f;
        texture.nouns = { "Static", "Swarm", "Machine", "Orbit", "Ghost", "Fracture" };
        list.push_back (texture);

        return list;
    }
} // namespace

// Returns the list built on the first call; it lives until the program ends, so references into it
// stay valid.
const std::vector<Profile>& profiles()
{
    // A function-local static is built exactly once, even when two threads
    // make the first call together.
    static const std::vector<Profile> list = makeProfiles();
    return list;
}

float Dice::range (Range r)
{
    // Log-uniform: min times (max / min) raised to u. For attack 0.001 to 0.01 and u = 0.5 this
    // gives about 0.0032, against a linear 0.0055. A range starting at zero or below has no log
    // scale and falls back to a linear draw.
    if (r.min > 0.0f)
        return r.min * std::pow (r.max / r.min, unit());
    return linear (r);
}

bool auditionPasses (const OrvelProcessor& processor, const Profile& profile)
{
    // Plays the current patch through the processor's own audition, using the profile's notes,
    // hold and tail. generate treats a false result as a reason to try again.
    const auto result = processor.audition (profile.notes, profile.hold, profile.tail);
    // All four tests must hold, so a loud patch still fails when it is brighter than the profile's
    // maxBrightness.
    return result.finite && result.rms > 0.02f && result.dcOffset < 0.02f && result.brightness < profile.maxBrightness;
}

juce::String nameFor (const Profile& profile, Dice& dice)
{
    static const juce::StringArray adjectives { "Bright",  "Hollow", "Woven",  "Silver", "Dusky",  "Neon",
                                                "Liquid",  "Amber",  "Distant", "Folded", "Iron",   "Soft",
                                                "Copper",  "Polar",  "Wild",   "Quiet" };
    // The adjective is drawn before the noun, so swapping these two lines would change every name
    // a seed gives. Sixteen adjectives and six nouns give 96 names per character.
    const auto adjective = adjectives[dice.index (adjectives.size())];
    const auto noun = dice.pick (profile.nouns);
    return adjective + " " + noun;
}
} // namespace OV::Randomise

/*
 * Makes a random variation of the current patch and then brings its loudness to a target. vary()
 * saves the state, then makes up to six attempts; each attempt restores the saved patch and runs
 * varyOnce. varyOnce nudges operator definitions, instances, links, paths, ring settings and the
 * morph path's points, all drawn from one Dice. Each attempt is auditioned against a loosened copy
 * of the first profile. level() then scales the master, and if needed what feeds it, from repeated
 * auditions; the processor is told of the layout and patch change last.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"

#include <cmath>

namespace OV::Randomise
{
namespace
{
    constexpr float targetRms = 0.16f;

    // A bell-shaped step of at most 1.2 k either way, in the parameter's
    // normalised range so that skewed ranges move evenly to the ear.
    void nudge (OrvelProcessor& processor, Dice& dice, const juce::String& id, float k)
    {
        auto* param = processor.params.getParameter (id);
        if (param == nullptr)
            return;
        const float u1 = dice.unit();
        const float u2 = dice.unit();
        const float u3 = dice.unit();
        // Three draws summed and centred give a bell-shaped offset. The result is clamped to 0..1,
        // so a value near an edge that overshoots stays on that edge.
        const float v = param->getValue() + (u1 + u2 + u3 - 1.5f) * 0.8f * k;
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v));
    }

    // Waves are swapped only within their family, so a variation keeps the
    // character of each operator.
    int randomWaveOfSameFamily (Dice& dice, int wave)
    {
        static const int bounds[] = { 0, 8, 18, 28, 39, numWaves };
        wave = juce::jlimit (0, numWaves - 1, wave);
        // Families are the half-open spans between neighbouring bounds. For example, wave 12 is
        // below 18, so the result is 8 + dice.index (10). The clamp above keeps a stray stored
        // value inside the table.
        for (int f = 1; f < (int) std::size (bounds); ++f)
            if (wave < bounds[f])
                return bounds[f - 1] + dice.index (bounds[f] - bounds[f - 1]);
        return wave;
    }

    bool feedsAnOutput (const Layout& layout, int def)
    {
        for (auto& i : layout.insts)
            if (i.used && i.def == def && i.out >= 0)
                return true;
        return false;
    }

    void varyDefinitions (OrvelProcessor& processor, Dice& dice, float s)
    {
        const auto& layout = processor.layout;
        // Clamped so a larger layout count never builds ids for definitions past numDefs.
        const int count = juce::jlimit (0, numDefs, layout.numDefs);
        for (int j = 0; j < count; ++j)
        {
            // Definitions that no instance uses are left untouched.
            if (layout.countDef (j) <= 0)
                continue;
            for (auto* name : { "level", "vel", "a", "d", "s", "r" })
                nudge (processor, dice, ParamId::op (j, name), s * 0.5f);

            if (dice.chance (s * 0.3f))
            {
                const auto id = ParamId::op (j, "wave");
                processor.setParam (id, (float) randomWaveOfSameFamily (dice, juce::roundToInt (processor.getParam (id))));
            }

            // A carrier's ratio sets the pitch of the patch; only modulators move.
            if (! feedsAnOutput (layout, j) && dice.chance (s * 0.35f))
            {
                const auto id = ParamId::op (j, "ratio");
                const int index = juce::roundToInt (processor.getParam (id));
                const int step = dice.unit() < 0.5f ? 1 : -1;
                // The ratio parameter holds an index into ratios and moves one entry at a time.
                // For example, index 0 with a step of -1 stays at 0.
                processor.setParam (id, (float) juce::jlimit (0, (int) ratios.size() - 1, index + step));
            }
        }
    }

    void varyPaths (OrvelProcessor& processor, Dice& dice, float s)
    {
        static const char* pathNames[] = { "pan", "cut", "res", "kt", "fenv", "fa", "fd",
                                           "fs",  "fr",  "aa",  "ad", "as",   "ar" };
        static const char* lfoNames[] = { "l1_rate", "l1_amt", "l2_rate", "l2_amt" };
        static const char* fxNames[] = { "p1", "p2", "p3", "mix" };

        for (int p = 0; p < numPaths; ++p)
        {
            for (auto* name : pathNames)
                nudge (processor, dice, ParamId::path (p, name), s * 0.35f);
            for (auto* name : lfoNames)
                nudge (processor, dice, ParamId::path (p, name), s * 0.3f);
            if (p == ringPath)
                continue;
            // Only slots whose type reads above 0.5 are nudged, so slots with type 0 keep their
            // settings.
            for (int slot = 0; slot < numFxPerOutput; ++slot)
                if (processor.getParam (ParamId::fx (p, slot, "type")) > 0.5f)
                    for (auto* name : fxNames)
                        nudge (processor, dice, ParamId::fx (p, slot, name), s * 0.3f);
        }
    }

    void varyOnce (OrvelProcessor& processor, Dice& dice, float s)
    {
        varyDefinitions (processor, dice, s);

        auto& layout = processor.layout;
        for (int i = 0; i < numInstances; ++i)
        {
            if (! layout.insts[(size_t) i].used)
                continue;
            nudge (processor, dice, ParamId::inst (i, "detune"), s * 0.15f);
            nudge (processor, dice, ParamId::inst (i, "trim"), s * 0.3f);
        }
        for (int l = 0; l < numLinks; ++l)
            if (layout.links[(size_t) l].used)
                nudge (processor, dice, ParamId::link (l), s * 0.4f);

        varyPaths (processor, dice, s);

        for (auto* name : { "blend", "offset", "dry" })
            nudge (processor, dice, ParamId::ring (name), s * 0.3f);

        // The points are edited in processor.layout directly rather than through parameters, which
        // is why vary() calls layoutChanged() afterwards.
        for (auto& point : layout.path)
        {
            point.x = juce::jlimit (0.0f, 1.0f, point.x + s * dice.linear (-0.15f, 0.15f));
            point.y = juce::jlimit (0.0f, 1.0f, point.y + s * dice.linear (-0.15f, 0.15f));
        }
    }
} // namespace

void vary (OrvelProcessor& processor, float amount, juce::Random& random)
{
    Dice dice (random);
    // Variations are judged like keys, with a more forgiving brightness ceiling.
    auto profile = profiles().front();
    profile.maxBrightness = 7000.0f;

    // Restoring this state before each retry makes every attempt start from the same patch, so
    // variations do not pile up.
    const auto saved = processor.saveState();
    for (int attempt = 1; attempt <= 6; ++attempt)
    {
        if (attempt > 1)
            processor.loadState (saved);
        // Later attempts step half as far, closer to the patch that was there.
        varyOnce (processor, dice, attempt <= 3 ? amount : amount * 0.5f);

        // If no attempt passes, the sixth attempt's variation is kept.
        if (auditionPasses (processor, profile))
            break;
    }

    // Levelling runs after the loop whether or not an audition passed.
    level (processor, profile);
    processor.layoutChanged();
    processor.notifyPatchChanged();
}

void level (OrvelProcessor& processor, const Profile& profile)
{
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto result = processor.audition (profile.notes, profile.hold, profile.tail);
        // With silent or non-finite output there is nothing to scale from, so the master is left
        // as it is.
        if (! result.finite || result.rms < 0.0001f)
            return;

        const float m = processor.getParam ("master");
        // Later passes use 0.8 as the exponent to damp overshoot. For example, master 0.5 with rms
        // 0.04 gives g = 0.5 × 4 = 2, so the master is clamped to 1.0 and the feeds below are
        // doubled.
        const float g = m * std::pow (targetRms / result.rms, pass == 0 ? 1.0f : 0.8f);
        processor.setParam ("master", juce::jlimit (0.15f, 1.0f, g));

        if (g <= 1.0f)
            continue;

        // The master alone cannot reach the target: raise what feeds it.
        const auto& layout = processor.layout;
        for (int i = 0; i < numInstances; ++i)
        {
            const auto& inst = layout.insts[(size_t) i];
            if (! inst.used || inst.out == -1)
                continue;
            const auto id = ParamId::inst (i, "trim");
            // Trims are capped at 1.5, and path levels are capped at 1.0 below. Once a feed hits
            // its cap, the next pass re-auditions and corrects from the actual result.
            processor.setParam (id, std::min (processor.getParam (id) * g, 1.5f));
        }
        const auto ringAmount = ParamId::ring ("amt");
        processor.setParam (ringAmount, std::min (processor.getParam (ringAmount) * g, 1.5f));
        for (int p = 0; p < numOutputs; ++p)
        {
            const auto id = ParamId::path (p, "level");
            processor.setParam (id, std::min (processor.getParam (id) * g, 1.0f));
        }
    }
}
} // namespace OV::Randomise

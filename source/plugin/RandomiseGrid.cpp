/*
 * Rebuilds the operator graph: clears every definition, instance and link, chooses the target
 * outputs, and gives each target a column holding a carrier, usually a modulator and one of six
 * shapes. A Grid object carries the builder, dice and profile through the run. It invents
 * definitions, places instances in the nearest free cell and sizes links from the two operators'
 * ratios. Its carrier and modulator lists let later outputs reuse earlier definitions, and a
 * separate list of placed modulators lets an output borrow an earlier output's modulator.
 */
#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"

#include <algorithm>

namespace OV::Randomise
{
namespace
{
    int placedInstances (const Layout& layout)
    {
        // Counts the instances marked used; place refuses once this reaches numInstances.
        return (int) std::count_if (layout.insts.begin(), layout.insts.end(), [] (auto& i) { return i.used; });
    }

    // Invents operator definitions and places and links their instances for one
    // run of the operators section; its lists start empty on every attempt.
    class Grid
    {
    public:
        Grid (Builder& b, Dice& d, const Profile& p) : builder (b), dice (d), profile (&p) {}

        int newDef (bool carrier, int depth)
        {
            auto& layout = builder.processor.layout;
            // When every definition slot is taken, a definition of the same role is reused, or any
            // existing one when that role has none yet.
            if (layout.numDefs >= numDefs)
            {
                // Every definition exists: reuse one, so the instance becomes a clone.
                auto& list = carrier ? carrierDefs : modulatorDefs;
                return list.isEmpty() ? dice.index (layout.numDefs) : dice.pick (list);
            }

            // A new definition takes the next index, layout.numDefs. Its attack, decay, sustain
            // fraction, release and k are drawn first, whatever its role.
            const int d = layout.numDefs;
            const float attack = dice.range (profile->attack);
            const float decay = dice.range (profile->decay);
            const float us = dice.unit();
            const float release = dice.range (profile->release);
            const float k = dice.unit();

            int wave = 0;
            float ratio, level, vel, a, dec, s, r;
            if (carrier)
            {
                const float w2 = dice.unit();
                // For a carrier, k below formantChance picks a wave from 39 to 48 or from 49 to
                // 56, half each. Otherwise x = 9 × w2 gives wave 0 for half, 0 to 7 for 2 in 9, 28
                // to 38 for 1 in 6 and 18 to 27 for the rest.
                if (k < profile->formantChance)
                    wave = w2 < 0.5f ? 39 + dice.index (10) : 49 + dice.index (8);
                else
                {
                    const float x = 9.0f * w2;
                    wave = x < 4.5f ? 0 : x < 6.5f ? dice.index (8) : x < 8.0f ? 28 + dice.index (11) : 18 + dice.index (10);
                }
                ratio = dice.pick (profile->carrierRatios);
                level = dice.linear (0.75f, 0.95f);
                vel = dice.linear (0.3f, 0.6f);
                a = attack * dice.linear (0.6f, 1.2f);
                dec = decay * dice.linear (1.0f, 1.8f);
                // A carrier's sustain is at least the 0.5 to 0.9 draw, so it stays at 0.5 or more
                // even with Pluck's 0 to 0.15 range.
                s = std::max (dice.linear (0.5f, 0.9f), profile->sustain.at (us));
                r = release * dice.linear (1.0f, 1.3f);
            }
            else
            {
                const float x = 10.0f * k;
                // A modulator reuses k as its wave draw: 60% get wave 0, 25% get 0 to 7, 10% get
                // 18 to 27 and 5% get 28 to 38.
                wave = x < 6.0f ? 0 : x < 8.5f ? dice.index (8) : x < 9.5f ? 18 + dice.index (10) : 28 + dice.index (11);
                ratio = dice.pick (profile->modulatorRatios);
                level = dice.linear (0.6f, 0.9f);
                vel = dice.linear (0.5f, 1.0f);
                a = attack * dice.linear (0.5f, 1.5f);
                // Modulators of modulators fade sooner, so stacks brighten only the onset.
                const float f = depth >= 2 ? 0.6f : 1.0f;
                // With decay 1.0 and a modDecay draw of 0.5, a depth-2 modulator decays in 0.3 and
                // a depth-1 one in 0.5. The result is held between 0.02 and 9.
                dec = juce::jlimit (0.02f, 9.0f, f * decay * dice.linear (profile->modDecay));
                s = dice.linear (profile->modSustain);
                r = release;
            }

            builder.def (d, wave, ratio, level, vel, a, dec, s, r);
            (carrier ? carrierDefs : modulatorDefs).add (d);
            return d;
        }

        int place (int def, int col, int row, int out, float detune)
        {
            auto& layout = builder.processor.layout;
            // Returns -1 when the instance limit is reached or no free cell is found, and callers
            // treat -1 as nothing placed.
            if (placedInstances (layout) >= numInstances)
                return -1;

            // Rings of growing radius, top to bottom and left to right, so the
            // nearest free cell wins; radius 7 reaches the whole grid.
            for (int radius = 0; radius < gridSize; ++radius)
            {
                for (int dy = -radius; dy <= radius; ++dy)
                {
                    const int y = row + dy;
                    if (y < 0 || y >= gridSize)
                        continue;
                    const bool edgeRow = std::abs (dy) == radius;
                    // The top and bottom rows of a ring visit every cell, while inner rows step by
                    // 2 × radius and so visit only the two side cells. Radius 0 checks the
                    // starting cell alone.
                    const int step = edgeRow ? 1 : std::max (1, 2 * radius);
                    for (int dx = -radius; dx <= radius; dx += step)
                    {
                        const int x = col + dx;
                        if (x < 0 || x >= gridSize || layout.instAt (x, y) >= 0)
                            continue;
                        return builder.inst (def, x, y, out, detune, 1.0f, 1);
                    }
                }
            }
            return -1;
        }

        float amountFor (int fromDef, int toDef, float scale)
        {
            const float rf = ratioOf (fromDef);
            const float rt = ratioOf (toDef);
            // High modulator ratios over low carriers get gentler links, or they
            // turn into noise.
            const float e = std::max (0.0f, rf / std::max (rt, 0.25f) - 1.0f);
            const float amount = scale * dice.linear (profile->linkAmount) / (1.0f + 0.12f * e);
            // In that example, a scale of 1 and a link draw of 0.5 give 0.5 / 1.72, about 0.29.
            // Results are held between 0.03 and 0.9.
            return amount < 0.03f ? 0.03f : std::min (amount, 0.9f);
        }

        void feedbackMaybe (int slot, float chanceOfFeedback)
        {
            // A failed placement returns before the chance is drawn, so it consumes no draw.
            if (slot < 0)
                return;
            if (dice.chance (chanceOfFeedback))
                connect (slot, slot, dice.linear (0.08f, 0.3f));
        }

        // A slot that failed to place (-1) links nothing.
        void connect (int from, int to, float amount) { builder.link (from, to, amount); }

        // Maps an instance slot to its definition, which amountFor needs to look up the ratio.
        int defOf (int slot) const { return builder.processor.layout.insts[(size_t) slot].def; }

        Builder& builder;
        Dice& dice;
        const Profile* profile;
        juce::Array<int> carrierDefs;
        juce::Array<int> modulatorDefs;

    private:
        float ratioOf (int def) const
        {
            // The ratio parameter holds an index into the ratios table; it is rounded and clamped
            // before the lookup.
            const int index = juce::roundToInt (builder.processor.getParam (ParamId::op (def, "ratio")));
            return ratios[(size_t) juce::jlimit (0, (int) ratios.size() - 1, index)];
        }
    };

    void resetDefinitions (OrvelProcessor& processor)
    {
        // Every parameter of every definition goes back to its default, including definitions this
        // run will not create.
        for (int d = 0; d < numDefs; ++d)
            for (auto* name : opNames)
                if (auto* p = processor.params.getParameter (ParamId::op (d, name)))
                    p->setValueNotifyingHost (p->getDefaultValue());
    }

    juce::Array<int> drawTargets (Dice& dice)
    {
        const float u = 10.0f * dice.unit();
        // One output 10% of the time, and two, three or four 30% each.
        const int n = u < 1.0f ? 1 : u < 4.0f ? 2 : u < 7.0f ? 3 : 4;
        std::array<int, numOutputs> order { 0, 1, 2, 3 };
        for (int i = numOutputs - 1; i >= 1; --i)
            std::swap (order[(size_t) i], order[(size_t) dice.index (i + 1)]);
        juce::Array<int> targets;
        for (int i = 0; i < n; ++i)
            targets.add (order[(size_t) i]);
        targets.sort();
        return targets;
    }

    // One target output: a carrier, maybe a modulator (new or shared with an
    // earlier output), and one of six shapes around them.
    void buildOutput (Grid& grid, juce::Array<int>& sharedModulators, int out, int col)
    {
        auto& dice = grid.dice;
        auto& profile = *grid.profile;

        // b shifts this output's whole stack down one row, putting the carrier in row 5 or 6.
        const int b = dice.index (2);
        // 35% of carriers after the first reuse an existing carrier definition.
        const int cd = (! grid.carrierDefs.isEmpty() && dice.chance (0.35f)) ? dice.pick (grid.carrierDefs)
                                                                              : grid.newDef (true, 0);
        const float detune = dice.chance (0.5f) ? dice.linear (-9.0f, 9.0f) : 0.0f;

        const int c = grid.place (cd, col, 5 + b, out, detune);
        // An output whose carrier cannot be placed gets nothing else.
        if (c < 0)
            return;

        const float t = 12.5f * dice.unit();
        // Shapes from t over 12.5: 0 and 1 at 24% each, 2 and 3 at 16% each, 4 at 8% and 5 at 12%.
        const int shape = t < 3.0f ? 0 : t < 6.0f ? 1 : t < 8.0f ? 2 : t < 10.0f ? 3 : t < 11.0f ? 4 : 5;

        if (shape == 4)
        {
            // Shape 4 is a carrier feeding itself, with no modulator.
            grid.connect (c, c, dice.linear (0.2f, 0.45f));
            return;
        }

        int m = -1;
        // When an earlier output has placed a modulator, a quarter of outputs borrow one.
        // Otherwise a modulator is placed two rows above the carrier and offered to later outputs.
        if (! sharedModulators.isEmpty() && dice.chance (0.25f))
            m = dice.pick (sharedModulators);
        else
        {
            const int md = (! grid.modulatorDefs.isEmpty() && dice.chance (0.25f)) ? dice.pick (grid.modulatorDefs)
                                                                                    : grid.newDef (false, 1);
            m = grid.place (md, col, 3 + b, -1, 0.0f);
            if (m >= 0)
                sharedModulators.add (m);
        }
        if (m >= 0)
            grid.connect (m, c, grid.amountFor (grid.defOf (m), cd, 1.0f));

        // Shape 1 adds a third-tier modulator above m; when m was not placed, none of the branches
        // below applies.
        if (shape == 1 && m >= 0)
        {
            const int h = grid.place (grid.newDef (false, 2), col, 1 + b, -1, 0.0f);
            if (h >= 0)
                grid.connect (h, m, grid.amountFor (grid.defOf (h), grid.defOf (m), 0.7f));
            grid.feedbackMaybe (h, profile.feedbackChance);
        }
        else if (shape == 2)
        {
            // Shape 2 places a second modulator one column to the right.
            const int m2 = grid.place (grid.newDef (false, 1), col + 1, 3 + b, -1, 0.0f);
            if (m2 >= 0)
                grid.connect (m2, c, grid.amountFor (grid.defOf (m2), cd, 0.7f));
            // Two modulators side by side share the carrier, so the first one's
            // link is scaled down like the second's.
            if (m >= 0)
                grid.connect (m, c, grid.amountFor (grid.defOf (m), cd, 0.7f));
            grid.feedbackMaybe (m2, profile.feedbackChance * 0.5f);
        }
        else if (shape == 3 || shape == 5)
        {
            // Shapes 3 and 5 add a second carrier of the same definition one column to the right.
            // It is detuned by 4 to 14 either way, trimmed to 0.6 to 0.9 and fed by m.
            const float magnitude = dice.linear (4.0f, 14.0f);
            const float detune2 = dice.chance (0.5f) ? magnitude : -magnitude;
            const int c2 = grid.place (cd, col + 1, 5 + b, out, detune2);
            if (c2 >= 0)
            {
                grid.builder.processor.setParam (ParamId::inst (c2, "trim"), dice.linear (0.6f, 0.9f));
                if (m >= 0)
                {
                    const float s = dice.linear (0.6f, 1.1f);
                    grid.connect (m, c2, grid.amountFor (grid.defOf (m), cd, s));
                }
            }
            if (shape == 5 && m >= 0)
            {
                // Shape 5 also adds a third-tier modulator above m.
                const int m3 = grid.place (grid.newDef (false, 2), col, 1 + b, -1, 0.0f);
                if (m3 >= 0)
                    grid.connect (m3, m, grid.amountFor (grid.defOf (m3), grid.defOf (m), 0.6f));
            }
        }

        // Every shape except 4 may give m self-feedback.
        grid.feedbackMaybe (m, profile.feedbackChance);
    }
} // namespace

void randomOperators (Builder& builder, Dice& dice, const Profile& profile, int partsMask)
{
    auto& processor = builder.processor;
    auto& layout = processor.layout;

    // Re-randomising only this section keeps the outputs the patch already uses.
    juce::Array<int> targets;
    // Read before the clearing below, while the layout still shows the current patch.
    if (partsMask != wholePatch)
        for (int o = 0; o < numOutputs; ++o)
            if (layout.outUsed (o))
                targets.add (o);

    // Definitions, instances, links and the definition count all start empty, so newDef numbers
    // from 0.
    resetDefinitions (processor);
    for (auto& i : layout.insts)
        i.used = false;
    for (auto& l : layout.links)
        l.used = false;
    layout.numDefs = 0;

    // A whole patch, or a partial one with no used output, draws fresh targets.
    if (targets.isEmpty())
        targets = drawTargets (dice);

    Grid grid (builder, dice, profile);
    juce::Array<int> sharedModulators;
    const int n = targets.size();
    for (int k = 0; k < n; ++k)
    {
        // Spreads the columns across the grid: one output sits at 3, two at 1 and 5, three at 0, 3
        // and 6, and four at 0, 2, 4 and 6. The cap of 6 leaves a column on the right for the
        // two-column shapes.
        const int col = juce::jlimit (0, 6, juce::roundToInt ((k + 0.5) * 8.0 / n - 1.0));
        buildOutput (grid, sharedModulators, targets[k], col);
    }

    // numDefs is kept at one or more even when nothing was placed.
    if (layout.numDefs == 0)
        layout.numDefs = 1;
}
} // namespace OV::Randomise

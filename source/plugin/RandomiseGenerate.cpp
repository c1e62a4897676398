/*
 * Builds a patch for one character section by section and keeps the first attempt that passes its
 * audition. generate saves the processor state and runs up to eight attempts. Each attempt
 * restores that state, clears everything when the whole patch is asked for, rewrites the operators
 * and recomputes which outputs are in use. It then runs the path, effect, ring and morph writers
 * in that order before auditioning. The morph writer reads the ring's on and destination
 * parameters back from the processor, so it must follow the ring writer.
 */
#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"

#include <cmath>

namespace OV::Randomise
{
namespace
{
    // Thin wrappers that build the parameter id for a path, the ring or the morph and set it on
    // the processor.
    void setPath (OrvelProcessor& processor, int path, const char* name, float value)
    {
        processor.setParam (ParamId::path (path, name), value);
    }

    void setRing (OrvelProcessor& processor, const char* name, float value)
    {
        processor.setParam (ParamId::ring (name), value);
    }

    void setMorph (OrvelProcessor& processor, const char* name, float value)
    {
        processor.setParam (ParamId::morph (name), value);
    }

    //==============================================================================
    void randomLfo (Builder& builder, Dice& dice, int path, int lfo, const juce::Array<int>& shapes)
    {
        // t splits 10.5 into targets: 0 below 6 (about 57%), 1 from 6 to 7 (about 10%), 2 from 7
        // to 8.5 (about 14%) and 3 above (about 19%).
        const float t = 10.5f * dice.unit();
        const int target = t < 6.0f ? 0 : t < 7.0f ? 1 : t < 8.5f ? 2 : 3;
        // All four amounts are drawn so the draw count does not depend on the target.
        const std::array<float, 4> amounts { dice.linear (0.15f, 0.45f), dice.linear (0.1f, 0.3f),
                                             dice.linear (0.1f, 0.3f), dice.linear (0.3f, 0.7f) };
        // u1 and u2 are drawn here, around the shape pick, but read later for sync and sign. The
        // order of draws, not the order of use, is what a seed reproduces.
        const float u1 = dice.unit();
        const int shape = dice.pick (shapes);
        const float u2 = dice.unit();
        // 30% of LFOs get the negative of the target's amount.
        const float amount = u2 < 0.3f ? -amounts[(size_t) target] : amounts[(size_t) target];
        const bool sync = u1 < 0.4f;
        // The rate is log-uniform from 0.08 to 3, the division runs from 3 to 7, and restart is a
        // coin toss.
        const float rate = dice.range ({ 0.08f, 3.0f });
        const int division = 3 + dice.index (5);
        const bool restart = dice.chance (0.5f);
        builder.lfo (path, lfo, shape, target, amount, rate, sync, division, restart);
    }

    void randomPaths (Builder& builder, Dice& dice, const Profile& profile, const juce::Array<int>& used)
    {
        // Each used output gets a level, pan, drive, filter, amp envelope and up to two LFOs;
        // outputs not in used are left as they are.
        auto& processor = builder.processor;
        static const juce::Array<int> lfo1Shapes { 0, 0, 1, 5, 2 };
        static const juce::Array<int> lfo2Shapes { 4, 5, 5, 0 };
        const int n = used.size();

        for (int k = 0; k < n; ++k)
        {
            const int p = used[k];
            setPath (processor, p, "level", dice.linear (0.7f, 0.9f));
            // Spread several outputs across the stereo field, first on the left.
            const float pan = n < 2 ? 0.0f : dice.linear (0.3f, 0.8f) * ((float) k / (float) (n - 1) - 0.5f);
            setPath (processor, p, "pan", juce::jlimit (-1.0f, 1.0f, pan));
            // Three outputs in four keep drive at 1.0; only the 25% that pass draw a value from
            // 1.2 to 3.0.
            setPath (processor, p, "drive", dice.chance (0.25f) ? dice.linear (1.2f, 3.0f) : 1.0f);

            const auto type = dice.pick (profile.filterTypes);
            float cut, res;
            if (type == filterVowel)
            {
                // A vowel filter uses its own log range of 60 to 9000 rather than the profile
                // cutoff.
                cut = dice.range ({ 60.0f, 9000.0f });
                res = dice.linear (0.4f, 0.75f);
            }
            else if (type == filterComb)
            {
                // The comb cutoff covers three octaves above 100: u = 0.5 gives 100 × 2^1.5, about
                // 283, and u near 1 approaches 800.
                cut = 100.0f * std::pow (2.0f, 3.0f * dice.unit());
                res = dice.linear (0.4f, 0.75f);
            }
            else
            {
                cut = dice.range (profile.cutoff);
                res = dice.linear (0.1f, 0.5f);
            }

            // Attack, decay and release are drawn once here and scaled separately below for the
            // filter and amp envelopes, which keeps the two envelopes related. The sustain
            // fraction us is drawn between decay and release and is applied later through
            // profile.sustain.at.
            const float attack = dice.range (profile.attack);
            const float decay = dice.range (profile.decay);
            const float us = dice.unit();
            const float release = dice.range (profile.release);

            const float kt = dice.linear (0.3f, 0.8f);
            // The filter envelope's attack is 0.5 to 2 times the shared attack and its decay 0.3
            // to 1 times the shared decay. Its release is the shared release unscaled.
            const float fenv = std::round (dice.linear (profile.filterEnv));
            const float fa = attack * dice.linear (0.5f, 2.0f);
            const float fd = decay * dice.linear (0.3f, 1.0f);
            const float fs = dice.linear (0.1f, 0.6f);
            builder.filt (p, type, cut, res, kt, fenv, fa, fd, fs, release);

            const float aa = attack * dice.linear (0.7f, 1.4f);
            const float ad = decay * dice.linear (0.8f, 1.3f);
            const float ar = release * dice.linear (0.8f, 1.2f);
            // Amp sustain is the profile range at us: Keys' 0.3 to 0.7 with us = 0.25 gives 0.4.
            builder.amp (p, aa, ad, profile.sustain.at (us), ar);

            // When an LFO is not drawn, its amount is set to zero, so a partial rewrite does not
            // leave the previous patch's LFO running. The first LFO is drawn 60% of the time and
            // the second 25%.
            if (dice.chance (0.6f))
                randomLfo (builder, dice, p, 0, lfo1Shapes);
            else
                setPath (processor, p, "l1_amt", 0.0f);

            if (dice.chance (0.25f))
                randomLfo (builder, dice, p, 1, lfo2Shapes);
            else
                setPath (processor, p, "l2_amt", 0.0f);
        }
    }

    //==============================================================================
    int randomDelayTime (Dice& dice)
    {
        // Delay times are chosen only among the delayTimes() entries whose beat length is within
        // 0.001 of one of these six values.
        static const float beats[] = { 0.375f, 0.5f, 0.75f, 1.0f, 1.0f / 3.0f, 1.5f };
        juce::Array<int> candidates;
        const auto& times = delayTimes();
        for (int i = 0; i < (int) times.size(); ++i)
            for (auto b : beats)
                if (std::abs (times[(size_t) i].beats - b) < 0.001f)
                {
                    candidates.add (i);
                    break;
                }
        // When no entry matches, index 8 is returned without a draw, so the draw count differs
        // from the matching case.
        return candidates.isEmpty() ? 8 : dice.pick (candidates);
    }

    void firstSlotEffect (Builder& builder, Dice& dice, int out, FxType type, int& nextSlot)
    {
        // p3 stays at 0.5 for the types that do not draw it.
        float mix = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.5f;
        switch (type)
        {
            case fxDrive:
                mix = dice.linear (0.3f, 0.6f);
                p1 = dice.linear (0.2f, 0.6f);
                p2 = dice.linear (0.3f, 0.7f);
                break;
            case fxChorus:
                mix = dice.linear (0.3f, 0.6f);
                p1 = dice.linear (0.15f, 0.4f);
                p2 = dice.linear (0.4f, 0.8f);
                p3 = dice.linear (0.6f, 1.0f);
                break;
            case fxPhaser:
                mix = dice.linear (0.3f, 0.6f);
                p1 = dice.linear (0.1f, 0.4f);
                p2 = dice.linear (0.4f, 0.8f);
                p3 = dice.linear (0.2f, 0.6f);
                break;
            case fxBitCrusher:
                mix = dice.linear (0.1f, 0.3f);
                p1 = dice.linear (0.4f, 0.8f);
                p2 = dice.linear (0.05f, 0.3f);
                break;
            case fxTiltEq:
                // Tilt EQ and the compressor run at full mix; the other types are blended at 0.1
                // to 0.6.
                mix = 1.0f;
                p1 = dice.linear (0.3f, 0.7f);
                p2 = 0.4f;
                break;
            case fxCompressor:
                mix = 1.0f;
                p1 = dice.linear (0.3f, 0.6f);
                p2 = dice.linear (0.3f, 0.6f);
                p3 = dice.linear (0.3f, 0.6f);
                break;
            case fxNone:
            case fxDelay:
            case fxReverb:
            case numFxTypes:
            default:
                // Delay, reverb and none return without writing slot 0 or nextSlot, so the
                // caller's next effect still starts at slot 0.
                return;
        }
        builder.fx (out, 0, type, mix, p1, p2, p3, -1);
        // The next effect goes after this one, in slot 1.
        nextSlot = 1;
    }

    void randomEffects (Builder& builder, Dice& dice, const Profile& profile, const juce::Array<int>& used)
    {
        // Every slot of every output is first set to none, so slots and outputs the code below
        // does not reach keep no effect from before.
        for (int p = 0; p < numOutputs; ++p)
            for (int s = 0; s < numFxPerOutput; ++s)
                builder.fx (p, s, fxNone, 0.35f, 0.5f, 0.4f, 0.5f, -1);

        // For the profiles that allow reverb, it is on for 85% of patches and then applies to
        // every used output.
        const bool useReverb = profile.reverbMix.max > 0.0f && dice.chance (0.85f);
        // Size, damping, mix and the delay settings are drawn once per patch, whether or not they
        // are used, and shared by every output.
        const float size = dice.linear (0.5f, 0.9f);
        const float ud = dice.unit();
        const float um = dice.unit();
        const float ug = dice.unit();

        const int delayIndex = randomDelayTime (dice);
        const float delayP2 = dice.linear (0.3f, 0.55f);
        const float delayMix = dice.linear (0.15f, 0.3f);
        const float delayP3 = dice.linear (0.3f, 1.0f);

        // Damping runs from 0.3 to 0.6. The reverb mix is the profile range at um, so Pad's 0.3 to
        // 0.5 with um = 0.5 gives 0.4.
        const float damp = 0.3f + 0.3f * ud;
        const float reverbMix = profile.reverbMix.at (um);

        // Per output: with Pluck's delayChance of 0.6, 60% of patches pass the shared gate, and
        // each of their outputs then gets a delay 70% of the time, 42% overall.
        for (int o : used)
        {
            int slot = 0;
            // 55% of outputs get a type-specific effect in slot 0.
            if (dice.chance (0.55f))
                firstSlotEffect (builder, dice, o, dice.pick (profile.fxTypes), slot);
            // One gate draw for the whole patch: either its outputs may get delays or none does.
            if (profile.delayChance > ug && dice.chance (0.7f))
                builder.fx (o, slot++, fxDelay, delayMix, 0.5f, delayP2, delayP3, delayIndex);
            // Reverb takes the next free slot: slot 2 after an effect and a delay, slot 0 when
            // neither was placed.
            if (useReverb)
                builder.fx (o, slot, fxReverb, reverbMix, size, damp, 0.8f, -1);
        }
    }

    //==============================================================================
    void randomRing (Builder& builder, Dice& dice, const Profile& profile, const juce::Array<int>& used)
    {
        auto& processor = builder.processor;
        // The ring needs two different used outputs as inputs. With fewer, the chance is never
        // drawn and the ring is switched off.
        if (used.size() < 2 || ! dice.chance (profile.ringChance))
        {
            setRing (processor, "on", 0.0f);
            return;
        }

        setRing (processor, "on", 1.0f);
        const int inA = dice.pick (used);
        auto others = used;
        // Removing inA before the second pick keeps the two inputs different.
        others.removeFirstMatchingValue (inA);
        const int inB = dice.pick (others);
        setRing (processor, "inA", (float) inA);
        setRing (processor, "inB", (float) inB);
        setRing (processor, "tapA", dice.chance (0.3f) ? 1.0f : 0.0f);
        setRing (processor, "tapB", dice.chance (0.3f) ? 1.0f : 0.0f);

        // Blend is zero for 50% of rings, offset and dry for 70%. Gain and mix are fixed, and the
        // amount is drawn from 0.6 to 1.1.
        setRing (processor, "blend", dice.chance (0.5f) ? 0.0f : dice.linear (0.1f, 0.6f));
        setRing (processor, "offset", dice.chance (0.7f) ? 0.0f : dice.linear (-0.3f, 0.3f));
        setRing (processor, "dry", dice.chance (0.7f) ? 0.0f : dice.linear (0.1f, 0.3f));
        setRing (processor, "gain", 1.0f);
        setRing (processor, "amt", dice.linear (0.6f, 1.1f));
        setRing (processor, "mix", 0.5f);

        juce::Array<int> freeOutputs;
        for (int o = 0; o < numOutputs; ++o)
            if (! used.contains (o))
                freeOutputs.add (o);
        // Half of the rings go to an output no carrier uses, when there is one; otherwise the
        // destination is one of the used outputs.
        const bool toFree = ! freeOutputs.isEmpty() && dice.chance (0.5f);
        const int dest = toFree ? dice.pick (freeOutputs) : dice.pick (used);
        setRing (processor, "dest", (float) dest);

        // The ring path gets its own envelope, drawn from the profile ranges in the same order as
        // in randomPaths.
        const float attack = dice.range (profile.attack);
        const float decay = dice.range (profile.decay);
        const float us = dice.unit();
        const float release = dice.range (profile.release);
        // The ring filter is low-pass 70% of the time and band-pass otherwise, with a cutoff drawn
        // log-uniformly from 1500 to 8000.
        const auto type = dice.chance (0.7f) ? filterLowPass : filterBandPass;
        const float cut = dice.range ({ 1500.0f, 8000.0f });
        const float res = dice.linear (0.1f, 0.4f);
        const float kt = dice.linear (0.3f, 0.7f);
        builder.filt (ringPath, type, cut, res, kt, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
        const float sustain = profile.sustain.at (us);
        builder.amp (ringPath, attack, decay, sustain, release);

        // An output that only carries the ring signal still needs an envelope that opens.
        if (toFree)
            builder.amp (dest, attack, decay, std::max (sustain, 0.6f), release);
    }

    //==============================================================================
    PathPoint jitteredCorner (Dice& dice, int out)
    {
        // Outputs map to corners: 0 to (0, 0), 1 to (1, 0), 2 to (0, 1) and 3 to (1, 1).
        const float cx = (out == 1 || out == 3) ? 1.0f : 0.0f;
        const float cy = (out == 2 || out == 3) ? 1.0f : 0.0f;
        PathPoint p {};
        // Each axis moves 0.04 to 0.2 toward the inside, and abs folds the step back into range.
        // With steps of 0.1 and 0.15, output 3 lands at (0.9, 0.85) and output 0 at (0.1, 0.15).
        p.x = std::abs (cx - dice.linear (0.04f, 0.2f));
        p.y = std::abs (cy - dice.linear (0.04f, 0.2f));
        return p;
    }

    void randomMorph (Builder& builder, Dice& dice, const Profile& profile, const juce::Array<int>& used)
    {
        auto& processor = builder.processor;
        auto& layout = processor.layout;

        auto list = used;
        // A ring sent to a free output makes that output sound, so it joins the corners the path
        // visits. This reads the ring parameters as they stand after any ring rewrite.
        if (processor.getParam (ParamId::ring ("on")) > 0.5f)
            list.addIfNotAlreadyThere (juce::roundToInt (processor.getParam (ParamId::ring ("dest"))));

        // These five are cleared on every run; wx and wy may be set again at the end.
        for (auto* name : { "mode", "wx", "wy", "px", "py" })
            setMorph (processor, name, 0.0f);

        if (list.size() < 2)
        {
            // One sounding output: rest near its corner and drift toward the middle.
            auto p = jitteredCorner (dice, list.isEmpty() ? 0 : list[0]);
            setMorph (processor, "x", p.x);
            setMorph (processor, "y", p.y);
            setMorph (processor, "pon", 0.0f);
            p.t = 0.0f;
            // The path runs from the corner at t = 0 to the centre, a point whose fields are all
            // 0.5.
            layout.path = { p, PathPoint { 0.5f, 0.5f, 0.5f } };
            return;
        }

        // Shuffles the corners with one draw per position, working from the end, so every visiting
        // order is equally likely.
        for (int i = list.size() - 1; i >= 1; --i)
            list.swap (i, dice.index (i + 1));

        const bool cycle = dice.unit() < profile.cycleChance;

        std::vector<PathPoint> points;
        for (int i = 0; i < list.size(); ++i)
        {
            const auto p = jitteredCorner (dice, list[i]);
            points.push_back (p);
            const float u = dice.unit();
            // 35% of corners are followed by a point near the midpoint between them and the next
            // corner, wrapping to the first. That point is jittered by up to 0.25 each way and
            // clamped to the square, and the size check caps the list.
            if (u < 0.35f && points.size() <= 30)
            {
                const auto q = jitteredCorner (dice, list[(i + 1) % list.size()]);
                PathPoint mid {};
                mid.x = juce::jlimit (0.0f, 1.0f, 0.5f * (p.x + q.x) + dice.linear (-0.25f, 0.25f));
                mid.y = juce::jlimit (0.0f, 1.0f, 0.5f * (p.y + q.y) + dice.linear (-0.25f, 0.25f));
                points.push_back (mid);
            }
        }
        // An envelope between two corners goes there and back.
        if (! cycle && list.size() == 2)
            points.push_back (points.front());

        const int n = (int) points.size();
        layout.loopStart = -1;
        layout.loopEnd = -1;
        for (int i = 0; i < n; ++i)
            points[(size_t) i].t = cycle ? (float) i / (float) n : (n > 1 ? (float) i / (float) (n - 1) : 0.0f);
        // Half of the one-way paths with more than two points loop between point 1 and the last
        // point. The -1 set above in both fields means no loop.
        if (! cycle && n > 2 && dice.chance (0.5f))
        {
            layout.loopStart = 1;
            layout.loopEnd = n - 1;
        }
        layout.path = points;

        // The morph position starts at the path's first point.
        setMorph (processor, "x", points.front().x);
        setMorph (processor, "y", points.front().y);
        setMorph (processor, "pon", dice.chance (0.85f) ? 1.0f : 0.0f);
        setMorph (processor, "pmode", cycle ? 1.0f : 0.0f);
        // The length is log-uniform from 1 to 6 and the division runs from 5 to 9. The rate is
        // 0.05 × 10^u, spanning 0.05 to 0.5, with u = 0.5 giving about 0.16.
        setMorph (processor, "len", dice.range ({ 1.0f, 6.0f }));
        setMorph (processor, "sync", dice.chance (0.7f) ? 1.0f : 0.0f);
        setMorph (processor, "div", (float) (5 + dice.index (5)));
        setMorph (processor, "feel", 0.0f);
        setMorph (processor, "rate", 0.05f * std::pow (10.0f, dice.unit()));
        setMorph (processor, "ks", dice.chance (0.4f) ? 1.0f : 0.0f);
        setMorph (processor, "voice", dice.chance (0.5f) ? 1.0f : 0.0f);
        setMorph (processor, "amt", dice.linear (0.7f, 1.0f));

        if (dice.chance (0.5f))
        {
            setMorph (processor, "wx", dice.linear (0.2f, 0.5f));
            setMorph (processor, "wy", dice.linear (-0.2f, 0.4f));
        }
    }

    void resetLayoutKeepingColours (Layout& layout)
    {
        // The colours are copied out before the default assignment and put back after it, so they
        // are all that survives.
        const auto colours = layout.colours;
        layout = Layout();
        layout.colours = colours;
    }
} // namespace

void generate (OrvelProcessor& processor, Character character, int partsMask, juce::Random& random)
{
    Dice dice (random);
    Builder builder (processor);
    const auto& list = profiles();
    // A named character maps to index character - 1, clamped to the list, so Bell, 5, gives index
    // 4, the Bell profile. Any draws an index instead, once for all attempts.
    const int which = character > Any ? juce::jlimit (0, (int) list.size() - 1, (int) character - 1)
                                      : dice.index ((int) list.size());
    const auto& profile = list[(size_t) which];

    // Every attempt starts from this snapshot, so a failed attempt's writes never carry into the
    // next.
    const auto saved = processor.saveState();
    for (int attempt = 1; attempt <= 8; ++attempt)
    {
        if (attempt > 1)
            processor.loadState (saved);

        // Only the exact whole mask clears parameters and layout. A mask of 3 rewrites operators
        // and paths and keeps the effects, ring and morph.
        if (partsMask == wholePatch)
        {
            processor.resetParameters();
            resetLayoutKeepingColours (processor.layout);
        }

        if ((partsMask & sectionOperators) != 0)
            randomOperators (builder, dice, profile, partsMask);

        // Used outputs are read after the operators run, since a new operator layout can change
        // them; when operators are outside the mask, they come from the restored layout.
        juce::Array<int> used;
        for (int o = 0; o < numOutputs; ++o)
            if (processor.layout.outUsed (o))
                used.add (o);

        if ((partsMask & sectionPaths) != 0)
            randomPaths (builder, dice, profile, used);
        if ((partsMask & sectionEffects) != 0)
            randomEffects (builder, dice, profile, used);
        if ((partsMask & sectionRing) != 0)
            randomRing (builder, dice, profile, used);
        if ((partsMask & sectionMorph) != 0)
            randomMorph (builder, dice, profile, used);

        // Master is set to the same value before every audition, so all attempts are judged alike
        // and level can adjust from there.
        processor.setParam ("master", 0.8f);

        // On a pass the loop stops; after eight failures, the eighth attempt is kept as it stands.
        if (auditionPasses (processor, profile))
            break;
    }

    // Levelling runs once, on whichever attempt the loop left. The name is drawn after it, so it
    // comes from the dice after every attempt's draws.
    level (processor, profile);
    if (partsMask == wholePatch)
        processor.layout.name = nameFor (profile, dice);
    // level does not publish the layout, so these two calls come last.
    processor.layoutChanged();
    processor.notifyPatchChanged();
}
} // namespace OV::Randomise

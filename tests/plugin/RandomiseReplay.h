/*
 * Rebuilds, draw by draw, what the randomiser is expected to write, so tests can compare its
 * output with these values. A Replay owns a twin juce::Random and a Dice over it; each replay
 * function takes that Dice, consumes draws in a fixed order and records expected values in an
 * Expected map keyed by parameter ID. replayPaths, replayEffects, replayRing and replayMorph cover
 * the per-output sections, and replayRing's returned destination can be appended to the outputs
 * passed to replayMorph. GridModel replays the operator section on an in-memory layout, and inStep
 * then checks that the twin and the real source took the same number of steps.
 */
#pragma once

#include "plugin/RandomiseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

// The randomiser's sections as documented, stepped on a twin of the caller's
// random source. A seed must reproduce a patch, so the order and number of
// draws are part of the contract: a draw added, dropped or moved changes the
// values after it and leaves the two sources out of step.
namespace RandomiseReplay
{
using namespace OV;
using namespace OV::Randomise;

// Parameter values by ID, in each parameter's own units.
using Expected = std::map<juce::String, float>;

// twin is declared before dice, so it is constructed first; dice holds the engine by reference,
// and swapping the two members would bind it to an unconstructed object.
struct Replay
{
    explicit Replay (juce::int64 seed) : twin (seed) {}

    juce::Random twin;
    Dice dice { twin };
};

// Copies, so neither source advances.
inline bool inStep (juce::Random a, juce::Random b)
{
    // Equal next values stand for equal positions in the sequence, which tells a test whether the
    // two engines took the same number of steps.
    return a.nextInt() == b.nextInt();
}

inline float sustainAt (const Profile& profile, float u)
{
    // Maps a unit draw taken earlier onto the sustain range, e.g. range 0.2 to 0.8 with u = 0.5
    // gives 0.5; drawing u early and mapping it later keeps the draw order fixed.
    return profile.sustain.min + u * (profile.sustain.max - profile.sustain.min);
}

template <typename T>
T pickFrom (Dice& d, const juce::Array<T>& list)
{
    // Takes one nextInt step, as Dice::pick does; on an empty list index returns 0 without
    // drawing, and juce::Array's operator[] then yields a default T.
    return list[d.index (list.size())];
}

//==============================================================================
inline void replayLfo (Dice& d, Expected& e, int path, int lfo, const juce::Array<int>& shapes)
{
    // Builds IDs such as l1_dest on the path; lfo counts from 0 but the ID counts from 1.
    const auto id = [path, lfo] (const char* name) {
        return ParamId::path (path, "l" + juce::String (lfo + 1) + "_" + name);
    };
    const float t = 10.5f * d.unit();
    // t spans 0 to 10.5, so target 0 takes 6/10.5 (about 57 percent), 1 takes 1/10.5, 2 takes
    // 1.5/10.5 and 3 takes 2/10.5.
    const int target = t < 6.0f ? 0 : t < 7.0f ? 1 : t < 8.5f ? 2 : 3;
    // All four amounts are drawn whatever the target, so the number of draws never depends on it;
    // only amounts[target] is kept.
    const float cutoffAmount = d.linear (0.15f, 0.45f);
    const float resonanceAmount = d.linear (0.1f, 0.3f);
    const float levelAmount = d.linear (0.1f, 0.3f);
    const float panAmount = d.linear (0.3f, 0.7f);
    const float amounts[] = { cutoffAmount, resonanceAmount, levelAmount, panAmount };
    // u1 (sync) is drawn before the shape and u2 (sign) after it; only the draw order matters, not
    // the order in which map entries are written.
    const float u1 = d.unit();
    const int shape = pickFrom (d, shapes);
    const float u2 = d.unit();
    e[id ("dest")] = (float) target;
    // Below 0.3 the chosen amount is negated, so about 30 percent of LFOs get a negative amount.
    e[id ("amt")] = u2 < 0.3f ? -amounts[target] : amounts[target];
    e[id ("sync")] = u1 < 0.4f ? 1.0f : 0.0f;
    e[id ("shape")] = (float) shape;
    e[id ("rate")] = d.range ({ 0.08f, 3.0f });
    // Division index 3 to 7.
    e[id ("div")] = (float) (3 + d.index (5));
    e[id ("ks")] = d.chance (0.5f) ? 1.0f : 0.0f;
}

inline void replayPaths (Dice& d, const Profile& profile, const juce::Array<int>& used, Expected& e)
{
    const int n = used.size();
    for (int k = 0; k < n; ++k)
    {
        const int p = used[k];
        const auto id = [p] (const char* name) { return ParamId::path (p, name); };
        e[id ("level")] = d.linear (0.7f, 0.9f);
        // A lone output stays at 0 with no draw; otherwise outputs spread evenly, e.g. n = 3 with
        // spread 0.6 gives -0.3, 0 and 0.3. The spread never exceeds 0.8 times 0.5, so the clamp
        // doesn't bind.
        e[id ("pan")] = n < 2 ? 0.0f
                              : juce::jlimit (-1.0f, 1.0f, d.linear (0.3f, 0.8f) * ((float) k / (float) (n - 1) - 0.5f));
        // The linear draw happens only when the 25 percent chance passes.
        e[id ("drive")] = d.chance (0.25f) ? d.linear (1.2f, 3.0f) : 1.0f;

        const auto type = pickFrom (d, profile.filterTypes);
        e[id ("ft")] = (float) type;
        if (type == filterVowel)
        {
            e[id ("cut")] = d.range ({ 60.0f, 9000.0f });
            e[id ("res")] = d.linear (0.4f, 0.75f);
        }
        else if (type == filterComb)
        {
            // One unit draw covers three octaves, from 100 to 800.
            e[id ("cut")] = 100.0f * std::pow (2.0f, 3.0f * d.unit());
            e[id ("res")] = d.linear (0.4f, 0.75f);
        }
        else
        {
            e[id ("cut")] = d.range (profile.cutoff);
            e[id ("res")] = d.linear (0.1f, 0.5f);
        }

        // A, D, the sustain unit and R are drawn once, in that order, and shared by the filter and
        // amp envelopes, each with its own scale.
        const float A = d.range (profile.attack);
        const float D = d.range (profile.decay);
        const float us = d.unit();
        const float R = d.range (profile.release);
        e[id ("kt")] = d.linear (0.3f, 0.8f);
        // The filter envelope amount is rounded to a whole number after the draw.
        e[id ("fenv")] = std::round (d.linear (profile.filterEnv));
        e[id ("fa")] = A * d.linear (0.5f, 2.0f);
        e[id ("fd")] = D * d.linear (0.3f, 1.0f);
        e[id ("fs")] = d.linear (0.1f, 0.6f);
        e[id ("fr")] = R;
        e[id ("aa")] = A * d.linear (0.7f, 1.4f);
        e[id ("ad")] = D * d.linear (0.8f, 1.3f);
        e[id ("as")] = sustainAt (profile, us);
        e[id ("ar")] = R * d.linear (0.8f, 1.2f);

        // LFO 1 runs on 60 percent of paths and LFO 2 on 25 percent; a skipped LFO writes only
        // amount 0 and takes no further draws.
        if (d.chance (0.6f))
            replayLfo (d, e, p, 0, { 0, 0, 1, 5, 2 });
        else
            e[id ("l1_amt")] = 0.0f;
        if (d.chance (0.25f))
            replayLfo (d, e, p, 1, { 4, 5, 5, 0 });
        else
            e[id ("l2_amt")] = 0.0f;
    }
}

//==============================================================================
inline void replayEffects (Dice& d, const Profile& profile, const juce::Array<int>& used, Expected& e)
{
    // An entry with lo equal to hi is fixed and costs no draw, so fxTiltEq draws only p1 and
    // fxDrive draws three values.
    struct Draw
    {
        float lo, hi; // equal: a fixed value, no draw
    };
    // mix, p1, p2, p3 of the first slot, drawn in that order.
    static const std::map<FxType, std::array<Draw, 4>> firstSlot {
        { fxDrive, { { { 0.3f, 0.6f }, { 0.2f, 0.6f }, { 0.3f, 0.7f }, { 0.5f, 0.5f } } } },
        { fxChorus, { { { 0.3f, 0.6f }, { 0.15f, 0.4f }, { 0.4f, 0.8f }, { 0.6f, 1.0f } } } },
        { fxPhaser, { { { 0.3f, 0.6f }, { 0.1f, 0.4f }, { 0.4f, 0.8f }, { 0.2f, 0.6f } } } },
        { fxBitCrusher, { { { 0.1f, 0.3f }, { 0.4f, 0.8f }, { 0.05f, 0.3f }, { 0.5f, 0.5f } } } },
        { fxTiltEq, { { { 1.0f, 1.0f }, { 0.3f, 0.7f }, { 0.4f, 0.4f }, { 0.5f, 0.5f } } } },
        { fxCompressor, { { { 1.0f, 1.0f }, { 0.3f, 0.6f }, { 0.3f, 0.6f }, { 0.3f, 0.6f } } } },
    };

    const auto setSlot = [&e] (int p, int s, FxType type, float mix, float p1, float p2, float p3) {
        e[ParamId::fx (p, s, "type")] = (float) type;
        e[ParamId::fx (p, s, "mix")] = mix;
        e[ParamId::fx (p, s, "p1")] = p1;
        e[ParamId::fx (p, s, "p2")] = p2;
        e[ParamId::fx (p, s, "p3")] = p3;
    };
    // Every slot of every output starts as fxNone with default values, so slots left empty still
    // have an expected value.
    for (int p = 0; p < numOutputs; ++p)
        for (int s = 0; s < numFxPerOutput; ++s)
            setSlot (p, s, fxNone, 0.35f, 0.5f, 0.4f, 0.5f);

    // Delay times of 1/8 triplet, 1/16 dotted, 1/8, 1/8 dotted, 1/4 and 1/4 dotted.
    juce::Array<int> delayCandidates;
    // The outer loop runs over delayTimes, so candidates come out in table order, not beat-list
    // order; the check below expects each listed length to match exactly one entry.
    for (int i = 0; i < (int) delayTimes().size(); ++i)
        for (float beats : { 0.375f, 0.5f, 0.75f, 1.0f, 1.0f / 3.0f, 1.5f })
            if (std::abs (delayTimes()[(size_t) i].beats - beats) < 0.001f)
                delayCandidates.add (i);
    EXPECT_EQ (delayCandidates.size(), 6);

    // Patch-wide draws taken once before the per-output loop: the reverb chance (only when the
    // profile allows reverb), size, three units, the delay index and three delay values. Every
    // output shares them, even one that ends up without a delay.
    const bool useReverb = profile.reverbMix.max > 0.0f && d.chance (0.85f);
    const float size = d.linear (0.5f, 0.9f);
    const float ud = d.unit(), um = d.unit(), ug = d.unit();
    const int delayIndex = pickFrom (d, delayCandidates);
    const float delayP2 = d.linear (0.3f, 0.55f);
    const float delayMix = d.linear (0.15f, 0.3f);
    const float delayP3 = d.linear (0.3f, 1.0f);
    // Damping 0.3 to 0.6 from ud.
    const float damp = 0.3f + 0.3f * ud;
    const float reverbMix = profile.reverbMix.min + um * (profile.reverbMix.max - profile.reverbMix.min);

    for (int o : used)
    {
        // s is the next free slot: an optional first effect, then delay, then reverb, so all three
        // together fill slots 0, 1 and 2.
        int s = 0;
        if (d.chance (0.55f))
        {
            const auto type = pickFrom (d, profile.fxTypes);
            float values[4];
            for (int v = 0; v < 4; ++v)
            {
                const auto draw = firstSlot.at (type)[(size_t) v];
                values[v] = draw.lo == draw.hi ? draw.lo : d.linear (draw.lo, draw.hi);
            }
            setSlot (o, 0, type, values[0], values[1], values[2], values[3]);
            s = 1;
        }
        // ug gates delay for the whole patch against delayChance; the per-output 70 percent chance
        // is drawn only when that gate passes.
        if (profile.delayChance > ug && d.chance (0.7f))
        {
            setSlot (o, s, fxDelay, delayMix, 0.5f, delayP2, delayP3);
            e[ParamId::fx (o, s, "stime")] = (float) delayIndex;
            ++s;
        }
        if (useReverb)
            setSlot (o, s, fxReverb, reverbMix, size, damp, 0.8f);
    }
}

//==============================================================================
// Returns the ring's destination when the ring is switched on, else -1.
inline int replayRing (Dice& d, const Profile& profile, const juce::Array<int>& used, Expected& e)
{
    // With fewer than two outputs the short-circuit skips the ring chance draw entirely.
    if (used.size() < 2 || ! d.chance (profile.ringChance))
    {
        e[ParamId::ring ("on")] = 0.0f;
        return -1;
    }
    e[ParamId::ring ("on")] = 1.0f;
    const int inA = pickFrom (d, used);
    auto others = used;
    others.removeFirstMatchingValue (inA);
    // inB comes from the outputs left after removing inA, so the two inputs always differ.
    const int inB = pickFrom (d, others);
    e[ParamId::ring ("inA")] = (float) inA;
    e[ParamId::ring ("inB")] = (float) inB;
    e[ParamId::ring ("tapA")] = d.chance (0.3f) ? 1.0f : 0.0f;
    e[ParamId::ring ("tapB")] = d.chance (0.3f) ? 1.0f : 0.0f;
    // For blend, offset and dry the linear draw happens only when the chance fails; otherwise the
    // value is 0.
    e[ParamId::ring ("blend")] = d.chance (0.5f) ? 0.0f : d.linear (0.1f, 0.6f);
    e[ParamId::ring ("offset")] = d.chance (0.7f) ? 0.0f : d.linear (-0.3f, 0.3f);
    e[ParamId::ring ("dry")] = d.chance (0.7f) ? 0.0f : d.linear (0.1f, 0.3f);
    e[ParamId::ring ("gain")] = 1.0f;
    e[ParamId::ring ("amt")] = d.linear (0.6f, 1.1f);
    e[ParamId::ring ("mix")] = 0.5f;

    juce::Array<int> freeOutputs;
    for (int o = 0; o < numOutputs; ++o)
        if (! used.contains (o))
            freeOutputs.add (o);
    // The 50 percent draw happens only when some output is free; with every output in use the
    // destination is one of them, with no chance draw.
    const bool toFree = ! freeOutputs.isEmpty() && d.chance (0.5f);
    const int dest = toFree ? pickFrom (d, freeOutputs) : pickFrom (d, used);
    e[ParamId::ring ("dest")] = (float) dest;

    // Drawn in the same order as for paths; these set the ring's amp envelope.
    const float A = d.range (profile.attack);
    const float D = d.range (profile.decay);
    const float us = d.unit();
    const float R = d.range (profile.release);
    const auto ring = [] (const char* name) { return ParamId::path (ringPath, name); };
    e[ring ("ft")] = (float) (d.chance (0.7f) ? filterLowPass : filterBandPass);
    e[ring ("cut")] = d.range ({ 1500.0f, 8000.0f });
    e[ring ("res")] = d.linear (0.1f, 0.4f);
    e[ring ("kt")] = d.linear (0.3f, 0.7f);
    // The ring's filter envelope is fixed and costs no draws.
    e[ring ("fenv")] = 0.0f;
    e[ring ("fa")] = 0.005f;
    e[ring ("fd")] = 0.5f;
    e[ring ("fs")] = 0.5f;
    e[ring ("fr")] = 0.5f;
    const float S = sustainAt (profile, us);
    e[ring ("aa")] = A;
    e[ring ("ad")] = D;
    e[ring ("as")] = S;
    e[ring ("ar")] = R;
    // When the ring sounds on an otherwise unused output, that output's amp envelope copies the
    // ring's, with sustain raised to at least 0.6, so S = 0.3 becomes 0.6.
    if (toFree)
    {
        e[ParamId::path (dest, "aa")] = A;
        e[ParamId::path (dest, "ad")] = D;
        e[ParamId::path (dest, "as")] = std::max (S, 0.6f);
        e[ParamId::path (dest, "ar")] = R;
    }
    return dest;
}

//==============================================================================
struct MorphPath
{
    std::vector<PathPoint> points;
    // -1 for both means no loop is set.
    int loopStart = -1, loopEnd = -1;
    bool loopsKept = false; // the one-output case leaves the loop points alone
};

// list: the used outputs, then the ring's destination when it sounds elsewhere.
inline MorphPath replayMorph (Dice& d, const Profile& profile, std::vector<int> list, Expected& e)
{
    // Places a point inset 0.04 to 0.2 from the output's corner; output 1 with insets 0.1 and 0.15
    // gives (0.9, 0.15), and abs keeps both values within 0 to 1.
    const auto corner = [&d] (int out) {
        // Corners A (0, 0), B (1, 0), C (0, 1), D (1, 1); x drawn first.
        PathPoint p;
        p.x = std::abs ((out == 1 || out == 3 ? 1.0f : 0.0f) - d.linear (0.04f, 0.2f));
        p.y = std::abs ((out >= 2 ? 1.0f : 0.0f) - d.linear (0.04f, 0.2f));
        return p;
    };

    MorphPath path;
    // These five are zeroed first; wx and wy may be overwritten at the end.
    for (auto* name : { "mode", "wx", "wy", "px", "py" })
        e[ParamId::morph (name)] = 0.0f;

    // With no output or one, the path is the corner at time 0 plus a fixed second point, and
    // playback stays off; an empty list falls back to corner 0.
    if (list.size() < 2)
    {
        auto p = corner (list.empty() ? 0 : list.front());
        e[ParamId::morph ("x")] = p.x;
        e[ParamId::morph ("y")] = p.y;
        e[ParamId::morph ("pon")] = 0.0f;
        p.t = 0.0f;
        path.points = { p, PathPoint { 0.5f, 0.5f, 0.5f } };
        path.loopsKept = true;
        return path;
    }

    // Fisher-Yates shuffle from the back with one index(i + 1) draw per step, so two outputs cost
    // one draw and three cost two.
    for (int i = (int) list.size() - 1; i >= 1; --i)
        std::swap (list[(size_t) i], list[(size_t) d.index (i + 1)]);
    // Cycling is decided before any corner is drawn.
    const bool cycle = d.unit() < profile.cycleChance;
    auto& points = path.points;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto p = corner (list[i]);
        points.push_back (p);
        // 35 percent chance of a jittered midpoint towards the next corner, wrapping from the last
        // to the first; the unit is drawn even when the 30-point cap blocks the midpoint.
        if (d.unit() < 0.35f && points.size() <= 30)
        {
            const auto q = corner (list[(i + 1) % list.size()]);
            PathPoint mid;
            mid.x = juce::jlimit (0.0f, 1.0f, 0.5f * (p.x + q.x) + d.linear (-0.25f, 0.25f));
            mid.y = juce::jlimit (0.0f, 1.0f, 0.5f * (p.y + q.y) + d.linear (-0.25f, 0.25f));
            points.push_back (mid);
        }
    }
    // An open path over two corners gets its first point appended, so it returns to the start.
    if (! cycle && list.size() == 2)
        points.push_back (points.front());
    const auto count = (float) points.size();
    for (size_t i = 0; i < points.size(); ++i)
        points[i].t = cycle ? (float) i / count : (float) i / (count - 1.0f);
    // A loop needs an open path of more than two points, and only then is the chance drawn; it
    // runs from point 1 to the last.
    if (! cycle && points.size() > 2 && d.chance (0.5f))
    {
        path.loopStart = 1;
        path.loopEnd = (int) points.size() - 1;
    }

    e[ParamId::morph ("x")] = points.front().x;
    e[ParamId::morph ("y")] = points.front().y;
    e[ParamId::morph ("pon")] = d.chance (0.85f) ? 1.0f : 0.0f;
    e[ParamId::morph ("pmode")] = cycle ? 1.0f : 0.0f;
    e[ParamId::morph ("len")] = d.range ({ 1.0f, 6.0f });
    e[ParamId::morph ("sync")] = d.chance (0.7f) ? 1.0f : 0.0f;
    // Division index 5 to 9.
    e[ParamId::morph ("div")] = (float) (5 + d.index (5));
    e[ParamId::morph ("feel")] = 0.0f;
    // One unit draw gives a rate from 0.05 to 0.5 on a log scale.
    e[ParamId::morph ("rate")] = 0.05f * std::pow (10.0f, d.unit());
    e[ParamId::morph ("ks")] = d.chance (0.4f) ? 1.0f : 0.0f;
    e[ParamId::morph ("voice")] = d.chance (0.5f) ? 1.0f : 0.0f;
    e[ParamId::morph ("amt")] = d.linear (0.7f, 1.0f);
    // When this chance fails, wx and wy keep the zero written above.
    if (d.chance (0.5f))
    {
        e[ParamId::morph ("wx")] = d.linear (0.2f, 0.5f);
        e[ParamId::morph ("wy")] = d.linear (-0.2f, 0.4f);
    }
    return path;
}

//==============================================================================
// The operator section on a model of the layout: instance and link slots fill
// from the lowest, and every cell the section asks for is free (outputs take
// separate column pairs and rows 1..6), so placement never needs to search
// beyond the asked-for cell.
struct GridModel
{
    struct Def
    {
        int wave;
        float ratio, level, vel, a, d, s, r;
    };
    struct Inst
    {
        // out is -1 for modulators and the output number for carriers.
        int def, col, row, out;
        float detune, trim;
    };
    struct Link
    {
        int from, to;
        float amount;
    };

    GridModel (Dice& dice, const Profile& p) : d (dice), profile (p) {}

    // Both kinds start with the same five draws, A, D, sustain unit, R and k, before branching;
    // carriers then draw an extra w2.
    Def drawDef (bool carrier, int depth)
    {
        const float A = d.range (profile.attack);
        const float D = d.range (profile.decay);
        const float us = d.unit();
        const float R = d.range (profile.release);
        const float k = d.unit();
        Def def {};
        if (carrier)
        {
            const float w2 = d.unit();
            if (k < profile.formantChance)
                def.wave = w2 < 0.5f ? 39 + d.index (10) : 49 + d.index (8);
            else
            {
                const float x = 9.0f * w2;
                // x = 9 w2: half of the non-formant carriers take wave 0, then index(8) below 6.5,
                // 28 plus index(11) below 8, and 18 plus index(10) above that.
                def.wave = x < 4.5f ? 0 : x < 6.5f ? d.index (8) : x < 8.0f ? 28 + d.index (11) : 18 + d.index (10);
            }
            def.ratio = pickFrom (d, profile.carrierRatios);
            def.level = d.linear (0.75f, 0.95f);
            def.vel = d.linear (0.3f, 0.6f);
            def.a = A * d.linear (0.6f, 1.2f);
            def.d = D * d.linear (1.0f, 1.8f);
            // Carrier sustain is the larger of a 0.5 to 0.9 draw and the profile sustain.
            def.s = std::max (d.linear (0.5f, 0.9f), sustainAt (profile, us));
            def.r = R * d.linear (1.0f, 1.3f);
        }
        else
        {
            const float x = 10.0f * k;
            def.wave = x < 6.0f ? 0 : x < 8.5f ? d.index (8) : x < 9.5f ? 18 + d.index (10) : 28 + d.index (11);
            def.ratio = pickFrom (d, profile.modulatorRatios);
            def.level = d.linear (0.6f, 0.9f);
            def.vel = d.linear (0.5f, 1.0f);
            def.a = A * d.linear (0.5f, 1.5f);
            // Modulators two steps from the carrier get 0.6 times the decay, and the result is
            // clamped to 0.02 to 9.
            def.d = juce::jlimit (0.02f, 9.0f, (depth >= 2 ? 0.6f : 1.0f) * D * d.linear (profile.modDecay));
            def.s = d.linear (profile.modSustain);
            def.r = R;
        }
        return def;
    }

    int newDef (bool carrier, int depth)
    {
        auto& list = carrier ? carrierDefs : modulatorDefs;
        // At eight definitions nothing new is drawn: an existing one of the same kind is reused
        // or, when none exists, any of the eight by index.
        if (defs.size() >= 8)
            return list.isEmpty() ? d.index (8) : pickFrom (d, list);
        defs.push_back (drawDef (carrier, depth));
        list.add ((int) defs.size() - 1);
        return (int) defs.size() - 1;
    }

    int place (int def, int col, int row, int out, float detune)
    {
        // At sixteen instances placement fails with -1, which connect and feedbackMaybe then
        // ignore.
        if (insts.size() >= 16)
            return -1;
        // An occupied cell is reported as a failure rather than searched around.
        for (auto& i : insts)
            if (i.col == col && i.row == row)
                ADD_FAILURE() << "the replay assumed a free cell at " << col << ", " << row;
        insts.push_back ({ def, col, row, out, detune, 1.0f });
        return (int) insts.size() - 1;
    }

    float amountFor (int fromDef, int toDef, float scale)
    {
        const float rf = defs[(size_t) fromDef].ratio, rt = defs[(size_t) toDef].ratio;
        // Example: ratios 14 onto 1 give e = 13, and with scale 1 and a draw of 0.5 the amount is
        // 0.5 / 2.56, about 0.195.
        const float e = std::max (0.0f, rf / std::max (rt, 0.25f) - 1.0f);
        const float amount = scale * d.linear (profile.linkAmount) / (1.0f + 0.12f * e);
        return amount < 0.03f ? 0.03f : std::min (amount, 0.9f);
    }

    void connect (int from, int to, float amount)
    {
        // A failed placement passes -1, and the link is dropped.
        if (from < 0 || to < 0)
            return;
        // Connecting an existing pair overwrites its amount instead of adding a second link; new
        // links stop at 32.
        for (auto& l : links)
            if (l.from == from && l.to == to)
            {
                l.amount = amount;
                return;
            }
        if (links.size() < 32)
            links.push_back ({ from, to, amount });
    }

    void feedbackMaybe (int slot, float chance)
    {
        // The chance is drawn only for a placed slot, so a failed placement also skips a draw.
        if (slot >= 0 && d.chance (chance))
            connect (slot, slot, d.linear (0.08f, 0.3f));
    }

    int defOf (int slot) const { return insts[(size_t) slot].def; }

    void oneOutput (int out, int col)
    {
        // b shifts this output's whole stack down one row: carriers on 5 + b, modulators on 3 + b,
        // top modulators on 1 + b.
        const int b = d.index (2);
        // The reuse chance is drawn only once a carrier definition exists.
        const int cd = (! carrierDefs.isEmpty() && d.chance (0.35f)) ? pickFrom (d, carrierDefs) : newDef (true, 0);
        const float detune = d.chance (0.5f) ? d.linear (-9.0f, 9.0f) : 0.0f;
        const int c = place (cd, col, 5 + b, out, detune);
        if (c < 0)
            return;

        // t over 0 to 12.5 picks the shape: below 3 a plain modulator and carrier, T1 3 to 6, T2 6
        // to 8, T3 8 to 10, T4 10 to 11 (8 percent) and T5 from 11 up.
        const float t = 12.5f * d.unit();
        if (t >= 10.0f && t < 11.0f) // T4
        {
            // T4: the carrier feeds itself, and no modulator is placed.
            connect (c, c, d.linear (0.2f, 0.45f));
            return;
        }

        int m = -1;
        // 25 percent chance to reuse a modulator placed for an earlier output, so one modulator
        // can drive several carriers.
        if (! shared.isEmpty() && d.chance (0.25f))
            m = pickFrom (d, shared);
        else
        {
            const int md = (! modulatorDefs.isEmpty() && d.chance (0.25f)) ? pickFrom (d, modulatorDefs)
                                                                            : newDef (false, 1);
            m = place (md, col, 3 + b, -1, 0.0f);
            if (m >= 0)
                shared.add (m);
        }
        if (m >= 0)
            connect (m, c, amountFor (defOf (m), cd, 1.0f));

        if (t >= 3.0f && t < 6.0f && m >= 0) // T1
        {
            // T1 stacks a second-depth modulator above m and feeds it into m at scale 0.7.
            const int h = place (newDef (false, 2), col, 1 + b, -1, 0.0f);
            if (h >= 0)
                connect (h, m, amountFor (defOf (h), defOf (m), 0.7f));
            feedbackMaybe (h, profile.feedbackChance);
        }
        else if (t >= 6.0f && t < 8.0f) // T2
        {
            const int m2 = place (newDef (false, 1), col + 1, 3 + b, -1, 0.0f);
            if (m2 >= 0)
                connect (m2, c, amountFor (defOf (m2), cd, 0.7f));
            if (m >= 0)
                connect (m, c, amountFor (defOf (m), cd, 0.7f));
            feedbackMaybe (m2, profile.feedbackChance * 0.5f);
        }
        else if ((t >= 8.0f && t < 10.0f) || t >= 11.0f) // T3, T5
        {
            // The magnitude is drawn before the sign chance.
            const float magnitude = d.linear (4.0f, 14.0f);
            // T3 and T5 add a second carrier one column right with the same definition, detuned by
            // 4 to 14 either way.
            const int c2 = place (cd, col + 1, 5 + b, out, d.chance (0.5f) ? magnitude : -magnitude);
            if (c2 >= 0)
            {
                insts[(size_t) c2].trim = d.linear (0.6f, 0.9f);
                if (m >= 0)
                {
                    const float s = d.linear (0.6f, 1.1f);
                    connect (m, c2, amountFor (defOf (m), cd, s));
                }
            }
            // T5 also stacks a second-depth modulator above m.
            if (t >= 11.0f && m >= 0)
            {
                const int m3 = place (newDef (false, 2), col, 1 + b, -1, 0.0f);
                if (m3 >= 0)
                    connect (m3, m, amountFor (defOf (m3), defOf (m), 0.6f));
            }
        }
        // Every shape except T4 ends with a feedback chance on m.
        feedbackMaybe (m, profile.feedbackChance);
    }

    // The whole section on an empty layout: the target outputs are drawn.
    void wholeSection()
    {
        // u picks the count: one output 10 percent of the time, and two, three or four outputs 30
        // percent each.
        const float u = 10.0f * d.unit();
        const int n = u < 1.0f ? 1 : u < 4.0f ? 2 : u < 7.0f ? 3 : 4;
        int order[] = { 0, 1, 2, 3 };
        // Three swaps make the first n entries a random selection, which is then sorted so outputs
        // are placed in ascending order.
        std::swap (order[3], order[d.index (4)]);
        std::swap (order[2], order[d.index (3)]);
        std::swap (order[1], order[d.index (2)]);
        std::sort (order, order + n);
        for (int k = 0; k < n; ++k)
            oneOutput (order[k], juce::jlimit (0, 6, juce::roundToInt ((k + 0.5) * 8.0 / n - 1.0)));
    }

    // Outputs in ascending order that have at least one instance.
    juce::Array<int> usedOutputs() const
    {
        juce::Array<int> used;
        for (int o = 0; o < numOutputs; ++o)
            for (auto& i : insts)
                if (i.out == o)
                {
                    used.add (o);
                    break;
                }
        return used;
    }

    // Held by reference, so the Dice and the profile must outlive the model.
    Dice& d;
    const Profile& profile;
    // Positions in defs are the definition numbers in Inst::def; carrierDefs and modulatorDefs
    // split them by kind, and shared lists placed modulator instances that later outputs may
    // reuse.
    std::vector<Def> defs;
    juce::Array<int> carrierDefs, modulatorDefs, shared;
    std::vector<Inst> insts;
    std::vector<Link> links;
};
} // namespace RandomiseReplay

#include "plugin/RandomiseFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace OV;
using namespace OV::Randomise;
using namespace RandomiseTest;

// A seed must reproduce a patch, so the order and number of draws are part of
// the contract. These tests step a twin of the caller's random source through
// the documented sequence of one section: a draw added, dropped or moved
// changes the values after it and leaves the two sources out of step.

namespace
{
struct Replay
{
    explicit Replay (juce::int64 seed) : twin (seed) {}

    juce::Random twin;
    Dice dice { twin };
};

// Copies, so neither source advances.
bool inStep (juce::Random a, juce::Random b)
{
    return a.nextInt() == b.nextInt();
}

// Compared after the parameter's own range has clamped and snapped the drawn
// value, as writing it does (an attack below 1 ms, a detune between whole cents).
void expectParam (OrvelProcessor& processor, const juce::String& id, float expected)
{
    auto* param = processor.params.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    const auto& range = param->getNormalisableRange();
    const float stored = range.convertFrom0to1 (range.convertTo0to1 (range.snapToLegalValue (expected)));
    EXPECT_NEAR (processor.getParam (id), stored, 1e-4f * std::max (1.0f, std::abs (stored))) << id << " drawn " << expected;
}

float sustainAt (const Profile& profile, float u)
{
    return profile.sustain.min + u * (profile.sustain.max - profile.sustain.min);
}

// Every attempt starts from the same saved patch, so each one replays the same
// steps on fresh draws; the generator's source is in step with the replay
// after the attempt it kept. Returns false when no attempt up to the eighth
// matches the number of draws taken.
template <typename Attempt>
bool replayAttempts (Replay& replay, const juce::Random& after, Attempt&& attempt)
{
    for (int n = 1; n <= 8; ++n)
    {
        attempt();
        if (inStep (replay.twin, after))
            return true;
    }
    return false;
}

//==============================================================================
struct ExpectedPath
{
    std::map<juce::String, float> values;
};

void replayLfo (Dice& d, ExpectedPath& e, const juce::String& prefix, const juce::Array<int>& shapes)
{
    const float t = 10.5f * d.unit();
    const int target = t < 6.0f ? 0 : t < 7.0f ? 1 : t < 8.5f ? 2 : 3;
    const float cutoffAmount = d.linear (0.15f, 0.45f);
    const float resonanceAmount = d.linear (0.1f, 0.3f);
    const float levelAmount = d.linear (0.1f, 0.3f);
    const float panAmount = d.linear (0.3f, 0.7f);
    const float amounts[] = { cutoffAmount, resonanceAmount, levelAmount, panAmount };
    const float u1 = d.unit();
    const int shape = shapes[d.index (shapes.size())];
    const float u2 = d.unit();
    e.values[prefix + "dest"] = (float) target;
    e.values[prefix + "amt"] = u2 < 0.3f ? -amounts[target] : amounts[target];
    e.values[prefix + "sync"] = u1 < 0.4f ? 1.0f : 0.0f;
    e.values[prefix + "shape"] = (float) shape;
    e.values[prefix + "rate"] = d.range ({ 0.08f, 3.0f });
    e.values[prefix + "div"] = (float) (3 + d.index (5));
    e.values[prefix + "ks"] = d.chance (0.5f) ? 1.0f : 0.0f;
}

// The output-paths section for a single used output.
ExpectedPath replayOnePath (Dice& d, const Profile& profile)
{
    ExpectedPath e;
    e.values["level"] = d.linear (0.7f, 0.9f);
    e.values["pan"] = 0.0f;
    e.values["drive"] = d.chance (0.25f) ? d.linear (1.2f, 3.0f) : 1.0f;

    const auto type = profile.filterTypes[d.index (profile.filterTypes.size())];
    e.values["ft"] = (float) type;
    if (type == filterVowel)
    {
        e.values["cut"] = d.range ({ 60.0f, 9000.0f });
        e.values["res"] = d.linear (0.4f, 0.75f);
    }
    else if (type == filterComb)
    {
        e.values["cut"] = 100.0f * std::pow (2.0f, 3.0f * d.unit());
        e.values["res"] = d.linear (0.4f, 0.75f);
    }
    else
    {
        e.values["cut"] = d.range (profile.cutoff);
        e.values["res"] = d.linear (0.1f, 0.5f);
    }

    const float A = d.range (profile.attack);
    const float D = d.range (profile.decay);
    const float us = d.unit();
    const float R = d.range (profile.release);
    e.values["kt"] = d.linear (0.3f, 0.8f);
    e.values["fenv"] = std::round (d.linear (profile.filterEnv));
    e.values["fa"] = A * d.linear (0.5f, 2.0f);
    e.values["fd"] = D * d.linear (0.3f, 1.0f);
    e.values["fs"] = d.linear (0.1f, 0.6f);
    e.values["fr"] = R;
    e.values["aa"] = A * d.linear (0.7f, 1.4f);
    e.values["ad"] = D * d.linear (0.8f, 1.3f);
    e.values["as"] = sustainAt (profile, us);
    e.values["ar"] = R * d.linear (0.8f, 1.2f);

    if (d.chance (0.6f))
        replayLfo (d, e, "l1_", { 0, 0, 1, 5, 2 });
    else
        e.values["l1_amt"] = 0.0f;
    if (d.chance (0.25f))
        replayLfo (d, e, "l2_", { 4, 5, 5, 0 });
    else
        e.values["l2_amt"] = 0.0f;
    return e;
}
} // namespace

TEST (RandomiseDrawOrder, OutputPathSection)
{
    for (auto character : { Bass, Pluck, Pad, Texture })
    {
        const auto& profile = profileOf (character);
        for (juce::int64 n = 1; n <= 8; ++n)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 300);
            OrvelProcessor processor;
            sinePatch (processor, { 1 });
            juce::Random random (seed);
            generate (processor, character, 2, random);

            Replay replay (seed);
            ExpectedPath expected;
            ASSERT_TRUE (replayAttempts (replay, random, [&] { expected = replayOnePath (replay.dice, profile); }));

            for (auto& [suffix, value] : expected.values)
            {
                // Levelling may raise the path level when the master alone cannot.
                if (suffix == "level")
                    continue;
                expectParam (processor, ParamId::path (1, suffix), value);
            }
        }
    }
}

TEST (RandomiseDrawOrder, EffectsSection)
{
    struct Draw
    {
        float lo, hi; // equal: a fixed value, no draw
    };
    // mix, p1, p2, p3 of the first slot, drawn in that order.
    const std::map<FxType, std::array<Draw, 4>> firstSlot {
        { fxDrive, { { { 0.3f, 0.6f }, { 0.2f, 0.6f }, { 0.3f, 0.7f }, { 0.5f, 0.5f } } } },
        { fxChorus, { { { 0.3f, 0.6f }, { 0.15f, 0.4f }, { 0.4f, 0.8f }, { 0.6f, 1.0f } } } },
        { fxPhaser, { { { 0.3f, 0.6f }, { 0.1f, 0.4f }, { 0.4f, 0.8f }, { 0.2f, 0.6f } } } },
        { fxBitCrusher, { { { 0.1f, 0.3f }, { 0.4f, 0.8f }, { 0.05f, 0.3f }, { 0.5f, 0.5f } } } },
        { fxTiltEq, { { { 1.0f, 1.0f }, { 0.3f, 0.7f }, { 0.4f, 0.4f }, { 0.5f, 0.5f } } } },
        { fxCompressor, { { { 1.0f, 1.0f }, { 0.3f, 0.6f }, { 0.3f, 0.6f }, { 0.3f, 0.6f } } } },
    };

    // Delay times whose beats are 1/8 triplet, 1/16 dotted, 1/8, 1/8 dotted, 1/4 and 1/4 dotted.
    juce::Array<int> delayCandidates;
    for (int i = 0; i < (int) delayTimes().size(); ++i)
        for (float beats : { 0.375f, 0.5f, 0.75f, 1.0f, 1.0f / 3.0f, 1.5f })
            if (std::abs (delayTimes()[(size_t) i].beats - beats) < 0.001f)
                delayCandidates.add (i);
    ASSERT_EQ (delayCandidates.size(), 6);

    struct Slot
    {
        float type = (float) fxNone, mix = 0.35f, p1 = 0.5f, p2 = 0.4f, p3 = 0.5f, stime = -1.0f;
    };
    const juce::Array<int> used { 0, 2 };

    for (auto character : { Keys, Texture, Bass, Bell })
    {
        const auto& profile = profileOf (character);
        for (juce::int64 n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 400);
            OrvelProcessor processor;
            sinePatch (processor, { 0, 2 });
            processor.setParam (ParamId::fx (1, 2, "type"), (float) fxReverb);
            juce::Random random (seed);
            generate (processor, character, 4, random);

            Replay replay (seed);
            std::array<std::array<Slot, numFxPerOutput>, numOutputs> slots {};
            const bool matched = replayAttempts (replay, random, [&] {
                auto& d = replay.dice;
                slots = {};
                const bool useReverb = profile.reverbMix.max > 0.0f && d.chance (0.85f);
                const float size = d.linear (0.5f, 0.9f);
                const float ud = d.unit(), um = d.unit(), ug = d.unit();
                const int delayIndex = delayCandidates[d.index (delayCandidates.size())];
                const float delayP2 = d.linear (0.3f, 0.55f);
                const float delayMix = d.linear (0.15f, 0.3f);
                const float delayP3 = d.linear (0.3f, 1.0f);
                const float damp = 0.3f + 0.3f * ud;
                const float reverbMix = profile.reverbMix.min + um * (profile.reverbMix.max - profile.reverbMix.min);

                for (int o : used)
                {
                    int s = 0;
                    if (d.chance (0.55f))
                    {
                        const auto type = profile.fxTypes[d.index (profile.fxTypes.size())];
                        auto& slot = slots[(size_t) o][0];
                        slot.type = (float) type;
                        float* values[] = { &slot.mix, &slot.p1, &slot.p2, &slot.p3 };
                        for (int v = 0; v < 4; ++v)
                        {
                            const auto draw = firstSlot.at (type)[(size_t) v];
                            *values[v] = draw.lo == draw.hi ? draw.lo : d.linear (draw.lo, draw.hi);
                        }
                        s = 1;
                    }
                    if (profile.delayChance > ug && d.chance (0.7f))
                        slots[(size_t) o][(size_t) s++] = { (float) fxDelay, delayMix, 0.5f, delayP2, delayP3,
                                                            (float) delayIndex };
                    if (useReverb)
                        slots[(size_t) o][(size_t) s] = { (float) fxReverb, reverbMix, size, damp, 0.8f, -1.0f };
                }
            });
            ASSERT_TRUE (matched);

            for (int p = 0; p < numOutputs; ++p)
                for (int s = 0; s < numFxPerOutput; ++s)
                {
                    const auto& slot = slots[(size_t) p][(size_t) s];
                    expectParam (processor, ParamId::fx (p, s, "type"), slot.type);
                    expectParam (processor, ParamId::fx (p, s, "mix"), slot.mix);
                    expectParam (processor, ParamId::fx (p, s, "p1"), slot.p1);
                    expectParam (processor, ParamId::fx (p, s, "p2"), slot.p2);
                    expectParam (processor, ParamId::fx (p, s, "p3"), slot.p3);
                    if (slot.stime >= 0.0f)
                        expectParam (processor, ParamId::fx (p, s, "stime"), slot.stime);
                }
        }
    }
}

TEST (RandomiseDrawOrder, RingSection)
{
    for (auto character : { Bell, Texture, Keys })
    {
        const auto& profile = profileOf (character);
        for (juce::int64 n = 1; n <= 10; ++n)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 600);
            OrvelProcessor processor;
            sinePatch (processor, { 1, 2 });
            juce::Random random (seed);
            generate (processor, character, 8, random);

            Replay replay (seed);
            std::map<juce::String, float> expected;
            const bool matched = replayAttempts (replay, random, [&] {
                auto& d = replay.dice;
                expected.clear();
                if (! d.chance (profile.ringChance))
                {
                    expected[ParamId::ring ("on")] = 0.0f;
                    return;
                }
                expected[ParamId::ring ("on")] = 1.0f;
                const juce::Array<int> used { 1, 2 };
                const int inA = used[d.index (2)];
                const int inB = inA == 1 ? 2 : 1; // one candidate left, still one draw
                EXPECT_EQ (d.index (1), 0);
                expected[ParamId::ring ("inA")] = (float) inA;
                expected[ParamId::ring ("inB")] = (float) inB;
                expected[ParamId::ring ("tapA")] = d.chance (0.3f) ? 1.0f : 0.0f;
                expected[ParamId::ring ("tapB")] = d.chance (0.3f) ? 1.0f : 0.0f;
                expected[ParamId::ring ("blend")] = d.chance (0.5f) ? 0.0f : d.linear (0.1f, 0.6f);
                expected[ParamId::ring ("offset")] = d.chance (0.7f) ? 0.0f : d.linear (-0.3f, 0.3f);
                expected[ParamId::ring ("dry")] = d.chance (0.7f) ? 0.0f : d.linear (0.1f, 0.3f);
                expected[ParamId::ring ("gain")] = 1.0f;
                expected[ParamId::ring ("mix")] = 0.5f;
                d.unit(); // the amount, which levelling may raise afterwards
                const juce::Array<int> freeOutputs { 0, 3 };
                const bool toFree = d.chance (0.5f);
                const int dest = toFree ? freeOutputs[d.index (2)] : used[d.index (2)];
                expected[ParamId::ring ("dest")] = (float) dest;

                const float A = d.range (profile.attack);
                const float D = d.range (profile.decay);
                const float us = d.unit();
                const float R = d.range (profile.release);
                expected[ParamId::path (ringPath, "ft")] = (float) (d.chance (0.7f) ? filterLowPass : filterBandPass);
                expected[ParamId::path (ringPath, "cut")] = d.range ({ 1500.0f, 8000.0f });
                expected[ParamId::path (ringPath, "res")] = d.linear (0.1f, 0.4f);
                expected[ParamId::path (ringPath, "kt")] = d.linear (0.3f, 0.7f);
                const float S = sustainAt (profile, us);
                for (auto& [id, v] : std::map<juce::String, float> { { "fenv", 0.0f }, { "fa", 0.005f }, { "fd", 0.5f },
                                                                    { "fs", 0.5f }, { "fr", 0.5f }, { "aa", A },
                                                                    { "ad", D }, { "as", S }, { "ar", R } })
                    expected[ParamId::path (ringPath, id)] = v;
                if (toFree)
                {
                    expected[ParamId::path (dest, "aa")] = A;
                    expected[ParamId::path (dest, "ad")] = D;
                    expected[ParamId::path (dest, "as")] = std::max (S, 0.6f);
                    expected[ParamId::path (dest, "ar")] = R;
                }
            });
            ASSERT_TRUE (matched);
            for (auto& [id, value] : expected)
                expectParam (processor, id, value);
        }
    }
}

TEST (RandomiseDrawOrder, MorphSection)
{
    const auto corner = [] (Dice& d, int out) {
        // Corners A (0, 0), B (1, 0), C (0, 1), D (1, 1); x drawn first.
        PathPoint p;
        p.x = std::abs ((out == 1 || out == 3 ? 1.0f : 0.0f) - d.linear (0.04f, 0.2f));
        p.y = std::abs ((out >= 2 ? 1.0f : 0.0f) - d.linear (0.04f, 0.2f));
        return p;
    };

    for (auto character : { Pad, Keys, Texture })
    {
        const auto& profile = profileOf (character);
        for (auto outs : { std::vector<int> { 0, 3 }, std::vector<int> { 0, 1, 2 } })
            for (juce::int64 n = 1; n <= 6; ++n)
            {
                SCOPED_TRACE (profile.name + " outputs " + juce::String ((int) outs.size()) + " seed "
                              + juce::String (n));
                const auto seed = spreadSeed (n + 700);
                OrvelProcessor processor;
                sinePatch (processor, { outs[0], outs[1] });
                if (outs.size() == 3)
                {
                    // The third output sounds only through the ring modulator.
                    processor.setParam (ParamId::ring ("on"), 1.0f);
                    processor.setParam (ParamId::ring ("inA"), 0.0f);
                    processor.setParam (ParamId::ring ("inB"), 1.0f);
                    processor.setParam (ParamId::ring ("dest"), (float) outs[2]);
                }
                juce::Random random (seed);
                generate (processor, character, 16, random);

                Replay replay (seed);
                std::vector<PathPoint> points;
                std::map<juce::String, float> expected;
                int loopStart = -1, loopEnd = -1;
                const bool matched = replayAttempts (replay, random, [&] {
                    auto& d = replay.dice;
                    points.clear();
                    expected.clear();
                    loopStart = loopEnd = -1;

                    auto list = outs;
                    for (int i = (int) list.size() - 1; i >= 1; --i)
                        std::swap (list[(size_t) i], list[(size_t) d.index (i + 1)]);
                    const bool cycle = d.unit() < profile.cycleChance;
                    for (size_t i = 0; i < list.size(); ++i)
                    {
                        const auto p = corner (d, list[i]);
                        points.push_back (p);
                        if (d.unit() < 0.35f && points.size() <= 30)
                        {
                            const auto q = corner (d, list[(i + 1) % list.size()]);
                            PathPoint mid;
                            mid.x = juce::jlimit (0.0f, 1.0f, 0.5f * (p.x + q.x) + d.linear (-0.25f, 0.25f));
                            mid.y = juce::jlimit (0.0f, 1.0f, 0.5f * (p.y + q.y) + d.linear (-0.25f, 0.25f));
                            points.push_back (mid);
                        }
                    }
                    if (! cycle && list.size() == 2)
                        points.push_back (points.front());
                    const auto count = (float) points.size();
                    for (size_t i = 0; i < points.size(); ++i)
                        points[i].t = cycle ? (float) i / count : (float) i / (count - 1.0f);
                    if (! cycle && points.size() > 2 && d.chance (0.5f))
                    {
                        loopStart = 1;
                        loopEnd = (int) points.size() - 1;
                    }

                    expected[ParamId::morph ("mode")] = 0.0f;
                    expected[ParamId::morph ("px")] = 0.0f;
                    expected[ParamId::morph ("py")] = 0.0f;
                    expected[ParamId::morph ("x")] = points.front().x;
                    expected[ParamId::morph ("y")] = points.front().y;
                    expected[ParamId::morph ("pon")] = d.chance (0.85f) ? 1.0f : 0.0f;
                    expected[ParamId::morph ("pmode")] = cycle ? 1.0f : 0.0f;
                    expected[ParamId::morph ("len")] = d.range ({ 1.0f, 6.0f });
                    expected[ParamId::morph ("sync")] = d.chance (0.7f) ? 1.0f : 0.0f;
                    expected[ParamId::morph ("div")] = (float) (5 + d.index (5));
                    expected[ParamId::morph ("feel")] = 0.0f;
                    expected[ParamId::morph ("rate")] = 0.05f * std::pow (10.0f, d.unit());
                    expected[ParamId::morph ("ks")] = d.chance (0.4f) ? 1.0f : 0.0f;
                    expected[ParamId::morph ("voice")] = d.chance (0.5f) ? 1.0f : 0.0f;
                    expected[ParamId::morph ("amt")] = d.linear (0.7f, 1.0f);
                    const bool wheel = d.chance (0.5f);
                    expected[ParamId::morph ("wx")] = wheel ? d.linear (0.2f, 0.5f) : 0.0f;
                    expected[ParamId::morph ("wy")] = wheel ? d.linear (-0.2f, 0.4f) : 0.0f;
                });
                ASSERT_TRUE (matched);

                const auto& path = processor.layout.path;
                ASSERT_EQ (path.size(), points.size());
                for (size_t i = 0; i < points.size(); ++i)
                {
                    EXPECT_NEAR (path[i].t, points[i].t, 1e-6f) << i;
                    EXPECT_NEAR (path[i].x, points[i].x, 1e-6f) << i;
                    EXPECT_NEAR (path[i].y, points[i].y, 1e-6f) << i;
                }
                EXPECT_EQ (processor.layout.loopStart, loopStart);
                EXPECT_EQ (processor.layout.loopEnd, loopEnd);
                for (auto& [id, value] : expected)
                    expectParam (processor, id, value);
            }
    }
}

//==============================================================================
namespace
{
// The operator section as documented, on a model of the layout: instance and
// link slots fill from the lowest, and every cell the section asks for is free
// (outputs take separate column pairs and rows 1..6), so placement never needs
// to search beyond the asked-for cell.
struct GridModel
{
    struct Def
    {
        int wave;
        float ratio, level, vel, a, d, s, r;
    };
    struct Inst
    {
        int def, col, row, out;
        float detune, trim;
    };
    struct Link
    {
        int from, to;
        float amount;
    };

    GridModel (Dice& dice, const Profile& p) : d (dice), profile (p) {}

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
                def.wave = x < 4.5f ? 0 : x < 6.5f ? d.index (8) : x < 8.0f ? 28 + d.index (11) : 18 + d.index (10);
            }
            def.ratio = profile.carrierRatios[d.index (profile.carrierRatios.size())];
            def.level = d.linear (0.75f, 0.95f);
            def.vel = d.linear (0.3f, 0.6f);
            def.a = A * d.linear (0.6f, 1.2f);
            def.d = D * d.linear (1.0f, 1.8f);
            def.s = std::max (d.linear (0.5f, 0.9f), sustainAt (profile, us));
            def.r = R * d.linear (1.0f, 1.3f);
        }
        else
        {
            const float x = 10.0f * k;
            def.wave = x < 6.0f ? 0 : x < 8.5f ? d.index (8) : x < 9.5f ? 18 + d.index (10) : 28 + d.index (11);
            def.ratio = profile.modulatorRatios[d.index (profile.modulatorRatios.size())];
            def.level = d.linear (0.6f, 0.9f);
            def.vel = d.linear (0.5f, 1.0f);
            def.a = A * d.linear (0.5f, 1.5f);
            def.d = juce::jlimit (0.02f, 9.0f, (depth >= 2 ? 0.6f : 1.0f) * D * d.linear (profile.modDecay));
            def.s = d.linear (profile.modSustain);
            def.r = R;
        }
        return def;
    }

    int newDef (bool carrier, int depth)
    {
        auto& list = carrier ? carrierDefs : modulatorDefs;
        if (defs.size() >= 8)
            return list.isEmpty() ? d.index (8) : list[d.index (list.size())];
        defs.push_back (drawDef (carrier, depth));
        list.add ((int) defs.size() - 1);
        return (int) defs.size() - 1;
    }

    int place (int def, int col, int row, int out, float detune)
    {
        if (insts.size() >= 16)
            return -1;
        for (auto& i : insts)
            if (i.col == col && i.row == row)
                ADD_FAILURE() << "the replay assumed a free cell at " << col << ", " << row;
        insts.push_back ({ def, col, row, out, detune, 1.0f });
        return (int) insts.size() - 1;
    }

    float amountFor (int fromDef, int toDef, float scale)
    {
        const float e = std::max (0.0f, defs[(size_t) fromDef].ratio / std::max (defs[(size_t) toDef].ratio, 0.25f) - 1.0f);
        const float amount = scale * d.linear (profile.linkAmount) / (1.0f + 0.12f * e);
        return amount < 0.03f ? 0.03f : std::min (amount, 0.9f);
    }

    void connect (int from, int to, float amount)
    {
        if (from < 0 || to < 0)
            return;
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
        if (slot >= 0 && d.chance (chance))
            connect (slot, slot, d.linear (0.08f, 0.3f));
    }

    int defOf (int slot) const { return insts[(size_t) slot].def; }

    void oneOutput (int out, int col)
    {
        const int b = d.index (2);
        const int cd = (! carrierDefs.isEmpty() && d.chance (0.35f)) ? carrierDefs[d.index (carrierDefs.size())]
                                                                      : newDef (true, 0);
        const float detune = d.chance (0.5f) ? d.linear (-9.0f, 9.0f) : 0.0f;
        const int c = place (cd, col, 5 + b, out, detune);
        if (c < 0)
            return;

        const float t = 12.5f * d.unit();
        if (t >= 10.0f && t < 11.0f) // T4
        {
            connect (c, c, d.linear (0.2f, 0.45f));
            return;
        }

        int m = -1;
        if (! shared.isEmpty() && d.chance (0.25f))
            m = shared[d.index (shared.size())];
        else
        {
            const int md = (! modulatorDefs.isEmpty() && d.chance (0.25f)) ? modulatorDefs[d.index (modulatorDefs.size())]
                                                                            : newDef (false, 1);
            m = place (md, col, 3 + b, -1, 0.0f);
            if (m >= 0)
                shared.add (m);
        }
        if (m >= 0)
            connect (m, c, amountFor (defOf (m), cd, 1.0f));

        if (t >= 3.0f && t < 6.0f && m >= 0) // T1
        {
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
            const float magnitude = d.linear (4.0f, 14.0f);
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
            if (t >= 11.0f && m >= 0)
            {
                const int m3 = place (newDef (false, 2), col, 1 + b, -1, 0.0f);
                if (m3 >= 0)
                    connect (m3, m, amountFor (defOf (m3), defOf (m), 0.6f));
            }
        }
        feedbackMaybe (m, profile.feedbackChance);
    }

    void wholeSection()
    {
        const float u = 10.0f * d.unit();
        const int n = u < 1.0f ? 1 : u < 4.0f ? 2 : u < 7.0f ? 3 : 4;
        int order[] = { 0, 1, 2, 3 };
        std::swap (order[3], order[d.index (4)]);
        std::swap (order[2], order[d.index (3)]);
        std::swap (order[1], order[d.index (2)]);
        std::sort (order, order + n);
        for (int k = 0; k < n; ++k)
            oneOutput (order[k], juce::jlimit (0, 6, juce::roundToInt ((k + 0.5) * 8.0 / n - 1.0)));
    }

    Dice& d;
    const Profile& profile;
    std::vector<Def> defs;
    juce::Array<int> carrierDefs, modulatorDefs, shared;
    std::vector<Inst> insts;
    std::vector<Link> links;
};
} // namespace

TEST (RandomiseDrawOrder, OperatorSection)
{
    int reused = 0, fullShapes = 0;
    for (const auto& profile : profiles())
        for (juce::int64 n = 1; n <= 40; ++n)
        {
            SCOPED_TRACE (profile.name + " seed " + juce::String (n));
            const auto seed = spreadSeed (n + 900);
            OrvelProcessor processor;
            processor.resetParameters();
            processor.layout = Layout();
            juce::Random random (seed);
            {
                Dice dice (random);
                Builder builder (processor);
                randomOperators (builder, dice, profile, 31);
            }

            Replay replay (seed);
            GridModel model (replay.dice, profile);
            model.wholeSection();
            EXPECT_TRUE (inStep (replay.twin, random));
            reused += model.defs.size() == 8 ? 1 : 0;

            const auto& layout = processor.layout;
            ASSERT_EQ (layout.numDefs, std::max (1, (int) model.defs.size()));
            for (size_t j = 0; j < model.defs.size(); ++j)
            {
                const auto& def = model.defs[j];
                const int index = (int) j;
                EXPECT_EQ (juce::roundToInt (processor.getParam (ParamId::op (index, "wave"))), def.wave);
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
                ASSERT_EQ (inst.used, i < (int) model.insts.size()) << "instance " << i;
                if (! inst.used)
                    continue;
                const auto& expected = model.insts[(size_t) i];
                EXPECT_EQ (inst.def, expected.def) << "instance " << i;
                EXPECT_EQ (inst.col, expected.col) << "instance " << i;
                EXPECT_EQ (inst.row, expected.row) << "instance " << i;
                EXPECT_EQ (inst.out, expected.out) << "instance " << i;
                expectParam (processor, ParamId::inst (i, "detune"), expected.detune);
                expectParam (processor, ParamId::inst (i, "trim"), expected.trim);
                if (expected.trim != 1.0f || expected.row < 3)
                    ++fullShapes;
            }

            for (int l = 0; l < numLinks; ++l)
            {
                const auto& link = layout.links[(size_t) l];
                ASSERT_EQ (link.used, l < (int) model.links.size()) << "link " << l;
                if (! link.used)
                    continue;
                EXPECT_EQ (link.from, model.links[(size_t) l].from) << "link " << l;
                EXPECT_EQ (link.to, model.links[(size_t) l].to) << "link " << l;
                expectParam (processor, ParamId::link (l), model.links[(size_t) l].amount);
            }
        }
    // The runs reach the eight-definition limit and the stacked and doubled shapes.
    EXPECT_GT (reused, 0);
    EXPECT_GT (fullShapes, 0);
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
            builder.def (1, 20, 2.0f, 0.7f, 0.5f, 0.01f, 0.8f, 0.4f, 0.5f);
            const int m = builder.inst (1, 0, 3, -1, 0.0f, 1.0f, 1);
            const int link = processor.connect (m, processor.layout.instAt (0, 5));
            processor.setParam (ParamId::link (link), 0.3f);
            builder.fx (2, 1, fxChorus, 0.4f, 0.3f, 0.6f, 0.8f, -1);
            processor.layout.path = { { 0.0f, 0.1f, 0.1f }, { 0.5f, 0.9f, 0.5f } };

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
                const float s = ++attempt <= 3 ? amount : amount * 0.5f;
                const auto nudge = [&] (const juce::String& id, float k) {
                    ASSERT_EQ (expected.count (id), 1u) << id;
                    const float u1 = d.unit(), u2 = d.unit(), u3 = d.unit();
                    expected[id] = juce::jlimit (0.0f, 1.0f, expected[id] + (u1 + u2 + u3 - 1.5f) * 0.8f * k);
                };

                for (int j = 0; j < layout.numDefs; ++j)
                {
                    if (layout.countDef (j) == 0)
                        continue;
                    for (auto* name : { "level", "vel", "a", "d", "s", "r" })
                        nudge (ParamId::op (j, name), s * 0.5f);
                    const int wave = juce::roundToInt (processor.params.getParameter (ParamId::op (j, "wave"))
                                                           ->convertFrom0to1 (before.at (ParamId::op (j, "wave"))));
                    const int ratio = juce::roundToInt (processor.params.getParameter (ParamId::op (j, "ratio"))
                                                            ->convertFrom0to1 (before.at (ParamId::op (j, "ratio"))));
                    choices[ParamId::op (j, "wave")] = wave;
                    choices[ParamId::op (j, "ratio")] = ratio;
                    if (d.chance (s * 0.3f))
                    {
                        const int lo = wave < 8 ? 0 : wave < 18 ? 8 : wave < 28 ? 18 : wave < 39 ? 28 : 39;
                        const int hi = wave < 8 ? 8 : wave < 18 ? 18 : wave < 28 ? 28 : wave < 39 ? 39 : 57;
                        choices[ParamId::op (j, "wave")] = lo + d.index (hi - lo);
                    }
                    const bool carrier = j == 0;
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
                    if (p < numOutputs)
                        for (int slot = 0; slot < numFxPerOutput; ++slot)
                            if (p == 2 && slot == 1) // the one effect that is not "None"
                                for (auto* name : { "p1", "p2", "p3", "mix" })
                                    nudge (ParamId::fx (p, slot, name), s * 0.3f);
                }
                for (const auto& name : { ParamId::ring ("blend"), ParamId::ring ("offset"), ParamId::ring ("dry") })
                    nudge (name, s * 0.3f);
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
                if (choices.count (id) > 0)
                    continue;
                // Stepped ranges (whole cents, whole semitones) land on the nearest legal value.
                auto* param = processor.params.getParameter (id);
                const auto& range = param->getNormalisableRange();
                const float stored = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (value)));
                EXPECT_NEAR (param->getValue(), stored, 1e-5f) << id;
            }
            for (auto& [id, value] : choices)
                EXPECT_EQ (juce::roundToInt (processor.getParam (id)), value) << id;
            ASSERT_EQ (processor.layout.path.size(), path.size());
            for (size_t i = 0; i < path.size(); ++i)
            {
                EXPECT_EQ (processor.layout.path[i].t, path[i].t);
                EXPECT_NEAR (processor.layout.path[i].x, path[i].x, 1e-6f);
                EXPECT_NEAR (processor.layout.path[i].y, path[i].y, 1e-6f);
            }
        }
}

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <cmath>
#include <limits>

namespace
{
float defaultOf (const OrvelProcessor& p, const juce::String& id)
{
    const auto* param = p.params.getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}
} // namespace

// A misbehaving host can hand a parameter NaN: JUCE's range clamp lets it
// through to the live value. Saving must still write numbers only, since
// "nan" would travel into host sessions, bank files and programs.
TEST (PatchState, NaNFromTheHostIsSavedAsTheDefault)
{
    OrvelProcessor p;
    p.setParam ("master", 0.3f);
    p.setParam ("ln1", 0.7f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto* id : { "master", "ln1" })
        p.params.getParameter (id)->setValueNotifyingHost (nan);
    ASSERT_TRUE (std::isnan (p.getParam ("master")));

    for (const auto& child : p.saveState().getChildWithName ("Params"))
        EXPECT_TRUE (std::isfinite ((double) child.getProperty ("value"))) << child.getProperty ("id").toString();

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* params = xml->getChildByName ("Params");
    ASSERT_NE (params, nullptr);
    for (const auto* id : { "master", "ln1" })
    {
        const auto* entry = params->getChildByAttribute ("id", id);
        ASSERT_NE (entry, nullptr);
        EXPECT_FLOAT_EQ ((float) entry->getDoubleAttribute ("value", -1.0), defaultOf (p, id)) << id;
    }

    OrvelProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (restored.getParam ("master"), defaultOf (p, "master"));

    // Loading a state into the instance still holding NaN falls back the same way.
    auto tree = p.saveState();
    tree.getChildWithName ("Params").getChildWithProperty ("id", "master").setProperty ("value", "nan", nullptr);
    p.loadState (tree);
    EXPECT_FLOAT_EQ (p.getParam ("master"), defaultOf (p, "master"));
}

namespace
{
juce::String paramsText (const OrvelProcessor& p)
{
    return p.saveState().getChildWithName ("Params").createXml()->toString();
}

void setStored (juce::ValueTree& patch, const juce::String& id, const juce::var& value)
{
    patch.getChildWithName ("Params").getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
}
} // namespace

// The parameter tree keeps a value's text while the parameter's own value does
// not change, so a value outside its range used to travel through a save even
// though it played clamped.
TEST (PatchState, SaveLoadSaveIsStableForFactoryAndHostilePatches)
{
    OrvelProcessor factory;
    std::vector<juce::ValueTree> patches;
    for (const auto& entry : factory.bank)
        patches.push_back (entry.createCopy());

    auto hostile = factory.bank[2].createCopy();
    setStored (hostile, "A_cut", 5.0);           // range 40 .. 14000
    setStored (hostile, "B_cut", "1e9");
    setStored (hostile, "op1_wave", 99.7);        // a choice of 57
    setStored (hostile, "op2_wave", -3.0);
    setStored (hostile, "op3_ratio", 2.6);        // between two steps
    setStored (hostile, "rm_on", 0.7);            // a toggle
    setStored (hostile, "mo_x", -1.0);
    setStored (hostile, "master", "0.25 and more"); // no number: the default
    patches.push_back (hostile);

    for (size_t i = 0; i < patches.size(); ++i)
    {
        SCOPED_TRACE (i);
        OrvelProcessor p;
        p.loadState (patches[i]);
        const auto first = paramsText (p);
        // Loading the same patch again into an instance that already holds it.
        p.loadState (patches[i]);
        EXPECT_EQ (paramsText (p), first);

        OrvelProcessor q;
        q.selectPatch (4);
        q.loadState (p.saveState());
        EXPECT_EQ (paramsText (q), first);
    }

    OrvelProcessor p;
    p.loadState (hostile);
    const auto saved = p.saveState().getChildWithName ("Params");
    auto storedValue = [&saved] (const char* id) { return (float) saved.getChildWithProperty ("id", id)["value"]; };
    struct Case
    {
        const char* id;
        float expected;
    };
    for (const auto& c : { Case { "A_cut", 40.0f }, Case { "B_cut", 14000.0f }, Case { "op1_wave", 56.0f },
                           Case { "op2_wave", 0.0f }, Case { "op3_ratio", 3.0f }, Case { "rm_on", 1.0f },
                           Case { "mo_x", 0.0f }, Case { "master", defaultOf (p, "master") } })
    {
        EXPECT_FLOAT_EQ (storedValue (c.id), c.expected) << c.id;
        EXPECT_FLOAT_EQ (p.getParam (c.id), c.expected) << c.id;
    }
}

//==============================================================================
namespace
{
juce::String patchText (const OrvelProcessor& p) { return p.saveState().createXml()->toString(); }

// As a patch comes back from a file or a host: through its text.
void loadText (OrvelProcessor& p, const juce::String& text) { p.loadState (juce::ValueTree::fromXml (text)); }

// The first line where two texts part, to show in place of whole patches.
juce::String firstDifference (const juce::String& a, const juce::String& b)
{
    const auto linesA = juce::StringArray::fromLines (a), linesB = juce::StringArray::fromLines (b);
    for (int i = 0; i < juce::jmax (linesA.size(), linesB.size()); ++i)
        if (linesA[i] != linesB[i])
            return linesA[i].trim() + " became " + linesB[i].trim();
    return {};
}
} // namespace

// A skewed range can turn a value into a neighbouring float on its way to the
// host's 0..1 position and back. Unless such a value is saved as it loads
// back, save, load and save again differ, and the value keeps moving.
TEST (PatchState, FirstSaveRoundTripsByteForByteHoweverValuesWereSet)
{
    struct Way
    {
        const char* name;
        std::function<void (OrvelProcessor&, juce::RangedAudioParameter&, juce::Random&)> set;
    };
    const Way ways[] {
        { "setParam with two decimals",
          [] (OrvelProcessor& p, juce::RangedAudioParameter& param, juce::Random& random)
          {
              const auto& range = param.getNormalisableRange();
              const float value = range.start + random.nextFloat() * (range.end - range.start);
              p.setParam (param.paramID, std::round (value * 100.0f) / 100.0f);
          } },
        { "a host's or a knob's position",
          [] (OrvelProcessor&, juce::RangedAudioParameter& param, juce::Random& random)
          { param.setValueNotifyingHost (random.nextFloat()); } },
    };

    OrvelProcessor p, q;
    for (const auto& program : p.bank)
    {
        const auto first = program.createXml()->toString();
        loadText (q, first);
        EXPECT_EQ (firstDifference (first, patchText (q)), "") << q.layout.name;
    }

    for (const auto& way : ways)
        for (int session = 1; session <= 40; ++session)
        {
            juce::Random random (session);
            for (auto* param : p.getParameters())
                way.set (p, *dynamic_cast<juce::RangedAudioParameter*> (param), random);
            const auto first = patchText (p);
            loadText (q, first);
            const auto again = patchText (q);
            EXPECT_EQ (firstDifference (first, again), "") << way.name << ", session " << session;
            if (again != first)
                break;
        }
}

TEST (PatchState, SkewedValuesAreHeldAsTheyLoadBack)
{
    struct Case
    {
        const char* id;
        float value;
    };
    // Each came back one float step away on its first load; near the bottom
    // of the morph path's length loaded values used to creep down by a float
    // step per load for hundreds of loads.
    const Case cases[] {
        { "A_cut", 57.31f },  { "C_ar", 0.101f },  { "op1_a", 0.241f },       { "mo_rate", 2.43f },
        { "mo_len", 0.26f },  { "A_l1_rate", 0.065f }, { "mo_len", 0.10777853f },
    };
    for (const auto& c : cases)
    {
        OrvelProcessor p;
        p.setParam (c.id, c.value);
        const float held = p.getParam (c.id);
        EXPECT_NEAR (held, c.value, c.value * 1.0e-4f) << c.id;

        const auto first = patchText (p);
        OrvelProcessor q;
        loadText (q, first);
        EXPECT_EQ (q.getParam (c.id), held) << c.id;
        EXPECT_EQ (firstDifference (first, patchText (q)), "") << c.id;
    }
}

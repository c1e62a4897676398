#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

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

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built Orvel.vst3 the way a host does and checks what a host sees.
namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadOrvel (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, ORVEL_VST3_BUNDLE);
    if (found.isEmpty())
        return {};
    description = *found[0];
    juce::String error;
    return format.createInstanceFromDescription (description, 48000.0, 512, error);
}
} // namespace

TEST (HostTest, FindsThePluginWithItsIdentityAndParameters)
{
    juce::PluginDescription description;
    auto plugin = loadOrvel (description);
    ASSERT_NE (plugin, nullptr) << "could not load " << ORVEL_VST3_BUNDLE;

    EXPECT_EQ (description.name, "Orvel");
    EXPECT_EQ (description.manufacturerName, "Pellum");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Synth")) << description.category;

    // The VST3 wrapper appends its own controller and bypass parameters (how
    // a VST3 host sends MIDI controllers); Orvel's own come first, in order.
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 464);
    EXPECT_EQ (parameters[0]->getName (100), "Op 1 wave");
    EXPECT_EQ (parameters[144]->getName (100), "Out A level");
    EXPECT_EQ (parameters[463]->getName (100), "Pitch bend range");
    for (int i = 464; i < parameters.size(); ++i)
        EXPECT_FALSE (parameters[i]->getName (100).startsWith ("Op ")) << i;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

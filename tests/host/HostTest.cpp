#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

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

// A toggle keeps whatever normalised value it was sent, so discrete parameters
// are compared by what they show; continuous ones by value.
void expectSameValue (juce::AudioProcessorParameter& actual, juce::AudioProcessorParameter& expected)
{
    if (actual.isDiscrete())
    {
        EXPECT_EQ (actual.getText (actual.getValue(), 100), expected.getText (expected.getValue(), 100))
            << actual.getName (100);
    }
    else
    {
        EXPECT_NEAR (actual.getValue(), expected.getValue(), 1.0e-5f) << actual.getName (100);
    }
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

TEST (HostTest, RestoresAStateSavedFromAnotherInstance)
{
    juce::PluginDescription description;
    auto source = loadOrvel (description);
    auto target = loadOrvel (description);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // Another program, then every one of Orvel's parameters moved away from its
    // default, as a host automating them would.
    source->setCurrentProgram (2);
    const auto& sourceParams = source->getParameters();
    ASSERT_GE (sourceParams.size(), 464);
    juce::Random random (11);
    for (int i = 0; i < 464; ++i)
        sourceParams[i]->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    target->setStateInformation (state.getData(), (int) state.getSize());

    // The host caches the values it sent; Orvel snaps choices and steps. Giving
    // the source its own state back makes the host re-read what Orvel holds.
    source->setStateInformation (state.getData(), (int) state.getSize());

    const auto& targetParams = target->getParameters();
    int differing = 0;
    for (int i = 0; i < 464; ++i)
    {
        expectSameValue (*targetParams[i], *sourceParams[i]);
        differing += std::abs (targetParams[i]->getValue() - targetParams[i]->getDefaultValue()) > 1.0e-3f ? 1 : 0;
    }
    // The restore did something: most values are away from their defaults.
    EXPECT_GT (differing, 400);
    EXPECT_EQ (target->getCurrentProgram(), 2);
    EXPECT_EQ (target->getProgramName (2), source->getProgramName (2));

    // What the target now saves restores the same values again.
    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto third = loadOrvel (description);
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int) again.getSize());
    for (int i = 0; i < 464; ++i)
        expectSameValue (*third->getParameters()[i], *sourceParams[i]);
}

TEST (HostTest, PlaysANoteAsFiniteAudioOnBothChannels)
{
    juce::PluginDescription description;
    auto plugin = loadOrvel (description);
    ASSERT_NE (plugin, nullptr);

    constexpr int blockSize = 512;
    plugin->setPlayConfigDetails (0, 2, 48000.0, blockSize);
    plugin->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    double sumSquares[2] {};
    long samples = 0;
    bool finite = true;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 10);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample (ch, i);
                finite = finite && std::isfinite (s);
                sumSquares[ch] += (double) s * s;
            }
        samples += blockSize;
    }
    plugin->releaseResources();

    EXPECT_TRUE (finite);
    for (int ch = 0; ch < 2; ++ch)
    {
        const double rms = std::sqrt (sumSquares[ch] / (double) samples);
        EXPECT_GT (rms, 1.0e-3) << "the note was not heard on channel " << ch;
        EXPECT_LT (rms, 1.0) << ch;
    }
}

namespace
{
// The Orvel state inside what JUCE's VST3 host saves for the plug-in.
std::unique_ptr<juce::XmlElement> savedPatch (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
}

juce::String savedValue (const juce::XmlElement& patch, const juce::String& id)
{
    if (auto* params = patch.getChildByName ("Params"))
        if (auto* param = params->getChildByAttribute ("id", id))
            return param->getStringAttribute ("value");
    return {};
}
} // namespace

TEST (HostTest, ListsTheFactoryProgramsAndSwitchesBetweenThem)
{
    juce::PluginDescription description;
    auto plugin = loadOrvel (description);
    ASSERT_NE (plugin, nullptr) << "could not load " << ORVEL_VST3_BUNDLE;

    const juce::StringArray names { "Init Morph", "Init", "Glass Ring", "Vowel Drift", "Pulse Steps" };
    ASSERT_EQ (plugin->getNumPrograms(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), names[i]) << i;
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    // The host queues a program change for the plug-in's edit controller; saving
    // the state delivers it first. JUCE's host does not read parameter values
    // back from the plug-in, so the patch is checked in the saved state.
    // Op 1 wave is "Sine" (0) in "Init Morph" and "Formant 5" (42) in "Vowel Drift".
    const std::vector<std::pair<int, const char*>> steps { { 3, "42.0" }, { 0, "0.0" } };
    for (auto [program, wave] : steps)
    {
        plugin->setCurrentProgram (program);
        const auto patch = savedPatch (*plugin);
        ASSERT_NE (patch, nullptr);
        EXPECT_EQ (patch->getIntAttribute ("program", -1), program);
        EXPECT_EQ (savedValue (*patch, "op1_wave"), wave);
        auto* layout = patch->getChildByName ("Layout");
        ASSERT_NE (layout, nullptr);
        EXPECT_EQ (layout->getStringAttribute ("name"), names[program]);
        EXPECT_EQ (plugin->getCurrentProgram(), program);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

TEST (HostTest, OpensItsOwnEditorAt1280By800)
{
    juce::PluginDescription description;
    auto plugin = loadOrvel (description);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The host's wrapper around the plug-in's view takes the view's own size.
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 800);
    plugin->editorBeingDeleted (editor.get());
    editor.reset();
}

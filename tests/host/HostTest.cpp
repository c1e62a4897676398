#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#if ORVEL_HOST_TEST_X11
 #include "X11Click.h"
#endif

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

std::unique_ptr<juce::AudioPluginInstance> loadOrvel()
{
    juce::PluginDescription description;
    return loadOrvel (description);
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

constexpr int orvelParams = 464;

// Keeps the host's message loop running until done() holds, for at most a few
// seconds: the plug-in may tell the host of a change from its own message
// thread, and the host takes some of it in through its loop.
bool pumpUntil (const std::function<bool()>& done)
{
    for (int slice = 0; slice < 100; ++slice)
    {
        if (done())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    return done();
}

std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (int i = 0; i < orvelParams; ++i)
        values.push_back (plugin.getParameters()[i]->getValue());
    return values;
}

// What a second instance shows once it has restored the plug-in's state: the
// values as the plug-in holds them, read by the host just after a restore.
std::vector<float> valuesAfterRestoring (juce::AudioPluginInstance& from)
{
    juce::MemoryBlock state;
    from.getStateInformation (state);
    auto reference = loadOrvel();
    if (reference == nullptr)
        return {};
    reference->setStateInformation (state.getData(), (int) state.getSize());
    return hostValues (*reference);
}

// What the plug-in tells the host about Orvel's own parameters, from whichever
// thread it comes: values and the gestures around edits.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        reports += index < orvelParams ? 1 : 0;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures += index < orvelParams ? 1 : 0;
    }
    std::atomic<int> reports { 0 }, gestures { 0 };
};

// Switches program as a host does and keeps the host's loop running until the
// plug-in has reported every value of the new patch. Returns the gestures the
// plug-in opened meanwhile.
int switchProgram (juce::AudioPluginInstance& plugin, int program)
{
    HostListener listener;
    plugin.addListener (&listener);
    plugin.setCurrentProgram (program);
    pumpUntil ([&] { return listener.reports >= orvelParams; });
    plugin.removeListener (&listener);
    // JUCE's host keeps values reported from another thread until its loop or
    // a save hands them on to the plug-in; saving now keeps them from arriving
    // after values a test sets next.
    juce::MemoryBlock handedOn;
    plugin.getStateInformation (handedOn);
    return listener.gestures;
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
    switchProgram (*source, 2);
    const auto& sourceParams = source->getParameters();
    ASSERT_GE (sourceParams.size(), orvelParams);
    juce::Random random (11);
    for (int i = 0; i < orvelParams; ++i)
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

    // The patch is checked in the saved state here; what the host itself reads
    // after a switch is checked further down.
    // Op 1 wave is "Sine" (0) in "Init Morph" and "Formant 5" (42) in "Vowel Drift".
    const std::vector<std::pair<int, const char*>> steps { { 3, "42.0" }, { 0, "0.0" } };
    for (auto [program, wave] : steps)
    {
        switchProgram (*plugin, program);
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

TEST (HostTest, AProgramSwitchShowsTheHostTheNewPatchsValues)
{
    auto plugin = loadOrvel();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), orvelParams);

    // Values a host's automation left behind: toggles and choices between their
    // steps, and continuous values no patch holds.
    juce::Random random (23);
    for (int i = 0; i < orvelParams; ++i)
        params[i]->setValueNotifyingHost (random.nextFloat());
    const auto before = hostValues (*plugin);

    const int gestures = switchProgram (*plugin, 2);
    const auto expected = valuesAfterRestoring (*plugin);
    ASSERT_EQ (expected.size(), (size_t) orvelParams);

    const auto after = hostValues (*plugin);
    int changed = 0;
    for (int i = 0; i < orvelParams; ++i)
    {
        EXPECT_NEAR (after[(size_t) i], expected[(size_t) i], 1.0e-6f) << params[i]->getName (100);
        changed += before[(size_t) i] != expected[(size_t) i] ? 1 : 0;
    }
    // The switch is a real change of almost every value the host held.
    EXPECT_GT (changed, orvelParams - 10);
    // A host writing automation records edits made inside a gesture as the
    // player's; a program switch is not one.
    EXPECT_EQ (gestures, 0);
}

TEST (HostTest, ARestoredStatePutsEveryToggleAndChoiceOnItsStoredStep)
{
    auto plugin = loadOrvel();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), orvelParams);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto stored = valuesAfterRestoring (*plugin);
    ASSERT_EQ (stored.size(), (size_t) orvelParams);

    // Each discrete parameter a third of a step off its stored step, towards
    // the middle, so it still rounds to that step: the case a restore skips.
    int toggles = 0, choices = 0;
    for (int i = 0; i < orvelParams; ++i)
    {
        auto* p = params[i];
        if (! p->isDiscrete())
            continue;
        ASSERT_GE (p->getNumSteps(), 2) << p->getName (100);
        const float step = 1.0f / (float) (p->getNumSteps() - 1);
        const float off = stored[(size_t) i] < 0.5f ? step / 3.0f : -step / 3.0f;
        p->setValueNotifyingHost (stored[(size_t) i] + off);
        (p->getNumSteps() == 2 ? toggles : choices) += 1;
    }
    EXPECT_GT (toggles, 20);
    EXPECT_GT (choices, 50);

    plugin->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < orvelParams; ++i)
    {
        auto* p = params[i];
        if (! p->isDiscrete())
            continue;
        EXPECT_EQ (p->getValue(), stored[(size_t) i]) << p->getName (100);
        if (p->getNumSteps() == 2)
        {
            EXPECT_TRUE (p->getValue() == 0.0f || p->getValue() == 1.0f) << p->getName (100) << " " << p->getValue();
        }
    }
}

namespace
{
juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

bool setByName (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    auto* p = byName (plugin, name);
    if (p != nullptr)
        p->setValueNotifyingHost (value);
    return p != nullptr;
}
} // namespace

TEST (HostTest, TheReportedTailOutlastsTheLongestReleaseThroughTheLargestReverb)
{
    auto plugin = loadOrvel();
    ASSERT_NE (plugin, nullptr);

    // The first program with every release at its longest, every output driven
    // hard (which holds the level up while the operators fade) and a reverb at
    // its largest size and least damping.
    for (int op = 1; op <= 8; ++op)
        ASSERT_TRUE (setByName (*plugin, "Op " + juce::String (op) + " release", 1.0f)) << op;
    for (const juce::String out : { "A", "B", "C", "D" })
    {
        ASSERT_TRUE (setByName (*plugin, "Out " + out + " amp release", 1.0f)) << out;
        ASSERT_TRUE (setByName (*plugin, "Out " + out + " drive", 1.0f)) << out;
        auto* fxType = byName (*plugin, "Out " + out + " FX 1 type");
        ASSERT_NE (fxType, nullptr);
        fxType->setValueNotifyingHost (fxType->getValueForText ("Reverb"));
        ASSERT_TRUE (setByName (*plugin, "Out " + out + " FX 1 1", 1.0f));
        ASSERT_TRUE (setByName (*plugin, "Out " + out + " FX 1 2", 0.0f));
        ASSERT_TRUE (setByName (*plugin, "Out " + out + " FX 1 mix", 0.5f));
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    plugin->setPlayConfigDetails (0, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    const double tail = plugin->getTailLengthSeconds();

    // A short note, then the tail and two seconds more. The sound counts as
    // over once it stays 80 dB below its peak, where a voice ends.
    const int noteOffBlock = (int) (0.5 * rate) / blockSize;
    const int blocks = noteOffBlock + (int) ((tail + 2.0) * rate) / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> blockPeaks;
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        if (block == noteOffBlock)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        blockPeaks.push_back (buffer.getMagnitude (0, blockSize));
    }
    plugin->releaseResources();

    const float peak = *std::max_element (blockPeaks.begin(), blockPeaks.end());
    ASSERT_GT (peak, 0.01f);
    int lastAudible = 0;
    for (int block = 0; block < blocks; ++block)
        if (blockPeaks[(size_t) block] > peak * 1.0e-4f)
            lastAudible = block;
    const double soundsFor = (double) ((lastAudible + 1 - noteOffBlock) * blockSize) / rate;

    // The patch really rings long...
    EXPECT_GT (soundsFor, 10.0);
    // ...and the host is told to keep rendering until it is over.
    EXPECT_LE (soundsFor, tail);
}

namespace
{
// The host's saved state with the Orvel state inside it changed by edit, as a
// project file would carry it.
juce::MemoryBlock withPatchEdited (juce::AudioPluginInstance& plugin,
                                   const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    auto outer = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    auto patch = savedPatch (plugin);
    if (component == nullptr || patch == nullptr)
        return {};
    edit (*patch);
    juce::MemoryBlock inner;
    juce::AudioProcessor::copyXmlToBinary (*patch, inner);
    component->deleteAllTextElements();
    component->addTextElement (inner.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}
} // namespace

// A host can only edit the current program: switching programs through it
// drops the edits, as it should. Edits the player stored into other programs
// in the editor reach the host inside the saved state; here two such edits
// come in with a project, and a new instance restoring what the first one
// then saves has both.
TEST (HostTest, EditedProgramsTravelWithTheProjectToANewInstance)
{
    auto first = loadOrvel();
    ASSERT_NE (first, nullptr);

    // Program 1 and 3 as the host edits them, kept aside; then program 0.
    std::vector<std::pair<int, std::unique_ptr<juce::XmlElement>>> edited;
    for (const int program : { 1, 3 })
    {
        switchProgram (*first, program);
        first->getParameters()[0]->setValueNotifyingHost ((float) (6 + program) / 56.0f); // Op 1 wave 7 or 9
        auto patch = savedPatch (*first);
        ASSERT_NE (patch, nullptr);
        patch->removeAttribute ("bankFile");
        patch->removeAttribute ("program");
        patch->getChildByName ("Layout")->setAttribute ("name", "Edited " + juce::String (program));
        edited.emplace_back (program, std::move (patch));
    }
    switchProgram (*first, 0);
    const auto project = withPatchEdited (*first, [&edited] (juce::XmlElement& patch) {
        auto* edits = patch.createNewChildElement ("BankEdits");
        edits->setAttribute ("size", 5);
        for (const auto& [index, edit] : edited)
        {
            auto* program = edits->createNewChildElement ("Program");
            program->setAttribute ("index", index);
            program->addChildElement (new juce::XmlElement (*edit));
        }
    });
    ASSERT_GT (project.getSize(), 0u);

    auto second = loadOrvel();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (project.getData(), (int) project.getSize());
    juce::MemoryBlock saved;
    second->getStateInformation (saved);

    auto third = loadOrvel();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (saved.getData(), (int) saved.getSize());
    // JUCE's host reads the program names once, when it loads the plug-in, so
    // each program is looked at in the state saved after switching to it.
    const juce::StringArray names { "Init Morph", "Edited 1", "Glass Ring", "Edited 3", "Pulse Steps" };
    for (int program = 0; program < names.size(); ++program)
    {
        switchProgram (*third, program);
        const auto patch = savedPatch (*third);
        ASSERT_NE (patch, nullptr);
        EXPECT_EQ (patch->getChildByName ("Layout")->getStringAttribute ("name"), names[program]);
        if (program == 1 || program == 3)
            EXPECT_EQ (savedValue (*patch, "op1_wave"), juce::String (6 + program) + ".0") << program;
    }
}

namespace
{
// The parameters whose host values differ from what another instance shows
// after restoring the expected values' state, by name.
std::string differingFrom (const std::vector<float>& expected,
                           const std::vector<float>& actual,
                           juce::AudioPluginInstance& plugin)
{
    if (actual.size() != expected.size())
        return "(no values)";
    juce::StringArray names;
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::abs (actual[i] - expected[i]) > 1.0e-6f)
            names.add (plugin.getParameters()[(int) i]->getName (100));
    return names.joinIntoString (", ").toStdString();
}

void processBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

enum class SwitchFrom
{
    messageThread,
    anotherThread
};

enum class Between
{
    nothing,        // neither audio nor the host's message loop runs
    hostLoop,       // the host's message loop runs, no audio
    audio           // blocks are processed, the host's loop does not run
};

struct RestoreAfterSwitch
{
    const char* name;
    SwitchFrom from;
    Between between;
};
} // namespace

// A host switches programs, waits, then restores a state saved under another
// program: the restored patch must be what the plug-in plays, saves and shows
// the host, also once audio has run and the host's loop has handed on what
// it held. "Vowel Drift" (3) differs from the saved patch in many values.
TEST (HostTest, AStateRestoredAfterAProgramSwitchIsTheOneThatStays)
{
    const std::vector<RestoreAfterSwitch> cases {
        { "switch on the message thread, nothing between", SwitchFrom::messageThread, Between::nothing },
        { "switch on the message thread, host loop between", SwitchFrom::messageThread, Between::hostLoop },
        { "switch on the message thread, audio between", SwitchFrom::messageThread, Between::audio },
        { "switch from another thread, nothing between", SwitchFrom::anotherThread, Between::nothing },
        { "switch from another thread, host loop between", SwitchFrom::anotherThread, Between::hostLoop },
        { "switch from another thread, audio between", SwitchFrom::anotherThread, Between::audio },
    };

    // The state: program 0 with two edits, so reloading program 0 from the
    // bank would not pass for the restore.
    auto source = loadOrvel();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (setByName (*source, "Op 1 wave", 5.0f / 56.0f));
    ASSERT_TRUE (setByName (*source, "Master", 0.3f));
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto expected = valuesAfterRestoring (*source);
    ASSERT_EQ (expected.size(), (size_t) orvelParams);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadOrvel();
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);

        if (c.from == SwitchFrom::messageThread)
            plugin->setCurrentProgram (3);
        else
            std::thread ([&plugin] { plugin->setCurrentProgram (3); }).join();

        // About 300 ms.
        if (c.between == Between::nothing)
            juce::Thread::sleep (300);
        else if (c.between == Between::hostLoop)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        else
            for (int i = 0; i < 28; ++i)
            {
                processBlocks (*plugin, 1);
                juce::Thread::sleep (10);
            }

        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (differingFrom (expected, hostValues (*plugin), *plugin), "") << "straight after";

        processBlocks (*plugin, 4);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        processBlocks (*plugin, 4);

        EXPECT_EQ (differingFrom (expected, hostValues (*plugin), *plugin), "") << "host, after audio";
        EXPECT_EQ (differingFrom (expected, valuesAfterRestoring (*plugin), *plugin), "")
            << "saved state, after audio";
        EXPECT_EQ (plugin->getCurrentProgram(), 0);
        plugin->releaseResources();
    }
}

enum class EditAfterSwitch
{
    throughTheController,
    throughTheControllerThenABypassedBlock,
    asAutomationInABlock
};

// A host that edits a parameter after switching programs keeps its edit: it
// came after the switch, which was loaded when the call returned. Through the
// plug-in's controller the edit reaches the plug-in at once, so it may come
// straight after the switch, also when the next block is bypassed (JUCE's
// wrapper then sends what it held from the switch without the plug-in's
// block). As automation JUCE's host keeps the edit until its next block, and
// what the plug-in's message thread tells it meanwhile replaces it there:
// that edit comes once the host has heard the switch.
TEST (HostTest, AnEditStraightAfterAProgramSwitchStays)
{
    const std::vector<std::pair<const char*, EditAfterSwitch>> cases {
        { "through the controller", EditAfterSwitch::throughTheController },
        { "through the controller, then a bypassed block", EditAfterSwitch::throughTheControllerThenABypassedBlock },
        { "automation in a block", EditAfterSwitch::asAutomationInABlock },
    };
    for (const auto& [name, how] : cases)
    {
        SCOPED_TRACE (name);
        auto plugin = loadOrvel();
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        // "Sine" in "Init Morph", "Formant 5" (42) in "Vowel Drift": the
        // switch changes it, and the host then sets "Saw" (5).
        auto* wave = byName (*plugin, "Op 1 wave");
        ASSERT_NE (wave, nullptr);
        const float saw = 5.0f / 56.0f;

        if (how == EditAfterSwitch::asAutomationInABlock)
        {
            switchProgram (*plugin, 3);
            // Set on the host's audio thread, JUCE's host sends it with the
            // block it renders next.
            std::thread ([wave, saw, &plugin]
            {
                wave->setValueNotifyingHost (saw);
                processBlocks (*plugin, 1);
            }).join();
        }
        else
        {
            // Asked for on another thread, the switch is carried out as the
            // host reads the state, off the plug-in's message thread.
            std::thread ([&plugin] { plugin->setCurrentProgram (3); }).join();
            juce::MemoryBlock carriedOut;
            plugin->getStateInformation (carriedOut);
            wave->setValueNotifyingHost (saw);
            if (how == EditAfterSwitch::throughTheControllerThenABypassedBlock)
            {
                auto* bypass = plugin->getBypassParameter();
                ASSERT_NE (bypass, nullptr);
                bypass->setValueNotifyingHost (1.0f);
                processBlocks (*plugin, 1);
                const auto afterBypassed = savedPatch (*plugin);
                ASSERT_NE (afterBypassed, nullptr);
                EXPECT_EQ (savedValue (*afterBypassed, "op1_wave"), "5.0") << "after the bypassed block";
                bypass->setValueNotifyingHost (0.0f);
            }
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        processBlocks (*plugin, 4);

        const auto patch = savedPatch (*plugin);
        ASSERT_NE (patch, nullptr);
        EXPECT_EQ (patch->getChildByName ("Layout")->getStringAttribute ("name"), "Vowel Drift");
        EXPECT_EQ (savedValue (*patch, "op1_wave"), "5.0");
        EXPECT_NEAR (wave->getValue(), saw, 1.0e-6f);
        plugin->releaseResources();
    }
}

// A project whose bank file holds more programs than the host's program list
// (which JUCE's VST3 wrapper builds once, from the five factory programs):
// restoring it at program 6 keeps program 6, although the wrapper can only
// show the host its last program, 4, and asks for that one as it restores.
TEST (HostTest, ARestoredProgramPastTheHostsListStays)
{
    auto plugin = loadOrvel();
    ASSERT_NE (plugin, nullptr);
    auto patch = savedPatch (*plugin);
    ASSERT_NE (patch, nullptr);

    juce::TemporaryFile bankFile (".ovbank");
    juce::XmlElement bank ("OrvelBank");
    for (int i = 0; i < 7; ++i)
    {
        auto* entry = new juce::XmlElement (*patch);
        entry->removeAttribute ("bankFile");
        entry->removeAttribute ("program");
        entry->getChildByName ("Layout")->setAttribute ("name", "Bank " + juce::String (i));
        bank.addChildElement (entry);
    }
    ASSERT_TRUE (bank.writeTo (bankFile.getFile()));
    const auto project = withPatchEdited (*plugin, [&bankFile] (juce::XmlElement& state) {
        state.setAttribute ("bankFile", bankFile.getFile().getFullPathName());
        state.setAttribute ("program", 6);
        state.getChildByName ("Layout")->setAttribute ("name", "Bank 6 edited");
    });
    ASSERT_GT (project.getSize(), 0u);

    auto restored = loadOrvel();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (project.getData(), (int) project.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto saved = savedPatch (*restored);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("program", -1), 6);
    EXPECT_EQ (saved->getChildByName ("Layout")->getStringAttribute ("name"), "Bank 6 edited");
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

#if ORVEL_HOST_TEST_X11
// The player steps through the bank with the editor's ▶ (at 580, 10, 28 x 28 in
// the top bar at 100 %): the host's program parameter follows each step, so a
// host restoring it with a project selects the patch the player left.
TEST (HostTest, TheHostsProgramFollowsThePatchTheEditorSelects)
{
    auto plugin = loadOrvel();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ignoreXErrors();
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto host = (unsigned long) (juce::pointer_sized_int) editor->getWindowHandle();

    for (int program = 1; program <= 3; ++program)
    {
        // The first click waits for the plug-in's window to be shown. The
        // editor shrinks to fit a small display, and the button with it.
        ASSERT_TRUE (pumpUntil ([host, &editor]
        {
            const int w = editor->getWidth(), h = editor->getHeight();
            const double scale = w / 1280.0;
            return clickInEmbeddedWindow (host, w, h, juce::roundToInt (594 * scale), juce::roundToInt (24 * scale));
        })) << program;
        EXPECT_TRUE (pumpUntil ([&] { return plugin->getCurrentProgram() == program; })) << program;
    }
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    // The click went to the editor, which loaded the patch: the plug-in saves
    // "Vowel Drift" as program 3.
    const auto patch = savedPatch (*plugin);
    ASSERT_NE (patch, nullptr);
    EXPECT_EQ (patch->getIntAttribute ("program", -1), 3);
    EXPECT_EQ (patch->getChildByName ("Layout")->getStringAttribute ("name"), "Vowel Drift");

    plugin->editorBeingDeleted (editor.get());
    editor.reset();
}
#endif

namespace
{
// pluginval's state restoration, as a host runs it: the state is read, then
// for each parameter the host reads its value, sets another, restores the
// state and reads the value back. Returns the parameters not restored.
std::string parametersNotRestored (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    juce::Random random (5);
    juce::StringArray lost;
    for (int i = 0; i < orvelParams; ++i)
    {
        auto* p = plugin.getParameters()[i];
        const float before = p->getValue();
        p->setValueNotifyingHost (random.nextFloat());
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        if (std::abs (p->getValue() - before) > 1.0e-5f)
            lost.add (p->getName (100));
    }
    return lost.joinIntoString (", ").toStdString();
}
} // namespace

// The program "Vowel Drift" (3) as the host sees it once the plug-in has
// told it: the values a fresh instance shows after switching there.
std::vector<float> vowelDriftValues()
{
    auto reference = loadOrvel();
    if (reference == nullptr)
        return {};
    switchProgram (*reference, 3);
    return hostValues (*reference);
}

enum class BeforeSwitch
{
    nothing,
    editorOpenAndEveryValueAutomated
};

struct SequenceAfterSwitch
{
    const char* name;
    BeforeSwitch before;
    bool hostLoopAfter;
};

// A switch a host asks for on another thread, which JUCE's host carries out
// when it next reads the state: the host sees the new program's values as
// soon as that call returns, with no wait, and pluginval's restoration
// sequence run straight away brings every value back. Also with the editor
// open (the plug-in's messages then run on the host's thread) after the host
// has automated every parameter.
TEST (HostTest, EveryValueIsRestoredAfterAProgramSwitchFromAnotherThread)
{
    const auto expected = vowelDriftValues();
    ASSERT_EQ (expected.size(), (size_t) orvelParams);
    const std::vector<SequenceAfterSwitch> cases {
        { "straight after the switch", BeforeSwitch::nothing, false },
        { "after the host's loop", BeforeSwitch::nothing, true },
        { "editor open, every value automated, straight after", BeforeSwitch::editorOpenAndEveryValueAutomated, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadOrvel();
        ASSERT_NE (plugin, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.before == BeforeSwitch::editorOpenAndEveryValueAutomated)
        {
#if ORVEL_HOST_TEST_X11
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            ignoreXErrors();
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
#endif
            plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
            juce::Random random (11);
            for (int round = 0; round < 5; ++round)
            {
                for (int i = 0; i < orvelParams; ++i)
                    plugin->getParameters()[i]->setValueNotifyingHost (random.nextFloat());
                processBlocks (*plugin, 1);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
        }

        std::thread ([&plugin] { plugin->setCurrentProgram (3); }).join();
        juce::MemoryBlock carriedOut;
        plugin->getStateInformation (carriedOut);
        EXPECT_EQ (differingFrom (expected, hostValues (*plugin), *plugin), "") << "as the state is read";
        if (c.hostLoopAfter)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        EXPECT_EQ (parametersNotRestored (*plugin), "");
        const auto patch = savedPatch (*plugin);
        ASSERT_NE (patch, nullptr);
        EXPECT_EQ (patch->getIntAttribute ("program", -1), 3);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (parametersNotRestored (*plugin), "") << "after the host's loop";
        if (editor != nullptr)
        {
            plugin->editorBeingDeleted (editor.get());
            editor.reset();
        }
        plugin->releaseResources();
    }
}

namespace
{
// The first block of a note at middle C, rendered by a plug-in that has run
// one block before, after `change`.
juce::AudioBuffer<float> firstNoteBlock (juce::AudioPluginInstance& plugin, const std::function<void()>& change)
{
    plugin.setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    processBlocks (plugin, 1);
    change();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    plugin.processBlock (buffer, midi);
    plugin.releaseResources();
    return buffer;
}

double distance (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += std::pow ((double) a.getSample (ch, i) - b.getSample (ch, i), 2.0);
    return std::sqrt (sum);
}
} // namespace

// The first block after a host's switch plays the new program, with the
// plug-in's editor closed (its messages then run on a thread of their own)
// and open (they run on the host's).
TEST (HostTest, TheFirstBlockAfterAProgramSwitchPlaysTheNewProgram)
{
    auto vowelDrift = loadOrvel();
    auto initMorph = loadOrvel();
    ASSERT_NE (vowelDrift, nullptr);
    ASSERT_NE (initMorph, nullptr);
    switchProgram (*vowelDrift, 3);
    const auto expected = firstNoteBlock (*vowelDrift, [] {});
    const auto previous = firstNoteBlock (*initMorph, [] {});
    ASSERT_GT (distance (expected, previous), 0.1);

    for (const bool editorOpen : { false, true })
    {
        SCOPED_TRACE (editorOpen ? "editor open" : "editor closed");
        auto plugin = loadOrvel();
        ASSERT_NE (plugin, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (editorOpen)
        {
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
#if ORVEL_HOST_TEST_X11
            // A display without a window manager refuses some of a window's
            // properties; the window still shows.
            ignoreXErrors();
#endif
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        }
        const auto heard = firstNoteBlock (*plugin, [&plugin] { plugin->setCurrentProgram (3); });
        EXPECT_LT (distance (heard, expected), 0.01 * distance (heard, previous));
        if (editor != nullptr)
        {
            plugin->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }
}

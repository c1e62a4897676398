// The patch tree "Orvel" and the host's state blob around it.
#include "plugin/PluginProcessor.h"
#include "plugin/SettledValue.h"
#include "plugin/XmlText.h"

namespace
{
const juce::Identifier orvelType { "Orvel" };
const juce::Identifier layoutType { "Layout" };
const juce::Identifier versionProp { "version" };
const juce::Identifier bankFileProp { "bankFile" };
const juce::Identifier programProp { "program" };
const juce::Identifier bankEditsType { "BankEdits" };

// The framing of juce::AudioProcessor::getXmlFromBinary, with the text handed
// to the guarded parser instead of JUCE's plain one.
std::unique_ptr<juce::XmlElement> xmlFromBlob (const void* data, int size)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    return OV::parseXmlText (juce::String::fromUTF8 (text, juce::jmin (size - 8, length)));
}
} // namespace

juce::ValueTree OrvelProcessor::saveState() const
{
    juce::ValueTree tree (orvelType);
    tree.setProperty (versionProp, 1, nullptr);
    // copyState only flushes values into the tree under the tree's own lock.
    auto paramTree = const_cast<juce::AudioProcessorValueTreeState&> (params).copyState();
    // A value set by the host or a knob is saved as a load will give it back.
    OV::settleValues (paramTree, params);
    tree.appendChild (paramTree, nullptr);
    tree.appendChild (layout.toTree(), nullptr);
    return tree;
}

void OrvelProcessor::loadState (const juce::ValueTree& tree)
{
    if (! tree.hasType (orvelType))
        return;
    ++patchLoads;

    const auto paramTree = tree.getChildWithName (params.state.getType());
    if (paramTree.isValid())
    {
        // The tree keeps a value's text for as long as the parameter's value
        // does not change, so a value the parameter cannot hold as written (a
        // cutoff of 5 that plays as 40, a skewed value a float step off) would
        // be saved back out as it came and load differently next time.
        auto copy = paramTree.createCopy();
        OV::settleValues (copy, params);
        params.replaceState (copy);
    }
    snapDiscreteParameters();

    layout.fromTree (tree.getChildWithName (layoutType));
    layoutChanged();
}

void OrvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (hostStateLock);
    // A switch still waiting for the message thread is saved as done: the
    // host already reads its program number.
    const int pending = pendingProgram.load();
    const bool switching = juce::isPositiveAndBelow (pending, bank.size());
    auto tree = switching ? bank.getReference (pending).createCopy() : saveState();
    if (switching)
        editsWhileSwitching.applyTo (tree);
    const auto* away = absentBank ? &*absentBank : nullptr;
    tree.setProperty (bankFileProp, away != nullptr ? away->file : bankFile, nullptr);
    tree.setProperty (programProp, away != nullptr ? away->program
                                                   : juce::var (switching ? pending : currentProgram), nullptr);
    // After the patch's own children, where a reader that does not know it
    // never looks.
    if (auto edits = away != nullptr ? away->edits.createCopy() : bankEdits(); edits.isValid())
        tree.appendChild (edits, nullptr);

    destData.reset();
    if (const auto xml = tree.createXml())
    {
        OV::keepOnlyXmlChars (*xml);
        copyXmlToBinary (*xml, destData);
    }
}

void OrvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.hasType (orvelType))
        return;

    // Waits for a switch the message thread is carrying out, and drops one
    // still waiting: the restore is the later of the two.
    const juce::ScopedLock lock (hostStateLock);
    pendingSwitch.stopTimer();
    pendingProgram = -1;
    const bool noticeMayBeQueued = ! juce::MessageManager::existsAndIsCurrentThread() && patchNoticeMayBeQueued();

    const auto path = tree.getProperty (bankFileProp).toString();
    // juce::File asserts on a relative path; one counts as no bank file at all.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    // The edits the state holds were made to the bank it names; while that
    // bank cannot be read they have nothing to apply to, and are kept for it.
    bool bankAsSaved = true;
    // The same path names the same file only as the file system compares
    // names: where letter case matters, "Bank.ovbank" is another file.
    const auto held = juce::File::isAbsolutePath (bankFile) ? juce::File (bankFile) : juce::File();
    if (file != held || bank.isEmpty())
    {
        juce::String name;
        // A stored path is outside input; readBank reads only a regular file
        // of a size a bank could have, so a restore never blocks on a pipe.
        auto patches = readBank (file, name);

        if (patches.isEmpty())
        {
            loadFactoryBank();
            bankAsSaved = file == juce::File();
        }
        else
        {
            setBank (std::move (patches), name, file.getFullPathName());
        }
    }
    absentBank.reset();
    if (bankAsSaved)
        applyBankEdits (tree);
    else
        absentBank = AbsentBank { path, tree.getProperty (programProp, 0),
                                  tree.getChildWithName (bankEditsType).createCopy() };

    loadState (tree);

    // Read as a double so a huge number clamps instead of overflowing an int.
    const auto program = static_cast<double> (tree.getProperty (programProp, 0));
    const int lastProgram = juce::jmax (0, bank.size() - 1);
    currentProgram = program >= 1.0 ? (int) juce::jmin ((double) lastProgram, program) : 0;

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    sendChangeMessage();
    // The host reads every value back once the restore returns; a program
    // switch or factory bank announced on the way would only repeat them to it
    // as edits. Only when the message thread has just told the host another
    // patch's values, which the host may still be holding, are the restored
    // values told after them.
    patchNotice.cancelPendingUpdate();
    if (noticeMayBeQueued)
        patchNotice.triggerAsyncUpdate();
}

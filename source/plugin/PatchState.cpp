// The patch tree "Orvel" and the host's state blob around it.
#include "plugin/PluginProcessor.h"
#include "plugin/SettledValue.h"
#include "plugin/ThreadScopes.h"
#include "plugin/XmlText.h"

#include <utility>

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
    // The layout must not change halfway through being written out.
    const juce::ScopedLock lock (patchLock);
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
    const juce::ScopedLock lock (patchLock);
    const OV::ThreadScope change (OV::ThreadScope::patchChange);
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
    juce::ValueTree tree;
    {
        const juce::ScopedLock lock (patchLock);
        tree = saveState();
        const auto* away = absentBank ? &*absentBank : nullptr;
        tree.setProperty (bankFileProp, away != nullptr ? away->file : bankFile, nullptr);
        tree.setProperty (programProp, away != nullptr ? away->program : juce::var (currentProgram.load()), nullptr);
        // After the patch's own children, where a reader that does not know it
        // never looks.
        if (auto edits = away != nullptr ? away->edits.createCopy() : bankEdits(); edits.isValid())
            tree.appendChild (edits, nullptr);
    }
    // Written out without the lock: a switch the host has just carried out
    // on its way here is announced from the message thread meanwhile, before
    // the host reads the values back.
    destData.reset();
    if (const auto xml = tree.createXml())
    {
        OV::keepOnlyXmlChars (*xml);
        copyXmlToBinary (*xml, destData);
    }
}

void OrvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Taken before anything else, so no announcement of an earlier switch
    // can start once the host has begun to restore.
    const juce::ScopedLock lock (patchLock);
    const auto xml = xmlFromBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.hasType (orvelType))
        return;

    // The restore is later than any switch or patch not yet announced, or
    // asked for inside a block: none of them is carried out any more.
    patchNoticeWanted = false;
    patchNotice.cancelPendingUpdate();
    requestedProgram = -1;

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
    // switch or factory bank announced on the way would only repeat them to
    // it as edits, or tell it values from before the restore.
    patchNoticeWanted = false;
    patchNotice.cancelPendingUpdate();
    // Unless the message thread has announced a patch since the last restore
    // while a host thread was busy: JUCE's host may keep that announcement
    // and hand it back to the plug-in over the restore. So the restored
    // values are told after it, from the message thread as soon as the host
    // lets go, and from the next audio block.
    if (std::exchange (announcedForAnotherThread, false))
    {
        reportEveryValueAgain = true;
        patchNoticeWanted = true;
        patchNotice.triggerAsyncUpdate();
    }
}

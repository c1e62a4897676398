#include "plugin/PluginProcessor.h"

#include "plugin/Factory.h"
#include "plugin/FileWrite.h"
#include "plugin/SettledValue.h"
#include "plugin/ThreadScopes.h"
#include "plugin/XmlText.h"

#include <algorithm>

namespace
{
constexpr int maxRandomUndo = 30;

// The default text format: an XML declaration naming UTF-8, lines wrapped at
// 60 and CR LF line ends. The text is made first, so a file the reader would
// refuse for its size is never written.
bool writeTree (const juce::ValueTree& tree, const juce::File& file)
{
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;
    OV::keepOnlyXmlChars (*xml);
    juce::MemoryOutputStream text;
    xml->writeTo (text);
    if ((juce::int64) text.getDataSize() > OrvelProcessor::maxBankBytes)
        return false;
    return OV::replaceFileContent (file, text.getData(), text.getDataSize());
}

// Pipes and devices report no size, so the check also keeps a badly chosen
// file from blocking the message thread.
juce::ValueTree readTree (const juce::File& file)
{
    const auto size = file.existsAsFile() ? file.getSize() : 0;
    if (size <= 0 || size > OrvelProcessor::maxBankBytes)
        return {};

    // The bytes as they are: a file read as text is decoded another way
    // where it is not UTF-8. One that grew since its size was taken is
    // refused rather than read on without end.
    constexpr auto limit = OrvelProcessor::maxBankBytes;
    juce::FileInputStream in (file);
    juce::MemoryBlock bytes;
    if (! in.openedOk() || in.readIntoMemoryBlock (bytes, limit + 1) > (size_t) limit)
        return {};
    const auto xml = OV::parseXmlBytes (bytes.getData(), bytes.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

const juce::Identifier bankEditsType { "BankEdits" };
const juce::Identifier programType { "Program" };
const juce::Identifier orvelType { "Orvel" };
const juce::Identifier sizeProp { "size" };
const juce::Identifier indexProp { "index" };
const juce::Identifier sourceProp { "source" };

// Where an entry of the bank sits in its source: the same tree, or a stored
// one that holds the same patch as the source's entry at its own place. -1
// for an entry that was edited or added.
int sourceIndexOf (const juce::Array<juce::ValueTree>& source, const juce::ValueTree& entry, int at)
{
    if (at < source.size() && source.getReference (at) == entry)
        return at;
    if (const int found = source.indexOf (entry); found >= 0)
        return found;
    return at < source.size() && entry.isEquivalentTo (source.getReference (at)) ? at : -1;
}

template <typename Item, typename Test>
void dropIf (std::vector<Item>& items, Test test)
{
    items.erase (std::remove_if (items.begin(), items.end(), test), items.end());
}

// Whether two lists hold the very same trees, in the same order.
bool sameEntries (const juce::Array<juce::ValueTree>& a, const juce::Array<juce::ValueTree>& b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
}

// Read as a double, so a huge number lands outside the range instead of
// overflowing an int; -1 for anything that is no index below the limit.
int indexIn (const juce::ValueTree& tree, const juce::Identifier& prop, int limit)
{
    const auto value = static_cast<double> (tree.getProperty (prop, -1));
    return value >= 0.0 && value < (double) limit ? (int) value : -1;
}
} // namespace

//==============================================================================
int OrvelProcessor::getNumPrograms()
{
    const juce::ScopedLock lock (patchLock);
    return juce::jmax (1, bank.size());
}

const juce::String OrvelProcessor::getProgramName (int index)
{
    return patchName (index);
}

void OrvelProcessor::changeProgramName (int, const juce::String&)
{
    // A program is named by its patch: the host cannot rename it.
}

//==============================================================================
juce::String OrvelProcessor::patchName (int index) const
{
    const juce::ScopedLock lock (patchLock);
    if (index == currentProgram)
        return layout.name;
    if (! juce::isPositiveAndBelow (index, bank.size()))
        return {};

    const auto stored = bank.getReference (index).getChildWithName ("Layout");
    if (! stored.isValid() || ! stored.hasProperty ("name"))
        return "Untitled";
    return stored.getProperty ("name").toString();
}

void OrvelProcessor::selectPatch (int index)
{
    const juce::ScopedLock lock (patchLock);
    if (! juce::isPositiveAndBelow (index, bank.size()))
        return;
    if (index != currentProgram)
        storeCurrentPatch();
    loadProgram (index);
    announceProgram();
}

void OrvelProcessor::storeCurrentPatch()
{
    const juce::ScopedLock lock (patchLock);
    const int program = currentProgram.load();
    if (! juce::isPositiveAndBelow (program, bank.size()))
        return;
    // A patch that was only visited keeps its tree, by which the host state
    // knows it for an unchanged entry of the bank's source.
    auto state = saveState();
    if (! state.isEquivalentTo (bank.getReference (program)))
        bank.set (program, std::move (state));
}

void OrvelProcessor::addPatchCopy()
{
    const juce::ScopedLock lock (patchLock);
    if (bank.size() >= maxBankPatches)
        return;
    storeCurrentPatch();
    // Compared before adding one, which would overflow for the largest int.
    const int program = currentProgram.load();
    const int index = program < 0 ? 0 : program >= bank.size() ? bank.size() : program + 1;
    bank.insert (index, saveState());
    moveRandomUndo (index, 1);
    // The live patch already is the copy, so nothing needs loading.
    currentProgram = index;
    notifyBankChanged();
}

bool OrvelProcessor::removeCurrentPatch()
{
    const juce::ScopedLock lock (patchLock);
    const int program = currentProgram.load();
    if (bank.size() <= 1 || ! juce::isPositiveAndBelow (program, bank.size()))
        return false;
    bank.remove (program);
    moveRandomUndo (program, -1);
    loadProgram (juce::jmin (program, bank.size() - 1));
    notifyBankChanged();
    return true;
}

void OrvelProcessor::notifyBankChanged()
{
    announceProgram();
    sendChangeMessage();
}

void OrvelProcessor::loadFactoryBank()
{
    const juce::ScopedLock lock (patchLock);
    const OV::ThreadScope change (OV::ThreadScope::patchChange);
    juce::Array<juce::ValueTree> patches;
    for (auto& entry : OV::Factory::entries)
    {
        resetParameters();
        layout = OV::Layout();
        layout.name = entry.name;
        OV::Builder builder (*this);
        entry.build (builder);
        // Stored, not played: only the program selected below is published.
        patches.add (saveState());
    }
    setBank (std::move (patches), "Factory", {});
    loadProgram (0);
    notifyBankChanged();
}

//==============================================================================
juce::Array<juce::ValueTree> OrvelProcessor::readBank (const juce::File& file, juce::String& name) const
{
    juce::Array<juce::ValueTree> patches;
    auto root = readTree (file);
    if (! root.isValid())
        return patches;

    // Settled as a load settles them, so an entry that is only visited stores
    // back the very tree it came as, which the host state knows for the file's.
    if (root.getType().toString() == "OrvelBank")
        for (const auto& child : root)
            if (child.getType() == orvelType)
            {
                OV::settleValues (child.getChildWithName (params.state.getType()), params);
                patches.add (child);
            }
    // Taken out of the root instead of copied: the trees are fresh, and a bank
    // at the bound would otherwise be held twice while it loads.
    root.removeAllChildren (nullptr);
    // More patches than Orvel writes: refused whole rather than cut short.
    if (patches.size() > maxBankPatches)
        patches.clear();

    name = root.hasProperty ("name") ? root.getProperty ("name").toString().trim() : nameOf (file);
    return patches;
}

bool OrvelProcessor::loadBankFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    juce::String name;
    auto patches = readBank (file, name);
    if (patches.isEmpty())
        return false;

    setBank (std::move (patches), name, file.getFullPathName());
    loadProgram (0);
    notifyBankChanged();
    return true;
}

bool OrvelProcessor::saveBankFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    storeCurrentPatch();
    // A load would refuse more patches, so such a bank is not written at all.
    if (bank.size() > maxBankPatches)
        return false;

    juce::ValueTree root ("OrvelBank");
    root.setProperty ("version", 1, nullptr);
    root.setProperty ("name", nameOf (file), nullptr);
    for (const auto& patch : bank)
        root.appendChild (patch.createCopy(), nullptr);

    if (! writeTree (root, file))
        return false;

    setBank (bank, nameOf (file), file.getFullPathName());
    notifyBankChanged();
    return true;
}

void OrvelProcessor::setBank (juce::Array<juce::ValueTree> patches, const juce::String& name, const juce::String& file)
{
    // A save hands over the bank it wrote, which stays the same bank.
    if (! sameEntries (patches, bank))
        ++bankSerial;
    bank = std::move (patches);
    bankSource = bank;
    bankName = name;
    bankFile = file;
    absentBank.reset();
}

// <BankEdits size="n"> with one <Program index="i"> per entry that is not its
// source's entry at the same place: either source="j" for an unchanged entry
// that moved, or the edited patch as its child. Entries not listed are the
// source's at their own index.
juce::ValueTree OrvelProcessor::bankEdits() const
{
    juce::ValueTree edits (bankEditsType);
    edits.setProperty (sizeProp, bank.size(), nullptr);
    for (int i = 0; i < bank.size(); ++i)
    {
        const auto& entry = bank.getReference (i);
        const int source = sourceIndexOf (bankSource, entry, i);
        if (source == i)
            continue;

        juce::ValueTree program (programType);
        program.setProperty (indexProp, i, nullptr);
        if (source >= 0)
            program.setProperty (sourceProp, source, nullptr);
        else
            program.appendChild (entry.createCopy(), nullptr);
        edits.appendChild (program, nullptr);
    }
    return edits.getNumChildren() > 0 || bank.size() != bankSource.size() ? edits : juce::ValueTree();
}

void OrvelProcessor::applyBankEdits (const juce::ValueTree& hostState)
{
    const auto edits = hostState.getChildWithName (bankEditsType);
    const int size = edits.isValid() ? indexIn (edits, sizeProp, maxBankPatches + 1) : bankSource.size();
    if (size <= 0)
        return;

    std::vector<juce::ValueTree> wanted ((size_t) size);
    for (int i = 0; i < juce::jmin (size, bankSource.size()); ++i)
        wanted[(size_t) i] = bankSource.getReference (i);
    for (const auto& program : edits)
    {
        const int at = indexIn (program, indexProp, size);
        if (! program.hasType (programType) || at < 0)
            continue;
        const auto patch = program.getChildWithName (orvelType);
        const int source = indexIn (program, sourceProp, bankSource.size());
        if (patch.isValid())
        {
            wanted[(size_t) at] = patch.createCopy();
            OV::settleValues (wanted[(size_t) at].getChildWithName (params.state.getType()), params);
        }
        else if (source >= 0)
            wanted[(size_t) at] = bankSource.getReference (source);
    }

    // An entry already holding the wanted patch stays as it is. Places left
    // empty (the bank file lost patches since the state was saved) close up.
    juce::Array<juce::ValueTree> rebuilt;
    for (int i = 0; i < size; ++i)
    {
        const auto& want = wanted[(size_t) i];
        if (i < bank.size() && (bank.getReference (i) == want || bank.getReference (i).isEquivalentTo (want)))
            rebuilt.add (bank.getReference (i));
        else if (want.isValid())
            rebuilt.add (want);
    }
    if (! rebuilt.isEmpty() && ! sameEntries (rebuilt, bank))
    {
        bank = std::move (rebuilt);
        ++bankSerial;
    }
}

bool OrvelProcessor::loadPatchFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    const auto tree = readTree (file);
    if (! tree.isValid() || tree.getType().toString() != "Orvel")
        return false;

    loadState (tree);
    if (layout.name.isEmpty())
        layout.name = nameOf (file);
    notifyPatchChanged();
    return true;
}

bool OrvelProcessor::savePatchFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    return writeTree (saveState(), file);
}

//==============================================================================
bool OrvelProcessor::canUndo (const RandomUndo& entry) const
{
    return entry.bank == bankSerial.load() && juce::isPositiveAndBelow (entry.program, bank.size());
}

void OrvelProcessor::pushRandomUndo()
{
    const juce::ScopedLock lock (patchLock);
    // Entries that can no longer be put back make no room for new ones.
    dropIf (randomHistory, [this] (const RandomUndo& e) { return ! canUndo (e); });
    randomHistory.push_back ({ saveState(), currentProgram, bankSerial.load() });
    if (randomHistory.size() > (size_t) maxRandomUndo)
        randomHistory.erase (randomHistory.begin(), randomHistory.end() - maxRandomUndo);
}

bool OrvelProcessor::undoRandom()
{
    const juce::ScopedLock lock (patchLock);
    dropIf (randomHistory, [this] (const RandomUndo& e) { return ! canUndo (e); });
    if (randomHistory.empty())
        return false;
    const auto entry = std::move (randomHistory.back());
    randomHistory.pop_back();
    // The random patch may have been stored into its program on the way
    // elsewhere; it is put back in that program, never in the one now shown.
    if (entry.program != currentProgram)
        selectPatch (entry.program);
    loadState (entry.patch);
    notifyPatchChanged();
    return true;
}

int OrvelProcessor::randomUndoCount() const
{
    const juce::ScopedLock lock (patchLock);
    return (int) std::count_if (randomHistory.begin(), randomHistory.end(),
                                [this] (const RandomUndo& e) { return canUndo (e); });
}

void OrvelProcessor::moveRandomUndo (int from, int by)
{
    const int serial = bankSerial.load();
    // A program removed takes its entries with it.
    if (by < 0)
        dropIf (randomHistory, [=] (const RandomUndo& e)
                { return e.bank == serial && e.program >= from && e.program < from - by; });
    for (auto& e : randomHistory)
        if (e.bank == serial && e.program >= from)
            e.program += by;
}

juce::File OrvelProcessor::userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Orvel");
}

juce::String OrvelProcessor::nameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension().trim();
}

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

using FileProblem = OrvelProcessor::FileProblem;

// Counts what is written to it and keeps nothing.
class ByteCount : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }
    bool write (const void*, size_t size) override
    {
        count += (juce::int64) size;
        return true;
    }

private:
    juce::int64 count = 0;
};

// A tree as Orvel writes it: characters XML does not allow left out, then the
// default text format (an XML declaration naming UTF-8, lines wrapped at 60,
// CR LF line ends).
std::unique_ptr<juce::XmlElement> xmlToWrite (const juce::ValueTree& tree)
{
    auto xml = tree.createXml();
    if (xml != nullptr)
        OV::keepOnlyXmlChars (*xml);
    return xml;
}

juce::int64 writtenSize (const juce::ValueTree& tree)
{
    const auto xml = xmlToWrite (tree);
    if (xml == nullptr)
        return 0;
    ByteCount count;
    xml->writeTo (count);
    return count.getPosition();
}

// The text is made first, so a file the reader would refuse for its size is
// never written.
FileProblem writeTree (const juce::ValueTree& tree, const juce::File& file)
{
    const auto xml = xmlToWrite (tree);
    if (xml == nullptr)
        return FileProblem::notWritten;
    juce::MemoryOutputStream text;
    xml->writeTo (text);
    if ((juce::int64) text.getDataSize() > OrvelProcessor::maxBankBytes)
        return FileProblem::tooLarge;
    return OV::replaceFileContent (file, text.getData(), text.getDataSize()) ? FileProblem::none : FileProblem::notWritten;
}

struct TreeRead
{
    juce::ValueTree tree;
    FileProblem problem = FileProblem::none;
};

// Pipes and devices report no size, so the check also keeps a badly chosen
// file from blocking the message thread.
TreeRead readTree (const juce::File& file)
{
    if (! file.existsAsFile())
        return { {}, FileProblem::unreadable };
    const auto size = file.getSize();
    if (size <= 0)
        return { {}, FileProblem::empty };
    if (size > OrvelProcessor::maxBankBytes)
        return { {}, FileProblem::tooLarge };

    // The bytes as they are: a file read as text is decoded another way
    // where it is not UTF-8. One that grew since its size was taken is
    // refused rather than read on without end.
    constexpr auto limit = OrvelProcessor::maxBankBytes;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return { {}, FileProblem::unreadable };
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, limit + 1) > (size_t) limit)
        return { {}, FileProblem::tooLarge };
    const auto parsed = OV::parseXmlBytes (bytes.getData(), bytes.getSize());
    switch (parsed.refusal)
    {
        case OV::XmlRefusal::notUtf8: return { {}, FileProblem::notUtf8 };
        case OV::XmlRefusal::notXml: return { {}, FileProblem::notXml };
        case OV::XmlRefusal::none: break;
    }
    return { juce::ValueTree::fromXml (*parsed.xml), FileProblem::none };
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
template <typename Alike>
int sourceIndexOf (const juce::Array<juce::ValueTree>& source, const juce::ValueTree& entry, int at, Alike alike)
{
    if (at < source.size() && source.getReference (at) == entry)
        return at;
    if (const int found = source.indexOf (entry); found >= 0)
        return found;
    return at < source.size() && alike (entry, source.getReference (at)) ? at : -1;
}

// The value each parameter takes when a patch tree is loaded, in the order of
// the processor's parameters; empty when the tree has no parameter tree, as a
// load then keeps the live values. The first entry of an ID counts, as it
// does for the value tree state.
std::vector<float> loadedValues (const juce::ValueTree& patch, const juce::AudioProcessorValueTreeState& params)
{
    const auto paramTree = patch.getChildWithName (params.state.getType());
    if (! paramTree.isValid())
        return {};
    const auto& all = params.processor.getParameters();
    std::vector<juce::var> stored ((size_t) all.size());
    std::vector<bool> given ((size_t) all.size(), false);
    for (const auto& child : paramTree)
        if (const auto* param = params.getParameter (child.getProperty ("id").toString()))
            if (const auto i = (size_t) param->getParameterIndex(); i < given.size() && ! given[i])
            {
                given[i] = true;
                stored[i] = child.getProperty ("value");
            }
    std::vector<float> values ((size_t) all.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (const auto* param = dynamic_cast<const juce::RangedAudioParameter*> (all[(int) i]))
            values[i] = OV::loadedValue (*param, stored[i]);
    return values;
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
    if (index == currentProgram)
        return;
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
    if (! loadsAlike (state, bank.getReference (program)))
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
    auto read = readBankFile (file);
    if (read.name.has_value())
        name = *read.name;
    return read.problem == FileProblem::none ? std::move (read.patches) : juce::Array<juce::ValueTree>();
}

OrvelProcessor::BankRead OrvelProcessor::readBankFile (const juce::File& file) const
{
    BankRead read;
    auto [root, problem] = readTree (file);
    if (! root.isValid())
    {
        read.problem = problem;
        return read;
    }

    // Settled as a load settles them, so an entry that is only visited stores
    // back the very tree it came as, which the host state knows for the file's.
    const bool isBank = root.getType().toString() == "OrvelBank";
    if (isBank)
        for (const auto& child : root)
            if (child.getType() == orvelType)
            {
                OV::settleValues (child.getChildWithName (params.state.getType()), params);
                read.patches.add (child);
            }
    // Taken out of the root instead of copied: the trees are fresh, and a bank
    // at the bound would otherwise be held twice while it loads.
    root.removeAllChildren (nullptr);
    read.name = root.hasProperty ("name") ? root.getProperty ("name").toString().trim() : nameOf (file);

    if (! isBank)
        read.problem = FileProblem::notBank;
    else if (read.patches.isEmpty())
        read.problem = FileProblem::noPatches;
    // More patches than Orvel writes: refused whole rather than cut short.
    else if (read.patches.size() > maxBankPatches)
        read.problem = FileProblem::tooManyPatches;
    else
    {
        // Measured as a save of it would write it (named after its file), so a
        // bank that loads saves again.
        juce::ValueTree written ("OrvelBank");
        written.setProperty ("version", 1, nullptr);
        written.setProperty ("name", nameOf (file), nullptr);
        for (const auto& patch : read.patches)
            written.appendChild (patch, nullptr);
        const auto size = writtenSize (written);
        written.removeAllChildren (nullptr);
        if (size > maxBankBytes)
            read.problem = FileProblem::tooLarge;
    }
    if (read.problem != FileProblem::none)
        read.patches.clear();
    return read;
}

OrvelProcessor::FileProblem OrvelProcessor::tryLoadBankFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    auto read = readBankFile (file);
    if (read.problem != FileProblem::none)
        return read.problem;

    setBank (std::move (read.patches), read.name.value_or (nameOf (file)), file.getFullPathName());
    loadProgram (0);
    notifyBankChanged();
    return FileProblem::none;
}

OrvelProcessor::FileProblem OrvelProcessor::trySaveBankFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    storeCurrentPatch();
    // A load would refuse more patches, so such a bank is not written at all.
    if (bank.size() > maxBankPatches)
        return FileProblem::tooManyPatches;

    juce::ValueTree root ("OrvelBank");
    root.setProperty ("version", 1, nullptr);
    root.setProperty ("name", nameOf (file), nullptr);
    for (const auto& patch : bank)
        root.appendChild (patch.createCopy(), nullptr);

    if (const auto problem = writeTree (root, file); problem != FileProblem::none)
        return problem;

    setBank (bank, nameOf (file), file.getFullPathName());
    notifyBankChanged();
    return FileProblem::none;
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
        const int source = sourceIndexOf (bankSource, entry, i, [this] (const auto& a, const auto& b) { return loadsAlike (a, b); });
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
        if (i < bank.size() && want.isValid() && (bank.getReference (i) == want || loadsAlike (bank.getReference (i), want)))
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

bool OrvelProcessor::loadsAlike (const juce::ValueTree& a, const juce::ValueTree& b) const
{
    if (! a.hasType (orvelType) || ! b.hasType (orvelType))
        return a.isEquivalentTo (b);
    if (loadedValues (a, params) != loadedValues (b, params))
        return false;
    OV::Layout first, second;
    first.fromTree (a.getChildWithName ("Layout"));
    second.fromTree (b.getChildWithName ("Layout"));
    // Both in memory now, each number in the same form.
    return first.toTree().isEquivalentTo (second.toTree());
}

OrvelProcessor::FileProblem OrvelProcessor::tryLoadPatchFile (const juce::File& file)
{
    const juce::ScopedLock lock (patchLock);
    const auto [tree, problem] = readTree (file);
    if (! tree.isValid())
        return problem;
    if (tree.getType().toString() != "Orvel")
        return FileProblem::notPatch;
    // Measured as read, so what loads saves again.
    if (writtenSize (tree) > maxBankBytes)
        return FileProblem::tooLarge;

    loadState (tree);
    if (layout.name.isEmpty())
        layout.name = nameOf (file);
    notifyPatchChanged();
    return FileProblem::none;
}

OrvelProcessor::FileProblem OrvelProcessor::trySavePatchFile (const juce::File& file)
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

#include "plugin/PluginProcessor.h"

#include "plugin/Factory.h"
#include "plugin/XmlText.h"

namespace
{
constexpr int maxRandomUndo = 30;

// The default text format: an XML declaration naming UTF-8, lines wrapped at
// 60 and CR LF line ends. writeTo goes through a temporary file that replaces
// the target only once fully written, so a failed save keeps the old file.
bool writeTree (const juce::ValueTree& tree, const juce::File& file)
{
    const auto xml = tree.createXml();
    return xml != nullptr && xml->writeTo (file);
}

// Far above any bank Orvel writes. Pipes and devices report no size, so the
// check also keeps a badly chosen file from blocking the message thread.
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

juce::ValueTree readTree (const juce::File& file)
{
    const auto size = file.existsAsFile() ? file.getSize() : 0;
    if (size <= 0 || size > maxFileBytes)
        return {};

    const auto xml = OV::parseXmlText (file.loadFileAsString());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

//==============================================================================
int OrvelProcessor::getNumPrograms()
{
    return juce::jmax (1, bank.size());
}

int OrvelProcessor::getCurrentProgram()
{
    return currentProgram;
}

void OrvelProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, bank.size()))
        return;
    currentProgram = index;
    loadState (bank.getReference (index));
    notifyPatchChanged();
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
    if (! juce::isPositiveAndBelow (index, bank.size()))
        return;
    if (index != currentProgram)
        storeCurrentPatch();
    setCurrentProgram (index);
}

void OrvelProcessor::storeCurrentPatch()
{
    if (juce::isPositiveAndBelow (currentProgram, bank.size()))
        bank.set (currentProgram, saveState());
}

void OrvelProcessor::addPatchCopy()
{
    storeCurrentPatch();
    // Compared before adding one, which would overflow for the largest int.
    const int index = currentProgram < 0 ? 0 : currentProgram >= bank.size() ? bank.size() : currentProgram + 1;
    bank.insert (index, saveState());
    // The live patch already is the copy, so nothing needs loading.
    currentProgram = index;
    notifyBankChanged();
}

bool OrvelProcessor::removeCurrentPatch()
{
    if (bank.size() <= 1 || ! juce::isPositiveAndBelow (currentProgram, bank.size()))
        return false;
    bank.remove (currentProgram);
    setCurrentProgram (juce::jmin (currentProgram, bank.size() - 1));
    notifyBankChanged();
    return true;
}

void OrvelProcessor::notifyBankChanged()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    sendChangeMessage();
}

void OrvelProcessor::loadFactoryBank()
{
    bank.clear();
    for (auto& entry : OV::Factory::entries)
    {
        resetParameters();
        layout = OV::Layout();
        layout.name = entry.name;
        OV::Builder builder (*this);
        entry.build (builder);
        // Stored, not played: only the program selected below is published.
        bank.add (saveState());
    }
    bankName = "Factory";
    bankFile = {};
    setCurrentProgram (0);
    notifyBankChanged();
}

//==============================================================================
juce::Array<juce::ValueTree> OrvelProcessor::readBank (const juce::File& file, juce::String& name) const
{
    juce::Array<juce::ValueTree> patches;
    const auto root = readTree (file);
    if (! root.isValid())
        return patches;

    if (root.getType().toString() == "OrvelBank")
        for (const auto& child : root)
            if (child.getType().toString() == "Orvel")
                patches.add (child.createCopy());

    name = root.hasProperty ("name") ? root.getProperty ("name").toString() : file.getFileNameWithoutExtension();
    return patches;
}

bool OrvelProcessor::loadBankFile (const juce::File& file)
{
    juce::String name;
    auto patches = readBank (file, name);
    if (patches.isEmpty())
        return false;

    bank = std::move (patches);
    bankName = name;
    bankFile = file.getFullPathName();
    setCurrentProgram (0);
    notifyBankChanged();
    return true;
}

bool OrvelProcessor::saveBankFile (const juce::File& file)
{
    storeCurrentPatch();

    juce::ValueTree root ("OrvelBank");
    root.setProperty ("version", 1, nullptr);
    root.setProperty ("name", file.getFileNameWithoutExtension(), nullptr);
    for (const auto& patch : bank)
        root.appendChild (patch.createCopy(), nullptr);

    if (! writeTree (root, file))
        return false;

    bankName = file.getFileNameWithoutExtension();
    bankFile = file.getFullPathName();
    notifyBankChanged();
    return true;
}

bool OrvelProcessor::loadPatchFile (const juce::File& file)
{
    const auto tree = readTree (file);
    if (! tree.isValid() || tree.getType().toString() != "Orvel")
        return false;

    loadState (tree);
    if (layout.name.isEmpty())
        layout.name = file.getFileNameWithoutExtension();
    notifyPatchChanged();
    return true;
}

bool OrvelProcessor::savePatchFile (const juce::File& file)
{
    return writeTree (saveState(), file);
}

//==============================================================================
void OrvelProcessor::pushRandomUndo()
{
    randomHistory.add (saveState());
    while (randomHistory.size() > maxRandomUndo)
        randomHistory.remove (0);
}

bool OrvelProcessor::undoRandom()
{
    if (randomHistory.isEmpty())
        return false;
    loadState (randomHistory.getLast());
    randomHistory.removeLast();
    notifyPatchChanged();
    return true;
}

juce::File OrvelProcessor::userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Orvel");
}

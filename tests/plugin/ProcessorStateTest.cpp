#include "plugin/HostileXml.h"
#include "plugin/ProcessorHelpers.h"
#include "support/TempFolder.h"

#include "model/Params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using OV::Test::selfReferringEntity;
using OV::Test::TempFolder;

namespace
{
// Gives every parameter a value away from its default and builds a layout that
// uses every kind of layout data.
void makeDistinctPatch (OrvelProcessor& p)
{
    juce::Random random (7);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());

    p.layout = OV::Layout {};
    p.layout.name = "Round trip";
    p.layout.numDefs = 3;
    p.layout.insts[0] = { true, 0, 1, 1, 0 };
    p.layout.insts[4] = { true, 2, 3, 5, -1 };
    p.layout.insts[9] = { true, 1, 7, 0, 3 };
    p.layout.links[0] = { true, 4, 0 };
    p.layout.links[7] = { true, 9, 9 };
    p.layout.colours[2] = juce::Colour (0xff123456);
    p.layout.path = { { 0.0f, 0.1f, 0.2f }, { 0.5f, 0.9f, 0.3f }, { 1.0f, 0.4f, 0.6f } };
    p.layout.loopStart = 0;
    p.layout.loopEnd = 2;
    p.layoutChanged();
}

juce::MemoryBlock blobOf (OrvelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blobFromText (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

// Frames text as a host blob without parsing it first.
juce::MemoryBlock rawBlob (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

std::uint32_t readLE32 (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}
} // namespace

TEST (ProcessorState, BlobIsJuceBinaryXmlWithThePatchAndHostFields)
{
    OrvelProcessor p;
    p.currentProgram = 0;
    const auto block = blobOf (p);
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (readLE32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8),
                             block.getSize() - 9);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Orvel ")) << text.substring (0, 80);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Orvel");
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getAttributeValue (0), "1");
    EXPECT_EQ (xml->getAttributeName (1), "bankFile");
    EXPECT_EQ (xml->getAttributeValue (1), p.bankFile);
    EXPECT_EQ (xml->getAttributeName (2), "program");
    EXPECT_EQ (xml->getAttributeValue (2), juce::String (p.currentProgram));

    ASSERT_EQ (xml->getNumChildElements(), 2);
    const auto* paramsXml = xml->getChildElement (0);
    EXPECT_EQ (paramsXml->getTagName(), "Params");
    EXPECT_EQ (paramsXml->getNumChildElements(), OV::numParameters);
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "Layout");
}

TEST (ProcessorState, SaveStateHoldsVersionParamsAndLayoutOnly)
{
    OrvelProcessor p;
    const auto tree = p.saveState();
    EXPECT_EQ (tree.getType().toString(), "Orvel");
    EXPECT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (static_cast<int> (tree["version"]), 1);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "Params");
    EXPECT_TRUE (tree.getChild (1).isEquivalentTo (p.layout.toTree()));

    // The tree is a copy: later edits do not reach it.
    p.setParam ("master", 0.1f);
    const auto master = tree.getChild (0).getChildWithProperty ("id", "master");
    EXPECT_NE (static_cast<float> (master["value"]), 0.1f);
}

TEST (ProcessorState, HostStateRoundTripRestoresEveryParameterAndTheLayout)
{
    OrvelProcessor source;
    makeDistinctPatch (source);
    const auto block = blobOf (source);

    OrvelProcessor restored;
    const auto* routingBefore = restored.getCurrentRouting();
    restored.setStateInformation (block.getData(), (int) block.getSize());

    const auto expected = OV::Test::allParamValues (source);
    const auto actual = OV::Test::allParamValues (restored);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (actual[i], expected[i]) << restored.getParameters()[(int) i]->getName (50);

    EXPECT_TRUE (restored.layout.toTree().isEquivalentTo (source.layout.toTree()));
    // The restored layout is published to the audio thread.
    EXPECT_NE (restored.getCurrentRouting(), routingBefore);
    EXPECT_EQ (restored.getCurrentRouting()->orderCount, 3);
}

TEST (ProcessorState, RejectedBlobsChangeNothing)
{
    OrvelProcessor donor;
    makeDistinctPatch (donor);
    const auto good = blobOf (donor);

    auto withLength = [&good] (std::int32_t length)
    {
        auto copy = good;
        const auto le = juce::ByteOrder::swapIfBigEndian (static_cast<std::uint32_t> (length));
        std::memcpy (&copy[4], &le, 4);
        return copy;
    };
    auto withMagic = [&good] (const char* magic)
    {
        auto copy = good;
        std::memcpy (copy.getData(), magic, 4);
        return copy;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    cases.push_back ({ "wrong magic", withMagic ("VC1!") });
    cases.push_back ({ "zero length", withLength (0) });
    cases.push_back ({ "negative length", withLength (-5) });
    // Cut inside the parameter tree: the tags no longer match.
    cases.push_back ({ "truncated XML", rawBlob (juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8,
                                                                         (int) good.getSize() / 2)) });
    cases.push_back ({ "bank root", blobFromText ("<OrvelBank version=\"1\"><Orvel version=\"1\"/></OrvelBank>") });
    cases.push_back ({ "other root", blobFromText ("<Params/>") });
    cases.push_back ({ "document type", rawBlob (juce::String (selfReferringEntity) + "<Orvel program=\"&a;\"/>") });
    const auto repeated = juce::String ("<Orvel version=\"1\"><Params>") + OV::Test::repeatedValue + "</Params></Orvel>";
    cases.push_back ({ "repeated attribute", rawBlob (repeated) });
    cases.push_back ({ "deep nesting", rawBlob ("<Orvel>" + juce::String::repeatedString ("<a>", 200000) + "</Orvel>") });
    for (const auto* text : OV::Test::instructionsFollowedByText)
        cases.push_back ({ text, rawBlob (text) });

    OrvelProcessor p;
    p.setParam ("master", 0.3f);
    p.placeInstance (0, 4, 4);
    p.layoutChanged();
    const auto params = OV::Test::allParamValues (p);
    const auto layout = p.layout.toTree();
    const auto* routing = p.getCurrentRouting();
    const int program = p.currentProgram;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (OV::Test::allParamValues (p), params) << c.what;
        EXPECT_TRUE (p.layout.toTree().isEquivalentTo (layout)) << c.what;
        EXPECT_EQ (p.getCurrentRouting(), routing) << c.what;
        EXPECT_EQ (p.currentProgram, program) << c.what;
    }
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (OV::Test::allParamValues (p), params);

    // A length beyond the data is cut to what is there, as JUCE's reader does.
    const auto longer = withLength ((std::int32_t) good.getSize() * 4);
    p.setStateInformation (longer.getData(), (int) longer.getSize());
    EXPECT_EQ (OV::Test::allParamValues (p), OV::Test::allParamValues (donor));
}

TEST (ProcessorState, LoadStateIgnoresOtherRootsAndFillsWhatIsMissing)
{
    OrvelProcessor p;
    p.setParam ("master", 0.25f);
    p.placeInstance (0, 1, 1);
    p.layout.name = "Kept";
    p.layoutChanged();
    const auto* routing = p.getCurrentRouting();

    p.loadState (juce::ValueTree ("OrvelBank"));
    p.loadState ({});
    EXPECT_EQ (p.layout.name, "Kept");
    EXPECT_EQ (p.getCurrentRouting(), routing);

    // No "Params": the parameters stay; no "Layout": a default layout, published.
    p.loadState (juce::ValueTree ("Orvel"));
    EXPECT_FLOAT_EQ (p.getParam ("master"), 0.25f);
    EXPECT_EQ (p.layout.name, "Init");
    EXPECT_EQ (p.layout.numDefs, 1);
    EXPECT_EQ (p.layout.instAt (1, 1), -1);
    EXPECT_NE (p.getCurrentRouting(), routing);
}

namespace
{
juce::MemoryBlock hostBlob (const OrvelProcessor& p, const juce::String& bankFile, const juce::var& program)
{
    auto tree = p.saveState();
    tree.setProperty ("bankFile", bankFile, nullptr);
    tree.setProperty ("program", program, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

void restore (OrvelProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Writes a two-patch bank named "Mine" whose patches are named "One" and "Two".
juce::File writeTwoPatchBank (OrvelProcessor& p, const juce::File& file)
{
    juce::ValueTree root ("OrvelBank");
    root.setProperty ("version", 1, nullptr).setProperty ("name", "Mine", nullptr);
    for (const auto* name : { "One", "Two" })
    {
        p.layout.name = name;
        root.appendChild (p.saveState(), nullptr);
    }
    root.createXml()->writeTo (file);
    return file;
}
} // namespace

// A number outside a parameter's range, past a float's or infinite, is held
// at the nearer end of the range, and a NaN or text that is no number gives
// the default, through every way a patch comes in from outside. The values
// played before (which such a text once left in place) change nothing, and a
// bank stores what it plays.
TEST (ProcessorState, OutsideNumbersGiveOneValueByEveryRouteWhateverPlayedBefore)
{
    TempFolder temp;
    const auto cutoff = OV::ParamId::path (0, "cut"); // 40 .. 14000, default 3000
    struct Case
    {
        const char* text;
        float master, cutoff; // master: 0 .. 1, default 0.8
    };
    const Case cases[] {
        { "1e300", 1.0f, 14000.0f },         { "1e309", 1.0f, 14000.0f },
        { "1e9999999999", 1.0f, 14000.0f },  { "1E+2147483648", 1.0f, 14000.0f },
        { ".5e9999999999", 1.0f, 14000.0f }, { "inf", 1.0f, 14000.0f },
        { "-inf", 0.0f, 40.0f },             { "-1e300", 0.0f, 40.0f },
        { "1e-9999999999", 0.0f, 40.0f },    { "nan", 0.8f, 3000.0f },
        { "0x1p-2", 0.8f, 3000.0f },         { "0.25 dB", 0.8f, 3000.0f },
        { "", 0.8f, 3000.0f },               { " 0.25 ", 0.25f, 40.0f },
    };

    OrvelProcessor source;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto patch = source.saveState();
        for (const auto& id : { juce::String ("master"), cutoff })
            patch.getChildWithName ("Params").getChildWithProperty ("id", id).setProperty ("value", c.text, nullptr);

        const auto patchFile = temp.file ("Outside.orvel");
        ASSERT_TRUE (patch.createXml()->writeTo (patchFile));
        juce::ValueTree bank ("OrvelBank");
        bank.appendChild (patch.createCopy(), nullptr);
        const auto bankFile = temp.file ("Outside.ovbank");
        ASSERT_TRUE (bank.createXml()->writeTo (bankFile));
        auto state = patch.createCopy();
        state.setProperty ("bankFile", "", nullptr).setProperty ("program", 0, nullptr);
        const auto blob = blobFromText (state.createXml()->toString());

        const std::function<void (OrvelProcessor&)> routes[] {
            [&] (OrvelProcessor& p) { ASSERT_TRUE (p.loadPatchFile (patchFile)); },
            [&] (OrvelProcessor& p) { ASSERT_TRUE (p.loadBankFile (bankFile)); },
            [&] (OrvelProcessor& p) { restore (p, blob); },
        };
        for (int route = 0; route < 3; ++route)
            for (const float before : { 0.37f, 0.9f })
            {
                SCOPED_TRACE ("route " + juce::String (route) + ", before " + juce::String (before));
                OrvelProcessor p;
                p.setParam ("master", before);
                p.setParam (cutoff, 13000.0f * before);
                routes[route](p);
                EXPECT_FLOAT_EQ (p.getParam ("master"), c.master);
                EXPECT_NEAR (p.getParam (cutoff), c.cutoff, 0.01f);
                // What the bank holds and a save writes is what plays.
                const auto stored = p.bank[p.getCurrentProgram()].getChildWithName ("Params");
                if (route == 1)
                {
                    EXPECT_FLOAT_EQ ((float) stored.getChildWithProperty ("id", "master")["value"], c.master);
                }
                const auto saved = p.saveState().getChildWithName ("Params").getChildWithProperty ("id", "master")["value"];
                EXPECT_FLOAT_EQ ((float) saved, c.master);
            }
    }
}

TEST (ProcessorState, FactoryBankStateRoundTripKeepsTheBankAndProgram)
{
    OrvelProcessor p;
    ASSERT_EQ (p.bank.size(), 5);
    p.selectPatch (3);
    p.setParam ("master", 0.15f);

    const auto block = blobOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    EXPECT_EQ (xml->getStringAttribute ("bankFile"), "");
    EXPECT_EQ (xml->getStringAttribute ("program"), "3");

    const auto firstEntry = p.bank[0];
    p.setParam ("master", 0.9f);
    restore (p, block);
    // The same trees: the bank was not rebuilt.
    EXPECT_TRUE (p.bank[0] == firstEntry);
    EXPECT_EQ (p.currentProgram, 3);
    EXPECT_EQ (p.bankName, "Factory");
    // The saved patch with its edits, not the stored bank entry.
    EXPECT_FLOAT_EQ (p.getParam ("master"), 0.15f);
}

TEST (ProcessorState, ProgramIsClampedToTheBank)
{
    struct Case
    {
        juce::var stored;
        int expected;
    };
    OrvelProcessor p;
    for (const auto& c : { Case { -2, 0 }, Case { 7, 4 }, Case { 2, 2 }, Case { "x", 0 }, Case { juce::var(), 0 },
                           Case { "99999999999999999999", 4 }, Case { "3.7", 3 } })
    {
        restore (p, hostBlob (p, "", c.stored));
        EXPECT_EQ (p.currentProgram, c.expected) << c.stored.toString();
    }
}

TEST (ProcessorState, StoredBankFileIsReadUnlessItIsAlreadyLoaded)
{
    TempFolder temp;
    OrvelProcessor p;
    const auto bankFile = writeTwoPatchBank (p, temp.file ("Mine.ovbank"));
    p.loadFactoryBank();
    p.layout.name = "Live";
    p.layoutChanged();

    // From the factory bank to the file's bank; the program is clamped to it.
    restore (p, hostBlob (p, bankFile.getFullPathName(), 5));
    ASSERT_EQ (p.bank.size(), 2);
    EXPECT_EQ (p.bankName, "Mine");
    EXPECT_EQ (p.bankFile, bankFile.getFullPathName());
    EXPECT_EQ (p.currentProgram, 1);
    EXPECT_EQ (p.layout.name, "Live");

    // Already loaded: kept without reading, even when the file has gone.
    const auto entry = p.bank[1];
    bankFile.deleteFile();
    restore (p, hostBlob (p, bankFile.getFullPathName(), 1));
    EXPECT_TRUE (p.bank[1] == entry);
    EXPECT_EQ (p.bankName, "Mine");
    EXPECT_EQ (p.currentProgram, 1);
}

// Where letter case tells names apart, a state naming "Bank.ovbank" means that
// file and not the "bank.ovbank" already loaded; where it does not, both name
// the one file, which is kept without reading it again.
TEST (ProcessorState, StoredBankPathIsComparedAsTheFileSystemComparesNames)
{
    TempFolder temp;
    OrvelProcessor p;
    const auto lower = writeTwoPatchBank (p, temp.file ("bank.ovbank"));
    const auto upper = temp.file ("Bank.ovbank");
    ASSERT_TRUE (p.loadBankFile (lower));
    const auto entry = p.bank[1];

    if (juce::File::areFileNamesCaseSensitive())
    {
        OrvelProcessor factory;
        ASSERT_TRUE (factory.saveBankFile (upper));
        restore (p, hostBlob (p, upper.getFullPathName(), 3));
        EXPECT_EQ (p.bankFile, upper.getFullPathName());
        EXPECT_EQ (p.bank.size(), factory.bank.size());
        EXPECT_EQ (p.getProgramName (2), factory.getProgramName (2));
        EXPECT_EQ (p.currentProgram, 3);
    }
    else
    {
        restore (p, hostBlob (p, upper.getFullPathName(), 1));
        EXPECT_TRUE (p.bank[1] == entry);
        EXPECT_EQ (p.bankFile, lower.getFullPathName());
        EXPECT_EQ (p.currentProgram, 1);
    }
}

TEST (ProcessorState, UnusableBankPathsFallBackToTheFactoryBank)
{
    TempFolder temp;
    OrvelProcessor p;
    const auto bankFile = writeTwoPatchBank (p, temp.file ("Mine.ovbank"));
    const auto notABank = temp.file ("Patch.orvel");
    p.savePatchFile (notABank);
    const auto empty = temp.file ("Empty.ovbank");
    empty.create();

    const juce::String paths[] {
        "Mine.ovbank",                                            // relative
        temp.file ("Gone.ovbank").getFullPathName(), // missing
        temp.folder.getFullPathName(),                               // a folder
        notABank.getFullPathName(),                               // not a bank
        empty.getFullPathName(),                                  // no content
    };
    for (const auto& path : paths)
    {
        ASSERT_TRUE (p.loadBankFile (bankFile));
        p.layout.name = "Live";
        restore (p, hostBlob (p, path, 7));
        EXPECT_EQ (p.bankName, "Factory") << path;
        EXPECT_EQ (p.bankFile, "") << path;
        EXPECT_EQ (p.bank.size(), 5) << path;
        EXPECT_EQ (p.currentProgram, 4) << path;
        // The saved patch is still what plays.
        EXPECT_EQ (p.layout.name, "Live") << path;
    }
}

//==============================================================================
namespace
{
juce::ValueTree bankEditsOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName ("BankEdits") : juce::ValueTree();
}

// Every entry of two banks holds the same patch.
void expectSameBank (const OrvelProcessor& actual, const OrvelProcessor& expected)
{
    ASSERT_EQ (actual.bank.size(), expected.bank.size());
    for (int i = 0; i < expected.bank.size(); ++i)
        EXPECT_TRUE (actual.bank[i].isEquivalentTo (expected.bank[i])) << "entry " << i;
}
} // namespace

// Stepping through a loaded bank edits nothing: each program stores back the
// tree it loaded, so the host state names the bank file alone, and the
// programs go on following their file.
TEST (ProcessorState, ProgramsOfALoadedBankThatWereOnlyVisitedAreNoEdits)
{
    TempFolder temp;
    // Values put where a host or a knob puts them, as Orvel saves them; and
    // the same values written by hand with three decimals, most of which a
    // load moves by a float step.
    OrvelProcessor maker;
    for (int i = 0; i < 20; ++i)
    {
        juce::Random random (i + 1);
        for (auto* param : maker.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        maker.layout.name = "Patch " + juce::String (i);
        maker.addPatchCopy();
    }
    const auto saved = temp.file ("Saved.ovbank");
    ASSERT_TRUE (maker.saveBankFile (saved));

    juce::ValueTree byHand ("OrvelBank");
    for (const auto& entry : maker.bank)
    {
        auto patch = entry.createCopy();
        for (auto param : patch.getChildWithName ("Params"))
            param.setProperty ("value", juce::String ((double) param["value"], 3), nullptr);
        byHand.appendChild (patch, nullptr);
    }
    const auto handWritten = temp.file ("By hand.ovbank");
    ASSERT_TRUE (byHand.createXml()->writeTo (handWritten));

    for (const auto& file : { saved, handWritten })
    {
        SCOPED_TRACE (file.getFileName());
        OrvelProcessor p;
        ASSERT_TRUE (p.loadBankFile (file));
        ASSERT_EQ (p.bank.size(), 25);
        for (int i = 0; i < p.bank.size(); ++i)
            p.selectPatch (i);
        p.selectPatch (0);
        const auto edits = bankEditsOf (blobOf (p));
        EXPECT_FALSE (edits.isValid()) << edits.getNumChildren() << " programs recorded as edited";
    }
}

// A player edits a program, moves on (which stores the edit in the bank) and
// saves the project: the next session has every stored edit, not only the
// program that was current.
TEST (ProcessorState, EditsStoredInTheFactoryBankTravelWithTheHostState)
{
    OrvelProcessor p;
    // Programs visited without an edit leave nothing behind.
    for (int i = 0; i < 5; ++i)
        p.selectPatch (i);
    EXPECT_FALSE (bankEditsOf (blobOf (p)).isValid());

    p.selectPatch (1);
    p.setParam ("master", 0.11f);
    p.layout.name = "Edited One";
    p.selectPatch (3);
    p.layout.name = "Edited Three";
    p.selectPatch (2);
    p.setParam ("master", 0.4f); // live only, as before
    const auto block = blobOf (p);
    EXPECT_EQ (bankEditsOf (block).getNumChildren(), 2);

    OrvelProcessor restored;
    restore (restored, block);
    expectSameBank (restored, p);
    EXPECT_EQ (restored.getProgramName (1), "Edited One");
    EXPECT_EQ (restored.getProgramName (3), "Edited Three");
    EXPECT_EQ (restored.currentProgram, 2);
    EXPECT_FLOAT_EQ (restored.getParam ("master"), 0.4f);
    restored.selectPatch (1);
    EXPECT_FLOAT_EQ (restored.getParam ("master"), 0.11f);

    // Restoring into the instance that saved it changes nothing; restoring an
    // earlier state drops the edits made since.
    const auto earlier = blobOf (restored);
    restored.selectPatch (4);
    restored.layout.name = "Later";
    restored.selectPatch (0);
    restore (restored, earlier);
    EXPECT_EQ (restored.getProgramName (4), "Pulse Steps");
    EXPECT_EQ (restored.getProgramName (3), "Edited Three");
}

// A host that saves the plug-in's state and hands it straight back (as one
// does on reloading a project) changes nothing. A stored edit holds numbers
// in memory that the state spells in fewer digits; read back they are the
// same patch, so the bank is not taken for another one, which would drop
// every undo.
TEST (ProcessorState, RestoringItsOwnStateKeepsTheBankAndTheUndoList)
{
    TempFolder temp;
    for (const bool fromFile : { false, true })
    {
        SCOPED_TRACE (fromFile ? "bank file" : "factory bank");
        OrvelProcessor p;
        if (fromFile)
        {
            ASSERT_TRUE (p.loadBankFile (writeTwoPatchBank (p, temp.file ("Two.ovbank"))));
        }
        p.setParam (OV::ParamId::path (0, "cut"), 1234.567f);
        p.layout.path = { { 0.0f, 0.1f, 0.2f }, { 0.7f, 0.3f, 0.9f } };
        p.pushRandomUndo();
        p.selectPatch (1);
        p.pushRandomUndo();
        const auto bankBefore = p.bank;
        ASSERT_EQ (p.randomUndoCount(), 2);

        restore (p, blobOf (p));
        EXPECT_EQ (p.randomUndoCount(), 2);
        EXPECT_EQ (p.bank, bankBefore);
        EXPECT_TRUE (p.undoRandom());
        EXPECT_TRUE (p.undoRandom());
        EXPECT_EQ (p.getCurrentProgram(), 0);
    }
}

TEST (ProcessorState, CopiedRemovedAndEditedProgramsOfABankFileAreRestored)
{
    TempFolder temp;
    OrvelProcessor p;
    const auto bankFile = writeTwoPatchBank (p, temp.file ("Mine.ovbank"));
    ASSERT_TRUE (p.loadBankFile (bankFile));
    p.addPatchCopy();
    p.layout.name = "Copy";
    p.selectPatch (2); // One, Copy, Two
    p.selectPatch (0);
    p.setParam ("master", 0.12f);
    p.selectPatch (2);
    const auto block = blobOf (p);

    OrvelProcessor restored;
    restore (restored, block);
    EXPECT_EQ (restored.bankFile, bankFile.getFullPathName());
    expectSameBank (restored, p);
    EXPECT_EQ (restored.getProgramName (1), "Copy");
    EXPECT_EQ (restored.currentProgram, 2);
    restored.selectPatch (0);
    EXPECT_FLOAT_EQ (restored.getParam ("master"), 0.12f);

    // An entry the file still holds is named by its place in it, not copied.
    const auto edits = bankEditsOf (block);
    EXPECT_EQ (static_cast<int> (edits["size"]), 3);
    EXPECT_EQ (edits.getNumChildren(), 3);
    const auto moved = edits.getChildWithProperty ("index", 2);
    EXPECT_EQ (static_cast<int> (moved["source"]), 1);
    EXPECT_EQ (moved.getNumChildren(), 0);

    // When the bank file has gone, the edits have nothing to apply to.
    bankFile.deleteFile();
    OrvelProcessor orphan;
    restore (orphan, block);
    EXPECT_EQ (orphan.bankName, "Factory");
    EXPECT_EQ (orphan.getProgramName (0), "Init Morph");
}

// A project restored while its bank file is away (a drive not mounted) plays
// on the factory bank, but keeps the file and its edits for when it is back.
TEST (ProcessorState, EditsOfABankFileThatIsAwayTravelOnUntilItIsBack)
{
    TempFolder temp;
    const auto bankFile = temp.file ("Live.ovbank");
    const auto elsewhere = temp.file ("Unmounted.ovbank");
    juce::MemoryBlock first;
    {
        OrvelProcessor p;
        ASSERT_TRUE (p.saveBankFile (bankFile));
        p.selectPatch (2);
        p.layout.name = "Edited Two";
        p.setParam ("master", 0.12f);
        p.selectPatch (4);
        p.layout.name = "Edited Four";
        p.selectPatch (3);
        first = blobOf (p);
    }
    ASSERT_TRUE (bankFile.moveFileTo (elsewhere));

    OrvelProcessor away;
    restore (away, first);
    EXPECT_EQ (away.bankName, "Factory");
    EXPECT_EQ (away.getProgramName (2), "Glass Ring");
    EXPECT_EQ (away.currentProgram, 3);
    // Stepping through the stand-in and editing it does not let go of them.
    away.selectPatch (1);
    away.layout.name = "Stand-in edit";
    away.selectPatch (0);
    const auto second = blobOf (away);
    const auto secondXml = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize());
    EXPECT_EQ (secondXml->getStringAttribute ("bankFile"), bankFile.getFullPathName());
    EXPECT_EQ (secondXml->getStringAttribute ("program"), "3");
    EXPECT_TRUE (bankEditsOf (second).isEquivalentTo (bankEditsOf (first)));

    ASSERT_TRUE (elsewhere.moveFileTo (bankFile));
    OrvelProcessor back;
    restore (back, second);
    EXPECT_EQ (back.bankFile, bankFile.getFullPathName());
    EXPECT_EQ (back.currentProgram, 3);
    EXPECT_EQ (back.getProgramName (2), "Edited Two");
    EXPECT_EQ (back.getProgramName (4), "Edited Four");
    EXPECT_EQ (back.getProgramName (1), "Init");
    back.selectPatch (2);
    EXPECT_FLOAT_EQ (back.getParam ("master"), 0.12f);

    // Loading another bank lets go of the absent one, as does a state that
    // names another bank.
    away.loadFactoryBank();
    EXPECT_FALSE (bankEditsOf (blobOf (away)).isValid());
    restore (away, second);
    EXPECT_EQ (away.bankFile, bankFile.getFullPathName());
    restore (away, hostBlob (away, "", 1));
    const auto last = blobOf (away);
    EXPECT_FALSE (bankEditsOf (last).isValid());
    const auto lastXml = juce::AudioProcessor::getXmlFromBinary (last.getData(), (int) last.getSize());
    EXPECT_EQ (lastXml->getStringAttribute ("bankFile"), "");
}

// A reader that does not know the edits sees the patch tree it always saw:
// the same root attributes, "Params" and "Layout" first, the edits after them.
TEST (ProcessorState, BankEditsFollowThePatchWhereOlderReadersIgnoreThem)
{
    OrvelProcessor p;
    p.selectPatch (1);
    p.layout.name = "Edited";
    p.selectPatch (0);
    const auto block = blobOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 3);
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "Params");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "Layout");
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "BankEdits");

    OrvelProcessor q;
    q.loadState (juce::ValueTree::fromXml (*xml));
    EXPECT_TRUE (q.saveState().isEquivalentTo (p.saveState()));
}

TEST (ProcessorState, HostileBankEditsLeaveAUsableBank)
{
    OrvelProcessor source;
    const auto patch = source.bank[2].createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const juce::String edits[] {
        "<BankEdits size=\"99999999999\"/>",
        "<BankEdits size=\"-3\"><Program index=\"0\">" + patch + "</Program></BankEdits>",
        "<BankEdits size=\"x\"/>",
        "<BankEdits size=\"5\"><Program index=\"-1\" source=\"0\"/><Program index=\"5\" source=\"0\"/>"
            "<Program index=\"1\" source=\"77\"/><Program index=\"2\"/><Other index=\"3\">" + patch + "</Other></BankEdits>",
        "<BankEdits size=\"8\"><Program index=\"7\">" + patch + "</Program></BankEdits>",
        "<BankEdits size=\"1\"><Program index=\"0\" source=\"4\"/></BankEdits>",
    };
    const int expectedSizes[] { 5, 5, 5, 5, 6, 1 };
    for (int i = 0; i < (int) std::size (edits); ++i)
    {
        SCOPED_TRACE (edits[i].substring (0, 60));
        auto tree = source.saveState();
        tree.setProperty ("program", 7, nullptr);
        tree.appendChild (juce::ValueTree::fromXml (edits[i]), nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);

        OrvelProcessor p;
        restore (p, block);
        ASSERT_EQ (p.bank.size(), expectedSizes[i]);
        EXPECT_EQ (p.currentProgram, p.bank.size() - 1);
        for (const auto& entry : p.bank)
            EXPECT_TRUE (entry.hasType ("Orvel"));
    }
}

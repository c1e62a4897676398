/*
 * Drives OrvelProcessor through its program bank, its random-undo list and its patch and bank file
 * formats, using only members a test can reach. Each test builds a processor, changes it through
 * selectPatch, setParam, addPatchCopy and similar calls, then checks program names, parameter
 * values and layout trees. Snapshot records every field a bank operation may touch, so a refused
 * load, save, removal or undo can be shown to leave the processor exactly as it was. File tests
 * write real files into a TempFolder: malformed or hostile XML from HostileXml.h, bytes that are
 * not UTF-8 and, off Windows, a named pipe. The factory bank's five programs and their names
 * ("Init Morph", "Init", "Glass Ring", "Vowel Drift", "Pulse Steps") are relied on throughout.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/HostileXml.h"
#include "support/TempFolder.h"

#include <cmath>
#include <functional>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using OV::Test::selfReferringEntity;
using OV::Test::TempFolder;

namespace
{
// Everything the bank operations may change, for checking that a rejected
// operation changed nothing.
struct Snapshot
{
    // Reads currentProgram, the plain member, rather than getCurrentProgram, so whatever value it
    // holds is recorded as it stands. The live tree comes from saveState and so covers parameters
    // and layout together.
    explicit Snapshot (const OrvelProcessor& p)
        : live (p.saveState()), bank (p.bank), bankName (p.bankName), bankFile (p.bankFile),
          program (p.currentProgram), undo (p.randomUndoCount())
    {
        // Deep copies: the processor's own trees must not be shared with the snapshot.
        for (auto& entry : bank)
            entry = entry.createCopy();
    }

    // Compares the recorded fields one by one. Trees are compared with isEquivalentTo, so a tree
    // rebuilt with the same properties and children counts as unchanged.
    void expectSame (const OrvelProcessor& p) const
    {
        EXPECT_TRUE (p.saveState().isEquivalentTo (live));
        // ASSERT leaves this function on a size mismatch, so the loop below never indexes past the
        // shorter array.
        ASSERT_EQ (p.bank.size(), bank.size());
        for (int i = 0; i < bank.size(); ++i)
            EXPECT_TRUE (p.bank[i].isEquivalentTo (bank[i])) << "entry " << i;
        EXPECT_EQ (p.bankName, bankName);
        EXPECT_EQ (p.bankFile, bankFile);
        EXPECT_EQ (p.currentProgram, program);
        EXPECT_EQ (p.randomUndoCount(), undo);
    }

    // live is the processor's whole saveState tree; bank holds deep copies of every entry; program
    // and undo are the raw index and the randomUndoCount at capture time.
    juce::ValueTree live;
    juce::Array<juce::ValueTree> bank;
    juce::String bankName, bankFile;
    int program;
    int undo;
};

// Collects the normalised values in the order getParameters gives them, so two processors can be
// compared position by position.
std::vector<float> parameterValues (OrvelProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Checks the lengths first and stops on a mismatch. Each pair is then compared within 1e-6, and
// the failure names the index of the parameter that differs.
void expectSameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 1.0e-6f) << "parameter " << i;
}

// Moves every parameter away from its factory value and gives the layout
// content in every field, so a round trip has something to lose.
void scramble (OrvelProcessor& p, int seed)
{
    // A seeded generator gives the same values on every run, so seeds 3, 4 and 7 always produce
    // the same, distinct patches.
    juce::Random random (seed);
    for (auto* parameter : p.getParameters())
    {
        // Snapped, as a host or the editor would leave a toggle or a choice.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Going out to the parameter's own range and back snaps the random value to one the
        // parameter can hold. For a three-item choice, 0.4 becomes item 1 and then the normalised
        // value 0.5.
        const float value = ranged->convertFrom0to1 (random.nextFloat());
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
    }

    // Fixed values for slots 3 and 12, link 20, numDefs, colour 2 (its alpha 0x80), a three-point
    // path and loop bounds, so every kind of layout field differs from the factory patch.
    p.layout.insts[3] = { true, 2, 0, 0, 3 };
    p.layout.insts[12] = { true, 4, 0, 7, -1 };
    p.layout.links[20] = { true, 12, 3 };
    p.layout.numDefs = 7;
    p.layout.colours[2] = juce::Colour (0x80123456u);
    p.layout.path = { { 0.0f, 0.3f, 0.7f }, { 0.4f, 0.125f, 0.9f }, { 0.9f, 1.0f, 0.0f } };
    p.layout.loopStart = 0;
    p.layout.loopEnd = 2;
    // '&' and '<' must be escaped in XML, so the round trip also checks escaping;
    // RoundTripKeepsEveryPatch expects "Scrambled 3 & <friends>" back.
    p.layout.name = "Scrambled " + juce::String (seed) + " & <friends>";
    p.layoutChanged();
}

// An ASSERT inside a helper returns only from the helper, so a failed write is reported but the
// calling test carries on.
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

//==============================================================================
TEST (PatchBankTest, ProgramNamesShowTheLiveNameOfTheCurrentProgram)
{
    OrvelProcessor p;
    p.selectPatch (2);
    // For the current program the name is read from the live layout, not the stored entry: an edit
    // shows at once, and an empty live name shows as empty.
    p.layout.name = "Edited";
    EXPECT_EQ (p.getProgramName (2), "Edited");
    p.layout.name = {};
    EXPECT_EQ (p.getProgramName (2), "");
    EXPECT_EQ (p.getProgramName (3), "Vowel Drift");

    // A stored entry without a name property, and one without a Layout child at all, are both
    // named "Untitled".
    p.bank.getReference (4).getChildWithName ("Layout").removeProperty ("name", nullptr);
    EXPECT_EQ (p.getProgramName (4), "Untitled");
    p.bank.getReference (0).removeChild (p.bank[0].getChildWithName ("Layout"), nullptr);
    EXPECT_EQ (p.getProgramName (0), "Untitled");
    // With five programs, -1 and 5 are outside the bank and give an empty string.
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (5), "");

    // changeProgramName leaves the name as it was.
    p.changeProgramName (3, "Renamed");
    EXPECT_EQ (p.getProgramName (3), "Vowel Drift");
}

TEST (PatchBankTest, SelectingKeepsTheEditsOfThePatchLeftBehind)
{
    OrvelProcessor p;
    p.selectPatch (1);
    p.setParam ("master", 0.11f);
    p.layout.name = "Edited Init";

    // Choosing program 2 stores the live patch into entry 1 before loading entry 2, which is why
    // the edits come back when program 1 is chosen again.
    p.selectPatch (2);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.layout.name, "Glass Ring");
    EXPECT_NE (p.getParam ("master"), 0.11f);

    p.selectPatch (1);
    EXPECT_EQ (p.layout.name, "Edited Init");
    EXPECT_NEAR (p.getParam ("master"), 0.11f, 1e-6f);

    // The current program chosen again keeps what is being played, edits and
    // all, and they are stored when another program is chosen.
    p.setParam ("master", 0.5f);
    p.layout.name = "Scratch";
    // Choosing the current program loads nothing, so the unsaved 0.5 and "Scratch" stay live.
    p.selectPatch (1);
    EXPECT_EQ (p.layout.name, "Scratch");
    EXPECT_NEAR (p.getParam ("master"), 0.5f, 1e-6f);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    p.selectPatch (2);
    p.selectPatch (1);
    EXPECT_EQ (p.layout.name, "Scratch");
    EXPECT_NEAR (p.getParam ("master"), 0.5f, 1e-6f);

    // The live patch must not share its trees with the bank entry.
    p.setParam ("master", 0.9f);
    // 0.5 was stored when program 2 was chosen; setting 0.9 afterwards must not reach the stored
    // entry.
    EXPECT_NEAR ((float) p.bank[1].getChildWithName ("Params").getChildWithProperty ("id", "master")["value"], 0.5f,
                 1e-6f);
}

TEST (PatchBankTest, HostProgramChangesDropEditsAndIgnoreBadIndices)
{
    OrvelProcessor p;
    // setCurrentProgram, the host's call, does not store the live patch first, so "Lost" is
    // discarded when program 0 is chosen.
    p.setCurrentProgram (3);
    p.layout.name = "Lost";
    p.setCurrentProgram (0);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.layout.name, "Vowel Drift");

    // Indices 5, 7 and -1 lie outside a bank of five; neither the host call nor selectPatch may
    // change anything.
    const Snapshot before (p);
    p.setCurrentProgram (5);
    p.setCurrentProgram (-1);
    p.selectPatch (7);
    before.expectSame (p);
}

TEST (PatchBankTest, CopiesAreInsertedAfterTheCurrentProgram)
{
    OrvelProcessor p;
    // The copy of program 4 goes in at index 5 and becomes current. Entries 4 and 5 end up equal,
    // and the live value 0.3 keeps playing.
    p.selectPatch (4);
    p.setParam ("master", 0.3f);
    p.addPatchCopy();
    ASSERT_EQ (p.getNumPrograms(), 6);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_TRUE (p.bank[4].isEquivalentTo (p.bank[5]));
    EXPECT_NEAR (p.getParam ("master"), 0.3f, 1e-6f);

    p.selectPatch (1);
    // Copying program 1 inserts at 2, pushing Glass Ring from 2 to 3 and growing the bank from six
    // to seven.
    p.addPatchCopy();
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getProgramName (2), "Init");
    EXPECT_EQ (p.getProgramName (3), "Glass Ring");
    EXPECT_EQ (p.getNumPrograms(), 7);
}

TEST (PatchBankTest, RemovingNeverEmptiesTheBank)
{
    OrvelProcessor p;
    p.selectPatch (1);
    // Removing program 1 of five leaves its successor, Glass Ring, at the same index as the
    // current program.
    ASSERT_TRUE (p.removeCurrentPatch());
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.layout.name, "Glass Ring");

    p.selectPatch (3);
    // Removing the last program (3 of 4) makes the new last one, index 2, current.
    ASSERT_TRUE (p.removeCurrentPatch());
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.layout.name, "Vowel Drift");

    // Two more removals leave only Init Morph. The last program is then refused, and the Snapshot
    // shows nothing changed.
    ASSERT_TRUE (p.removeCurrentPatch());
    ASSERT_TRUE (p.removeCurrentPatch());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.layout.name, "Init Morph");

    const Snapshot single (p);
    EXPECT_FALSE (p.removeCurrentPatch());
    single.expectSame (p);
}

TEST (PatchBankTest, UndoListKeepsTheThirtyNewestStates)
{
    OrvelProcessor p;
    // Thirty-one pushes, each taken with master at i/100; only the newest thirty, 0.01 to 0.30,
    // are kept.
    for (int i = 0; i < 31; ++i)
    {
        p.setParam ("master", (float) i / 100.0f);
        p.pushRandomUndo();
    }
    EXPECT_EQ (p.randomUndoCount(), 30);

    const auto bankBefore = Snapshot (p);
    // Each undo replaces the live edit of 0.99 with the next older state, from 0.30 down to 0.01.
    // A thirty-first undo finds the list empty.
    for (int i = 30; i >= 1; --i)
    {
        p.setParam ("master", 0.99f);
        ASSERT_TRUE (p.undoRandom());
        EXPECT_NEAR (p.getParam ("master"), (float) i / 100.0f, 1e-6f);
    }
    EXPECT_FALSE (p.undoRandom());
    // Every entry belongs to the same program, so undoing them all neither removes programs nor
    // changes the current one.
    EXPECT_EQ (p.bank.size(), bankBefore.bank.size());
    EXPECT_EQ (p.currentProgram, bankBefore.program);
}

// A random patch made on one program and stored there on the way to another
// is undone in its own program: the player is taken back to it, the program
// left keeps its edits, and no program is written over with another's patch.
TEST (PatchBankTest, UndoPutsThePatchBackInTheProgramItCameFrom)
{
    OrvelProcessor p;
    // pushRandomUndo records the state before the random patch, so the undo must bring back
    // exactly this tree.
    const auto initMorph = p.saveState();
    p.pushRandomUndo();
    p.setParam ("master", 0.11f); // the random patch
    p.layout.name = "Random";
    // Leaving program 0 stores the random patch ("Random", 0.11) into entry 0. Program 2 is then
    // edited while the entry still refers to program 0.
    p.selectPatch (1);
    p.selectPatch (2);
    p.setParam ("master", 0.66f); // an edit of Glass Ring

    // The undo goes back to program 0 and restores its state, and the entry is used up.
    ASSERT_TRUE (p.undoRandom());
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.saveState().isEquivalentTo (initMorph));
    EXPECT_EQ (p.randomUndoCount(), 0);

    // Glass Ring's 0.66 was stored when the undo left program 2, so it is still there when the
    // program is chosen again.
    p.selectPatch (2);
    EXPECT_NEAR (p.getParam ("master"), 0.66f, 1e-6f);
    // Entry 0 now holds the restored Init Morph rather than the random patch, and every other
    // program keeps its factory name.
    EXPECT_TRUE (p.bank[0].isEquivalentTo (initMorph));
    const char* names[] { "Init Morph", "Init", "Glass Ring", "Vowel Drift", "Pulse Steps" };
    ASSERT_EQ (p.getNumPrograms(), (int) std::size (names));
    for (int i = 0; i < p.getNumPrograms(); ++i)
        EXPECT_EQ (p.patchName (i), names[i]);
}

// An entry follows its program when patches are added or removed before it,
// and goes with its program or its bank; a save keeps the bank it saves.
TEST (PatchBankTest, UndoEntriesFollowTheirProgramAndGoWithItOrItsBank)
{
    using Change = std::function<void (OrvelProcessor&, const TempFolder&)>;
    // Builds a Change that prepares a second processor, takes its state with getStateInformation
    // and restores it into p, as a host would.
    const auto hostState = [] (const std::function<void (OrvelProcessor&)>& prepare) -> Change
    {
        return [prepare] (OrvelProcessor& p, const TempFolder&)
        {
            OrvelProcessor other;
            prepare (other);
            juce::MemoryBlock state;
            other.getStateInformation (state);
            p.setStateInformation (state.getData(), (int) state.getSize());
        };
    };
    struct Case
    {
        const char* change;
        Change apply;
        int program; // where the undo lands; -1 when the entry is gone
    };
    // Each case starts with an entry on program 2 holding master 0.11. A copy of program 0 goes in
    // at 1 and moves the entry to 3. A copy of program 3 goes in at 4 and leaves it at 2. Removing
    // program 1 moves it to 1.
    const Case cases[] {
        { "copy before it", [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (0); p.addPatchCopy(); }, 3 },
        { "copy after it", [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (3); p.addPatchCopy(); }, 2 },
        { "removal before it", [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (1); p.removeCurrentPatch(); }, 1 },
        { "its program removed", [] (OrvelProcessor& p, const TempFolder&) { p.removeCurrentPatch(); }, -1 },
        { "bank saved", [] (OrvelProcessor& p, const TempFolder& t) { p.saveBankFile (t.file ("Saved.ovbank")); }, 2 },
        { "factory bank loaded", [] (OrvelProcessor& p, const TempFolder&) { p.loadFactoryBank(); }, -1 },
        { "bank file loaded",
          [] (OrvelProcessor& p, const TempFolder& t)
          {
              // Loading a bank, even the file just saved, replaces the bank and drops its entries,
              // while saving alone keeps them.
              ASSERT_TRUE (p.saveBankFile (t.file ("Saved.ovbank")));
              ASSERT_TRUE (p.loadBankFile (t.file ("Saved.ovbank")));
          },
          -1 },
        { "host state of the same bank", hostState ([] (OrvelProcessor& o) { o.selectPatch (4); }), 2 },
        { "host state of another bank", hostState ([] (OrvelProcessor& o) { o.addPatchCopy(); }), -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        // A fresh folder and processor for each case, so files and undo entries from one case
        // never reach the next.
        TempFolder temp;
        OrvelProcessor p;
        p.selectPatch (2);
        p.setParam ("master", 0.11f);
        p.pushRandomUndo();
        p.setParam ("master", 0.77f); // the random patch

        c.apply (p, temp);
        // When the entry is gone, the undo must be refused and leave every field as the Snapshot
        // found it.
        if (c.program < 0)
        {
            EXPECT_EQ (p.randomUndoCount(), 0);
            const Snapshot before (p);
            EXPECT_FALSE (p.undoRandom());
            before.expectSame (p);
            continue;
        }
        EXPECT_EQ (p.randomUndoCount(), 1);
        // The undo lands on the program the entry followed and brings back Glass Ring with its
        // 0.11.
        ASSERT_TRUE (p.undoRandom());
        EXPECT_EQ (p.getCurrentProgram(), c.program);
        EXPECT_EQ (p.layout.name, "Glass Ring");
        EXPECT_NEAR (p.getParam ("master"), 0.11f, 1e-6f);
    }
}

TEST (PatchBankTest, LoadingTheFactoryBankStartsOver)
{
    OrvelProcessor p;
    p.selectPatch (2);
    p.addPatchCopy();
    // bankName and bankFile are public members, set directly so the test can show that loading the
    // factory bank clears them.
    p.bankName = "Mine";
    p.bankFile = "/somewhere/Mine.ovbank";
    p.loadFactoryBank();
    EXPECT_EQ (p.getNumPrograms(), 5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.bankName, "Factory");
    EXPECT_TRUE (p.bankFile.isEmpty());
    EXPECT_EQ (p.layout.name, "Init Morph");
}

//==============================================================================
TEST (PatchFileTest, RoundTripKeepsEveryParameterAndTheLayout)
{
    TempFolder temp;
    OrvelProcessor p;
    scramble (p, 7);
    const auto values = parameterValues (p);
    const auto layoutTree = p.layout.toTree();
    const auto file = temp.file ("Scrambled.orvel");
    ASSERT_TRUE (p.savePatchFile (file));

    OrvelProcessor q;
    // q is on program 3 before the load, to show that a patch file replaces only the live patch.
    q.selectPatch (3);
    ASSERT_TRUE (q.loadPatchFile (file));
    expectSameValues (parameterValues (q), values);
    EXPECT_TRUE (q.layout.toTree().isEquivalentTo (layoutTree));

    // Only the live patch changes: the bank and the program stay.
    EXPECT_EQ (q.getCurrentProgram(), 3);
    EXPECT_EQ (q.getProgramName (4), "Pulse Steps");
    EXPECT_EQ (q.bankName, "Factory");
}

TEST (PatchFileTest, WritesUtf8XmlWithCrLfLinesWrappedAt60)
{
    TempFolder temp;
    OrvelProcessor p;
    const auto file = temp.file ("Init Morph.orvel");
    ASSERT_TRUE (p.savePatchFile (file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The XML header, a blank line, then elements indented by two spaces per level, every line
    // ended with CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Orvel version=\"1\">\r\n"
                                  "  <Params>\r\n    <PARAM id=\""))
        << text.substring (0, 200);
    EXPECT_TRUE (text.endsWith ("</Orvel>\r\n"));
    // With every CR LF pair removed no '\n' may remain, so no line ends with LF alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // bankFile and program belong to the host state; a patch file holds neither.
    EXPECT_FALSE (text.contains ("bankFile"));
    EXPECT_FALSE (text.contains ("program="));

    // The layout's attributes run past 60 characters, so the next ones wrap
    // onto a line indented under the first attribute.
    EXPECT_TRUE (text.contains ("  <Layout name=\"Init Morph\" numDefs=\"6\" loopStart=\"-1\" loopEnd=\"-1\""
                                " colour0=\"ff8b6cff\"\r\n          colour1=\"ff19c9b6\" colour2"))
        << text.fromFirstOccurrenceOf ("<Layout", true, false).substring (0, 200);
    EXPECT_TRUE (text.contains ("    <Inst slot=\"0\" def=\"2\" col=\"1\" row=\"1\" out=\"-1\"/>\r\n"));
}

TEST (PatchFileTest, EmptyPatchNameTakesTheFileNameAndAnyVersionLoads)
{
    TempFolder temp;
    OrvelProcessor p;
    p.selectPatch (2);
    p.layout.name = {};
    const auto file = temp.file ("Nameless One.orvel");
    ASSERT_TRUE (p.savePatchFile (file));
    // The version is raised to 99 to show the version attribute does not stop a load.
    writeText (file, file.loadFileAsString().replace ("<Orvel version=\"1\">", "<Orvel version=\"99\">"));

    OrvelProcessor q;
    ASSERT_TRUE (q.loadPatchFile (file));
    // An empty name is replaced by the file name without its extension; numDefs 4 comes from
    // program 2's layout, so the rest of the patch came through too.
    EXPECT_EQ (q.layout.name, "Nameless One");
    EXPECT_EQ (q.layout.numDefs, 4);
}

// A name may hold characters XML forbids (pasted, or taken from a file name):
// they are left out of what is saved, so the file or host state stays one the
// reader takes, and saving it again changes nothing.
TEST (PatchFileTest, CharactersXmlForbidsAreLeftOutOfEverySave)
{
    TempFolder temp;
    OrvelProcessor p;
    juce::String name ("Bell");
    // Two control characters, a lone surrogate and the two noncharacters 0xfffe and 0xffff, none
    // of which XML 1.0 allows in text.
    for (const juce::juce_wchar c : { 0x1, 0x1f, 0xd800, 0xfffe, 0xffff })
        name += juce::String::charToString (c);
    name += "\t\xe2\x82\xac"; // tab and euro sign stay
    p.layout.name = name;
    const juce::String kept = juce::String::fromUTF8 ("Bell\t\xe2\x82\xac");

    const auto patchFile = temp.file ("Bell.orvel");
    ASSERT_TRUE (p.savePatchFile (patchFile));
    OrvelProcessor fromPatch;
    ASSERT_TRUE (fromPatch.loadPatchFile (patchFile));
    EXPECT_EQ (fromPatch.layout.name, kept);
    const auto again = temp.file ("Again.orvel");
    ASSERT_TRUE (fromPatch.savePatchFile (again));
    // The name read back no longer holds the left-out characters, so a second save writes the same
    // text.
    EXPECT_EQ (again.loadFileAsString(), patchFile.loadFileAsString());

    const auto bankFile = temp.file ("Bells.ovbank");
    ASSERT_TRUE (p.saveBankFile (bankFile));
    OrvelProcessor fromBank;
    ASSERT_TRUE (fromBank.loadBankFile (bankFile));
    EXPECT_EQ (fromBank.getProgramName (0), kept);

    // The host state takes the same path as the files: the restored name holds only the kept
    // characters.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    OrvelProcessor fromState;
    fromState.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (fromState.layout.name, kept);
}

// A file is read as the bytes it holds. One that is not UTF-8 is refused
// whole, as a host state is, where decoding it another way loaded it as
// garbled text; a valid one loads exactly, with or without a byte order mark.
TEST (PatchFileTest, FilesThatAreNotUtf8AreRefusedWhole)
{
    TempFolder temp;
    OrvelProcessor p;
    // "@@" is a marker; each case swaps it for its own bytes in the saved text.
    p.layout.name = juce::String::fromUTF8 ("Caf\xc3\xa9@@");
    const auto bytesOf = [] (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        return std::string ((const char*) data.getData(), data.getSize());
    };
    ASSERT_TRUE (p.savePatchFile (temp.file ("saved.orvel")));
    ASSERT_TRUE (p.saveBankFile (temp.file ("saved.ovbank")));
    // Index 0 holds the saved patch file, index 1 the saved bank file.
    const std::string saved[] { bytesOf (temp.file ("saved.orvel")), bytesOf (temp.file ("saved.ovbank")) };

    using Make = std::function<std::string (const std::string&)>;
    // The saved file with its name's marker replaced by `bytes`.
    const auto naming = [] (std::string bytes) -> Make
    {
        return [bytes] (const std::string& file)
        {
            auto changed = file;
            return changed.replace (changed.find ("@@"), 2, bytes);
        };
    };
    // Re-encodes the whole file as UTF-16 behind the matching byte order mark. '<' (0x3c) becomes
    // 00 3C big-endian and 3C 00 little-endian.
    const auto utf16 = [] (bool bigEndian) -> Make
    {
        return [bigEndian] (const std::string& file)
        {
            std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
            // Every character of these files is below U+10000: one unit each.
            for (auto c = juce::CharPointer_UTF8 (file.c_str()); ! c.isEmpty();)
            {
                const auto unit = (unsigned) c.getAndAdvance();
                const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
                out += bigEndian ? std::string { high, low } : std::string { low, high };
            }
            return out;
        };
    };
    struct Case
    {
        const char* what;
        Make make;
        bool loads;
    };
    // Each invalid case differs from the valid file only in the marker's bytes, so refusing it can
    // only come from the encoding. Only "as saved" and the UTF-8 byte order mark must load.
    const Case cases[] {
        { "lone continuation byte", naming ("\x80"), false },
        { "byte 0xff", naming ("\xff"), false },
        { "Latin-1", naming ("\xe9"), false },
        { "cut short", naming ("\xe2\x82"), false },
        { "past U+10FFFF", naming ("\xf4\x90\x80\x80"), false },
        { "five bytes", naming ("\xf8\x88\x80\x80\x80"), false },
        { "zero byte", naming (std::string (1, '\0')), false },
        { "UTF-16 little-endian", utf16 (false), false },
        { "UTF-16 big-endian", utf16 (true), false },
        { "as saved", naming (""), true },
        { "byte order mark", [naming] (const std::string& file) { return "\xef\xbb\xbf" + naming ("") (file); }, true },
    };
    // Taken once: every refused case, patch and bank alike, must leave p exactly as it was.
    const Snapshot before (p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto patch = temp.file ("patch.orvel"), bank = temp.file ("bank.ovbank");
        const auto patchBytes = c.make (saved[0]), bankBytes = c.make (saved[1]);
        ASSERT_TRUE (patch.replaceWithData (patchBytes.data(), patchBytes.size()));
        ASSERT_TRUE (bank.replaceWithData (bankBytes.data(), bankBytes.size()));
        if (! c.loads)
        {
            EXPECT_FALSE (p.loadPatchFile (patch));
            EXPECT_FALSE (p.loadBankFile (bank));
            before.expectSame (p);
            continue;
        }
        // Valid files are loaded into another processor, so p stays at the Snapshot for the cases
        // that follow.
        OrvelProcessor other;
        ASSERT_TRUE (other.loadPatchFile (patch));
        // The marker is gone, so the name is the saved one without it, both live and as program 0
        // of the bank.
        EXPECT_EQ (other.layout.name, juce::String::fromUTF8 ("Caf\xc3\xa9"));
        ASSERT_TRUE (other.loadBankFile (bank));
        EXPECT_EQ (other.getProgramName (0), juce::String::fromUTF8 ("Caf\xc3\xa9"));
    }
}

// JUCE's number reader gathers an exponent's digits in an int, so a long
// exponent wrapped round (undefined behaviour) and 5e-4294967297 read as 0.5.
// Wherever outside text holds a number, it reads as the number it writes.
TEST (PatchFileTest, NumbersWithHugeExponentsReadAsTheyAreWritten)
{
    TempFolder temp;
    OrvelProcessor p;
    // A one-point path, so there is a Point element whose x can be overwritten.
    p.layout.path = { { 0.0f, 0.5f, 0.5f } };
    auto tree = p.saveState();
    tree.getChildWithName ("Params").getChildWithProperty ("id", "master").setProperty ("value", "5e-4294967297", nullptr);
    tree.getChildWithName ("Layout").getChildWithName ("Point").setProperty ("x", "5e-4294967297", nullptr);
    const auto file = temp.file ("Huge.orvel");
    writeText (file, tree.createXml()->toString());

    OrvelProcessor fromFile;
    ASSERT_TRUE (fromFile.loadPatchFile (file));
    // An exponent far below zero must give 0, both for a parameter and for a layout point.
    EXPECT_EQ (fromFile.getParam ("master"), 0.0f);
    ASSERT_EQ (fromFile.layout.path.size(), 1u);
    EXPECT_EQ (fromFile.layout.path[0].x, 0.0f);

    // Past every program: the last one.
    tree.setProperty ("program", "2e4294967296", nullptr);
    juce::MemoryBlock state;
    // copyXmlToBinary wraps the XML in the binary form setStateInformation reads, as a host would
    // pass it.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), state);
    OrvelProcessor fromState;
    fromState.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (fromState.getCurrentProgram(), fromState.getNumPrograms() - 1);
    EXPECT_EQ (fromState.getParam ("master"), 0.0f);
}

TEST (PatchFileTest, RejectedFilesChangeNothing)
{
    TempFolder temp;
    OrvelProcessor p;
    const auto bankFile = temp.file ("A bank.ovbank");
    // The bank is saved while the processor is still factory-fresh, so it can later be offered as
    // a patch file.
    ASSERT_TRUE (p.saveBankFile (bankFile));
    p.selectPatch (3);
    p.setParam ("master", 0.42f);

    // An unclosed element, a wrong root, a root differing only in case, an empty file, a
    // self-referring entity, a repeated attribute, a folder and a file that does not exist.
    writeText (temp.file ("broken.orvel"), "<?xml version=\"1.0\"?><Orvel version=\"1\"><Params>");
    writeText (temp.file ("other.orvel"), "<Other version=\"1\"><Layout name=\"X\"/></Other>");
    writeText (temp.file ("lower.orvel"), "<orvel version=\"1\"><Layout name=\"X\"/></orvel>");
    writeText (temp.file ("empty.orvel"), "");
    writeText (temp.file ("entity.orvel"),
               juce::String (selfReferringEntity) + "<Orvel version=\"1\"><Layout name=\"&a;\"/></Orvel>");
    writeText (temp.file ("repeated.orvel"),
               juce::String ("<Orvel version=\"1\"><Params>") + OV::Test::repeatedValue + "</Params></Orvel>");
    temp.file ("folder.orvel").createDirectory();
    juce::StringArray names { "broken.orvel", "other.orvel", "lower.orvel",   "empty.orvel",
                              "entity.orvel", "repeated.orvel", "folder.orvel", "missing.orvel" };
    // Each instruction text gets a file named after its index in names, so every name stays
    // unique.
    for (const auto* text : OV::Test::instructionsFollowedByText)
    {
        names.add ("instruction " + juce::String (names.size()) + ".orvel");
        writeText (temp.file (names[names.size() - 1]), text);
    }

    const Snapshot before (p);
    for (const auto& name : names)
    {
        EXPECT_FALSE (p.loadPatchFile (temp.file (name))) << name;
        before.expectSame (p);
    }
    // A bank file is not a patch file.
    EXPECT_FALSE (p.loadPatchFile (bankFile));
    before.expectSame (p);
}

//==============================================================================
TEST (BankFileTest, RoundTripKeepsEveryPatch)
{
    TempFolder temp;
    OrvelProcessor p;
    p.selectPatch (1);
    // Program 1 is scrambled with seed 3, then its copy at index 2 with seed 4, giving six
    // programs.
    scramble (p, 3);
    p.addPatchCopy();
    scramble (p, 4);
    std::vector<std::vector<float>> values;
    std::vector<juce::ValueTree> layouts;
    const auto file = temp.file ("Round trip.ovbank");
    // Saving first stores the live edits into the bank; the expected values are then read by
    // selecting each program in turn.
    ASSERT_TRUE (p.saveBankFile (file));
    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        p.selectPatch (i);
        values.push_back (parameterValues (p));
        layouts.push_back (p.layout.toTree());
    }

    OrvelProcessor q;
    ASSERT_TRUE (q.loadBankFile (file));
    // The bank takes its name from the file name without its extension, and loading starts again
    // at program 0.
    EXPECT_EQ (q.bankName, "Round trip");
    EXPECT_EQ (q.bankFile, file.getFullPathName());
    EXPECT_EQ (q.getCurrentProgram(), 0);
    ASSERT_EQ (q.getNumPrograms(), 6);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        q.selectPatch (i);
        expectSameValues (parameterValues (q), values[(size_t) i]);
        EXPECT_TRUE (q.layout.toTree().isEquivalentTo (layouts[(size_t) i]));
    }
    EXPECT_EQ (q.getProgramName (1), "Scrambled 3 & <friends>");
}

TEST (BankFileTest, SavingStoresTheLiveEditsAndNamesTheBankAfterTheFile)
{
    TempFolder temp;
    OrvelProcessor p;
    p.selectPatch (2);
    p.layout.name = "Glassier";
    const auto file = temp.file ("My bank.ovbank");
    ASSERT_TRUE (p.saveBankFile (file));
    EXPECT_EQ (p.bankName, "My bank");
    EXPECT_EQ (p.bankFile, file.getFullPathName());
    // The save stores the live name into entry 2.
    EXPECT_EQ (p.getProgramName (2), "Glassier");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<OrvelBank version=\"1\" name=\"My bank\">\r\n  <Orvel version=\"1\">\r\n"))
        << text.substring (0, 200);
    // "Glassier" occurs only once, so the file holds the stored entries and no separate copy of
    // the live patch.
    EXPECT_EQ (text.indexOf ("Glassier"), text.lastIndexOf ("Glassier"));
    int patches = 0;
    // Counts "<Orvel " with its space, so "<OrvelBank" is never counted; five patches are
    // expected.
    for (int i = text.indexOf ("<Orvel "); i >= 0; i = text.indexOf (i + 1, "<Orvel "))
        ++patches;
    EXPECT_EQ (patches, 5);
}

TEST (BankFileTest, ReadsOnlyThePatchesAndFallsBackToTheFileName)
{
    TempFolder temp;
    OrvelProcessor source;
    const auto patch = source.saveState().createXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    const auto file = temp.file ("Two of them.ovbank");
    // Only children named exactly Orvel count: Note, Orvel2 and the lowercase orvel are skipped,
    // leaving two. The root has no name attribute, so the file name is used.
    writeText (file, "<OrvelBank version=\"7\"><Note text=\"skip me\"/>" + patch + "<Orvel2/>" + patch
                         + "<orvel/></OrvelBank>");

    OrvelProcessor p;
    ASSERT_TRUE (p.loadBankFile (file));
    EXPECT_EQ (p.getNumPrograms(), 2);
    EXPECT_EQ (p.bankName, "Two of them");
    EXPECT_EQ (p.getProgramName (1), "Init Morph");
}

TEST (BankFileTest, RejectedFilesChangeNothing)
{
    TempFolder temp;
    OrvelProcessor source;
    const auto patch = source.saveState().createXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    // No patch inside, a wrong root, a bare patch, an unclosed bank, binary text, an entity,
    // unclosed nesting, a repeated attribute, a folder and a missing file.
    writeText (temp.file ("no patches.ovbank"), "<OrvelBank version=\"1\" name=\"Empty\"><Other/></OrvelBank>");
    writeText (temp.file ("wrong root.ovbank"), "<Bank version=\"1\" name=\"Wrong\">" + patch + "</Bank>");
    writeText (temp.file ("patch.ovbank"), patch);
    writeText (temp.file ("broken.ovbank"), "<OrvelBank name=\"Broken\">" + patch);
    writeText (temp.file ("binary.ovbank"), juce::String::repeatedString ("\x01\x02", 100));
    writeText (temp.file ("entity.ovbank"),
               juce::String (selfReferringEntity) + "<OrvelBank name=\"&a;\">" + patch + "</OrvelBank>");
    writeText (temp.file ("nested.ovbank"),
               "<OrvelBank>" + patch + juce::String::repeatedString ("<Orvel>", 200000) + "</OrvelBank>");
    writeText (temp.file ("repeated.ovbank"), "<OrvelBank>" + patch + "<Orvel version=\"1\"><Params>"
                                                  + OV::Test::repeatedValue + "</Params></Orvel></OrvelBank>");
    temp.file ("folder.ovbank").createDirectory();
    juce::StringArray names { "no patches.ovbank", "wrong root.ovbank", "patch.ovbank",    "broken.ovbank",
                              "binary.ovbank",     "entity.ovbank",     "nested.ovbank",   "repeated.ovbank",
                              "folder.ovbank",     "missing.ovbank" };
    // Each also after a whole patch, so the reader has built something first.
    for (const auto* text : OV::Test::instructionsFollowedByText)
        for (const auto& prefix : { juce::String(), "<OrvelBank>" + patch })
        {
            // Each instruction text is tried alone and again after an opened bank holding one
            // whole patch.
            names.add ("instruction " + juce::String (names.size()) + ".ovbank");
            writeText (temp.file (names[names.size() - 1]), prefix + text);
        }

    // A copied program and a live edit, so the Snapshot holds more than the factory state.
    OrvelProcessor p;
    p.selectPatch (2);
    p.addPatchCopy();
    p.setParam ("master", 0.33f);
    const Snapshot before (p);
    for (const auto& name : names)
    {
        EXPECT_FALSE (p.loadBankFile (temp.file (name))) << name;
        before.expectSame (p);
    }
}

TEST (BankFileTest, ReadBankNamesWhateverItParses)
{
    TempFolder temp;
    OrvelProcessor p;
    writeText (temp.file ("named.xml"), "<Bank name=\"Given\"/>");
    writeText (temp.file ("broken.xml"), "OrvelBank name=Broken");

    juce::String name = "untouched";
    // readBank returns no patches for either file. A root that is not OrvelBank still has its name
    // attribute read into name; a file that does not parse leaves name as it was.
    EXPECT_TRUE (p.readBank (temp.file ("named.xml"), name).isEmpty());
    EXPECT_EQ (name, "Given");
    name = "untouched";
    EXPECT_TRUE (p.readBank (temp.file ("broken.xml"), name).isEmpty());
    EXPECT_EQ (name, "untouched");
}

TEST (BankFileTest, FailedSaveKeepsTheOldFileAndTheBanksIdentity)
{
    TempFolder temp;
    OrvelProcessor p;

    const auto file = temp.file ("Old.ovbank");
    const juce::String oldText = "<OrvelBank name=\"old\"/>";
    ASSERT_TRUE (file.replaceWithText (oldText));

    // A name so long that the file would be larger than a bank may be, which
    // fails the save whatever the permissions of the user running the test.
    const auto edited = juce::String::repeatedString ("Edited ", (int) (OrvelProcessor::maxBankBytes / 7) + 1);
    // The seven-character "Edited " is repeated once more than maxBankBytes / 7 times, so the name
    // alone is longer than the bound: for a bound of 1000, 143 copies make 1001 characters.
    p.selectPatch (1);
    p.layout.name = edited;
    EXPECT_FALSE (p.saveBankFile (file));
    EXPECT_EQ (file.loadFileAsString(), oldText);
    EXPECT_EQ (p.bankName, "Factory");
    EXPECT_TRUE (p.bankFile.isEmpty());
    // The edit was stored into the bank before the write was tried.
    EXPECT_EQ (p.getProgramName (1), edited);

    // The same over-long name makes a patch save fail too, and the old file keeps its text.
    EXPECT_FALSE (p.savePatchFile (file));
    EXPECT_EQ (file.loadFileAsString(), oldText);

    // A folder that does not exist cannot be written to either.
    EXPECT_FALSE (p.saveBankFile (temp.file ("missing/bank.ovbank")));
    // A failed save leaves the bank's name as it was.
    EXPECT_EQ (p.bankName, "Factory");
}

TEST (BankFileTest, UserFolderIsOrvelInDocuments)
{
    // The user folder is a child named "Orvel" of the platform's documents folder.
    EXPECT_EQ (OrvelProcessor::userFolder(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Orvel"));
}

#if ! JUCE_WINDOWS
TEST (BankFileTest, APipeIsNotReadAndDoesNotBlock)
{
    TempFolder temp;
    const auto pipe = temp.file ("pipe.ovbank");
    // Opening a FIFO for reading waits until a writer appears, so if a load opened it this test
    // would hang instead of failing; both loads must return false at once.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    OrvelProcessor p;
    const Snapshot before (p);
    EXPECT_FALSE (p.loadBankFile (pipe));
    EXPECT_FALSE (p.loadPatchFile (pipe));
    before.expectSame (p);
}
#endif

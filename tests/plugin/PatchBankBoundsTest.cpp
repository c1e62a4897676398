#include "plugin/PluginProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using OV::Test::TempFolder;

// currentProgram is a plain member: a copy made while it points outside the
// bank lands at the nearest end instead of overflowing the index.
TEST (PatchBankBounds, CopyWithTheProgramOutsideTheBank)
{
    struct Case
    {
        int program;
        bool atEnd;
    };
    for (const auto c : { Case { std::numeric_limits<int>::max(), true },
                          Case { 1000, true },
                          Case { -1, false },
                          Case { std::numeric_limits<int>::min(), false } })
    {
        OrvelProcessor p;
        const int before = p.getNumPrograms();
        p.currentProgram = c.program;
        p.addPatchCopy();
        ASSERT_EQ (p.getNumPrograms(), before + 1) << c.program;
        EXPECT_EQ (p.getCurrentProgram(), c.atEnd ? before : 0) << c.program;
    }
}

namespace
{
// A bank of the given size, its entries copies of the factory patches.
void fillBank (OrvelProcessor& p, int size)
{
    while (p.bank.size() < size)
        p.bank.add (p.bank[p.bank.size() % 5].createCopy());
}
} // namespace

// What Orvel saves it must load again: the largest bank it writes loads, and
// one it could not load back is refused before anything is written.
TEST (PatchBankBounds, BanksAtTheBoundRoundTripAndLargerOnesAreNeitherSavedNorLoaded)
{
    TempFolder temp;
    OrvelProcessor p;
    fillBank (p, OrvelProcessor::maxBankPatches - 1);
    p.addPatchCopy();
    ASSERT_EQ (p.getNumPrograms(), OrvelProcessor::maxBankPatches);
    p.addPatchCopy();
    EXPECT_EQ (p.getNumPrograms(), OrvelProcessor::maxBankPatches);

    const auto largest = temp.file ("Largest.ovbank");
    ASSERT_TRUE (p.saveBankFile (largest));
    EXPECT_LE (largest.getSize(), OrvelProcessor::maxBankBytes);
    OrvelProcessor q;
    ASSERT_TRUE (q.loadBankFile (largest));
    EXPECT_EQ (q.getNumPrograms(), OrvelProcessor::maxBankPatches);

    // One patch more, or a patch whose name makes the file too large: refused,
    // with the bank keeping its old identity and no file appearing.
    const auto patchText = q.bank[0].createXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    fillBank (p, OrvelProcessor::maxBankPatches + 1);
    OrvelProcessor named;
    named.layout.name = juce::String::repeatedString ("n", (int) OrvelProcessor::maxBankBytes);
    for (auto* saver : { &p, &named })
    {
        const auto tooLarge = temp.file ("Too large.ovbank");
        EXPECT_FALSE (saver->saveBankFile (tooLarge));
        EXPECT_FALSE (tooLarge.exists());
        EXPECT_NE (saver->bankName, "Too large");
    }
    EXPECT_FALSE (named.savePatchFile (temp.file ("Too large.orvel")));
    EXPECT_FALSE (temp.file ("Too large.orvel").exists());

    // Files over either bound, as another program might write them.
    const auto tooMany = temp.file ("Too many.ovbank");
    ASSERT_TRUE (tooMany.replaceWithText (
        "<OrvelBank>" + juce::String::repeatedString (patchText, OrvelProcessor::maxBankPatches + 1) + "</OrvelBank>"));
    const auto tooBig = temp.file ("Too big.ovbank");
    ASSERT_TRUE (tooBig.replaceWithText ("<OrvelBank>" + patchText + "<!--"
                                         + juce::String::repeatedString (" ", (int) OrvelProcessor::maxBankBytes)
                                         + "--></OrvelBank>"));
    const auto before = q.bank;
    for (const auto& file : { tooMany, tooBig })
    {
        EXPECT_FALSE (q.loadBankFile (file)) << file.getFileName();
        EXPECT_EQ (q.bank, before);
        EXPECT_EQ (q.bankFile, largest.getFullPathName());
    }
}

namespace
{
// Saves the live patch (or the bank) with a name that makes the file take
// exactly the most a file may take. Once a name is longer than a line, each
// letter more takes one byte more.
void saveAtTheBound (OrvelProcessor& p, const juce::File& file, bool bank)
{
    p.layout.name = juce::String::repeatedString ("n", 100);
    ASSERT_TRUE (bank ? p.saveBankFile (file) : p.savePatchFile (file));
    p.layout.name = juce::String::repeatedString ("n", (int) (100 + OrvelProcessor::maxBankBytes - file.getSize()));
    ASSERT_TRUE (bank ? p.saveBankFile (file) : p.savePatchFile (file));
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data));
    return data;
}
} // namespace

// The bound holds for a file as Orvel writes it, when it loads and when it
// saves, so a file of the largest size Orvel writes loads and saves again as
// it was. One as large written otherwise, which written back would take more
// (line ends of one byte, characters Orvel writes as references), is refused
// when it is loaded, not when it is saved.
TEST (PatchBankBounds, WhatLoadsAtTheBoundSavesAgain)
{
    TempFolder temp;
    for (const bool bank : { false, true })
    {
        SCOPED_TRACE (bank ? "bank" : "patch");
        const auto file = temp.file (bank ? "Bound.ovbank" : "Bound.orvel");
        {
            OrvelProcessor p;
            saveAtTheBound (p, file, bank);
        }
        ASSERT_EQ (file.getSize(), OrvelProcessor::maxBankBytes);
        const auto written = bytesOf (file);

        OrvelProcessor q;
        ASSERT_TRUE (bank ? q.loadBankFile (file) : q.loadPatchFile (file));
        ASSERT_EQ (bank ? q.trySaveBankFile (file) : q.trySavePatchFile (file), OrvelProcessor::FileProblem::none);
        EXPECT_TRUE (bytesOf (file) == written);

        // The same size with one-byte line ends, and with a name of 'é' as it
        // is rather than as a reference: each takes more written back.
        const std::string text ((const char*) written.getData(), written.getSize());
        std::string padded;
        for (const char c : text)
            if (c != '\r')
                padded += c;
        const auto name = text.find ("\"nnnn");
        ASSERT_NE (name, std::string::npos);
        padded.insert (padded.find ("\"nnnn") + 1, text.size() - padded.size(), 'n');
        std::string accented = text;
        for (size_t i = 0; i < 32; ++i)
            accented.replace (name + 1 + 2 * i, 2, "\xc3\xa9");
        for (const auto& other : { padded, accented })
        {
            const auto otherFile = temp.file (bank ? "Other.ovbank" : "Other.orvel");
            ASSERT_TRUE (otherFile.replaceWithData (other.data(), other.size()));
            ASSERT_EQ (otherFile.getSize(), OrvelProcessor::maxBankBytes);
            OrvelProcessor r;
            const auto before = r.saveState();
            EXPECT_EQ (bank ? r.tryLoadBankFile (otherFile) : r.tryLoadPatchFile (otherFile), OrvelProcessor::FileProblem::tooLarge);
            EXPECT_TRUE (r.saveState().isEquivalentTo (before));
            EXPECT_EQ (r.bankName, "Factory");
        }
    }
}

#include "plugin/PluginProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>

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

#include "plugin/XmlText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
const char* const pieces[] {
    "x", " ", "\r\n", "caf\xc3\xa9", "&amp;", "&#65;", "&#x42;", "&bad;", "&", "<!-- c -->", "<![CDATA[ <z> ]]>",
    "<?note?>", "<?" "?>", "<?xml version=\"1.0\"?>", "<!DOCTYPE a>", "<", ">", "/", "=", "\"", "'", "?", "]]>", "-->",
};
constexpr int numPieces = (int) (sizeof (pieces) / sizeof (pieces[0]));

const char* piece (juce::Random& random) { return pieces[random.nextInt (numPieces)]; }

// An element with attributes and mixed content, well formed apart from what
// the pieces bring in.
juce::String element (juce::Random& random, int depth)
{
    const juce::String name = juce::String::charToString ((juce::juce_wchar) ('a' + random.nextInt (4)));
    juce::String text = "<" + name;
    for (int i = random.nextInt (3); --i >= 0;)
        text << " k" << i << "=\"" << (random.nextBool() ? "v" : piece (random)) << "\"";
    if (random.nextInt (4) == 0)
        return text + "/>";
    text << ">";
    for (int i = random.nextInt (5); --i >= 0;)
        text << (depth < 4 && random.nextBool() ? element (random, depth + 1) : juce::String::fromUTF8 (piece (random)));
    return text + "</" + name + ">";
}

// Another piece put in at a random place, often enough to break the text.
juce::String mutated (juce::Random& random, juce::String text)
{
    for (int i = random.nextInt (3); --i >= 0;)
    {
        const int at = random.nextInt (text.length() + 1);
        text = text.substring (0, at) + juce::String::fromUTF8 (piece (random)) + text.substring (at);
    }
    return text;
}
} // namespace

// Every parse of these documents has to come back: the guard refuses what
// the reader would loop or recurse on. What is accepted has to survive the
// way Orvel uses it: made into a value tree, written and read again.
TEST (XmlTextFuzz, RandomDocumentsParseOrAreRefusedAndWhatParsesRoundTrips)
{
    int accepted = 0, refused = 0;
    for (int seed = 1; seed <= 3000; ++seed)
    {
        juce::Random random (seed);
        juce::String prolog;
        for (int i = random.nextInt (3); --i >= 0;)
            prolog << piece (random);
        const auto text = mutated (random, prolog + element (random, 0));

        const auto xml = OV::parseXmlText (text);
        if (xml == nullptr)
        {
            ++refused;
            continue;
        }
        ++accepted;
        const auto tree = juce::ValueTree::fromXml (*xml);
        const auto again = OV::parseXmlText (tree.createXml()->toString());
        ASSERT_NE (again, nullptr) << "seed " << seed << ": " << text;
        EXPECT_TRUE (juce::ValueTree::fromXml (*again).isEquivalentTo (tree)) << "seed " << seed << ": " << text;
    }
    // Both kinds occur often enough for the run to mean something.
    EXPECT_GT (accepted, 300);
    EXPECT_GT (refused, 300);
}

#include "plugin/PluginProcessor.h"
#include "plugin/XmlText.h"

#include <gtest/gtest.h>

namespace
{
// Raw bytes as a file or host blob would hand them over, unchecked.
juce::String bytes (const char* text) { return juce::String::fromUTF8 (text, (int) std::strlen (text)); }
} // namespace

// A lead byte announces continuation bytes; where they are missing, stepping
// over the character ran past the end of the text (a heap read out of bounds).
TEST (XmlTextUtf8, BrokenUtf8IsRefused)
{
    for (const char* text : { "<Orvel/>\xf4", "<Orvel/>\xe2\x82", "<Orvel name=\"\xc3\"/>", "<Orvel/>\x80",
                              "<Orvel>&\xf0", "<\xf0" })
        EXPECT_EQ (OV::parseXmlText (bytes (text)), nullptr) << juce::String (text).toStdString();

    const auto valid = OV::parseXmlText (bytes ("<Orvel name=\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9\"/>"));
    ASSERT_NE (valid, nullptr);
    EXPECT_EQ (valid->getStringAttribute ("name").length(), 8);
}

// Each character in its shortest form, and only characters XML allows: an
// overlong form is read as a character it should not be (C0 BC as '<'), and a
// surrogate half or a character past U+10FFFF is none at all.
TEST (XmlTextUtf8, OnlyTheShortestFormOfCharactersXmlAllowsIsRead)
{
    for (const char* text : {
             "<Orvel name=\"\xc0\xbc\"/>",             // '<' in two bytes
             "<Orvel name=\"\xc1\xbf\"/>",             // DEL in two bytes
             "<Orvel name=\"\xe0\x80\xbc\"/>",         // '<' in three bytes
             "<Orvel name=\"\xe0\x9f\xbf\"/>",         // U+07FF in three bytes
             "<Orvel name=\"\xf0\x8f\xbf\xbd\"/>",     // U+FFFD in four bytes
             "<Orvel name=\"\xed\xa0\x80\"/>",         // surrogate halves
             "<Orvel name=\"\xed\xbf\xbf\"/>",
             "<Orvel name=\"\xf4\x90\x80\x80\"/>",     // past U+10FFFF
             "<Orvel name=\"\xf7\xbf\xbf\xbf\"/>",
             "<Orvel name=\"\xf8\x88\x80\x80\x80\"/>", // five bytes
             "<Orvel name=\"\xef\xbf\xbe\"/>",         // U+FFFE, U+FFFF
             "<Orvel name=\"\xef\xbf\xbf\"/>",
             "<Orvel name=\"a\x01\"/>",                 // control characters
             "<Orvel>\x1f</Orvel>",
             "<Orvel\x0b/>" })
        EXPECT_EQ (OV::parseXmlText (bytes (text)), nullptr) << juce::String (text).toStdString();

    // The characters at the edges of what is allowed, one of each length.
    const auto edges = OV::parseXmlText (bytes ("<Orvel name=\"\t\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf"
                                                "\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"/>"));
    ASSERT_NE (edges, nullptr);
    const juce::juce_wchar expected[] { 0x9, 0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xe000, 0xfffd, 0x10000, 0x10ffff };
    const auto name = edges->getStringAttribute ("name");
    ASSERT_EQ (name.length(), (int) std::size (expected));
    for (int i = 0; i < name.length(); ++i)
        EXPECT_EQ (name[i], expected[i]) << i;
}

TEST (XmlTextUtf8, HostBlobEndingInALeadByteChangesNothing)
{
    OrvelProcessor p;
    p.setParam ("master", 0.3f);
    const char text[] = "<?xml version=\"1.0\"?><Orvel version=\"1\" program=\"2\"/>\xf4";
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) sizeof (text) - 1);
    out.write (text, sizeof (text) - 1);
    out.flush();

    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (p.getParam ("master"), 0.3f);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

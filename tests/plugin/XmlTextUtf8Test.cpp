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

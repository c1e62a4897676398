#include "plugin/XmlText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
juce::String repeated (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); }

// Each text nests far deeper than the stack allows, some behind constructs a
// naive count of tags would take for closing ones.
juce::String deep (const juce::String& open, const juce::String& close)
{
    constexpr int levels = 200000;
    return "<?xml version=\"1.0\"?><Orvel>" + repeated (open, levels) + repeated (close, levels) + "</Orvel>";
}
} // namespace

TEST (XmlText, RefusesDeclarationsAndDeepNestingBeforeTheReaderSeesThem)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case cases[] {
        { "self-referring entity", "<!DOCTYPE Orvel [<!ENTITY a \"x&a;\">]><Orvel name=\"&a;\"/>" },
        { "declaration after a comment", "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE Orvel><Orvel/>" },
        { "plain nesting", deep ("<a>", "</a>") },
        { "closing tags inside values", deep ("<a v=\"</a>\">", "</a>") },
        { "self-closing inside values", deep ("<a v='/>'>", "</a>") },
        { "closing tags inside comments", deep ("<a><!-- </a> -->", "</a>") },
        { "elements inside a reference name", "<Orvel>&" + repeated ("<a>", 200000) + ";</Orvel>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OV::parseXmlText (c.text), nullptr) << c.what;
}

TEST (XmlText, ReadsWhatItsOwnWriterAndAHandEditorProduce)
{
    juce::ValueTree bank ("OrvelBank");
    bank.setProperty ("name", "Caf\xc3\xa9 & <\"Friends\">\n", nullptr);
    juce::ValueTree patch ("Orvel");
    juce::ValueTree params ("Params");
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "master", nullptr).setProperty ("value", 0.5, nullptr);
    params.appendChild (param, nullptr);
    patch.appendChild (params, nullptr);
    patch.appendChild (juce::ValueTree ("Layout"), nullptr);
    bank.appendChild (patch, nullptr);
    bank.appendChild (patch.createCopy(), nullptr);

    const auto written = bank.createXml()->toString();
    const auto xml = OV::parseXmlText (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*xml).isEquivalentTo (bank));

    const juce::String edited = "<?xml version='1.0'?>\n<!-- kept by hand -->\n<?note x?>"
                                "<OrvelBank name = 'Mine &#x41;&#66;'>\n  <Orvel><![CDATA[ <not an element> ]]></Orvel>"
                                "\r\n</OrvelBank>\n";
    const auto editedXml = OV::parseXmlText (edited);
    ASSERT_NE (editedXml, nullptr);
    EXPECT_EQ (editedXml->getStringAttribute ("name"), "Mine AB");
    EXPECT_EQ (editedXml->getNumChildElements(), 1);
}

// XML allows an attribute once per element: a second copy would play one
// value and save the other.
TEST (XmlText, RefusesAnElementThatRepeatsAnAttribute)
{
    const char* const refused[] {
        "<Orvel><PARAM id=\"master\" value=\"0.05\" value=\"0.8\"/></Orvel>",
        "<Orvel version=\"1\" version='1'><Params/></Orvel>",
        "<OrvelBank name=\"a\"><Orvel><Layout name = \"x\"\r\n numDefs=\"2\" name=\"y\"></Layout></Orvel></OrvelBank>",
        "<Orvel><Params/><Layout a=\"1\" b=\"2\" c=\"3\" b=\"2\"/></Orvel>",
    };
    for (const auto* text : refused)
        EXPECT_EQ (OV::parseXmlText (text), nullptr) << text;

    // Names differ in letter case or prefix, and the same name on other
    // elements, are all allowed.
    const auto xml = OV::parseXmlText ("<Orvel value=\"1\" Value=\"2\" x:value=\"3\"><PARAM value=\"4\"/>"
                                       "<PARAM value=\"5\"/></Orvel>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("value"), "5");
}

// XML allows only some characters, and declares only five entities where no
// document declares more. The reader would take &#0; as the end of the text,
// keep a surrogate half or a number past U+10FFFF as no character at all and
// turn an unknown entity into its bare name: each would load one way and save
// another.
TEST (XmlText, ReferencesMustNameACharacterOrEntityXmlAllows)
{
    const char* const refused[] {
        "&#0;",    "&#x0;",     "&#1;",     "&#x8;",       "&#xB;",       "&#xc;",      "&#x1F;",
        "&#xD800;", "&#xDFFF;", "&#55296;", "&#xFFFE;",    "&#65535;",    "&#x110000;", "&#x7FFFFFFF;",
        "&#4294967295;", "&bad;", "&AMP;",  "&amp",        "&#;",         "&#x;",       "&;",
    };
    for (const auto* ref : refused)
    {
        EXPECT_EQ (OV::parseXmlText (juce::String ("<Orvel name=\"a") + ref + "\"/>"), nullptr) << ref;
        EXPECT_EQ (OV::parseXmlText (juce::String ("<Orvel>a") + ref + "</Orvel>"), nullptr) << ref;
    }

    const struct
    {
        const char* ref;
        juce::juce_wchar read;
    } allowed[] {
        { "&#9;", 0x9 },          { "&#xA;", 0xa },        { "&#13;", 0xd },          { "&#x20;", 0x20 },
        { "&#xD7FF;", 0xd7ff },   { "&#xE000;", 0xe000 },  { "&#xFFFD;", 0xfffd },    { "&#x10000;", 0x10000 },
        { "&#x10FFFF;", 0x10ffff }, { "&#1114111;", 0x10ffff }, { "&amp;", '&' },     { "&lt;", '<' },
        { "&gt;", '>' },          { "&quot;", '"' },       { "&apos;", '\'' },
    };
    for (const auto& c : allowed)
    {
        const auto expected = juce::String ("a") + juce::String::charToString (c.read);
        const auto attribute = OV::parseXmlText (juce::String ("<Orvel name=\"a") + c.ref + "\"/>");
        ASSERT_NE (attribute, nullptr) << c.ref;
        EXPECT_EQ (attribute->getStringAttribute ("name"), expected) << c.ref;
        const auto text = OV::parseXmlText (juce::String ("<Orvel>a") + c.ref + "</Orvel>");
        ASSERT_NE (text, nullptr) << c.ref;
        EXPECT_EQ (text->getAllSubText(), expected) << c.ref;
    }
}

// JUCE's number reader gathers an exponent's digits in an int. An exponent
// that would overflow it is bounded to nine nines, which reads as the same
// infinite or zero number; anything the reader does not take as a number
// with such an exponent keeps its text.
TEST (XmlText, ExponentsPastWhatTheNumberReaderHoldsAreBounded)
{
    struct Case
    {
        const char* value; // as written in the attribute
        const char* read;
    };
    const Case cases[] {
        { "1e9999999999", "1e999999999" },
        { "-2.5E+00012345678901", "-2.5E+999999999" },
        { " \t7.e-4294967297x", " \t7.e-999999999x" },
        { "1&#101;4294967297", "1e999999999" }, // the 'e' spelled as a reference
        { ".5e99999999999", ".5e999999999" },
        { "1e999999999", "1e999999999" },         // nine digits: held
        { "1e000000000000012", "1e000000000000012" }, // leading zeros count for nothing
        { "e9999999999", "e9999999999" },         // no digits before it
        { ".e9999999999", ".e9999999999" },
        { "1.2.3e9999999999", "1.2.3e9999999999" }, // the reader stops at the second point
        { "Pad 1e9999999999", "Pad 1e9999999999" },
        { "0x1e9999999999", "0x1e9999999999" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto xml = OV::parseXmlText (juce::String ("<Orvel><Layout><Point x=\"") + c.value + "\" y=\"" + c.value
                                           + "\"/></Layout></Orvel>");
        ASSERT_NE (xml, nullptr);
        const auto* point = xml->getChildElement (0)->getChildElement (0);
        EXPECT_EQ (point->getStringAttribute ("x"), c.read);
        EXPECT_EQ (point->getStringAttribute ("y"), c.read);
    }
}

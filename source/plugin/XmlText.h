#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace OV
{
// Parses patch, bank and host-state XML, all of which come from outside.
// JUCE's reader expands entities declared in a document type declaration (one
// that refers to itself recurses until the stack runs out) and recurses once
// per level of nesting, and it never gets past a processing instruction that
// is followed by text inside an element. Nothing Orvel writes carries a
// declaration, nests deeply or holds an instruction after the root element has
// begun, so a text with any of these is refused before it reaches the reader.
// Text that is not strict UTF-8 of characters XML allows is refused too, and
// so is a reference to any other character or to an entity other than the
// five XML declares, and an element that repeats an attribute: XML forbids
// them all, and the reader would take each one way and save it another. Null
// when the text is refused or does not parse.
//
// JUCE's number reader gathers an exponent's digits in an int, which more
// than nine of them overflow, so in every attribute value that reads as a
// number with such an exponent, the exponent is bounded to one that gives
// the same infinite or zero number.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Why a text was refused: its bytes are not UTF-8 (Latin-1, UTF-16, a zero
// byte), or it is no XML Orvel reads (anything parseXmlText refuses besides).
enum class XmlRefusal
{
    none,
    notUtf8,
    notXml
};

struct ParsedXml
{
    std::unique_ptr<juce::XmlElement> xml; // null when refused
    XmlRefusal refusal = XmlRefusal::none;
};

// The same for a file's bytes as they are: anything that is not strict UTF-8
// is refused, where decoding it some other way would load garbled text. A
// byte order mark at the start is skipped.
ParsedXml parseXmlBytes (const void* data, size_t size);

// Drops from every attribute value and text of `xml`, at any depth, the
// characters XML does not allow (control characters other than tab and line
// ends, surrogate halves, U+FFFE and U+FFFF). JUCE's writer would write them
// as references that parseXmlText refuses, and a name or path holding one
// would make the whole file or host state unreadable.
void keepOnlyXmlChars (juce::XmlElement& xml);
} // namespace OV

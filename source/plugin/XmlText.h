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
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Drops from every attribute value and text of `xml`, at any depth, the
// characters XML does not allow (control characters other than tab and line
// ends, surrogate halves, U+FFFE and U+FFFF). JUCE's writer would write them
// as references that parseXmlText refuses, and a name or path holding one
// would make the whole file or host state unreadable.
void keepOnlyXmlChars (juce::XmlElement& xml);
} // namespace OV

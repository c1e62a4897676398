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
// Text that is not valid UTF-8 is refused too, and so is an element that
// repeats an attribute, which XML forbids and which would be read one way and
// saved another. Null when the text is refused or does not parse.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);
} // namespace OV

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace OV
{
// Parses patch, bank and host-state XML, all of which come from outside.
// JUCE's reader expands entities declared in a document type declaration, and
// one that refers to itself recurses until the stack runs out; nothing Orvel
// writes carries a declaration, so a text with one is refused. Null when the
// text is refused or does not parse.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);
} // namespace OV

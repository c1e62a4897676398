#include "plugin/XmlText.h"

namespace OV
{
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    // Searched in decoded characters, as the reader compares them, so a
    // declaration cannot hide behind an unusual byte encoding.
    if (text.contains ("<!DOCTYPE"))
        return {};
    return juce::XmlDocument (text).getDocumentElement();
}
} // namespace OV

#include "plugin/XmlText.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

namespace OV
{
namespace
{
// JUCE's reader, its elements and the value trees made from them all recurse
// once per level of nesting, so a deep enough text overflows the stack (on
// Windows at a few thousand levels). Nothing Orvel writes opens more than
// three levels (bank, patch, parameter tree), so this leaves ample room.
constexpr int maxDepth = 32;

using Text = juce::String::CharPointerType;

bool startsWith (Text p, const char* prefix)
{
    return p.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Stricter than the reader's name characters, so a name never ends later here
// than it does there.
bool isNameChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool skipPast (Text& p, const char* terminator)
{
    const int at = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (at < 0)
        return false;
    p += at + (int) std::strlen (terminator);
    return true;
}

// The characters XML allows in a document, raw or referred to.
bool isXmlChar (std::uint64_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// What a text's bytes are: strict UTF-8 of XML characters only, UTF-8 that
// holds characters XML does not allow, or no UTF-8 at all. Stepping over a
// character trusts its lead byte, so one that announces bytes which are
// missing steps past the end of the text, here and in the reader. A
// character in a longer form than it needs (C0 BC for '<') or an encoded
// surrogate half is read as a character it should not be, or as one no text
// may hold; writing it back changes it. A zero byte counts as no UTF-8: no
// text holds one, and UTF-16 text is full of them.
enum class Bytes
{
    xmlText,
    notXmlChars,
    notUtf8
};

Bytes classify (const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    auto found = Bytes::xmlText;
    for (size_t i = 0; i < size;)
    {
        // The lead byte: how many bytes follow, its bits of the character,
        // and the smallest character that needs that many.
        struct Form
        {
            unsigned mask, lead;
            size_t extra;
            std::uint64_t shortest;
        };
        static constexpr Form forms[] { { 0x80, 0x00, 0, 0 },
                                        { 0xe0, 0xc0, 1, 0x80 },
                                        { 0xf0, 0xe0, 2, 0x800 },
                                        { 0xf8, 0xf0, 3, 0x10000 } };
        const unsigned lead = bytes[i];
        const Form* form = nullptr;
        for (const auto& f : forms)
            if ((lead & f.mask) == f.lead)
                form = &f;
        if (form == nullptr)
            return Bytes::notUtf8;
        const size_t extra = form->extra;
        const std::uint64_t shortest = form->shortest;
        std::uint64_t c = lead & ~form->mask & 0xff;
        if (extra >= size - i)
            return Bytes::notUtf8;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned b = bytes[i + k];
            if ((b & 0xc0) != 0x80)
                return Bytes::notUtf8;
            c = (c << 6) | (b & 0x3f);
        }
        if (c < shortest || c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return Bytes::notUtf8;
        // Read on: bytes further on may still show the text is no UTF-8.
        if (! isXmlChar (c))
            found = Bytes::notXmlChars;
        i += extra + 1;
    }
    return found;
}

// At '&': a reference that ends in ';', as the reader takes it. A number must
// name a character XML allows: the reader would take &#0; as the end of the
// text and keep a surrogate half or a number past U+10FFFF as no character
// at all. A name must be one of the five XML declares, since no document
// declares more here: the reader turns an unknown one into its bare name, or
// into elements when it starts with '<'.
bool skipReference (Text& p)
{
    ++p;
    int count = 0;
    if (*p == '#')
    {
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        std::uint64_t value = 0;
        for (; *p != ';'; ++p, ++count)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                  : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (digit < 0 || count >= (hex ? 8 : 12))
                return false;
            value = value * (hex ? 16u : 10u) + (std::uint64_t) digit;
        }
        if (count == 0 || ! isXmlChar (value))
            return false;
    }
    else
    {
        const auto name = p;
        for (; *p != ';'; ++p, ++count)
            if (! isNameChar (*p))
                return false;
        // Name characters are ASCII, so the bytes are the name.
        const std::string_view bytes (name.getAddress(), (size_t) (p.getAddress() - name.getAddress()));
        if (bytes != "amp" && bytes != "lt" && bytes != "gt" && bytes != "quot" && bytes != "apos")
            return false;
    }
    ++p;
    return true;
}

bool skipQuoted (Text& p)
{
    const auto quote = *p;
    ++p;
    for (;;)
    {
        const auto c = *p;
        if (c == 0)
            return false;
        if (c == quote)
        {
            ++p;
            return true;
        }
        if (c == '&')
        {
            if (! skipReference (p))
                return false;
        }
        else
        {
            ++p;
        }
    }
}

// Just past the '<' of a start tag: 1 when the element goes on to hold
// content, 0 when it closes itself, -1 for anything unusual. XML allows an
// attribute once per element; the reader keeps every copy, and a value tree
// made from it takes the last one while a lookup finds the first, so a patch
// would play one value and save another. `names` is scratch space for the
// tag's attribute names.
int scanStartTag (Text& p, std::unordered_set<std::string>& names)
{
    if (! isNameChar (*p))
        return -1;
    while (isNameChar (*p))
        ++p;

    names.clear();
    for (;;)
    {
        while (isSpace (*p))
            ++p;
        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            return 0;
        }
        if (*p == '>')
        {
            ++p;
            return 1;
        }
        if (! isNameChar (*p))
            return -1;
        const auto nameStart = p;
        while (isNameChar (*p))
            ++p;
        // Name characters are ASCII, so the bytes are the name.
        if (! names.emplace (nameStart.getAddress(), p.getAddress()).second)
            return -1;
        while (isSpace (*p))
            ++p;
        if (*p != '=')
            return -1;
        ++p;
        while (isSpace (*p))
            ++p;
        if ((*p != '"' && *p != '\'') || ! skipQuoted (p))
            return -1;
    }
}

// Follows the text the way the reader will, refusing whatever the reader
// would handle in some other way, so the depth counted here is the depth the
// reader reaches. No document type declaration gets through either, and no
// processing instruction once the root element has begun: inside an element
// the reader steps back over one that is followed by text and reads it again,
// forever. XML itself allows them there, but nothing Orvel writes has one.
bool nestsShallowly (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool rootBegun = false;
    std::unordered_set<std::string> attributeNames;
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (c == '&')
        {
            if (! skipReference (p))
                return false;
        }
        else if (c != '<')
        {
            ++p;
        }
        else if (startsWith (p, "<!--"))
        {
            p += 4;
            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            p += 9;
            if (! skipPast (p, "]]>"))
                return false;
        }
        else if (startsWith (p, "<?"))
        {
            if (rootBegun)
                return false;
            p += 2;
            if (! skipPast (p, "?>"))
                return false;
        }
        else if (p[1] == '!')
        {
            return false;
        }
        else if (p[1] == '/')
        {
            if (--depth < 0 || ! skipPast (p, ">"))
                return false;
        }
        else
        {
            ++p;
            const int opened = scanStartTag (p, attributeNames);
            if (opened < 0)
                return false;
            rootBegun = true;
            depth += opened;
            if (depth > maxDepth)
                return false;
        }
    }
    return true;
}
} // namespace

namespace
{
// An exponent of ten significant digits or more takes any number past the
// largest double or below the smallest, and so does one of nine nines, which
// the reader holds whatever the digits before it.
constexpr int maxExponentDigits = 9;
constexpr const char* boundedExponent = "999999999";

// A value as JUCE's number reader takes it, from its start: spaces, a sign,
// digits with at most one point, then an exponent. Only an exponent the
// reader would overflow on is changed.
juce::String withBoundedExponent (const juce::String& value)
{
    auto p = value.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0;
    for (bool point = false;; ++p)
    {
        if (p.isDigit())
            ++digits;
        else if (*p == '.' && ! point)
            point = true;
        else
            break;
    }
    if (digits == 0 || (*p != 'e' && *p != 'E'))
        return value;
    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    const auto exponent = p;
    while (*p == '0')
        ++p;
    int significant = 0;
    for (; p.isDigit(); ++p)
        ++significant;
    if (significant <= maxExponentDigits)
        return value;
    return juce::String (value.getCharPointer(), exponent) + boundedExponent + juce::String (p);
}

// After the reader, so a number spelled with references is seen as it reads.
void boundExponents (juce::XmlElement& xml)
{
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const auto& value = xml.getAttributeValue (i);
        if (auto bounded = withBoundedExponent (value); bounded != value)
            xml.setAttribute (juce::Identifier (xml.getAttributeName (i)), bounded);
    }
    for (auto* child : xml.getChildIterator())
        boundExponents (*child);
}

// For text already found to be strict UTF-8.
std::unique_ptr<juce::XmlElement> parseUtf8Text (const juce::String& text)
{
    if (! nestsShallowly (text))
        return {};
    auto xml = juce::XmlDocument (text).getDocumentElement();
    if (xml != nullptr)
        boundExponents (*xml);
    return xml;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    // juce::String keeps outside bytes as they came.
    const auto* raw = text.toRawUTF8();
    if (classify (raw, std::strlen (raw)) != Bytes::xmlText)
        return {};
    return parseUtf8Text (text);
}

ParsedXml parseXmlBytes (const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }
    // Every byte counts: a string made of them would end at a zero byte.
    if (size > (size_t) std::numeric_limits<int>::max())
        return { nullptr, XmlRefusal::notXml };
    switch (classify (text, size))
    {
        case Bytes::notUtf8: return { nullptr, XmlRefusal::notUtf8 };
        case Bytes::notXmlChars: return { nullptr, XmlRefusal::notXml };
        case Bytes::xmlText: break;
    }
    auto xml = parseUtf8Text (juce::String::fromUTF8 (text, (int) size));
    const auto refusal = xml != nullptr ? XmlRefusal::none : XmlRefusal::notXml;
    return { std::move (xml), refusal };
}

namespace
{
juce::String onlyXmlChars (const juce::String& text)
{
    bool clean = true;
    for (auto p = text.getCharPointer(); clean && ! p.isEmpty();)
        clean = isXmlChar ((std::uint64_t) p.getAndAdvance());
    if (clean)
        return text;

    juce::String kept;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); isXmlChar ((std::uint64_t) c))
            kept += c;
    return kept;
}
} // namespace

void keepOnlyXmlChars (juce::XmlElement& xml)
{
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        // Characters are only ever dropped, so a shorter value is a changed one.
        const auto value = xml.getAttributeValue (i);
        if (const auto kept = onlyXmlChars (value); kept.length() != value.length())
            xml.setAttribute (juce::Identifier (xml.getAttributeName (i)), kept);
    }
    if (xml.isTextElement())
        xml.setText (onlyXmlChars (xml.getText()));
    for (auto* child : xml.getChildIterator())
        keepOnlyXmlChars (*child);
}
} // namespace OV

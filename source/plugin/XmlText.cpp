#include "plugin/XmlText.h"

#include <cstring>
#include <string>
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

// At '&': a named or numeric reference that ends in ';', as the reader takes
// it. An unknown name makes the reader parse the name as text, and a name
// that starts with '<' as elements, so names are held to name characters.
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
        for (; *p != ';'; ++p, ++count)
            if (hex ? juce::CharacterFunctions::getHexDigitValue (*p) < 0 : (*p < '0' || *p > '9'))
                return false;
        if (count == 0 || count > (hex ? 8 : 12))
            return false;
    }
    else
    {
        for (; *p != ';'; ++p, ++count)
            if (! isNameChar (*p))
                return false;
        if (count == 0)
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

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    // juce::String keeps outside bytes as they came. Stepping over a character
    // trusts its lead byte, so one that announces bytes which are missing steps
    // past the end of the text, here and in the reader: such text is refused.
    const auto* raw = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
        return {};
    if (! nestsShallowly (text))
        return {};
    return juce::XmlDocument (text).getDocumentElement();
}
} // namespace OV

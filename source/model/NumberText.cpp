/*
 * Checks that outside text is one whole number literal before handing it to JUCE's reader. It also
 * maps tree values to an optional double, and the var overload sends strings through the text
 * overload.
 */
#include "model/NumberText.h"

#include <cmath>
#include <limits>

namespace OV
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// An exponent of ten significant digits or more takes any mantissa past the
// largest double or below the smallest; JUCE's reader gathers the digits in
// an int, which they would overflow.
constexpr int maxExponentDigits = 9;
} // namespace

std::optional<double> numberIn (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    if (p.compareIgnoreCase (juce::CharPointer_ASCII ("inf")) == 0 || p.compareIgnoreCase (juce::CharPointer_ASCII ("infinity")) == 0)
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    int digits = 0;
    bool point = false, nonZero = false;
    for (;; ++p)
    {
        if (isDigit (*p))
        {
            ++digits;
            // nonZero tells a mantissa such as 0.000 apart from a real one; below it decides
            // between zero and infinity.
            nonZero = nonZero || *p != '0';
        }
        else if (*p == '.' && ! point)
            point = true;
        else
            break;
    }
    // Empty text, a lone sign or a lone point has no digits and is rejected, while .5 and 5. pass.
    if (digits == 0)
        return std::nullopt;

    int exponentDigits = 0;
    bool negativeExponent = false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            negativeExponent = p.getAndAdvance() == '-';
        bool any = false;
        for (; isDigit (*p); ++p)
        {
            any = true;
            // Leading exponent zeros are not counted, so 1e0000000005 has one exponent digit.
            if (exponentDigits > 0 || *p != '0')
                ++exponentDigits;
        }
        if (! any)
            return std::nullopt;
    }
    if (! p.isEmpty())
        return std::nullopt;

    if (exponentDigits > maxExponentDigits)
    {
        // Examples: 0e9999999999 and 1e-9999999999 give a signed zero, and 1e9999999999 gives
        // infinity.
        if (! nonZero || negativeExponent)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return trimmed.getDoubleValue();
}

std::optional<double> numberIn (const juce::var& value)
{
    if (value.isString())
        return numberIn (value.toString());
    // A bool counts as a number, true reading as 1; an infinite number passes through, unlike NaN.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        const double number = value;
        if (std::isnan (number))
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}
} // namespace OV

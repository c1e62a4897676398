/*
 * Tests OV::numberIn on text and on juce::var. A text counts only when all of it, apart from
 * surrounding spaces, is one decimal number or an infinity word; NaN, hex, units and commas give
 * nothing. Exponents far past the int range must saturate to infinity or zero instead of wrapping.
 * A var gives any numeric value except NaN, parses a numeric string, and gives nothing for void or
 * an array.
 */
#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

// The whole text must be a number; JUCE's reader would take the number a
// text begins with, and 0 for anything else.
TEST (NumberText, WholeTextsAreNumbersAndNothingElseIs)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        std::optional<double> number;
    };
    // 0e9999999999 stays 0 because a zero mantissa has nothing to scale, while .5e9999999999 still
    // overflows to infinity and 5e-9999999999 underflows to 0.
    const Case cases[] {
        { "0.25", 0.25 },       { " -3 ", -3.0 },          { "+.5e1", 5.0 },      { "5.", 5.0 },
        { "1E-2", 0.01 },       { "1e0000000000002", 100.0 }, { "1e300", 1.0e300 }, { "1e309", inf },
        { "-1e9999999999", -inf }, { "1E+2147483648", inf }, { ".5e9999999999", inf }, { "5e-9999999999", 0.0 },
        { "0e9999999999", 0.0 }, { "inf", inf },           { "-Infinity", -inf },  { "+INF", inf },
        { "nan", std::nullopt }, { "-NaN", std::nullopt },  { "0x1p-2", std::nullopt }, { "0x10", std::nullopt },
        { "", std::nullopt },    { " ", std::nullopt },     { ".", std::nullopt },  { "1e", std::nullopt },
        { "e5", std::nullopt },  { "--1", std::nullopt },   { "1.2.3", std::nullopt }, { "5 dB", std::nullopt },
        { "infinite", std::nullopt }, { "1,5", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto number = OV::numberIn (juce::String (c.text));
        // An ASSERT ends the test on a presence mismatch, so the comparison below never
        // dereferences an empty optional.
        ASSERT_EQ (number.has_value(), c.number.has_value()) << c.text;
        if (c.number.has_value())
        {
            EXPECT_EQ (*number, *c.number) << c.text;
        }
    }
}

TEST (NumberText, ValuesInMemoryAreNumbersUnlessNaN)
{
    EXPECT_EQ (OV::numberIn (juce::var (7)), 7.0);
    EXPECT_EQ (OV::numberIn (juce::var ((juce::int64) 1 << 40)), (double) ((juce::int64) 1 << 40));
    EXPECT_EQ (OV::numberIn (juce::var (true)), 1.0);
    EXPECT_EQ (OV::numberIn (juce::var (-std::numeric_limits<double>::infinity())), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (OV::numberIn (juce::var ("0.5")), 0.5);
    // NaN held in a var is refused just like the text nan, while the infinity above is accepted.
    EXPECT_FALSE (OV::numberIn (juce::var (std::numeric_limits<double>::quiet_NaN())).has_value());
    EXPECT_FALSE (OV::numberIn (juce::var()).has_value());
    EXPECT_FALSE (OV::numberIn (juce::var (juce::Array<juce::var> { 1, 2 })).has_value());
}

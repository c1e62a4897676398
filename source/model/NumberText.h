#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace OV
{
// A number in outside text (a file, a host state, a command line), or none
// when the text is not a number. JUCE's reader takes whatever number a text
// begins with and 0 for the rest, so "0x1p-2" read as 0 and "5 dB" as 5: a
// value that only looked like a number was used as one. Here the whole text
// must be one: optional spaces round an optional sign and decimal digits with
// at most one point, then an optional exponent, or "inf" / "infinity" in any
// case. The value is the one JUCE's reader gives the same text, except that
// an exponent too long for it reads as the infinite or zero number it stands
// for. "nan" is no number either: none comes back.
std::optional<double> numberIn (const juce::String& text);

// The same for a value a tree holds: a number as it is (a NaN is none), text
// as above, anything else none.
std::optional<double> numberIn (const juce::var& value);
} // namespace OV

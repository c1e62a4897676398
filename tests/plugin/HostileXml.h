#pragma once

namespace OV::Test
{
// An entity that refers to itself: JUCE's reader expands it until the stack
// runs out.
inline const char* const selfReferringEntity = "<!DOCTYPE Orvel [<!ENTITY a \"x&a;\">]>";

// A processing instruction followed by text inside an element: JUCE's reader
// steps back before the instruction and reads it again, forever. As a patch,
// a bank and the smallest such text.
inline const char* const instructionsFollowedByText[] {
    "<Orvel version=\"1\"><?note?>x</Orvel>",
    "<OrvelBank version=\"1\" name=\"b\"><?note?>x</OrvelBank>",
    "<O v=\"\"><?" "?>?", // split, so no compiler reads a trigraph
};

// A parameter whose value is given twice: XML forbids it, and JUCE's reader
// would play the first and save the second.
inline const char* const repeatedValue = "<PARAM id=\"master\" value=\"0.05\" value=\"0.8\"/>";
} // namespace OV::Test

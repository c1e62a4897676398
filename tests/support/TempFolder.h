#pragma once

#include <juce_core/juce_core.h>

namespace OV::Test
{
// A fresh folder under the temporary folder for one test, removed with it.
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvel-test", ""))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};
} // namespace OV::Test

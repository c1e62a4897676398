#pragma once

#include <juce_core/juce_core.h>

namespace OV::Test
{
// A fresh folder under the temporary folder for one test, removed with it.
// Its name is unique across processes: tests run side by side, and a name
// found free by two of them at once would be shared and deleted under one.
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvel-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};
} // namespace OV::Test

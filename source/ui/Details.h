#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
// Shows the page of the current selection.
class Details : public juce::Component
{
public:
    explicit Details (EditorState& s);

    // Builds the page for the current selection.
    void rebuild();

    void paint (juce::Graphics&) override;

    EditorState& state;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
class OutputPanel : public juce::Component
{
public:
    explicit OutputPanel (EditorState& s) : state (s) {}

    void paint (juce::Graphics&) override;

    EditorState& state;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
class Matrix : public juce::Component
{
public:
    explicit Matrix (EditorState& s) : state (s) {}

    void paint (juce::Graphics&) override;

    EditorState& state;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
class Palette : public juce::Component
{
public:
    explicit Palette (EditorState& s) : state (s) {}

    void paint (juce::Graphics&) override;

    EditorState& state;
};
} // namespace OV::UI

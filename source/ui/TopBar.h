#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace OV::UI
{
class TopBar : public juce::Component
{
public:
    TopBar (EditorState& s, std::function<void (float)> scaleCallback) : state (s), scale (std::move (scaleCallback)) {}

    void paint (juce::Graphics&) override;

    EditorState& state;
    std::function<void (float)> scale;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
// The bottom-right panel: a triggered scope of the final output, one bar per
// output with its morph weight, and the master and bend-range knobs.
class OutputPanel : public juce::Component,
                    public juce::Timer
{
public:
    explicit OutputPanel (EditorState& s);
    ~OutputPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    EditorState& state;
    Knob master;
    Knob bend;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"
#include "ui/LayerCache.h"
#include "ui/Scope.h"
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

private:
    // What does not move between frames: the root round the corners, the
    // panel, the scope box, the bar tracks and their letters.
    void paintStill (juce::Graphics&, juce::Colour behind) const;
    juce::Rectangle<int> scopeArea() const;
    juce::Rectangle<int> barsArea() const;

    LayerCache still;
    // What the last tick saw, to repaint only what changed since.
    LayerCache::Key lastLayout;
    std::array<float, Scope::points> lastTrace {};
    std::array<float, 4> lastShares {};
    juce::Colour lastColour;
    juce::uint32 lastBehind = 0;
};
} // namespace OV::UI

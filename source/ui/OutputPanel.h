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
    // The trace's path as the last tick read it, and the pixels its glow can
    // touch: a new colour alone repaints no more of the scope than that.
    juce::Path tracePath (const Scope::Ring& ring, int start) const;
    juce::Rectangle<int> traceReach (const juce::Path& path) const;

    LayerCache still;
    // What the last tick saw, to repaint only what changed since.
    LayerCache::Key lastLayout;
    std::array<float, Scope::points> lastTrace {};
    // The ring and trace start the last tick read, which paint shows: the
    // engine writes on between a tick and the paint it asks for.
    Scope::Ring tickRing {};
    int tickStart = -1;
    juce::Rectangle<int> lastReach;
    std::array<float, 4> lastShares {};
    juce::Colour lastColour;
    juce::uint32 lastBehind = 0;
};
} // namespace OV::UI

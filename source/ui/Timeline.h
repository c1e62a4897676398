#pragma once

#include "ui/EditorState.h"
#include "ui/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
// The morph path laid out in time: its points on a track, the loop, how it
// starts and how long it runs.
class Timeline : public juce::Component,
                 public juce::Timer
{
public:
    explicit Timeline (EditorState& state);

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    // The caption under the track's left end: "Cycle" or "Start".
    juce::String startText() const;
    // The caption under its right end: the synced length, the cycle's period
    // or the envelope's length.
    juce::String lengthText() const;

    EditorState& state;

private:
    // Everything the timeline shows, for the timer to compare.
    LayerCache::Key pictureInputs() const;
    LayerCache::Key lastInputs;
    juce::String lastTexts;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"
#include "ui/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
// The column of operator definitions: one entry per definition with its wave
// and instance count, a dashed entry that adds one, and drags of "def:<index>"
// onto the matrix. It keeps no copy of the patch and reads it on every paint.
class Palette : public juce::Component,
                public juce::Timer
{
public:
    explicit Palette (EditorState& s);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    // Counts, waves and the footer follow edits made elsewhere.
    void timerCallback() override;

    // The entry under a point: a definition, the new-definition entry (the
    // definition count) or -1.
    int entryAt (juce::Point<float> p) const;
    // The description a drag to this point would carry ("def:" and the
    // pressed definition), empty while no drag may start.
    juce::String dragDescription (const juce::MouseEvent&) const;
    // What follows the pointer while definition `def` is dragged.
    static juce::Image dragImage (int def);

    EditorState& state;
    int pressed = -1;

private:
    int definitionCount() const;
    // Everything the palette's picture shows, for the timer to compare.
    LayerCache::Key pictureInputs() const;
    LayerCache::Key lastInputs;
    void paintEntry (juce::Graphics&, int def, float y) const;
};
} // namespace OV::UI

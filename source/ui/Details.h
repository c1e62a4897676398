#pragma once

#include "ui/Callout.h"
#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace OV::UI
{
class Page;

// Shows the page of the current selection, rebuilt from the live layout and
// parameters on every selection change and every processor change message.
class Details : public juce::Component,
                public juce::ChangeListener
{
public:
    explicit Details (EditorState& s);
    ~Details() override;

    // Builds the page for the current selection. While the player holds a knob
    // of the page the rebuild waits for the release.
    void rebuild();

    // A knob of the page was let go: a rebuild that waited for it runs now.
    void knobReleased();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    EditorState& state;
    std::unique_ptr<Page> page;
    // The colour call-out of an output page: owned here, not by the page,
    // which every colour change rebuilds.
    OwnedCallout callout;

private:
    bool rebuildPending = false;
};
} // namespace OV::UI

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace OV::UI
{
// The tooltip window of a component and everything in it, there only while
// the pointer is over them. A tooltip window asks the system where the pointer
// is several times a second for as long as it exists, wherever the pointer
// is: an editor left alone in a corner of the screen would go on asking.
class HoverTooltips : private juce::MouseListener,
                      private juce::AsyncUpdater
{
public:
    HoverTooltips (juce::Component& owner, int millisecondsBeforeTipAppears);
    ~HoverTooltips() override;

    bool isWatching() const { return window.has_value(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    // Once the pointer has gone on from where it left: to another component
    // within, or away.
    void handleAsyncUpdate() override;

    juce::Component& owner;
    const int delay;
    std::optional<juce::TooltipWindow> window;
};
} // namespace OV::UI

#include "ui/HoverTooltips.h"

namespace OV::UI
{
HoverTooltips::HoverTooltips (juce::Component& o, int millisecondsBeforeTipAppears) : owner (o), delay (millisecondsBeforeTipAppears)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    cancelPendingUpdate();
    owner.removeMouseListener (this);
    window.reset();
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (! window.has_value())
        window.emplace (&owner, delay);
}

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // Leaving one component for another within comes as an exit, then an
    // entry: whether the pointer left is known once both have been heard.
    triggerAsyncUpdate();
}

void HoverTooltips::handleAsyncUpdate()
{
    if (window.has_value() && ! owner.isMouseOverOrDragging (true))
        window.reset();
}
} // namespace OV::UI

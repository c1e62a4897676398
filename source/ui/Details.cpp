#include "ui/Details.h"

#include "ui/Theme.h"

namespace OV::UI
{
Details::Details (EditorState& s) : state (s)
{
    // Registered first, so the page is rebuilt before anything else reacts.
    state.listeners.push_back ([this] { rebuild(); });
}

void Details::rebuild() {}

void Details::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat(), {});
}
} // namespace OV::UI

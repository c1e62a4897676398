#include "ui/TopBar.h"

#include "ui/Theme.h"

namespace OV::UI
{
void TopBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setGradientFill (juce::ColourGradient (Theme::panelHi, 0.0f, 0.0f, Theme::panel, 0.0f, (float) h, false));
    g.fillRect (0, 0, w, h);
    if (w > 0)
    {
        g.setColour (Theme::edge);
        g.fillRect (0, h - 1, w, 1);
    }
}
} // namespace OV::UI

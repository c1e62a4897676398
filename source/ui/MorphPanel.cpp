#include "ui/MorphPanel.h"

#include "ui/Theme.h"

namespace OV::UI
{
void MorphPanel::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat(), {});
}
} // namespace OV::UI

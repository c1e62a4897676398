#include "ui/OutputPanel.h"

#include "ui/Theme.h"

namespace OV::UI
{
void OutputPanel::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat(), "Output");
}
} // namespace OV::UI

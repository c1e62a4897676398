#include "ui/Palette.h"

#include "ui/Theme.h"

namespace OV::UI
{
void Palette::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat(), "Operators");
}
} // namespace OV::UI

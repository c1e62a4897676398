#include "ui/Matrix.h"

#include "ui/Theme.h"

namespace OV::UI
{
void Matrix::paint (juce::Graphics& g)
{
    g.setColour (Theme::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}
} // namespace OV::UI

#include "ui/OutputPanel.h"

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/Scope.h"
#include "ui/Theme.h"

namespace OV::UI
{
OutputPanel::OutputPanel (EditorState& s)
    : state (s),
      master (s.processor, "master", "Master"),
      bend (s.processor, "bend", "Bend range")
{
    addAndMakeVisible (master);
    addAndMakeVisible (bend);
    startTimer (25);
}

OutputPanel::~OutputPanel()
{
    stopTimer();
}

void OutputPanel::timerCallback()
{
    repaint();
}

void OutputPanel::resized()
{
    const int w = getWidth();
    master.setBounds (w - 86, 30, 74, 84);
    bend.setBounds (w - 86, 112, 74, 76);
}

void OutputPanel::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const float scopeHeight = (float) (h - 42);
    drawPanel (g, getLocalBounds().toFloat(), "Output");

    const auto colour = state.morphColour();
    const auto shares = state.weightShares();

    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle (12.0f, 30.0f, 270.0f, scopeHeight, 8.0f);
    g.setColour (Theme::edge);
    g.fillRect (18, (int) (30.0f + scopeHeight / 2.0f), 258, 1);

    Scope::Ring ring;
    const int position = Scope::read (state.processor.engine, ring);
    const auto path = Scope::trace (ring, Scope::triggerStart (ring, position), 18.0f, 258.0f, 30.0f, scopeHeight);
    drawGlow (g, path, colour.brighter (0.2f), 1.6f, 2);

    const float trackHeight = (float) (h - 64);
    const float bottom = 34.0f + trackHeight;
    for (int k = 0; k < numOutputs; ++k)
    {
        const float x = 298.0f + 28.0f * (float) k;
        const auto output = state.processor.layout.colours[(size_t) k];
        g.setColour (Theme::track);
        g.fillRoundedRectangle (x, 34.0f, 18.0f, trackHeight, 5.0f);

        const float fill = shares[(size_t) k] * trackHeight;
        if (fill > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (output.brighter (0.3f), 0.0f, bottom - fill, output.darker (0.3f), 0.0f, bottom, false));
            g.fillRoundedRectangle (x, bottom - fill, 18.0f, fill, 5.0f);
        }

        g.setColour (output);
        g.setFont (Theme::font (11.5f, true));
        g.drawText (outName (k), juce::Rectangle<float> (x - 4.0f, bottom + 4.0f, 26.0f, 14.0f), juce::Justification::centred, false);
    }
}
} // namespace OV::UI

#include "ui/Root.h"

#include "plugin/PluginProcessor.h"

namespace OV::UI
{
Root::Root (OrvelProcessor& processor, std::function<void (float)> scale)
    : state (processor),
      topBar (state, std::move (scale)),
      palette (state),
      matrix (state),
      details (state),
      morph (state),
      output (state),
      tooltips (*this, 600)
{
    setLookAndFeel (&look);
    addAndMakeVisible (topBar);
    addAndMakeVisible (palette);
    addAndMakeVisible (matrix);
    addAndMakeVisible (details);
    addAndMakeVisible (morph);
    addAndMakeVisible (output);
    // After the details page: the patch button shows a new patch's name once
    // the page for the new selection exists.
    state.listeners.push_back ([this] { topBar.resized(); });
    setSize (logicalWidth, logicalHeight);
    details.rebuild();
    backgroundShown = rootBackgroundKey (state.morphColour());
    // As often as the panels that draw in the morph colour, so the background
    // keeps in step with them.
    startTimer (25);
}

Root::~Root()
{
    stopTimer();
    // While the panels they were opened from still exist.
    look.closeAlerts();
    setLookAndFeel (nullptr);
}

void Root::timerCallback()
{
    const auto shown = rootBackgroundKey (state.morphColour());
    if (shown == backgroundShown)
        return;
    backgroundShown = shown;
    repaintBackground();
}

void Root::repaintBackground()
{
    for (const auto& r : backgroundShows())
        repaint (r);
}

juce::RectangleList<int> Root::backgroundShows() const
{
    constexpr int corner = 12; // the largest corner radius of a panel
    juce::RectangleList<int> shown (getLocalBounds());
    for (auto* panel : getChildren())
    {
        if (! panel->isVisible())
            continue;
        const auto r = panel->getBounds();
        shown.subtract (r);
        if (! panel->isOpaque())
            for (const auto& at : { r.getTopLeft(), r.getTopRight().translated (-corner, 0), r.getBottomLeft().translated (0, -corner),
                                    r.getBottomRight().translated (-corner, -corner) })
                shown.add ({ at.x, at.y, corner, corner });
    }
    return shown;
}

void Root::resized()
{
    topBar.setBounds (0, 0, 1280, 48);
    palette.setBounds (12, 60, 96, 524);
    matrix.setBounds (120, 60, 640, 524);
    details.setBounds (772, 60, 496, 524);
    morph.setBounds (12, 596, 760, 196);
    output.setBounds (784, 596, 484, 196);
}

void Root::paint (juce::Graphics& g)
{
    backdrop.paint (g, *this, state.morphColour(), backgroundShows());
}

namespace
{
    juce::Colour tint (juce::Colour morph)
    {
        return morph.withAlpha ((juce::uint8) 0x12);
    }
} // namespace

juce::ColourGradient rootGradient (juce::Colour morph)
{
    return juce::ColourGradient (tint (morph), 440.0f, 320.0f, juce::Colours::transparentBlack, 1280.0f, 800.0f, true);
}

void paintRootBackground (juce::Graphics& g, juce::Colour colour)
{
    g.fillAll (Theme::bg);
    g.setGradientFill (rootGradient (colour));
    g.fillRect (juce::Rectangle<int> (Root::logicalWidth, Root::logicalHeight));
}

juce::uint32 rootBackgroundKey (juce::Colour morph)
{
    // The gradient's steps are made from its colours premultiplied, nothing
    // else of them.
    return tint (morph).getPixelARGB().getNativeARGB();
}
} // namespace OV::UI

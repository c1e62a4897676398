/*
 * Paints and refreshes the output panel. A 25 ms timer refreshes the layout and reads the engine's
 * scope ring into tickRing. It then finds the trigger start and compares the trace, the layout
 * colours, the morph colour, the background key and the weight shares with the last tick's,
 * repainting only the areas that changed. paint draws the still layer through a LayerCache, then
 * the scope trace from the ring the tick stored, then one bar per output's weight share, each
 * clipped to its own area. scopeArea, barsArea, paintStill and paint repeat the same hand-set
 * numbers, so a change to one must be made to all.
 */
#include "ui/OutputPanel.h"

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/Root.h"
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
    // It paints its whole area, the root round its corners included.
    setOpaque (true);
    // 25 ms between ticks, about 40 refreshes a second.
    startTimer (25);
}

OutputPanel::~OutputPanel()
{
    stopTimer();
}

juce::Rectangle<int> OutputPanel::scopeArea() const
{
    // The scope box is inset 12 px left, 30 from the top and 12 from the bottom; its height stays
    // at zero on a panel shorter than 42 px.
    return { 12, 30, 270, std::max (getHeight() - 42, 0) };
}

juce::Rectangle<int> OutputPanel::barsArea() const
{
    // Bars 28 px apart and 18 wide: 4 * 28 - 8 = 104 px from x 297, a pixel outside the first
    // track at 298 and the last track's end at 400.
    return { 297, 33, 4 * 28 - 8, std::max (getHeight() - 62, 0) };
}

juce::Path OutputPanel::tracePath (const Scope::Ring& ring, int start) const
{
    // Passes the scope numbers paintStill uses: 18 and 258 match the centre line's x and width,
    // and 30 and h - 42 match the box's top and height.
    return Scope::trace (ring, start, 18.0f, 258.0f, 30.0f, (float) (getHeight() - 42));
}

juce::Rectangle<int> OutputPanel::traceReach (const juce::Path& path) const
{
    // The glow's widest stroke is 1.6 * 3.4 px wide, with a pixel of soft
    // edge round it at any scale.
    return path.getBounds().expanded (4.0f).getSmallestIntegerContainer().getIntersection (scopeArea());
}

void OutputPanel::timerCallback()
{
    // Refreshing first makes the colours read below current for this tick.
    state.refreshLayout();
    // Repaint what changed: the trace, the bars, the morph colour's tint.
    LayerCache::Key layout { (double) getWidth(), (double) getHeight() };
    for (const auto& c : state.layout().colours)
        layout.push_back ((double) c.getARGB());
    const auto colour = state.morphColour();
    const auto behind = rootBackgroundKey (colour);
    const auto shares = state.weightShares();

    auto& ring = tickRing;
    // From the first tick on, tickStart is no longer -1, and paint stops reading the engine
    // itself.
    const int start = Scope::triggerStart (ring, Scope::read (state.processor.engine, ring));
    tickStart = start;
    std::array<float, Scope::points> trace;
    // Copies Scope::points samples from the trigger start, wrapping modulo Scope::size, so only
    // the visible part of the ring is compared.
    for (int j = 0; j < Scope::points; ++j)
        trace[(size_t) j] = ring[(size_t) ((start + j) % Scope::size)];
    const auto reach = traceReach (tracePath (ring, start));

    // A layout change repaints everything, so the finer checks below would add nothing.
    if (layout != lastLayout)
    {
        repaint();
    }
    else
    {
        // A new background key repaints only the rim strips round the rounded corners, where the
        // root shows through.
        if (behind != lastBehind)
            for (const auto& r : roundedRim (getWidth(), getHeight(), 10))
                repaint (r);
        // Beyond the trace's glow the scope shows only the still layer.
        if (trace != lastTrace)
            repaint (reach.getUnion (lastReach));
        else if (colour != lastColour)
            repaint (reach);
        if (shares != lastShares)
            repaint (barsArea());
    }
    // Every last value is stored after the checks, on the full-repaint branch too, so the next
    // tick compares against this one.
    lastLayout = std::move (layout);
    lastColour = colour;
    lastBehind = behind;
    lastTrace = trace;
    lastReach = reach;
    lastShares = shares;
}

void OutputPanel::resized()
{
    const int w = getWidth();
    // The knobs hang from the right edge, 86 px in, at y 30 and 112.
    master.setBounds (w - 86, 30, 74, 84);
    bend.setBounds (w - 86, 112, 74, 76);
}

void OutputPanel::paintStill (juce::Graphics& g, juce::Colour behind) const
{
    const int w = getWidth(), h = getHeight();
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedRim (w, h, 10));
        // The root background is drawn in the parent's coordinates, offset by this panel's
        // position and clipped to the corner rim, so the corners line up with what lies behind
        // them.
        g.setOrigin (-getPosition());
        paintRootBackground (g, behind);
    }
    const float scopeHeight = (float) (h - 42);
    drawPanel (g, getLocalBounds().toFloat(), "Output");

    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle (12.0f, 30.0f, 270.0f, scopeHeight, 8.0f);
    g.setColour (Theme::edge);
    // A one-pixel centre line at half the scope's height.
    g.fillRect (18, (int) (30.0f + scopeHeight / 2.0f), 258, 1);

    // Each bar's fill lies on its track alone, and its letter below both.
    const float trackHeight = (float) (h - 64);
    // Tracks run from y 34 for h - 64 px; the letters sit 4 px below their bottom.
    const float bottom = 34.0f + trackHeight;
    for (int k = 0; k < numOutputs; ++k)
    {
        // For k = 0..3 this gives x 298, 326, 354 and 382.
        const float x = 298.0f + 28.0f * (float) k;
        g.setColour (Theme::track);
        g.fillRoundedRectangle (x, 34.0f, 18.0f, trackHeight, 5.0f);
        g.setColour (state.layout().colours[(size_t) k]);
        g.setFont (Theme::font (11.5f, true));
        g.drawText (outName (k), juce::Rectangle<float> (x - 4.0f, bottom + 4.0f, 26.0f, 14.0f), juce::Justification::centred, false);
    }
}

void OutputPanel::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const auto colour = state.morphColour();
    const auto shares = state.weightShares();
    const auto& colours = state.layout().colours;

    LayerCache::Key key { (double) getWidth(), (double) h };
    for (const auto& c : colours)
        key.push_back ((double) c.getARGB());
    // The cache gets the same size-and-colour key the timer builds plus the background key, with
    // paintStill as the way to draw the layer.
    still.draw (g, *this, key, { (double) rootBackgroundKey (colour) }, roundedRim (getWidth(), h, 10),
                [&] (juce::Graphics& layer) { paintStill (layer, colour); });

    // The trace and the bars lie within their areas: clipped to them, each is
    // drawn over no more than it covers, whatever else the frame repaints.
    if (g.clipRegionIntersects (scopeArea()))
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (scopeArea());
        juce::Path path;
        // Before the first tick tickStart is -1, so the trace is read straight from the engine
        // into a local ring.
        if (tickStart >= 0)
        {
            path = tracePath (tickRing, tickStart);
        }
        else
        {
            Scope::Ring ring;
            path = tracePath (ring, Scope::triggerStart (ring, Scope::read (state.processor.engine, ring)));
        }
        drawGlow (g, path, colour.brighter (0.2f), 1.6f, 2);
    }

    if (! g.clipRegionIntersects (barsArea()))
        return;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (barsArea());
    const float trackHeight = (float) (h - 64);
    const float bottom = 34.0f + trackHeight;
    for (int k = 0; k < numOutputs; ++k)
    {
        const float x = 298.0f + 28.0f * (float) k;
        const auto output = colours[(size_t) k];
        // A share of 0.5 on a 100 px track fills 50 px up from the bottom; a zero share draws
        // nothing, leaving the still layer's track alone.
        const float fill = shares[(size_t) k] * trackHeight;
        if (fill > 0.0f)
        {
            // A vertical gradient from the fill's top to the track's bottom, lighter at the top.
            g.setGradientFill (juce::ColourGradient (output.brighter (0.3f), 0.0f, bottom - fill, output.darker (0.3f), 0.0f, bottom, false));
            g.fillRoundedRectangle (x, bottom - fill, 18.0f, fill, 5.0f);
        }
    }
}
} // namespace OV::UI

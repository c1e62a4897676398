/*
 * Draws the morph path's timing strip. A 66 ms timer refreshes the layout and gathers everything
 * the strip depends on into a key and a caption string. It repaints only when either of them
 * changed since the last tick. paint draws the track, the loop span (in envelope mode only), one
 * tick per path point and the two captions, reading the same layout and parameters the key was
 * built from.
 */
#include "ui/Timeline.h"

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
namespace
{
    bool cycleOn (const OrvelProcessor& processor)
    {
        // A "pmode" value above 0.5 means cycle mode; anything else is the envelope.
        return processor.getParam (ParamId::morph ("pmode")) > 0.5f;
    }

    // Parameter values are rounded to a row and kept inside the table.
    template <typename Table>
    const auto& rowOf (const Table& table, float value)
    {
        // A value of 2.6 picks row 3, and -1 picks row 0.
        return table[(size_t) std::clamp ((int) std::lround (value), 0, (int) table.size() - 1)];
    }
} // namespace

Timeline::Timeline (EditorState& s) : state (s)
{
    startTimer (66);
}

void Timeline::timerCallback()
{
    // The layout is refreshed first, so the key is built from current data.
    state.refreshLayout();
    auto inputs = pictureInputs();
    // Both captions are joined into one string so a single comparison catches a change in either.
    auto texts = startText() + "|" + lengthText();
    if (inputs != lastInputs || texts != lastTexts)
    {
        lastInputs = std::move (inputs);
        lastTexts = std::move (texts);
        repaint();
    }
}

LayerCache::Key Timeline::pictureInputs() const
{
    const auto& layout = state.layout();
    // The key holds the size, the loop points, the mode, then t, x and y of each point. A path
    // with a different number of points gives a key of a different length.
    LayerCache::Key key { (double) getWidth(), (double) getHeight(), (double) layout.loopStart, (double) layout.loopEnd,
                          cycleOn (state.processor) ? 1.0 : 0.0 };
    for (const auto& p : layout.path)
        key.insert (key.end(), { (double) p.t, (double) p.x, (double) p.y });
    return key;
}

juce::String Timeline::startText() const
{
    return cycleOn (state.processor) ? "Cycle" : "Start";
}

juce::String Timeline::lengthText() const
{
    const auto& p = state.processor;
    if (! cycleOn (p))
        return formatSeconds (p.getParam (ParamId::morph ("len")));
    if (p.getParam (ParamId::morph ("sync")) <= 0.5f)
        return formatSeconds (1.0f / std::max (p.getParam (ParamId::morph ("rate")), 1.0e-6f));

    // In a synced cycle the caption is the division's name. A feel in row 1 or above adds its name
    // in lower case; row 0 adds nothing.
    juce::String text (rowOf (divisions, p.getParam (ParamId::morph ("div"))).name);
    const float feel = p.getParam (ParamId::morph ("feel"));
    if (std::lround (feel) >= 1)
        text << ' ' << juce::String (rowOf (feels, feel).name).toLowerCase();
    return text;
}

void Timeline::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The caption row is at most 12 px tall. ty centres the 10 px track in the height above it.
    const float t = std::min (h, 12.0f);
    const float ty = (h - t - 10.0f) / 2.0f;
    const auto& layout = state.layout();
    const auto& points = layout.path;
    const int n = (int) points.size();

    g.setColour (Theme::track);
    g.fillRoundedRectangle (0.0f, ty, w, 10.0f, 4.0f);

    // Loop points may come from a patch: only a loop that fits the path is shown.
    if (! cycleOn (state.processor) && layout.loopStart >= 0 && layout.loopStart < layout.loopEnd && layout.loopEnd < n)
    {
        // Path times are scaled by the width, so the loop span covers the track between its two
        // points.
        const float ts = points[(size_t) layout.loopStart].t, te = points[(size_t) layout.loopEnd].t;
        g.setColour (Theme::danger.withAlpha ((juce::uint8) 0x73));
        g.fillRoundedRectangle (ts * w, ty, std::max (0.0f, (te - ts) * w), 10.0f, 4.0f);
    }

    g.setColour (Theme::text);
    // Each point is a 2 px tick standing 3 px over the track. Times are scaled by w - 2, so a tick
    // at t = 1 still lies inside.
    for (const auto& p : points)
        g.fillRect (p.t * (w - 2.0f), ty - 3.0f, 2.0f, 16.0f);

    g.setColour (Theme::muted);
    g.setFont (Theme::font (10.0f, false));
    const juce::Rectangle<float> row (0.0f, h - t, w, t);
    // The two captions share the bottom row, one at each end.
    g.drawText (startText(), row, juce::Justification::centredLeft, false);
    g.drawText (lengthText(), row, juce::Justification::centredRight, false);
}
} // namespace OV::UI

/*
 * Draws the small parameter graphs: each Graph polls its processor every 50 ms, builds a string
 * key from the parameter values its picture depends on, and repaints only when that key changes.
 * On paint it draws a rounded frame, clips one pixel inside it and hands a 6-pixel-inset area to
 * the subclass's draw. The subclasses get points from the Curves functions, turn them into paths
 * with toPath, then fill under and glow-stroke them. Curves maps envelope times, filter
 * magnitudes, LFO shapes and wavetable samples into the area, with one point per horizontal pixel
 * for the sampled curves.
 */
#include "ui/Graphs.h"

#include "engine/Lfo.h"
#include "engine/OpWaveBank.h"
#include "engine/Vowel.h"
#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // The curves draw one point per horizontal pixel; a graph narrower than a
    // pixel has no steps to divide into and keeps only its first point.
    int pointSteps (juce::Rectangle<float> area)
    {
        // Example: a width of 120.7 gives 120 steps, so 121 points; a width of 0.5 gives 0 steps
        // and a single point at the left edge.
        return area.getWidth() >= 1.0f ? (int) area.getWidth() : 0;
    }

    void fillUnder (juce::Graphics& g, const juce::Path& curve, juce::Rectangle<float> area, juce::Colour colour)
    {
        // Works on a copy so the caller's open curve can still be stroked; the curve runs left to
        // right, so closing it through the bottom-right and bottom-left corners encloses the area
        // under it, shaded from alpha 0x47 at the top to transparent at the bottom.
        auto closed = curve;
        closed.lineTo (area.getRight(), area.getBottom());
        closed.lineTo (area.getX(), area.getBottom());
        closed.closeSubPath();
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x47), area.getX(), area.getY(),
                                                 colour.withAlpha ((juce::uint8) 0), area.getX(), area.getBottom(), false));
        g.fillPath (closed);
    }

    void zeroLine (juce::Graphics& g, juce::Rectangle<float> area)
    {
        if (area.getWidth() <= 0.0f)
            return;
        g.setColour (Theme::edge.withAlpha ((juce::uint8) 0x99));
        // The row is truncated to a whole pixel so the 1-pixel line lands on one row instead of
        // blurring across two.
        g.fillRect (area.getX(), (float) (int) (area.getY() + 0.5f * area.getHeight()), area.getWidth(), 1.0f);
    }

    void cornerLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
    {
        g.setColour (Theme::dim);
        g.setFont (Theme::font (9.5f, false));
        // The label box is at most 12 pixels tall, so the text sits in the top-right corner
        // however tall the graph is.
        g.drawText (text, area.withHeight (std::min (area.getHeight(), 12.0f)), juce::Justification::topRight, true);
    }

    juce::String joined (std::initializer_list<float> values)
    {
        juce::StringArray parts;
        for (float v : values)
            parts.add (juce::String ((double) v));
        return parts.joinIntoString (",");
    }
} // namespace

//==============================================================================
Graph::Graph (OrvelProcessor& p) : processor (p)
{
    startTimer (50);
}

float Graph::value (const juce::String& id) const
{
    return processor.getParam (id);
}

void Graph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Sizes are clamped at zero so a component smaller than its insets yields empty rectangles
    // rather than negative ones; the 1-pixel clip keeps curves and glow off the frame's border.
    drawFrame (g, getLocalBounds().toFloat(), Theme::bg.withAlpha ((juce::uint8) 0xb2), 6.0f);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (1, 1, std::max (getWidth() - 2, 0), std::max (getHeight() - 2, 0));
    draw (g, { 6.0f, 6.0f, std::max (w - 12.0f, 0.0f), std::max (h - 12.0f, 0.0f) }, Look::accentOf (*this));
}

void Graph::timerCallback()
{
    auto k = key();
    // An unchanged key means nothing drawn would differ, so the repaint is skipped.
    if (k == lastKey)
        return;
    lastKey = std::move (k);
    repaint();
}

//==============================================================================
EnvelopeGraph::EnvelopeGraph (OrvelProcessor& p, juce::StringArray envelopeIds) : Graph (p), ids (std::move (envelopeIds)) {}

juce::String EnvelopeGraph::key()
{
    juce::String k;
    // ids must hold at least four entries, in the order Curves::envelope takes them: attack,
    // decay, sustain, release.
    for (int i = 0; i < 4; ++i)
        k << juce::String ((double) value (ids[i])) << ",";
    return k;
}

void EnvelopeGraph::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto env = Curves::envelope (area, value (ids[0]), value (ids[1]), value (ids[2]), value (ids[3]));
    fillUnder (g, env.path, area, colour);
    drawGlow (g, env.path, colour, 1.6f, 2);
    g.setColour (juce::Colours::white);
    // Marks the three breakpoints with 5-pixel dots centred on them.
    for (auto p : { env.peak, env.decayEnd, env.sustainEnd })
        g.fillEllipse (p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f);
}

//==============================================================================
FilterGraph::FilterGraph (OrvelProcessor& p, int pathIndex) : Graph (p), path (pathIndex) {}

juce::String FilterGraph::key()
{
    return joined ({ value (ParamId::path (path, "ft")), value (ParamId::path (path, "cut")), value (ParamId::path (path, "res")) });
}

void FilterGraph::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const int type = juce::roundToInt (value (ParamId::path (path, "ft")));
    const float cut = value (ParamId::path (path, "cut"));
    const float res = value (ParamId::path (path, "res"));

    g.setColour (Theme::edge.withAlpha ((juce::uint8) 0x99));
    if (area.getHeight() > 0.0f)
        for (float f : { 100.0f, 1000.0f, 10000.0f })
            g.fillRect ((float) (int) Curves::frequencyX (area, f), area.getY(), 1.0f, area.getHeight());
    if (area.getWidth() > 0.0f)
        g.fillRect (area.getX(), (float) (int) (area.getY() + area.getHeight() * 18.0f / 54.0f), area.getWidth(), 1.0f);

    const auto curve = Curves::toPath (Curves::filter (area, type, cut, res));
    fillUnder (g, curve, area, colour);
    drawGlow (g, curve, colour, 1.8f, 2);
    // Clamped so an out-of-range type parameter still indexes filterNames.
    cornerLabel (g, area, filterNames[(size_t) std::clamp (type, 0, numFilterTypes - 1)]);
}

//==============================================================================
LfoGraph::LfoGraph (OrvelProcessor& p, int pathIndex, int lfoIndex) : Graph (p), path (pathIndex), lfo (lfoIndex) {}

juce::String LfoGraph::id (const juce::String& name) const
{
    // Example: lfo 0 and "amt" give the name "l1_amt" within the path's parameters.
    return ParamId::path (path, "l" + juce::String (lfo + 1) + "_" + name);
}

juce::String LfoGraph::key()
{
    // Sync, rate and length do not change the picture; they are in the key so
    // the graph still answers to them.
    return joined ({ value (id ("shape")), value (id ("amt")), value (id ("sync")), value (id ("rate")), value (id ("div")) });
}

void LfoGraph::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const float amount = value (id ("amt"));
    zeroLine (g, area);
    const auto curve = Curves::toPath (Curves::lfo (area, juce::roundToInt (value (id ("shape"))), amount));
    // A near-zero amount draws in the dim colour; lfoAmplitude then uses a fixed 0.15 so the shape
    // stays visible.
    drawGlow (g, curve, std::abs (amount) < 0.01f ? Theme::dim : colour, 1.8f, 2);
}

//==============================================================================
WaveView::WaveView (OrvelProcessor& p, int definition) : Graph (p), def (definition) {}

juce::String WaveView::key()
{
    return juce::String ((double) value (ParamId::op (def, "wave")));
}

void WaveView::draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const int wave = juce::roundToInt (value (ParamId::op (def, "wave")));
    zeroLine (g, area);
    drawGlow (g, Curves::toPath (Curves::wave (area, wave)), colour, 1.8f, 2);
    cornerLabel (g, area, waveFamily (wave));
}

//==============================================================================
namespace Curves
{
    Envelope envelope (juce::Rectangle<float> area, float a, float d, float s, float r)
    {
        const float x = area.getX(), y = area.getY(), aw = area.getWidth(), ah = area.getHeight();
        // Square-root time, so short and long stages both stay readable; the
        // sustain always takes the same share.
        const float sa = std::sqrt (std::max (a, 0.0f)), sd = std::sqrt (std::max (d, 0.0f)), sr = std::sqrt (std::max (r, 0.0f));
        // Worked example: a=0.04, d=0.25, r=1 give 0.2, 0.5 and 1 (total 2.3 with the sustain's
        // 0.6); over 230 pixels scale is 100, so the peak is at x+20, decay ends at x+70, sustain
        // ends at x+130 and release reaches x+230.
        const float scale = aw / (sa + sd + 0.6f + sr);

        Envelope e;
        e.start = { x, y + ah };
        e.peak = { x + sa * scale, y + 4.0f };
        // Sustain 0 puts the decay end at the bottom; sustain 1 puts it at the peak's height, 4
        // pixels below the top.
        e.decayEnd = { x + (sa + sd) * scale, y + ah - s * (ah - 4.0f) };
        e.sustainEnd = { e.decayEnd.x + 0.6f * scale, e.decayEnd.y };
        e.end = { x + aw, y + ah };

        e.path.startNewSubPath (e.start);
        e.path.lineTo (e.peak);
        // The control point sits a fifth of the decay width past the peak at sustain height, so
        // the decay bends down quickly and then flattens.
        e.path.quadraticTo ({ e.peak.x + 0.2f * sd * scale, e.decayEnd.y }, e.decayEnd);
        e.path.lineTo (e.sustainEnd);
        e.path.quadraticTo ({ e.sustainEnd.x + 0.2f * sr * scale, y + ah }, e.end);
        return e;
    }

    float filterMagnitude (int type, float f, float cut, float res)
    {
        // A cutoff of 0 (a missing parameter) would divide by zero.
        cut = std::max (cut, 1.0f);
        const float q = f / cut;
        // q is frequency over cutoff and k the damping from resonance; at q=1, d equals k, so the
        // low-pass gives 1/k: res 0.5 gives k=1 (0 dB) and res 0.75 gives k=0.5 (+6 dB).
        const float k = 2.0f - 2.0f * res;
        const float d = std::sqrt ((1.0f - q * q) * (1.0f - q * q) + (k * q) * (k * q));
        switch (type)
        {
            case filterLowPass: return 1.0f / d;
            case filterBandPass: return k * q / d;
            case filterHighPass: return q * q / d;
            case filterNotch: return std::abs (1.0f - q * q) / d;
            case filterComb:
            {
                // Feedback is capped at 0.97; at multiples of the cutoff the cosine is 1, the root
                // becomes 1-fb, and the peak is 0.5/0.03, about 16.7.
                const float fb = std::min (0.97f, res);
                return 0.5f / std::sqrt (1.0f + fb * fb - 2.0f * fb * std::cos (twoPi * f / cut));
            }
            case filterVowel:
            {
                const auto formants = vowelFormantsAt (cut);
                // Sums three band-pass responses at the vowel's formants, weighted 1, 0.6 and
                // 0.35, with resonance mapped into a damping range from 0.7 up to 0.96.
                const float kv = 2.0f - 2.0f * std::min (0.27f * res + 0.7f, 0.96f);
                const float weights[3] { 1.0f, 0.6f, 0.35f };
                float m = 0.0f;
                for (size_t j = 0; j < 3; ++j)
                {
                    const float qj = f / formants[j];
                    m += weights[j] * kv * qj / std::sqrt ((1.0f - qj * qj) * (1.0f - qj * qj) + (kv * qj) * (kv * qj));
                }
                return 1.6f * m;
            }
            default: return 1.0f;
        }
    }

    float frequencyX (juce::Rectangle<float> area, float f)
    {
        // Logarithmic over 20 Hz to 20 kHz: 20 Hz lands at the left edge, 20 kHz at the right, and
        // 100 Hz at log 5 / log 1000, about 0.23 of the width.
        return area.getX() + area.getWidth() * std::log (f / 20.0f) / std::log (1000.0f);
    }

    std::vector<juce::Point<float>> filter (juce::Rectangle<float> area, int type, float cut, float res)
    {
        const int n = pointSteps (area);
        std::vector<juce::Point<float>> points;
        points.reserve ((size_t) n + 1);
        for (int i = 0; i <= n; ++i)
        {
            // Point i covers the same 20 Hz to 20 kHz sweep as frequencyX, so it lands exactly at
            // x+i.
            const float f = 20.0f * std::pow (1000.0f, n > 0 ? (float) i / (float) n : 0.0f);
            const float m = filterMagnitude (type, f, cut, res);
            // The -100 dB floor keeps log10 away from zero and negative magnitudes.
            const float db = m > 0.0f ? std::max (20.0f * std::log10 (m), -100.0f) : -100.0f;
            // +18 dB at the top, -36 dB at the bottom.
            const float level = db < -36.0f ? 54.0f : 18.0f - std::min (18.0f, db);
            points.push_back ({ area.getX() + (float) i, area.getY() + level * area.getHeight() / 54.0f });
        }
        return points;
    }

    float lfoAmplitude (float amount)
    {
        return std::abs (amount) < 0.01f ? 0.15f : std::clamp (amount, -1.0f, 1.0f);
    }

    std::vector<juce::Point<float>> lfo (juce::Rectangle<float> area, int shape, float amount)
    {
        shape = std::clamp (shape, 0, (int) lfoShapeNames.size() - 1);
        const float amplitude = lfoAmplitude (amount);
        const int n = pointSteps (area);
        // The random shapes draw from a fixed seed, so every repaint shows the
        // same picture.
        juce::Random random (0x0b5e);
        LfoState st;
        // Seeding to before the loop gives the first cycle a random starting value; each new cycle
        // moves to into from, so random shapes continue from where the previous cycle ended.
        st.to = random.nextFloat() * 2.0f - 1.0f;
        int lastCycle = -1;

        std::vector<juce::Point<float>> points;
        points.reserve ((size_t) n + 1);
        for (int i = 0; i <= n; ++i)
        {
            // t runs from 0 to 2, drawing two cycles; the last point has t=2, starting a third
            // cycle at phase 0.
            const float t = n > 0 ? 2.0f * (float) i / (float) n : 0.0f;
            const int cycle = (int) t;
            if (cycle != lastCycle)
            {
                lastCycle = cycle;
                st.from = st.to;
                st.to = random.nextFloat() * 2.0f - 1.0f;
                st.held = random.nextFloat() * 2.0f - 1.0f;
            }
            const float v = lfoValue (shape, t - (float) cycle, st);
            // The value is scaled by amplitude and 0.45 of the height around the middle; a
            // negative amount flips the curve.
            points.push_back ({ area.getX() + (float) i, area.getY() + 0.5f * area.getHeight() - v * amplitude * 0.45f * area.getHeight() });
        }
        return points;
    }

    std::vector<juce::Point<float>> wave (juce::Rectangle<float> area, int waveIndex)
    {
        const float* table = OpWaveBank::get().table (waveIndex, 0);
        const int n = pointSteps (area);
        const float mid = area.getY() + 0.5f * area.getHeight();
        const float height = 0.44f * area.getHeight();
        std::vector<juce::Point<float>> points;
        points.reserve ((size_t) n + 1);
        points.push_back ({ area.getX(), mid - table[0] * height });
        for (int i = 1; i <= n; ++i)
        {
            // Maps point i across one table cycle; the min keeps i=n, which gives cycleLength,
            // inside the table. With n=0 the loop never runs, so nothing divides by zero.
            const int index = std::min (OpWaveBank::cycleLength - 1, (OpWaveBank::cycleLength * i) / n);
            points.push_back ({ area.getX() + (float) i, mid - table[index] * height });
        }
        return points;
    }

    juce::Path toPath (const std::vector<juce::Point<float>>& points)
    {
        juce::Path p;
        // The first point starts the subpath and the rest are joined by straight lines; an empty
        // vector gives an empty path.
        for (size_t i = 0; i < points.size(); ++i)
        {
            if (i == 0)
                p.startNewSubPath (points[i]);
            else
                p.lineTo (points[i]);
        }
        return p;
    }
} // namespace Curves

void drawFrame (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, float corner)
{
    g.setColour (fill);
    g.fillRoundedRectangle (box, corner);
    g.setColour (Theme::edge);
    // The stroke is inset half a pixel so the 1-pixel border falls on whole pixels inside the box.
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, std::max (box.getWidth() - 1.0f, 0.0f),
                            std::max (box.getHeight() - 1.0f, 0.0f), corner, 1.0f);
}

juce::String waveFamily (int wave)
{
    // Wave indexes 0–7, 8–17, 18–27 and 28–38 map to the first four families; anything above is
    // Formants, and negative indexes fall in the first.
    if (wave <= 7)
        return "Shaped sines";
    if (wave <= 17)
        return "ZQ waves, 8 harmonics";
    if (wave <= 27)
        return "ZQ waves, full";
    if (wave <= 38)
        return "Harmonic series";
    return "Formants";
}
} // namespace OV::UI

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class OrvelProcessor;

namespace OV::UI
{
// A small framed picture of some parameters. It polls a text key of those
// values every 50 ms and repaints only when the key changes, so an idle page
// costs no drawing.
class Graph : public juce::Component,
              public juce::Timer
{
public:
    explicit Graph (OrvelProcessor& processor);

    virtual void draw (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent) = 0;
    virtual juce::String key() = 0;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    OrvelProcessor& processor;
    juce::String lastKey;

protected:
    // A parameter's value in its own units; 0 for an ID that names none.
    float value (const juce::String& id) const;
};

// ADSR picture of four parameters (attack, decay, sustain, release).
class EnvelopeGraph : public Graph
{
public:
    EnvelopeGraph (OrvelProcessor& processor, juce::StringArray ids);
    void draw (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override;
    juce::String key() override;

    juce::StringArray ids;
};

// Magnitude response of a path's filter (path 0..3 = A..D, 4 the ring path).
class FilterGraph : public Graph
{
public:
    FilterGraph (OrvelProcessor& processor, int path);
    void draw (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override;
    juce::String key() override;

    int path;
};

// Two cycles of one LFO's shape at its amount.
class LfoGraph : public Graph
{
public:
    LfoGraph (OrvelProcessor& processor, int path, int lfo);
    void draw (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override;
    juce::String key() override;
    juce::String id (const juce::String& name) const;

    int path;
    int lfo;
};

// One cycle of an operator definition's wave, its fullest band-limited level.
class WaveView : public Graph
{
public:
    WaveView (OrvelProcessor& processor, int def);
    void draw (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override;
    juce::String key() override;

    int def;
};

// The curves, as pure functions of the values, so they can be checked without
// drawing. Each uses one point per horizontal pixel of the area; an area
// narrower than a pixel gives only its first point.
namespace Curves
{
    struct Envelope
    {
        juce::Point<float> start, peak, decayEnd, sustainEnd, end;
        juce::Path path;
    };
    Envelope envelope (juce::Rectangle<float> area, float a, float d, float s, float r);

    // The filter's magnitude (linear) at f Hz, by type (clamped 0..6).
    float filterMagnitude (int type, float f, float cut, float res);
    std::vector<juce::Point<float>> filter (juce::Rectangle<float> area, int type, float cut, float res);
    // The x of a frequency on the picture's 20 Hz to 20 kHz axis.
    float frequencyX (juce::Rectangle<float> area, float f);

    // Amplitude of the picture: a faint 0.15 for an LFO whose amount is off.
    float lfoAmplitude (float amount);
    std::vector<juce::Point<float>> lfo (juce::Rectangle<float> area, int shape, float amount);

    std::vector<juce::Point<float>> wave (juce::Rectangle<float> area, int wave);

    juce::Path toPath (const std::vector<juce::Point<float>>& points);
} // namespace Curves

// A rounded box filled with `fill` and outlined in the theme's edge: the frame
// of the graphs and of the effect rows.
void drawFrame (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, float corner);

// The family name of a wave of the bank ("Shaped sines", ...); the wave choice
// uses it for its headings and the wave picture for its label.
juce::String waveFamily (int wave);
} // namespace OV::UI

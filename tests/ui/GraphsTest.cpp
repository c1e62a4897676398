/*
 * Tests the graph components and the curve helpers behind them. Each graph builds a key string
 * from its parameters, and its timer repaints only when that key changes; the first tests check
 * both. The rest check the curve maths and what a few graphs draw: filter magnitudes, the vowel
 * formant glide, envelope geometry, LFO and wave shapes, and widths under one pixel. Pictures are
 * taken with the harness's snapshot and coloursNear, and repaints are counted with its
 * RepaintCounter.
 */
#include "ui/GuiHarness.h"
#include "ui/Graphs.h"
#include "ui/Look.h"

#include "engine/Vowel.h"
#include "model/Params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace OV::Test;
namespace Curves = OV::UI::Curves;
namespace Theme = OV::UI::Theme;

// Point counts follow from this width: the curves take one point per pixel column, both ends
// included, so 452 + 1 = 453.
const juce::Rectangle<float> area { 6.0f, 6.0f, 452.0f, 120.0f };

// The level axis spans 54 dB over the height. For this area, y = 6 gives +18 and y = 126 gives
// -36, and 0 dB lies at 6 + 18 × 120 / 54 ≈ 46.
float levelAt (juce::Point<float> p)
{
    // Inverse of the picture's level axis: +18 dB at the top, -36 at the bottom.
    return 18.0f - (p.y - area.getY()) * 54.0f / area.getHeight();
}

// Joins the values with commas, each written by juce::String(double). With trailingComma set, one
// more comma ends the text, so {0.25, 0} gives "0.25,0,".
juce::String numbers (std::initializer_list<float> values, bool trailingComma)
{
    juce::StringArray parts;
    for (float v : values)
        parts.add (juce::String ((double) v));
    return parts.joinIntoString (",") + (trailingComma ? "," : "");
}

TEST (Graphs, KeysListTheirValuesAndOnlyTheEnvelopeEndsWithAComma)
{
    OrvelProcessor processor;
    using OV::ParamId::op;
    using OV::ParamId::path;
    // Each graph gets at least one value moved from its default, so its key is seen to read the
    // live parameter and not a default.
    processor.setParam (op (0, "a"), 0.25f);
    processor.setParam (path (1, "cut"), 500.0f);
    processor.setParam (path (4, "l2_rate"), 3.0f);
    processor.setParam (op (2, "wave"), 12.0f);

    auto value = [&] (const juce::String& id) { return processor.getParam (id); };
    OV::UI::EnvelopeGraph env (processor, { op (0, "a"), op (0, "d"), op (0, "s"), op (0, "r") });
    OV::UI::FilterGraph filter (processor, 1);
    OV::UI::LfoGraph lfo (processor, 4, 1);
    OV::UI::WaveView wave (processor, 2);

    // Only the envelope's expected text is built with a trailing comma.
    EXPECT_EQ (env.key(), numbers ({ 0.25f, value (op (0, "d")), value (op (0, "s")), value (op (0, "r")) }, true));
    EXPECT_EQ (filter.key(), numbers ({ value (path (1, "ft")), 500.0f, value (path (1, "res")) }, false));
    EXPECT_EQ (lfo.key(), numbers ({ value ("rp_l2_shape"), value ("rp_l2_amt"), value ("rp_l2_sync"), 3.0f, value ("rp_l2_div") }, false));
    EXPECT_EQ (lfo.id ("rate"), "rp_l2_rate");
    EXPECT_EQ (wave.key(), "12");

    // A missing parameter reads as 0.
    OV::UI::EnvelopeGraph missing (processor, { "nope", "nope", "nope", "nope" });
    // Four zeros, each followed by the envelope's comma.
    EXPECT_EQ (missing.key(), "0,0,0,0,");
}

// A graph whose key the test sets by hand, so repaints can be tied to key changes alone; its
// drawing does nothing.
struct FixedKeyGraph : OV::UI::Graph
{
    using Graph::Graph;
    void draw (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override {}
    juce::String key() override { return currentKey; }
    juce::String currentKey { "a" };
};

TEST (Graphs, RepaintOnlyWhenTheKeyChanges)
{
    OrvelProcessor processor;
    auto graph = std::make_unique<FixedKeyGraph> (processor);
    graph->setSize (80, 40);
    graph->setVisible (true);
    auto* repaints = new RepaintCounter (*graph);

    // Counts only the repaints caused by exactly one timer tick.
    auto repaintsAfterTick = [&]
    {
        const int before = repaints->count;
        graph->timerCallback();
        return repaints->count - before;
    };
    EXPECT_EQ (repaintsAfterTick(), 1); // the first tick: lastKey was empty
    EXPECT_EQ (repaintsAfterTick(), 0);
    EXPECT_EQ (repaintsAfterTick(), 0);
    graph->currentKey = "b";
    EXPECT_EQ (repaintsAfterTick(), 1);
    // The tick also stores the new key, so the next tick sees no change and does not repaint.
    EXPECT_EQ (graph->lastKey, "b");
    EXPECT_EQ (repaintsAfterTick(), 0);
    graph.reset();

    // A real graph: moving only an LFO's rate repaints it.
    OV::UI::LfoGraph lfo (processor, 0, 0);
    lfo.setSize (80, 40);
    lfo.setVisible (true);
    auto* lfoRepaints = new RepaintCounter (lfo);
    // The first tick may repaint as the key is first read; the count after it is the baseline.
    lfo.timerCallback();
    const int settled = lfoRepaints->count;
    lfo.timerCallback();
    EXPECT_EQ (lfoRepaints->count, settled);
    // LfoGraph (processor, 0, 0) reads the "A_l1_" parameters, as the amount test below also
    // relies on, so this moves its key.
    processor.setParam ("A_l1_rate", 7.0f);
    lfo.timerCallback();
    EXPECT_EQ (lfoRepaints->count, settled + 1);
}

TEST (Graphs, FilterCurveFollowsTheEngineResponses)
{
    // A low-pass at 1 kHz with no resonance is 6 dB down at its cutoff.
    const auto lowPass = Curves::filter (area, OV::filterLowPass, 1000.0f, 0.0f);
    ASSERT_EQ (lowPass.size(), 453u);
    // The curve starts at area.getX() with one point per pixel, so the point at pixel x sits at
    // index x - area.getX().
    const int line = (int) Curves::frequencyX (area, 1000.0f);
    const auto atLine = lowPass[(size_t) (line - (int) area.getX())];
    EXPECT_EQ ((int) atLine.x, line);
    // -6.02 dB is a linear magnitude of 0.5, since 20 × log10 (0.5) ≈ -6.02.
    EXPECT_NEAR (levelAt (atLine), -6.02f, 0.3f);
    // The leftmost point is the lowest frequency drawn, far below a 1 kHz cutoff, so it passes at
    // about 0 dB.
    EXPECT_NEAR (levelAt (lowPass.front()), 0.0f, 0.05f);

    // "Off" (and a type out of range) is flat on the 0 dB line.
    for (int type : { (int) OV::filterOff, 99, -3 })
        for (auto p : Curves::filter (area, type, 1000.0f, 0.5f))
            ASSERT_FLOAT_EQ (p.y, area.getY() + 18.0f * area.getHeight() / 54.0f);

    // Magnitudes are linear gains at frequency f: 0.5 is half level, 1 is unchanged and 0 is a
    // full notch.
    struct Case { int type; float f, cut, res, magnitude; };
    for (const auto& c : { Case { OV::filterHighPass, 1000.0f, 1000.0f, 0.0f, 0.5f }, Case { OV::filterBandPass, 500.0f, 500.0f, 0.0f, 1.0f },
                           Case { OV::filterNotch, 2000.0f, 2000.0f, 0.3f, 0.0f }, Case { OV::filterComb, 300.0f, 300.0f, 0.5f, 1.0f },
                           Case { OV::filterComb, 300.0f, 300.0f, 2.0f, 0.5f / 0.03f } })
        EXPECT_NEAR (Curves::filterMagnitude (c.type, c.f, c.cut, c.res), c.magnitude, 1.0e-3f) << c.type;

    // Far below every level the curve sits on the bottom edge.
    const auto highPass = Curves::filter (area, OV::filterHighPass, 10000.0f, 0.0f);
    // At the lowest frequency drawn, a 10 kHz high-pass is far below -36 dB, and the curve is held
    // on the bottom edge instead of leaving the area.
    EXPECT_FLOAT_EQ (highPass.front().y, area.getBottom());
}

TEST (Graphs, VowelPictureAndEngineShareOneFormantGlide)
{
    // The cutoff picks a vowel: 40 Hz gives the first and 14000 Hz the fifth, while 0 and NaN both
    // fall back to the first.
    EXPECT_EQ (OV::vowelFormantsAt (40.0f), OV::vowelFormants[0]);
    EXPECT_EQ (OV::vowelFormantsAt (14000.0f), OV::vowelFormants[4]);
    EXPECT_EQ (OV::vowelFormantsAt (0.0f), OV::vowelFormants[0]);
    EXPECT_EQ (OV::vowelFormantsAt (std::nanf ("")), OV::vowelFormants[0]);
    // 40 × 350 = 14000, so 350^(1/8) lands an eighth of the way along the logarithmic span from 40
    // to 14000. The test expects that point to be midway between the first two vowels.
    const auto halfway = OV::vowelFormantsAt (40.0f * std::pow (350.0f, 1.0f / 8.0f)); // position 0.5
    for (size_t j = 0; j < 3; ++j)
        EXPECT_NEAR (halfway[j], 0.5f * (OV::vowelFormants[0][j] + OV::vowelFormants[1][j]), 0.5f);

    // The picture peaks on the first formant of the vowel the cutoff names.
    const float f1 = OV::vowelFormantsAt (40.0f)[0];
    // The first vowel's first formant; the curve there must stand above the points 20% either
    // side.
    const float peak = Curves::filterMagnitude (OV::filterVowel, f1, 40.0f, 0.5f);
    EXPECT_GT (peak, Curves::filterMagnitude (OV::filterVowel, f1 * 0.8f, 40.0f, 0.5f));
    EXPECT_GT (peak, Curves::filterMagnitude (OV::filterVowel, f1 * 1.2f, 40.0f, 0.5f));
}

TEST (Graphs, EnvelopeWithoutTimesIsASustainLineBetweenTwoVerticals)
{
    // Attack, decay and release are all 0, and sustain is 0.5.
    const auto e = Curves::envelope (area, 0.0f, 0.0f, 0.5f, 0.0f);
    // The peak sits 4 px below the top, and a sustain of 0.5 lies halfway down what remains: 126 -
    // 0.5 × 116 = 68.
    const float mid = area.getBottom() - 0.5f * (area.getHeight() - 4.0f);
    EXPECT_EQ (e.start, juce::Point<float> (area.getX(), area.getBottom()));
    EXPECT_EQ (e.peak, juce::Point<float> (area.getX(), area.getY() + 4.0f));
    EXPECT_EQ (e.decayEnd, juce::Point<float> (area.getX(), mid));
    EXPECT_FLOAT_EQ (e.sustainEnd.x, area.getRight());
    EXPECT_FLOAT_EQ (e.sustainEnd.y, mid);
    EXPECT_EQ (e.end, juce::Point<float> (area.getRight(), area.getBottom()));

    // Square-root time: an attack of 1 s and a release of 1 s take equal widths.
    const auto timed = Curves::envelope (area, 1.0f, 0.0f, 1.0f, 1.0f);
    // With time drawn on a square-root scale, equal times take equal widths; the attack width is
    // measured from the left edge and the release width from the right.
    EXPECT_NEAR (timed.peak.x - area.getX(), area.getRight() - timed.sustainEnd.x, 1.0e-3f);
}

TEST (Graphs, LfoWithoutAmountIsAFaintDimShape)
{
    const auto sine = Curves::lfo (area, 0, 0.0f);
    float top = area.getBottom();
    for (auto p : sine)
        top = std::min (top, p.y);
    // At amount 0 the shape still shows, at 0.15 of its full swing of 0.45 × height: 0.15 × 0.45 ×
    // 120 ≈ 8.1 px above the centre.
    EXPECT_NEAR (area.getCentreY() - top, 0.15f * 0.45f * area.getHeight(), 0.05f);

    // Two cycles across the width; a square is +1 then -1 in each.
    const auto square = Curves::lfo (area, 3, 1.0f);
    // The full swing up is 66 - 54 = 12.
    const float up = area.getCentreY() - 0.45f * area.getHeight();
    // With 453 points over two cycles, each half cycle is about 113 points. Index 10 falls in the
    // first high half, 120 in the first low half and 240 in the second cycle's high half.
    EXPECT_FLOAT_EQ (square[10].y, up);
    EXPECT_FLOAT_EQ (square[240].y, up);
    EXPECT_FLOAT_EQ (square[120].y, area.getCentreY() + 0.45f * area.getHeight());

    // The random shapes are the same picture at every draw.
    EXPECT_EQ (Curves::lfo (area, 5, 0.5f), Curves::lfo (area, 5, 0.5f));
    // A shape out of range draws the same picture as shape 5.
    EXPECT_EQ (Curves::lfo (area, 99, 0.5f), Curves::lfo (area, 5, 0.5f));

    // Drawn: the curve of an LFO at amount 0 is dim, not the accent.
    OrvelProcessor processor;
    OV::UI::Look look;
    processor.setParam ("A_l1_amt", 0.0f);
    processor.setParam ("A_l1_shape", 0.0f);
    OV::UI::LfoGraph graph (processor, 0, 0);
    graph.setLookAndFeel (&look);
    graph.setSize (212, 112);
    const auto image = snapshot (graph);
    // 212 wide minus 6 px on each side leaves 200, which holds two cycles of 100 px, so a sine
    // peaks 25 px in.
    const int peakX = 6 + 200 / 8; // a quarter cycle
    bool dimFound = false, accentFound = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // A pixel near the dim colour anywhere in the peak column counts. The accent check uses a
        // wider tolerance, so even a pixel roughly in the accent colour fails the test.
        dimFound = dimFound || coloursNear (image.getPixelAt (peakX, y), Theme::dim, 24);
        accentFound = accentFound || coloursNear (image.getPixelAt (peakX, y), Theme::accent, 40);
    }
    EXPECT_TRUE (dimFound);
    EXPECT_FALSE (accentFound);
    graph.setLookAndFeel (nullptr);
}

TEST (Graphs, SineWaveViewPeaksAt044OfTheHeight)
{
    // Wave 0 swings 0.44 × 120 = 52.8 px either way from the centre, and its first point lies on
    // the centre.
    const auto points = Curves::wave (area, 0);
    ASSERT_EQ (points.size(), 453u);
    float top = area.getBottom(), bottom = area.getY();
    for (auto p : points)
    {
        top = std::min (top, p.y);
        bottom = std::max (bottom, p.y);
    }
    EXPECT_NEAR (area.getCentreY() - top, 0.44f * area.getHeight(), 0.5f);
    EXPECT_NEAR (bottom - area.getCentreY(), 0.44f * area.getHeight(), 0.5f);
    EXPECT_NEAR (points.front().y, area.getCentreY(), 0.5f);

    // Family names are checked at indices that mark where families change.
    EXPECT_EQ (OV::UI::waveFamily (0), "Shaped sines");
    EXPECT_EQ (OV::UI::waveFamily (17), "ZQ waves, 8 harmonics");
    EXPECT_EQ (OV::UI::waveFamily (18), "ZQ waves, full");
    EXPECT_EQ (OV::UI::waveFamily (38), "Harmonic series");
    EXPECT_EQ (OV::UI::waveFamily (56), "Formants");
}

TEST (Graphs, NarrowerThanAPixelDrawsOnlyTheFirstPoint)
{
    // A width of 0.5 holds less than one pixel column, so each curve keeps only its first point.
    const juce::Rectangle<float> thin { 6.0f, 6.0f, 0.5f, 40.0f };
    EXPECT_EQ (Curves::filter (thin, OV::filterLowPass, 1000.0f, 0.2f).size(), 1u);
    EXPECT_EQ (Curves::lfo (thin, 0, 1.0f).size(), 1u);
    EXPECT_EQ (Curves::wave (thin, 0).size(), 1u);

    // Whole graphs with no inner width paint without trouble.
    OrvelProcessor processor;
    OV::UI::Look look;
    OV::UI::EnvelopeGraph env (processor, { "a", "b", "c", "d" });
    OV::UI::FilterGraph filter (processor, 0);
    OV::UI::LfoGraph lfo (processor, 0, 0);
    OV::UI::WaveView wave (processor, 0);
    for (OV::UI::Graph* g : std::initializer_list<OV::UI::Graph*> { &env, &filter, &lfo, &wave })
    {
        g->setLookAndFeel (&look);
        // Each graph is painted at widths 0, 3 and 12, and the snapshot must come back at exactly
        // that width.
        for (int w : { 0, 3, 12 })
        {
            g->setSize (w, 30);
            EXPECT_EQ (snapshot (*g).getWidth(), w);
        }
        g->setLookAndFeel (nullptr);
    }
}
} // namespace

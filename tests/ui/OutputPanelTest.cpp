/*
 * Tests the output panel and the scope functions it draws with. Scope::triggerStart, trace and
 * read are called directly on synthetic rings. triggerStart looks for a rising zero crossing
 * within a window, falling back to the window's start. trace turns a ring into a 512-point path
 * held inside a box. read copies the engine's ring and wraps its write index. Panel tests set the
 * morph through parameters, snapshot the panel, and measure pixels for bar fills and scope ink.
 * They also check that the two knobs move their parameters and follow host changes.
 */
#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/Scope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace OV::Test;
namespace Theme = OV::UI::Theme;
namespace Scope = OV::UI::Scope;

int wrap (int i)
{
    // The second modulo maps negative remainders into the range 0 to size - 1, so -1 wraps to size
    // - 1.
    return ((i % Scope::size) + Scope::size) % Scope::size;
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // Records each path element's first point, which for a path made only of line segments is
    // every vertex in order.
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });
    return points;
}

// A sine of whole periods around the ring, so it has no seam.
Scope::Ring sineRing (float amplitude, int period, float phase)
{
    Scope::Ring ring {};
    // When period divides the ring size, the last sample leads smoothly into the first.
    for (int i = 0; i < Scope::size; ++i)
        ring[(size_t) i] = amplitude * std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) period + phase);
    return ring;
}

TEST (Scope, SilenceStartsTheTraceWhereTheSearchStarts)
{
    const Scope::Ring silence {};
    // Silence has no crossing, so the start falls back to the search start, p - 1112 wrapped. This
    // holds for negative p and for p past the end.
    for (int p : { 0, 1, 1111, 1112, 1113, 2047, 2048, 5000, -1, -3000 })
        EXPECT_EQ (Scope::triggerStart (silence, p), wrap (p - 1112)) << p;
}

TEST (Scope, ASineStartsAtARisingZeroCrossingAndStaysStill)
{
    const auto ring = sineRing (0.5f, 64, 0.3f);
    juce::Path first;
    for (int p : { 0, 37, 1500, 2047 })
    {
        const int start = Scope::triggerStart (ring, p);
        const int s = wrap (p - 1112);
        // A negative sample followed by a non-negative one is the rising crossing the trigger
        // returns.
        EXPECT_LT (ring[(size_t) start], 0.0f) << p;
        EXPECT_GE (ring[(size_t) wrap (start + 1)], 0.0f) << p;
        // The first crossing: within one period of the search start.
        EXPECT_LT (wrap (start - s), 64) << p;

        // Whole periods later the same trace is drawn.
        const auto path = Scope::trace (ring, start, 18.0f, 258.0f, 30.0f, 154.0f);
        if (first.isEmpty())
            first = path;
        const auto a = pointsOf (path), b = pointsOf (first);
        ASSERT_EQ (a.size(), b.size());
        float furthest = 0.0f;
        for (size_t j = 0; j < a.size(); ++j)
            furthest = std::max (furthest, a[j].getDistanceFrom (b[j]));
        // Triggering on the same phase makes every start give the same trace to within 0.01
        // pixels.
        EXPECT_LT (furthest, 0.01f) << p;
    }

    // A crossing right at the end of the window counts; one beyond it does not.
    Scope::Ring edge {};
    edge.fill (0.2f);
    const int s = wrap (700 - 1112);
    // The negative sample at offset 599 from the search start is found.
    edge[(size_t) wrap (s + 599)] = -0.2f;
    EXPECT_EQ (Scope::triggerStart (edge, 700), wrap (s + 599));
    edge[(size_t) wrap (s + 599)] = 0.2f;
    edge[(size_t) wrap (s + 600)] = -0.2f;
    // Moved to offset 600, it lies beyond the window, so no crossing is found and the start falls
    // back to s.
    EXPECT_EQ (Scope::triggerStart (edge, 700), s);
}

TEST (Scope, TheTraceHas512PointsInsideItsBoxWhateverTheSamples)
{
    // An amplitude of 3 with a NaN and an infinity tests the clamping and the handling of
    // non-finite samples.
    auto ring = sineRing (3.0f, 50, 0.0f);
    ring[10] = std::numeric_limits<float>::quiet_NaN();
    ring[11] = std::numeric_limits<float>::infinity();
    const float top = 30.0f, height = 154.0f, centre = top + height / 2.0f;
    const auto points = pointsOf (Scope::trace (ring, 0, 18.0f, 258.0f, top, height));
    ASSERT_EQ (points.size(), 512u);
    float lowest = centre, highest = centre;
    for (size_t j = 0; j < points.size(); ++j)
    {
        // Points are spaced width / 512 apart, starting at the box's left edge.
        EXPECT_FLOAT_EQ (points[j].x, 18.0f + (float) j * 258.0f / 512.0f);
        lowest = std::max (lowest, points[j].y);
        highest = std::min (highest, points[j].y);
    }
    // Samples are clamped to 0.45 of the height on either side of the centre: 107 ± 69.3 here.
    EXPECT_FLOAT_EQ (highest, centre - 0.45f * height);
    EXPECT_FLOAT_EQ (lowest, centre + 0.45f * height);
    // Non-finite samples are drawn on the centre line.
    EXPECT_FLOAT_EQ (points[10].y, centre);
    EXPECT_FLOAT_EQ (points[11].y, centre);
}

TEST (Scope, ReadsTheWriteIndexIntoTheRing)
{
    auto owned = std::make_unique<OV::Engine>();
    auto& engine = *owned;
    engine.scope[5] = 0.25f;
    Scope::Ring ring {};
    // A stored index is wrapped on reading: 2048 becomes 0 and -1 becomes 2047. The ring contents
    // are copied out as well.
    for (auto [stored, read] : { std::pair { 100, 100 }, std::pair { 2047, 2047 }, std::pair { 2048, 0 }, std::pair { -1, 2047 } })
    {
        engine.scopePos = stored;
        EXPECT_EQ (Scope::read (engine, ring), read) << stored;
    }
    EXPECT_EQ (ring[5], 0.25f);
}

//==============================================================================
struct PanelFixture : EditorFixture
{
    OV::UI::OutputPanel& panel() { return root().output; }

    void morphAt (float x, float y)
    {
        // Mode 0 is set first, so x and y alone decide each output's share.
        processor->setParam (OV::ParamId::morph ("mode"), 0.0f);
        processor->setParam (OV::ParamId::morph ("x"), x);
        processor->setParam (OV::ParamId::morph ("y"), y);
    }
};

// The fill's height in bar k: how far up from the bottom the track colour is
// covered, in the bar's middle column.
int filledHeight (const juce::Image& image, int k)
{
    // The middle column of bar k is sampled. The scan starts at bottom - 3 and climbs until it
    // meets the unfilled track colour. If it never does, y stops at 34 and the height is 131,
    // close to the full track of 132.
    const int x = 298 + 28 * k + 9;
    const int bottom = 34 + (196 - 64);
    int y = bottom - 3;
    while (y > 34 && ! coloursNear (image.getPixelAt (x, y), Theme::track, 3))
        --y;
    return bottom - 1 - y;
}

TEST (OutputPanel, BarsShowEachOutputsShareOfTheMorph)
{
    PanelFixture f;
    const int track = 196 - 64;
    struct Case
    {
        float x, y;
        std::array<float, 4> share;
    };
    // The shares follow x and y across the corners; at x 1, y 0.5 the morph splits evenly between
    // outputs B and D.
    const Case cases[] {
        { 0.0f, 0.0f, { 1, 0, 0, 0 } },
        { 1.0f, 1.0f, { 0, 0, 0, 1 } },
        { 0.5f, 0.5f, { 0.25f, 0.25f, 0.25f, 0.25f } },
        { 1.0f, 0.5f, { 0, 0.5f, 0, 0.5f } },
    };
    for (const auto& k : cases)
    {
        f.morphAt (k.x, k.y);
        const auto image = snapshot (f.panel());
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_NEAR (filledHeight (image, bar), k.share[(size_t) bar] * (float) track, 3.0f)
                << "x " << k.x << " y " << k.y << " bar " << bar;
    }

    // The fill is the output's colour, lighter at its top than at its bottom.
    f.morphAt (0.0f, 0.0f);
    // Bar 0 is fully filled at this corner, so its middle column at x 307 shows this blue-heavy
    // colour from top to bottom.
    f.processor->layout.colours[0] = juce::Colour (0xff3080f0u);
    const auto image = snapshot (f.panel());
    saveForViewing (image, "output-panel-corner-a");
    const auto top = image.getPixelAt (307, 40), bottom = image.getPixelAt (307, 162);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    EXPECT_GT (bottom.getBlue(), bottom.getRed());
}

TEST (OutputPanel, ScopeShowsTheLiveOutputAndSilenceOnTheCentreLine)
{
    PanelFixture f;
    // Counts bright pixels more than 3 rows from the centre line at y 107, checking every other
    // column of the scope area.
    const auto inkedAwayFromCentre = [] (const juce::Image& image)
    {
        int n = 0;
        for (int x = 20; x < 274; x += 2)
            for (int y = 34; y < 180; ++y)
                if (std::abs (y - 107) > 3 && image.getPixelAt (x, y).getBrightness() > 0.35f)
                    ++n;
        return n;
    };

    auto image = snapshot (f.panel());
    saveForViewing (image, "output-panel-silent");
    EXPECT_EQ (inkedAwayFromCentre (image), 0);
    // The silent trace is drawn along the centre line.
    EXPECT_GT (image.getPixelAt (150, 107).getBrightness(), 0.35f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The note-on is sent only in the first block. Clearing the buffer afterwards keeps later
    // blocks playing without retriggering.
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    for (int block = 0; block < 12; ++block)
    {
        f.processor->processBlock (buffer, midi);
        midi.clear();
    }
    image = snapshot (f.panel());
    saveForViewing (image, "output-panel-playing");
    EXPECT_GT (inkedAwayFromCentre (image), 20);
}

TEST (OutputPanel, KnobsSitAtTheRightAndDriveMasterAndBend)
{
    PanelFixture f;
    auto& panel = f.panel();
    EXPECT_EQ (panel.master.getBounds(), juce::Rectangle<int> (398, 30, 74, 84));
    EXPECT_EQ (panel.bend.getBounds(), juce::Rectangle<int> (398, 112, 74, 76));
    EXPECT_EQ (panel.master.label, "Master");
    EXPECT_EQ (panel.bend.label, "Bend range");

    // The spy records which parameter indices were reported to the host as changed.
    HostSpy spy (*f.processor);
    panel.master.slider.setValue (0.5, juce::sendNotificationSync);
    panel.bend.slider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_NEAR (f.processor->getParam ("master"), 0.5f, 1.0e-4f);
    EXPECT_NEAR (f.processor->getParam ("bend"), 12.0f, 1.0e-4f);
    EXPECT_TRUE (spy.changed.contains (parameterIndex (*f.processor, "master")));
    EXPECT_TRUE (spy.changed.contains (parameterIndex (*f.processor, "bend")));

    // And the other way: a host change moves the knob.
    f.processor->setParam ("bend", 7.0f);
    // The knob follows a processor-side change only after queued messages run.
    pumpMessages();
    EXPECT_NEAR (panel.bend.slider.getValue(), 7.0, 1.0e-4);
}
} // namespace

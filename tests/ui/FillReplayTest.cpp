// A layer drawn from its recorded fills must be the very picture the renderer
// draws: every pixel, every channel, in any colours, at any scale.
#include "ui/FillReplay.h"
#include "ui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using OV::UI::FillReplay;

// Pixels that differ between two ARGB images of one size, and the first.
struct Difference
{
    int count = 0;
    // The first differing pixel in row order; it stays at (-1, -1) when none differ, so a failure
    // message can point at it.
    juce::Point<int> first { -1, -1 };
};

// Compares the raw bytes of each pixel, so a change of one step in any channel, alpha included,
// counts. Only a's width and height are walked, so both images must share size and format.
Difference differenceOf (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0 && d.count++ == 0)
                d.first = { x, y };
    return d;
}

// Colours drawn from a seed, alphas from clear to opaque.
struct Palette
{
    // A fixed seed gives the same colour sequence each time, so one seed names one set of colours
    // for both the replayed and the direct drawing.
    explicit Palette (int seed) : random (seed) {}
    juce::Colour next (bool opaque = false)
    {
        // When not opaque, alpha is any value from 0 to 255, so fills from fully clear to fully
        // opaque get tested.
        const auto alpha = opaque ? (juce::uint8) 0xff : (juce::uint8) random.nextInt (256);
        return juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), alpha);
    }
    juce::Random random;
};

// Something behind the fills in two corners, as the root shows round a panel.
void paintBehind (juce::Graphics& g, juce::Colour colour)
{
    // The two 12 by 12 corners, in coordinates after the caller's transform. The clip stays
    // reduced on g afterwards, so callers give this call a Graphics of its own.
    juce::RectangleList<int> corners;
    corners.add ({ 0, 0, 12, 12 });
    corners.add ({ 188, 108, 12, 12 });
    g.reduceClipRegion (corners);
    g.fillAll (juce::Colours::darkslategrey);
    // A radial gradient fading to clear over the dark base, so the background under the fills
    // varies in both colour and alpha.
    g.setGradientFill (juce::ColourGradient (colour, 10.0f, 10.0f, colour.withAlpha (0.0f), 150.0f, 100.0f, true));
    g.fillAll();
}

// Fills of every kind the replay knows, overlapping, with soft edges at odd
// places: solid shapes, strokes, radial and linear gradients at angles.
void paintFills (juce::Graphics& g, int seed, float gradientShift = 0.0f)
{
    // Colours come from a Palette of this seed in a fixed order, so another seed changes only the
    // colours and never the geometry.
    Palette p (seed);
    // The first fill is opaque and covers the whole 200 by 120 panel except its rounded corners,
    // where the background shows.
    g.setColour (p.next (true));
    g.fillRoundedRectangle (0.0f, 0.0f, 200.0f, 120.0f, 12.0f);
    const auto c1 = p.next(), c2 = p.next();
    // gradientShift moves only this radial gradient's centre along x; the refusal test uses 3.0 to
    // change one gradient and nothing else.
    g.setGradientFill (juce::ColourGradient (c1, 100.0f + gradientShift, 50.4f, c2, 0.0f, 120.0f, true));
    g.fillRoundedRectangle (0.0f, 0.0f, 200.0f, 120.0f, 12.0f);
    const auto c3 = p.next(), c4 = p.next();
    g.setGradientFill (juce::ColourGradient (c3, 20.3f, 10.0f, c4, 90.0f, 70.7f, false));
    g.fillEllipse (15.5f, 12.25f, 80.0f, 50.0f);
    const auto c5 = p.next(), c6 = p.next();
    g.setGradientFill (juce::ColourGradient (c5, 0.0f, 60.0f, c6, 0.0f, 102.0f, false));
    g.fillRoundedRectangle (110.0f, 60.0f, 68.0f, 42.0f, 6.0f);
    // Insets from half a pixel to three pixels place stroke edges across pixel boundaries in
    // different ways.
    for (const float inset : { 0.5f, 1.0f, 2.0f, 3.0f })
    {
        g.setColour (p.next());
        g.drawRoundedRectangle (inset, inset, 200.0f - 2.0f * inset, 120.0f - 2.0f * inset, 12.0f, 1.2f);
    }
    juce::Path cells;
    for (int i = 0; i < 6; ++i)
        cells.addRoundedRectangle (8.0f + 31.3f * (float) i, 80.0f, 27.0f, 17.0f, 4.0f);
    g.setColour (p.next());
    g.fillPath (cells);
    g.setColour (p.next());
    g.strokePath (cells, juce::PathStrokeType (1.0f));
    g.setColour (p.next());
    g.drawLine (5.0f, 115.0f, 195.0f, 3.0f, 2.5f);
}

// The replay repeats one JUCE's renderer; on another it records nothing and
// the layers are drawn directly, which the editor's picture tests cover.
#define SKIP_UNLESS_MADE_FOR_THIS_JUCE()                                                                                     \
    if (! FillReplay::madeForThisJuce)                                                                                         \
    GTEST_SKIP() << "the fill replay was made against JUCE 7.0.5, this is " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION \
                 << "." << JUCE_BUILDNUMBER << ": layers are drawn directly"

// Paints the background, then the fills, into a fresh clear w by h image: directly when replay is
// null, otherwise through replay. If replayed is given, it receives whether replay drew.
juce::Image drawn (const juce::AffineTransform& t, int w, int h, int seed, FillReplay* replay, bool* replayed = nullptr)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // This Graphics is gone before the fills are drawn, so the corner clip that paintBehind
        // leaves on it does not cut them.
        juce::Graphics g (image);
        g.addTransform (t);
        // seed + 1000 gives each seed its own background colour, apart from the fills' palette.
        paintBehind (g, Palette (seed + 1000).next());
    }
    const auto fills = [seed] (juce::Graphics& g) { paintFills (g, seed); };
    if (replay == nullptr)
    {
        juce::Graphics g (image);
        g.addTransform (t);
        fills (g);
    }
    else
    {
        // Replay gets the same painter the direct path runs, so it sees the calls it must match.
        const bool done = replay->replay (image, t, fills);
        if (replayed != nullptr)
            *replayed = done;
    }
    return image;
}

TEST (FillReplay, DrawsWhatTheRendererDrawsInAnyColoursAtAnyScale)
{
    SKIP_UNLESS_MADE_FOR_THIS_JUCE();
    struct Case
    {
        const char* name;
        juce::AffineTransform transform;
    };
    const Case cases[] { { "1:1", {} },
                         { "2:1", juce::AffineTransform::scale (2.0f) },
                         { "1.5:1 between pixels", juce::AffineTransform::scale (1.5f).translated (0.5f, 0.25f) },
                         { "1.25:1 moved", juce::AffineTransform::scale (1.25f).translated (0.3f, 0.7f) },
                         { "whole pixels off", juce::AffineTransform::translation (3.0f, 1.0f) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // For a scale of 1.5 moved by (0.5, 0.25), the panel covers 0.5 to 300.5 by 0.25 to
        // 180.25. Its container ends at 301 and 181, giving w = 302 and h = 182, one spare column
        // and row.
        const auto bounds = juce::Rectangle<float> (200.0f, 120.0f).transformedBy (c.transform).getSmallestIntegerContainer();
        const int w = bounds.getRight() + 1, h = bounds.getBottom() + 1;

        // A fresh recording for each case, since a recording made at one transform is refused at
        // another, as the refusal test below shows.
        FillReplay replay;
        auto first = drawn (c.transform, w, h, 1, nullptr);
        {
            juce::Image behindOnly (juce::Image::ARGB, w, h, true);
            juce::Graphics g (behindOnly);
            g.addTransform (c.transform);
            // Palette (1001) is the background colour that drawn gives seed 1, so the recording is
            // made over the same background.
            paintBehind (g, Palette (1001).next());
            // Recorded once in seed 1's colours; the loop then replays it in eight colour sets,
            // the recorded one among them.
            ASSERT_TRUE (replay.record (behindOnly, c.transform, [] (juce::Graphics& g2) { paintFills (g2, 1); }));
        }
        for (const int seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
        {
            bool replayed = false;
            const auto again = drawn (c.transform, w, h, seed, &replay, &replayed);
            // A refusal ends this case before any pixels are compared.
            ASSERT_TRUE (replayed) << seed;
            const auto direct = drawn (c.transform, w, h, seed, nullptr);
            const auto d = differenceOf (again, direct);
            // Every pixel of the replayed image must equal the direct drawing byte for byte.
            EXPECT_EQ (d.count, 0) << "colours " << seed << ": first at " << d.first.toString();
        }
    }
}

// Replayed with a copy for the window: the copy holds the picture, and the
// image does too unless every pixel came out opaque.
TEST (FillReplay, CopiesWhatItDrawsForTheWindow)
{
    SKIP_UNLESS_MADE_FOR_THIS_JUCE();
    // The panel spans 0.5 to 300.5 by 0.5 to 180.5 here, so 302 by 182 holds it with a spare
    // column and row.
    const auto t = juce::AffineTransform::scale (1.5f).translated (0.5f, 0.5f);
    const int w = 302, h = 182;
    for (const bool covered : { false, true })
    {
        SCOPED_TRACE (covered ? "all opaque" : "clear corners");
        // Makes the painter for a seed. When covered, a black path first covers a little more than
        // the whole 200 by 120 panel, so no pixel of the layer is left translucent.
        const auto paint = [covered] (int seed)
        {
            return [covered, seed] (juce::Graphics& g)
            {
                if (covered)
                {
                    juce::Path all;
                    all.addRectangle (-1.0f, -1.0f, 210.0f, 130.0f);
                    g.setColour (juce::Colours::black);
                    g.fillPath (all);
                }
                paintFills (g, seed);
            };
        };
        // Builds the background for a seed. The dark grey column is drawn before the transform is
        // added, so it lands exactly on window column w - 1.
        const auto behind = [&] (int seed)
        {
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            if (covered)
            {
                // A path fill leaves the last column of pixels a little short
                // of opaque: something opaque lies behind it there.
                g.setColour (juce::Colours::darkgrey);
                g.fillRect (w - 1, 0, 1, h);
            }
            g.addTransform (t);
            paintBehind (g, Palette (seed + 1000).next());
            return image;
        };
        FillReplay replay;
        // Recorded with seed 1 and replayed with seeds 2 and 3, so every replay is in colours
        // other than the recorded ones.
        ASSERT_TRUE (replay.record (behind (1), t, paint (1)));
        for (const int seed : { 2, 3 })
        {
            auto direct = behind (seed);
            {
                juce::Graphics g (direct);
                g.addTransform (t);
                paint (seed) (g);
            }
            auto image = behind (seed);
            // The window copy is RGB, with no alpha, like a window drawn without it.
            juce::Image copy (juce::Image::RGB, w, h, false);
            // Starts at the opposite of the expected result, so the check below shows that replay
            // set it in both cases.
            bool opaque = ! covered;
            ASSERT_TRUE (replay.replay (image, t, paint (seed), copy, opaque));
            EXPECT_EQ (opaque, covered);
            // The copy must always match the direct picture once that too has lost its alpha.
            EXPECT_EQ (differenceOf (copy, direct.convertedToFormat (juce::Image::RGB)).count, 0);
            // When every pixel came out opaque, only the copy is held to the picture, not the
            // image.
            if (! opaque)
            {
                EXPECT_EQ (differenceOf (image, direct).count, 0);
            }
        }
    }
}

TEST (FillReplay, RefusesWhatItWasNotRecordedFrom)
{
    SKIP_UNLESS_MADE_FOR_THIS_JUCE();
    const juce::Image image (juce::Image::ARGB, 220, 140, true);
    FillReplay replay;

    // Text goes another way through the renderer.
    EXPECT_FALSE (replay.record (image, {}, [] (juce::Graphics& g) {
        paintFills (g, 1);
        g.drawText ("A", 0, 0, 40, 20, juce::Justification::centred);
    }));
    // A failed recording leaves nothing to replay against.
    EXPECT_TRUE (replay.isEmpty());

    ASSERT_TRUE (replay.record (image, {}, [] (juce::Graphics& g) { paintFills (g, 1); }));
    // True only when replay refuses and leaves a clear target exactly clear, touching no pixel.
    const auto untouched = [&] (const FillReplay::Paint& paint, const juce::AffineTransform& t = {})
    {
        juce::Image target (juce::Image::ARGB, 220, 140, true);
        const bool replayed = replay.replay (target, t, paint);
        const juce::Image blank (juce::Image::ARGB, 220, 140, true);
        return ! replayed && differenceOf (target, blank).count == 0;
    };
    // Each case differs from the recording in one way: one more fill, another shape with its own
    // gradient, another transform, or one gradient moved by 3 px.
    EXPECT_TRUE (untouched ([] (juce::Graphics& g) {
        paintFills (g, 1);
        g.fillEllipse (1.0f, 1.0f, 5.0f, 5.0f);
    })) << "a fill more";
    EXPECT_TRUE (untouched ([] (juce::Graphics& g) {
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 10.0f, 0.0f, false));
        g.fillRect (0.0f, 0.0f, 5.0f, 5.0f);
    })) << "a rectangle";
    EXPECT_TRUE (untouched ([] (juce::Graphics& g) { paintFills (g, 1); }, juce::AffineTransform::scale (2.0f))) << "another scale";

    EXPECT_TRUE (untouched ([] (juce::Graphics& g) { paintFills (g, 1, 3.0f); })) << "a gradient moved";
    // The same fills in other colours must not be refused, since that is the case replay is for.
    EXPECT_FALSE (untouched ([] (juce::Graphics& g) { paintFills (g, 2); })) << "the same fills in other colours";
}

// The matrix while the morph moves: its colour, and so its whole still layer,
// changes with every frame. Drawn from the recording it must be the picture a
// freshly opened editor draws.
TEST (FillReplay, TheMatrixInAMovingMorphIsTheFreshEditorsPicture)
{
    // Four weights between 0 and 1, each a sine with its own phase, so every frame gives a
    // different mix.
    const auto weightsAt = [] (int frame)
    {
        std::array<float, 4> w {};
        for (size_t k = 0; k < w.size(); ++k)
            w[k] = 0.5f + 0.5f * std::sin (0.7f * (float) frame + 1.3f * (float) k);
        return w;
    };
    // Puts a fixture into one frame's state: window size, live engine, output gains and a frozen
    // clock.
    const auto prepare = [] (OV::Test::EditorFixture& f, int width, int height, const std::array<float, 4>& w)
    {
        f.editor->setSize (width, height);
        auto& engine = f.processor->engine;
        engine.live.store (true);
        for (size_t k = 0; k < w.size(); ++k)
            engine.outGain[k].store (w[k]);
        // Both fixtures read the same fixed time from the same start, so anything in the matrix
        // that depends on time draws the same in each.
        f.root().matrix.now = [] { return 1234.0; };
        f.root().matrix.startTime = 0.0;
    };
    // Windows draw into images with alpha or without; the layer is kept for
    // either, and may be asked for by each in turn.
    const auto picture = [] (OV::Test::EditorFixture& f, juce::Image::PixelFormat format)
    {
        // A timer tick first, so the matrix takes up the new gains before it paints.
        f.root().matrix.timerCallback();
        // Window pixels per logical unit. The matrix's bounds, scaled by it and rounded outward,
        // give a crop that covers every pixel the matrix touches.
        const float scale = (float) f.editor->getWidth() / (float) OV::UI::Root::logicalWidth;
        const auto area = (f.root().matrix.getBounds().toFloat() * scale).getSmallestIntegerContainer();
        juce::Image window (format, f.editor->getWidth(), f.editor->getHeight(), true);
        {
            juce::Graphics g (window);
            f.editor->paintEntireComponent (g, true);
        }
        // Converted to ARGB so crops from RGB and ARGB windows share one format for differenceOf.
        return window.getClippedImage (area).createCopy().convertedToFormat (juce::Image::ARGB);
    };
    // An irregular mix, so consecutive frames sometimes keep the format and sometimes switch it.
    const juce::Image::PixelFormat formats[] { juce::Image::RGB, juce::Image::RGB, juce::Image::ARGB, juce::Image::RGB,
                                               juce::Image::ARGB, juce::Image::ARGB, juce::Image::RGB };

    // This test does not skip on another JUCE: the editor's pictures must match whether or not the
    // replay is used.
    for (const auto& size : { juce::Point<int> (1280, 800), { 2560, 1600 }, { 1600, 1000 }, { 1706, 1066 } })
    {
        SCOPED_TRACE (size.toString());
        // This fixture lives through every frame at this size, so its layer is redrawn frame after
        // frame, while fresh is built anew for each frame.
        OV::Test::EditorFixture moving;
        moving.processor->selectPatch (0);
        for (int frame = 0; frame < (int) std::size (formats); ++frame)
        {
            const auto w = weightsAt (frame);
            prepare (moving, size.x, size.y, w);
            const auto replayed = picture (moving, formats[frame]);

            OV::Test::EditorFixture fresh;
            fresh.processor->selectPatch (0);
            prepare (fresh, size.x, size.y, w);
            const auto expected = picture (fresh, formats[frame]);
            const auto d = differenceOf (replayed, expected);
            EXPECT_EQ (d.count, 0) << "frame " << frame << ", first at " << d.first.toString();
            if (d.count > 0)
            {
                // Written only when ORVEL_SNAPSHOT_DIR is set; see saveForViewing.
                OV::Test::saveForViewing (replayed, "replayed-" + juce::String (frame));
                OV::Test::saveForViewing (expected, "fresh-" + juce::String (frame));
            }

            // The same moment drawn again for the other kind of window.
            const auto other = formats[frame] == juce::Image::RGB ? juce::Image::ARGB : juce::Image::RGB;
            // Both fixtures paint once more without new weights, so the layer is asked for a
            // second time, now by the other kind of window.
            EXPECT_EQ (differenceOf (picture (moving, other), picture (fresh, other)).count, 0) << "frame " << frame << " again";
        }
    }
}
} // namespace

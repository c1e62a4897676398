#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

// The JUCE the replay was made against (see FillReplay::madeForThisJuce).
#define OV_FILL_REPLAY_MADE_FOR_THIS_JUCE (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5)

namespace OV::UI
{
// Draws again, in new colours, the path fills a painting once made over an
// image: pixel for pixel what JUCE's software renderer would draw, without
// building its edge tables or walking its gradients every time.
//
// Every pixel is filed under the run of fills that reach it (which fill, how
// it covers the pixel, which step of a gradient). Pixels with one run end in
// one colour, so new colours are worked out once per run and copied to its
// pixels. The arithmetic is the renderer's own pixel arithmetic.
class FillReplay
{
public:
    using Paint = std::function<void (juce::Graphics&)>;

    // The replay works through the software renderer's own classes and
    // repeats its pixel arithmetic as JUCE 7.0.5 has it. Another JUCE may
    // build or round otherwise: there nothing is recorded, and whoever asked
    // for a replay draws the fills directly.
    static constexpr bool madeForThisJuce = OV_FILL_REPLAY_MADE_FOR_THIS_JUCE;

    // Learns the fills `paint` makes over `image` (ARGB, holding whatever lies
    // behind the fills) under `transform`. Fails, keeping nothing, when paint
    // draws anything but paths filled with colours or gradients.
    bool record (const juce::Image& image, const juce::AffineTransform& transform, const Paint& paint);

    // Draws over `image` what `paint` draws now. The image must hold what lay
    // behind when recording (in any colours, but where it was) and paint must
    // make the recorded fills, in any colours; otherwise it fails, drawing
    // nothing.
    bool replay (juce::Image& image, const juce::AffineTransform& transform, const Paint& paint);
    // The same, writing the pixels also to `copy` (an RGB image of the same
    // size) as they are made; `opaque` tells whether all of them were. When
    // they were, the image may be left with only some of them.
    bool replay (juce::Image& image, const juce::AffineTransform& transform, const Paint& paint, juce::Image& copy,
                 bool& opaque);

    // Clears the pixels that had something behind them when recording, as a
    // replay wants them before what lies behind is drawn again.
    void clearBehind (juce::Image& image) const;

    void clear();
    bool isEmpty() const { return steps.empty(); }

    // For a paint that makes one gradient fill and nothing else, under
    // `transform`: the gradient's colours as the renderer uses them, and,
    // unless `pixelSteps` is null, which of them the renderer takes for each
    // pixel of `area`, row by row. False, learning nothing, for any other
    // paint (or another JUCE).
    static bool learnGradient (const juce::AffineTransform& transform, const Paint& paint, juce::Rectangle<int> area,
                               std::vector<juce::PixelARGB>& colours, std::vector<std::uint16_t>* pixelSteps);

    // What a fill paints with, as the renderer sees it when the fill is made.
    struct Fill
    {
        bool isGradient = false;
        juce::PixelARGB colour;
        // For a gradient: its colours as the renderer uses them, where its
        // steps fall and how many there are.
        std::vector<juce::PixelARGB> steps;
        juce::Point<float> from, to;
        bool radial = false;
        juce::AffineTransform transform;
    };

private:
    struct Step
    {
        std::uint32_t parent, code;
    };

    template <class StepOf>
    struct Learner;
    class Recorder;
    std::uint32_t stepAfter (std::uint32_t parent, std::uint32_t code);
    void apply (juce::PixelARGB& pixel, std::uint32_t code) const;
    void applyChain (juce::PixelARGB& pixel, std::uint32_t step);
    bool replay (juce::Image& image, const juce::AffineTransform& transform, const Paint& paint, juce::Image* copy,
                 bool* opaque);

    int width = 0, height = 0;
    juce::AffineTransform recordedTransform;
    std::vector<Fill> fills;             // as recorded, then as last replayed
    std::vector<Step> steps;             // steps[0]: no fill yet
    std::vector<std::uint32_t> pixels;   // each pixel's last step
    std::vector<juce::PixelARGB> values; // each step's colour, for pixels with nothing behind
    std::vector<std::uint32_t> lastSteps; // the steps pixels with nothing behind end at
    std::vector<std::uint32_t> behindPixels; // where something lay behind
    std::unordered_map<std::uint64_t, std::uint32_t> stepIndex;
    std::uint64_t lastKey = ~std::uint64_t(0);
    std::uint32_t lastStep = 0;
    std::vector<std::uint32_t> chain;
};
} // namespace OV::UI

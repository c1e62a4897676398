/*
 * Records how JUCE's software renderer fills each pixel of a painting made only of path fills, so
 * later paints that change only the fills' colours can be written without rendering. record passes
 * the paint through a Recorder that notes each fill's colour or gradient and its clipped edge
 * table. A Learner walks each table and moves every pixel it touches to a step: a parent step plus
 * one fill code, interned so that pixels painted by the same fills in the same order share one
 * step. replay paints again through a Recorder without tables, checks that each fill keeps its
 * shape, works out each step's colour once from its parent's, and writes pixels from that table.
 * Pixels that held something before recording get their whole chain applied over what they hold.
 * When OV_FILL_REPLAY_MADE_FOR_THIS_JUCE is off, recording, replay and learnGradient all report
 * failure.
 */
#include "ui/FillReplay.h"

#include <algorithm>

namespace OV::UI
{
#if OV_FILL_REPLAY_MADE_FOR_THIS_JUCE
namespace
{
using State = juce::RenderingHelpers::SoftwareRendererSavedState;
using EdgeRegion = State::EdgeTableRegionType;
using Region = State::BaseRegionType;
namespace Steps = juce::RenderingHelpers::GradientPixelIterators;

// A pixel's step code: which fill (12 bits), how the fill's edge table
// reached the pixel (2), its coverage (8), and its gradient step (10).
constexpr std::uint32_t maxFills = 1u << 12;
// Step numbers get 10 bits in a code, so a gradient's lookup table may hold at most 1024 entries.
constexpr int maxGradientSteps = 1 << 10;
// In a pixel's entry, the top bit marks a pixel that was not fully transparent before recording;
// the step index lies in the bits below it.
constexpr std::uint32_t behindBit = 0x80000000u;
// The cap on distinct steps keeps every step index below behindBit.
constexpr std::size_t maxSteps = 1u << 24;
enum Form : std::uint32_t
{
    whole = 0, // a pixel fully covered
    part = 1,  // a pixel partly covered, on its own
    run = 2    // a pixel in a run of pixels covered alike
};

// For example, fill 5, run, level 128 and step 3 give (5<<20)|(2<<18)|(128<<10)|3 = 5898243. The
// fields stay apart while fill < 4096, level ≤ 255 and step < 1024.
constexpr std::uint32_t codeOf (std::uint32_t fill, Form form, int level, std::uint32_t step)
{
    return (fill << 20) | ((std::uint32_t) form << 18) | ((std::uint32_t) level << 10) | step;
}

// What the renderer fills with, read as it reads it when filling: a
// gradient's opacity folded in, its points in the image's pixels (half a
// pixel off, as the renderer samples) and its colour table.
FillReplay::Fill describe (const juce::FillType& type, const juce::RenderingHelpers::TranslationOrTransform& transform, bool& ok)
{
    FillReplay::Fill fill;
    if (type.isColour())
    {
        // A solid colour needs nothing more: isGradient stays false and steps stays empty.
        fill.colour = type.colour.getPixelARGB();
        return fill;
    }
    if (! type.isGradient())
    {
        // An image fill, the remaining fill kind, cannot be described, so the painting is refused.
        ok = false;
        return fill;
    }
    auto gradient = *type.gradient;
    gradient.multiplyOpacity (type.getOpacity());
    auto t = transform.getTransformWith (type.transform).translated (-0.5f, -0.5f);
    // A pure translation is folded into the points, leaving an identity transform; that identity
    // decides which radial walk withGradientSteps picks.
    if (t.isOnlyTranslation())
    {
        gradient.point1.applyTransform (t);
        gradient.point2.applyTransform (t);
        t = {};
    }
    juce::HeapBlock<juce::PixelARGB> table;
    const int entries = gradient.createLookupTable (t, table);
    // An empty table, or one longer than a code's 10 step bits can number, refuses the painting.
    if (entries <= 0 || entries > maxGradientSteps)
    {
        ok = false;
        return fill;
    }
    fill.isGradient = true;
    fill.steps.assign (table.get(), table.get() + entries);
    fill.from = gradient.point1;
    fill.to = gradient.point2;
    fill.radial = gradient.isRadial;
    fill.transform = t;
    return fill;
}

// Two fills reach the same pixels with the same steps when both are solid, or both are gradients
// with equal table length, points, kind and transform. Their colours may differ, and colours are
// what replay takes anew.
bool sameShape (const FillReplay::Fill& a, const FillReplay::Fill& b)
{
    if (a.isGradient != b.isGradient)
        return false;
    return ! a.isGradient
           || (a.steps.size() == b.steps.size() && a.from == b.from && a.to == b.to && a.radial == b.radial
               && a.transform == b.transform);
}

// A solid fill has one step, 0, at every pixel.
struct SolidSteps
{
    void setY (int) {}
    std::uint32_t at (int) const { return 0; }
};

// Which step of a gradient's table the renderer takes for each pixel, found
// by running the renderer's own gradient walk over a table of step numbers.
template <class Walk>
struct GradientSteps
{
    GradientSteps (const FillReplay::Fill& fill, const juce::PixelARGB* numbers)
        : walk (gradientOf (fill), fill.transform, numbers, (int) fill.steps.size() - 1)
    {
    }

    static juce::ColourGradient gradientOf (const FillReplay::Fill& fill)
    {
        juce::ColourGradient g;
        g.point1 = fill.from;
        g.point2 = fill.to;
        g.isRadial = fill.radial;
        return g;
    }

    void setY (int y) { walk.setY (y); }
    std::uint32_t at (int x) const
    {
        const auto p = walk.getPixel (x);
        // Reassembles the step number that stepNumbers packed into green (high byte) and blue (low
        // byte). For example, entry 300 holds green 1 and blue 44.
        return ((std::uint32_t) p.getGreen() << 8) | p.getBlue();
    }

    Walk walk;
};
// The renderer's gradient walk over a table of step numbers: entry i holds i.
const std::vector<juce::PixelARGB>& stepNumbers()
{
    // Built once and shared, with one entry for each step a code can hold.
    static const auto numbers = []
    {
        std::vector<juce::PixelARGB> table (maxGradientSteps);
        for (int i = 0; i < maxGradientSteps; ++i)
            table[(std::size_t) i].setARGB (0, 0, (juce::uint8) (i >> 8), (juce::uint8) (i & 0xff));
        return table;
    }();
    return numbers;
}

// Calls `use` with the walk that finds a gradient fill's step for each pixel,
// as the renderer picks its walk.
template <typename Use>
bool withGradientSteps (const FillReplay::Fill& f, Use use)
{
    const auto* numbers = stepNumbers().data();
    // Linear gradients take the linear walk. Radial ones take the plain radial walk only under an
    // identity transform, which describe leaves after a pure translation, and the transformed walk
    // otherwise.
    if (! f.radial)
    {
        GradientSteps<Steps::Linear> linear (f, numbers);
        return use (linear);
    }
    if (f.transform.isIdentity())
    {
        GradientSteps<Steps::Radial> radial (f, numbers);
        return use (radial);
    }
    GradientSteps<Steps::TransformedRadial> radial (f, numbers);
    return use (radial);
}
} // namespace

// Listens to a painting: every path fill's colour or gradient, and in
// recording, the edge table the software renderer would fill, clipped as it
// would clip it. Nothing is drawn.
class FillReplay::Recorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using OnTable = std::function<bool (std::uint32_t fill, const juce::EdgeTable* table)>;

    Recorder (const juce::Image& image, OnTable onTableToUse)
        : juce::LowLevelGraphicsSoftwareRenderer (image), onTable (std::move (onTableToUse))
    {
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // A 4097th fill could not be coded in 12 bits, so the painting is refused.
        if (fills.size() >= maxFills)
        {
            refused = true;
            return;
        }
        bool ok = true;
        fills.push_back (describe (stack->fillType, stack->transform, ok));
        if (! ok)
        {
            refused = true;
            return;
        }
        // During replay and learnGradient only the fill list is wanted, not the tables.
        if (onTable == nullptr)
            return;

        Region::Ptr shape;
        const juce::EdgeTable* table = nullptr;
        // With no clip, or with path bounds that miss the clip, table stays null and the fill is
        // listed without pixels.
        if (stack->clip != nullptr)
        {
            const auto trans = stack->transform.getTransformWith (t);
            const auto clipRect = stack->clip->getClipBounds();
            if (path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (clipRect))
            {
                // The path is clipped as the renderer would clip it. A result that is not an
                // edge-table region refuses the painting, since the learner reads pixels only from
                // a table.
                shape = stack->clip->applyClipTo (Region::Ptr (new EdgeRegion (clipRect, path, trans)));
                if (shape != nullptr)
                {
                    auto* region = dynamic_cast<EdgeRegion*> (shape.get());
                    if (region == nullptr)
                    {
                        refused = true;
                        return;
                    }
                    table = &region->edgeTable;
                }
            }
        }
        // The fill's index is its place in fills; a false from onTable marks the painting refused.
        if (! onTable ((std::uint32_t) fills.size() - 1, table))
            refused = true;
    }

    // Anything else would need the renderer's other fill paths.
    void fillRect (const juce::Rectangle<int>&, bool) override { refused = true; }
    void fillRect (const juce::Rectangle<float>&) override { refused = true; }
    void fillRectList (const juce::RectangleList<float>&) override { refused = true; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { refused = true; }
    void drawGlyph (int, const juce::AffineTransform&) override { refused = true; }
    void drawLine (const juce::Line<float>&) override { refused = true; }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override { refused = true; }
    void beginTransparencyLayer (float) override { refused = true; }
    void endTransparencyLayer() override { refused = true; }

    std::vector<Fill> fills;
    bool refused = false;

private:
    OnTable onTable;
};

template <class StepOf>
struct FillReplay::Learner
{
    FillReplay& replay;
    StepOf& stepOf;
    // The index of the fill whose table is walked, written into each code.
    std::uint32_t fill;
    std::uint32_t* row = nullptr;
    // Cleared when the table reaches a row or pixel outside the image, or gives a level outside
    // 0..255.
    bool ok = true;

    void setEdgeTableYPos (int y)
    {
        // A row outside the image leaves row null, so add refuses each pixel until the next valid
        // row.
        row = nullptr;
        if (y < 0 || y >= replay.height)
        {
            ok = false;
            return;
        }
        row = replay.pixels.data() + (std::size_t) y * (std::size_t) replay.width;
        stepOf.setY (y);
    }

    void handleEdgeTablePixelFull (int x) { add (x, whole, 255); }
    void handleEdgeTablePixel (int x, int level) { add (x, part, level); }
    void handleEdgeTableLine (int x, int width, int level)
    {
        // A line is split into single pixels coded as a run, so that apply later treats them as
        // the line filler does.
        for (int i = 0; i < width; ++i)
            add (x + i, run, level);
    }

    void add (int x, Form form, int level)
    {
        if (row == nullptr || x < 0 || x >= replay.width || level < 0 || level > 255)
        {
            ok = false;
            return;
        }
        auto& p = row[x];
        // The behind bit is kept; the pixel's step becomes the child of its current step under
        // this code.
        p = (p & behindBit) | replay.stepAfter (p & ~behindBit, codeOf (fill, form, level, stepOf.at (x)));
    }
};

// Interns a parent-and-code pair, so the same pair always yields the same index. New steps are
// appended after their parents, which replay relies on. The last pair is cached because
// neighbouring pixels of a run usually repeat it.
std::uint32_t FillReplay::stepAfter (std::uint32_t parent, std::uint32_t code)
{
    const auto key = ((std::uint64_t) parent << 32) | code;
    if (key == lastKey)
        return lastStep;
    const auto [at, added] = stepIndex.try_emplace (key, (std::uint32_t) steps.size());
    if (added)
        steps.push_back ({ parent, code });
    lastKey = key;
    lastStep = at->second;
    return lastStep;
}

bool FillReplay::record (const juce::Image& image, const juce::AffineTransform& transform, const Paint& paint)
{
    clear();
    // Only ARGB images are recorded, because their pixels are read and written as PixelARGB.
    if (image.getFormat() != juce::Image::ARGB)
        return false;
    width = image.getWidth();
    height = image.getHeight();
    // Every pixel starts at step 0, the empty chain.
    pixels.assign ((std::size_t) width * (std::size_t) height, 0);
    {
        // Pixels with something behind them start from it; the rest from
        // nothing, which all of them share.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        if (data.pixelStride != (int) sizeof (juce::PixelARGB))
            return false;
        for (int y = 0; y < height; ++y)
        {
            const auto* line = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
            for (int x = 0; x < width; ++x)
                if (line[x].getNativeARGB() != 0)
                    pixels[(std::size_t) y * (std::size_t) width + (std::size_t) x] = behindBit;
        }
    }
    // Step 0 is the root: it has no fill, and its parent is itself.
    steps.push_back ({ 0, 0 });
    stepIndex.reserve (1u << 16);

    Recorder* recorderPtr = nullptr;
    // The recorder calls this for each fill with its clipped table. recorderPtr is set once the
    // recorder exists, since this lambda is needed to build it.
    const auto learn = [&] (std::uint32_t fill, const juce::EdgeTable* table)
    {
        if (table == nullptr)
            return true;
        const auto& f = recorderPtr->fills[fill];
        const auto walk = [&] (auto& stepOf)
        {
            Learner<std::remove_reference_t<decltype (stepOf)>> learner { *this, stepOf, fill };
            table->iterate (learner);
            // Learning fails on a bad row or pixel, or once the step count reaches maxSteps.
            return learner.ok && steps.size() < maxSteps;
        };
        if (! f.isGradient)
        {
            SolidSteps solid;
            return walk (solid);
        }
        return withGradientSteps (f, walk);
    };

    Recorder recorder (image, learn);
    recorderPtr = &recorder;
    {
        juce::Graphics g (recorder);
        g.addTransform (transform);
        paint (g);
    }
    if (recorder.refused)
    {
        // A refused painting leaves the replay empty, so replay returns false until a later
        // recording succeeds.
        clear();
        return false;
    }
    fills = std::move (recorder.fills);
    recordedTransform = transform;
    // The index is needed only while steps are added, so it is freed once recording ends.
    stepIndex = {};

    // Marks each step that some pixel with nothing behind ends on; replay checks only those for
    // opacity. Pixels that hold something are listed for clearBehind and for the opaque copy.
    std::vector<bool> last (steps.size(), false);
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        if ((pixels[i] & behindBit) == 0)
            last[pixels[i]] = true;
        else
            behindPixels.push_back ((std::uint32_t) i);
    }
    for (std::uint32_t s = 0; s < (std::uint32_t) last.size(); ++s)
        if (last[s])
            lastSteps.push_back (s);
    return true;
}

void FillReplay::apply (juce::PixelARGB& pixel, std::uint32_t code) const
{
    const auto& fill = fills[code >> 20];
    const auto form = (Form) ((code >> 18) & 3);
    const auto level = (code >> 10) & 0xff;
    // As the renderer's fillers treat each way an edge table reaches a pixel.
    if (fill.isGradient)
    {
        // The step is bounded to the table's last entry.
        const auto& colour = fill.steps[std::min<std::size_t> (code & 0x3ff, fill.steps.size() - 1)];
        // For a gradient, single partial pixels and partial runs blend at their level; full pixels
        // and full runs blend outright.
        if (form == part || (form == run && level < 0xff))
            pixel.blend (colour, level);
        else
            pixel.blend (colour);
    }
    else if (form == whole)
    {
        pixel.blend (fill.colour);
    }
    else if (form == part)
    {
        pixel.blend (fill.colour, level);
    }
    else
    {
        // A solid run scales the colour's alpha by the level. When the result is still opaque, it
        // overwrites the pixel instead of blending.
        auto colour = fill.colour;
        colour.multiplyAlpha ((int) level);
        if (colour.getAlpha() >= 0xff)
            pixel.set (colour);
        else
            pixel.blend (colour);
    }
}

bool FillReplay::replay (juce::Image& image, const juce::AffineTransform& transform, const Paint& paint)
{
    return replay (image, transform, paint, nullptr, nullptr);
}

bool FillReplay::replay (juce::Image& image, const juce::AffineTransform& transform, const Paint& paint, juce::Image& copy,
                         bool& opaque)
{
    return replay (image, transform, paint, &copy, &opaque);
}

bool FillReplay::replay (juce::Image& image, const juce::AffineTransform& transform, const Paint& paint, juce::Image* copy,
                         bool* opaque)
{
    // A copy must be RGB and the same size as the image.
    if (copy != nullptr && (copy->getFormat() != juce::Image::RGB || copy->getBounds() != image.getBounds()))
        return false;
    // The steps were learnt for this size and transform, so both must match the recording.
    if (isEmpty() || image.getFormat() != juce::Image::ARGB || image.getWidth() != width || image.getHeight() != height
        || transform != recordedTransform)
        return false;

    Recorder listener (image, nullptr);
    {
        juce::Graphics g (listener);
        g.addTransform (transform);
        paint (g);
    }
    // The new paint must make as many fills as the recording, each the same shape; only their
    // colours are taken.
    if (listener.refused || listener.fills.size() != fills.size())
        return false;
    for (std::size_t i = 0; i < fills.size(); ++i)
        if (! sameShape (listener.fills[i], fills[i]))
            return false;
    fills = std::move (listener.fills);

    // Parents come before their children, so one forward pass gives every step's colour: the
    // parent's colour with the step's code applied on top.
    values.resize (steps.size());
    // The root is fully transparent, like the pixels that started empty.
    values[0] = juce::PixelARGB (0, 0, 0, 0);
    for (std::size_t i = 1; i < steps.size(); ++i)
    {
        values[i] = values[steps[i].parent];
        apply (values[i], steps[i].code);
    }

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    if (data.pixelStride != (int) sizeof (juce::PixelARGB))
        return false;
    const auto writeRows = [&] (auto&& alsoCopy)
    {
        for (int y = 0; y < height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            const auto* row = pixels.data() + (std::size_t) y * (std::size_t) width;
            for (int x = 0; x < width; ++x)
            {
                const auto s = row[x];
                // A pixel with nothing behind takes its step's colour. A pixel with something
                // behind and step 0 is left as it is. The rest replay their chain over what they
                // hold.
                if ((s & behindBit) == 0)
                    line[x] = values[s];
                else if (s != behindBit)
                    applyChain (line[x], s & ~behindBit);
                alsoCopy (x, y, line[x]);
            }
        }
    };
    if (copy == nullptr)
    {
        writeRows ([] (int, int, juce::PixelARGB) {});
        return true;
    }

    const juce::Image::BitmapData to (*copy, juce::Image::BitmapData::writeOnly);
    // If every end step is opaque, pixels with nothing behind need writing only into the copy, not
    // into the image.
    const bool lastOpaque = std::all_of (lastSteps.begin(), lastSteps.end(), [this] (std::uint32_t s) { return values[s].getAlpha() == 0xff; });
    if (! lastOpaque)
    {
        // The image is written in full, and the copy gets each pixel without its alpha.
        writeRows ([&] (int x, int y, juce::PixelARGB p) { reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x, y))->set (p); });
        *opaque = false;
        return true;
    }

    // Opaque, the pixels are wanted in the copy alone; those over what lies
    // behind are worked out in the image, where it lies.
    juce::uint8 alpha = 0xff;
    for (int y = 0; y < height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        const auto* row = pixels.data() + (std::size_t) y * (std::size_t) width;
        auto* out = to.getLinePointer (y);
        for (int x = 0; x < width; ++x, out += to.pixelStride)
        {
            const auto s = row[x];
            if ((s & behindBit) == 0)
            {
                reinterpret_cast<juce::PixelRGB*> (out)->set (values[s]);
            }
            else
            {
                if (s != behindBit)
                    applyChain (line[x], s & ~behindBit);
                // alpha ends at 0xff only if every pixel with something behind came out opaque.
                alpha &= line[x].getAlpha();
                reinterpret_cast<juce::PixelRGB*> (out)->set (line[x]);
            }
        }
    }
    *opaque = alpha == 0xff;
    // The pixels skipped above are written into the image now, as in the path that is not opaque.
    if (! *opaque)
    {
        // The image is the layer after all.
        for (int y = 0; y < height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            const auto* row = pixels.data() + (std::size_t) y * (std::size_t) width;
            for (int x = 0; x < width; ++x)
                if ((row[x] & behindBit) == 0)
                    line[x] = values[row[x]];
        }
    }
    return true;
}

void FillReplay::applyChain (juce::PixelARGB& pixel, std::uint32_t step)
{
    // Over what lies behind, step by step from the first fill.
    chain.clear();
    // Walks from the step up to the root, then applies the codes root first, so the fills land in
    // painting order.
    for (auto at = step; at != 0; at = steps[at].parent)
        chain.push_back (steps[at].code);
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
        apply (pixel, *c);
}

void FillReplay::clearBehind (juce::Image& image) const
{
    // A format or size that differs from the recording leaves the image untouched.
    if (image.getFormat() != juce::Image::ARGB || image.getWidth() != width || image.getHeight() != height)
        return;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Each pixel recorded as holding something before is made fully transparent.
    for (const auto i : behindPixels)
        reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer ((int) (i % (std::uint32_t) width), (int) (i / (std::uint32_t) width)))
            ->setARGB (0, 0, 0, 0);
}

void FillReplay::clear()
{
    width = height = 0;
    fills.clear();
    steps.clear();
    pixels.clear();
    values.clear();
    lastSteps.clear();
    behindPixels.clear();
    stepIndex = {};
    // lastKey is reset so that no cached step survives into the next recording.
    lastKey = ~std::uint64_t (0);
    lastStep = 0;
}

bool FillReplay::learnGradient (const juce::AffineTransform& transform, const Paint& paint, juce::Rectangle<int> area,
                                std::vector<juce::PixelARGB>& colours, std::vector<std::uint16_t>* pixelSteps)
{
    // The renderer reads a fill's gradient the same whatever it draws into.
    juce::Image scratch (juce::Image::ARGB, 1, 1, false, juce::SoftwareImageType());
    Recorder listener (scratch, nullptr);
    {
        juce::Graphics g (listener);
        g.addTransform (transform);
        paint (g);
    }
    // Only a painting of exactly one gradient fill is learnt.
    if (listener.refused || listener.fills.size() != 1 || ! listener.fills[0].isGradient)
        return false;
    const auto& f = listener.fills[0];
    colours = f.steps;
    if (pixelSteps == nullptr)
        return true;

    // One step per pixel of area, row by row. For example, a 4x2 area gives 8 entries, the second
    // row starting at index 4.
    pixelSteps->resize ((std::size_t) area.getWidth() * (std::size_t) area.getHeight());
    return withGradientSteps (f, [&] (auto& stepOf)
    {
        auto* out = pixelSteps->data();
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            stepOf.setY (y);
            for (int x = area.getX(); x < area.getRight(); ++x)
                *out++ = (std::uint16_t) stepOf.at (x);
        }
        return true;
    });
}
#else
// Nothing is recorded: the fills are drawn directly.

bool FillReplay::learnGradient (const juce::AffineTransform&, const Paint&, juce::Rectangle<int>, std::vector<juce::PixelARGB>&,
                                std::vector<std::uint16_t>*)
{
    // Without a replay made for this JUCE, every call reports failure and nothing is learnt.
    return false;
}

bool FillReplay::record (const juce::Image&, const juce::AffineTransform&, const Paint&)
{
    // Cleared so that the replay reads as empty.
    clear();
    return false;
}

bool FillReplay::replay (juce::Image&, const juce::AffineTransform&, const Paint&)
{
    return false;
}

bool FillReplay::replay (juce::Image&, const juce::AffineTransform&, const Paint&, juce::Image&, bool&)
{
    return false;
}

void FillReplay::clearBehind (juce::Image&) const {}

void FillReplay::clear()
{
    width = height = 0;
    steps.clear();
}
#endif
} // namespace OV::UI

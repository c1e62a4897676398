#pragma once

#include "model/Params.h"
#include "ui/EditorState.h"
#include "ui/AlignedFrame.h"
#include "ui/LayerCache.h"
#include "ui/PixelCover.h"
#include "ui/WireShape.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace OV::UI
{
// The 8 x 8 routing matrix: operator blocks, the four output buses, the ring
// block and the wires between them. It draws the editor state's copy of the
// layout and edits the processor's through the editor state, which publishes.
// Geometry and hit tests live in MatrixGeometry, drawing in MatrixPaint.
class Matrix : public juce::Component,
               public juce::DragAndDropTarget,
               public juce::Timer
{
public:
    explicit Matrix (EditorState& s);

    int instAt (juce::Point<float> p) const;
    juce::Path linkPath (int from, int to) const;
    Selection wireAt (juce::Point<float> p) const;
    void removeSelected();
    void showWireMenu (Selection wire);
    // The wire's menu (one item, ID 1) and what runs when it closes; split out
    // so the callback can be driven without a desktop menu.
    juce::PopupMenu wireMenu (Selection wire) const;
    std::function<void (int)> wireMenuDone (Selection wire);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // The wires are animated: each tick moves the dots and repaints where they
    // were and are; anything else that changed repaints the whole matrix.
    void timerCallback() override;

    enum Mode : int
    {
        idle = 0,
        pressingBlock = 1,
        pullingWire = 2
    };

    EditorState& state;
    int mode = idle;
    int source = -1;
    int hoverInst = -1;
    Selection hoverWire;
    bool moved = false;
    juce::Point<float> mouse;
    juce::Point<int> dropCell { -1, -1 };
    int dropDef = -1;
    // The animation's clock in milliseconds, read by the frame tick (the picture
    // shows the last tick's moment); replaceable so a picture can be taken at a
    // known moment.
    std::function<double()> now { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    double startTime = now();
    // Where every paint is drawn before it is shown: the panel's own frame.
    AlignedFrame panelFrame;

private:
    // Everything a picture depends on but the animation's time, in one list:
    // what paint reads from the layout, the parameters, the selection, the
    // gesture and the morph. Whatever paint comes to read belongs here.
    // Written into `key`, whose room is kept from tick to tick.
    void frameInputs (LayerCache::Key& key) const;
    // The same but the morph (its weights and colour): what gives the
    // picture its shapes. The morph changes only colours, but for the buses.
    void shapeInputs (LayerCache::Key& key) const;
    // The areas the moving dots cover at a moment of the animation, dot by dot
    // in drawing order.
    void dotAreas (double seconds, std::vector<juce::Rectangle<int>>& areas) const;
    // How far round a dot its soft edge may reach, in the panel's units.
    float dotMargin() const;
    // Every dot at a moment of the animation in drawing order, with the part
    // (numbered as `cover` numbers them) whose dots it is.
    template <typename Use>
    void visitDots (double seconds, Use use) const;
    // Brings every wire's kept shape up to the layout; the drawing then uses
    // the shapes as they are.
    void refreshShapes() const;
    double animationSeconds() const;
    // The panel's still layer: the root round its corners, then the panel,
    // its tint, frames and cells, all path fills.
    void paintBehind (juce::Graphics&) const;
    void paintBackground (juce::Graphics&, juce::Colour morph, juce::Point<int> litCell) const;
    // What of the layers over the panel is drawn: all of it, the wires
    // without their moving dots, what lies over the wires (buses, ring
    // block, blocks, a gesture), or all of it but the dots.
    // `moving` draws the wires without their dots and the blocks without
    // their texts: all of what lies over the panel that a moving morph only
    // recolours and that draws nothing but path fills.
    enum class Layers
    {
        all,
        wires,
        over,
        still,
        moving,
        blocks
    };
    void paintLayers (juce::Graphics&, const std::array<float, 4>& light, double seconds, Layers) const;
    // Whether a frame of moving dots can be drawn over the kept panel and
    // wires: nothing else changes while the dots move.
    bool stillServes();
    // A frame in which the morph moved and nothing else but the dots did.
    // The panel with its wires and blocks is drawn again from a recording of
    // its fills in the new colours; the blocks' insides, which the morph never
    // reaches, come from the last whole picture; the dots, the buses and the
    // ring box, which the morph reshapes or shows through, are drawn over it.
    // A dot that a later wire or a block is drawn over, and wherever a block
    // reaches over a bus, is drawn whole within an area of its own. Returns
    // false, drawing nothing, when there is no whole picture of these shapes
    // to take the insides from.
    bool paintMoving (juce::Graphics& fg, juce::Rectangle<int> area, juce::Colour morph, const std::array<float, 4>& light,
                      double seconds);
    // After a whole paint: keeps the picture for the blocks' insides.
    void keepInsides();
    // Draws the panel whole within each of `areas` (within `area`) into the
    // frame's picture, exactly as a whole paint draws those pixels.
    void drawWholeWithin (const juce::RectangleList<int>& areas, juce::Rectangle<int> area, juce::Colour morph,
                          const std::array<float, 4>& light, double seconds);
    // Copies pixels between two pictures of the panel's frame.
    static void copyPixels (const juce::Image& from, const juce::Image& to, juce::Rectangle<int> pixels);
    // The frame's pixels wholly within the body of each block drawn, inset
    // past its soft edge and whatever its neighbours draw round it.
    void insidePixels (juce::RectangleList<int>& pixels) const;
    // Learns, pixel by pixel of the panel's frame at this scale and pixel
    // fraction, which wire is drawn last over each pixel and where what lies
    // over the wires is drawn, as the settled picture stands.
    void mapCover (float scale, juce::Point<float> fraction, int width, int height);
    // The colour of the dots of a part as `cover` numbers them.
    juce::Colour dotColour (int part) const;
    // The widest stroke an output wire or a link draws as it is now
    // selected, hovered and set.
    float outputWireWidth (int slot) const;
    float linkWidth (int link) const;

    // The definition index a drop carries, -1 unless it names one of the
    // layout's definitions.
    int droppedDefinition (const SourceDetails&) const;
    void releaseWire (juce::Point<float> p);
    // A gesture begun on a patch that has since been replaced (a host program
    // change, a restore) ends here, without an edit: the slot it began on now
    // holds another patch's instance.
    void dropGestureIfPatchReplaced();

    int patchAtPress = 0;
    void releaseBlock (juce::Point<float> p);

    void drawWires (juce::Graphics&, double seconds, bool withDots) const;
    void drawOutputWires (juce::Graphics&, double seconds, bool withDots) const;
    void drawRingWires (juce::Graphics&, double seconds, bool withDots) const;
    void drawLinks (juce::Graphics&, double seconds, bool withDots) const;
    void drawBuses (juce::Graphics&, const std::array<float, 4>& weights) const;
    void drawRing (juce::Graphics&) const;
    void drawBlock (juce::Graphics&, int slot, const std::array<float, 4>& weights) const;
    void drawGesture (juce::Graphics&) const;

    // While the moving-morph layer is drawn: blocks leave out their texts,
    // which only glyph fills draw and which lie within their insides.
    mutable bool withoutText = false;
    // Set by a tick that found only the morph changed (the dots aside), for
    // the paint that follows.
    bool morphMoved = false;
    LayerCache::Key shapesTicked, shapesScratch;
    // The panel with its wires (no dots) and its blocks (no texts), in the
    // morph's colours.
    LayerCache recoloured;
    // The last whole picture, and the shapes, scale and pixel fraction it
    // shows: where the blocks' insides are taken from.
    juce::Image kept;
    LayerCache::Key keptFor;
    // The shapes the cover was learnt for.
    LayerCache::Key coverFor;
    // Where the blocks are drawn over the wires, pixel by pixel: a dot there
    // is drawn before them. Learnt for the shapes, scale and pixel fraction
    // in `blockCoverFor`.
    PixelCover blockCover;
    LayerCache::Key blockCoverFor;
    // Kept from frame to frame, as their room is.
    juce::RectangleList<int> directAreas, insides, blockReaches;
    // Where what is drawn whole is drawn before it is copied.
    juce::Image directFrame;

    // The time of the last tick, which the picture shows; before the first
    // tick the clock is read at each paint.
    double frameTime = -1.0;
    LayerCache::Key lastInputs;
    // The parameters the picture shows, looked up once: the tick reads them
    // all 40 times a second.
    std::vector<std::atomic<float>*> shownParameters;
    // The shown parameters' values, read where they are kept rather than
    // looked up by name on every paint.
    float shownValue (std::size_t index) const
    {
        const auto* value = shownParameters[index];
        return value != nullptr ? value->load() : 0.0f;
    }
    float waveParam (int def) const { return shownValue ((std::size_t) def); }
    float instParam (int slot, int which) const { return shownValue ((std::size_t) (numDefs + 3 * slot + which)); }
    float linkParam (int link) const { return shownValue ((std::size_t) (numDefs + 3 * numInstances + link)); }
    std::array<float, 4> ringParams() const
    {
        const auto at = (std::size_t) (numDefs + 3 * numInstances + numLinks);
        return { shownValue (at), shownValue (at + 1), shownValue (at + 2), shownValue (at + 3) };
    }
    std::vector<juce::Rectangle<int>> lastDots, dotsNow, dotMoves;
    LayerCache::Key inputsNow;
    // The small areas the ticks asked to repaint for moving dots alone, until
    // they are painted.
    juce::RectangleList<int> dotRepaints;
    // This tick's areas, kept with their room from tick to tick.
    juce::RectangleList<int> dotAreasNow;
    LayerCache background;
    // The panel and its wires without their dots, kept once the picture has
    // stood still for two frames of moving dots, with what it shows.
    LayerCache still;
    LayerCache::Key settledInputs;
    // The same picture with what lies over the wires: all of it but the dots.
    LayerCache whole;
    // What is drawn over each pixel of the settled picture, wire by wire in
    // drawing order (output wires by slot, the ring's two wires and its
    // output, the links) and the layer over the wires; learnt by drawing each
    // alone on `coverScratch`.
    PixelCover cover;
    juce::Image coverScratch;
    bool coverMapped = false;
    float coverScale = 0.0f;
    juce::Point<float> coverFraction;
    // While the cover is learnt, the one wire drawn (numbered as the cover
    // numbers them), -1 for all.
    mutable int onlyPart = -1;
    // A dot at a moment: the area it touches, its wire, whether no later wire
    // is drawn over the frame's pixels it touches and whether nothing over
    // the wires is.
    struct DotPlace
    {
        juce::Rectangle<float> dot;
        juce::Rectangle<int> footprint;
        int part;
        bool free, clearOfOver;
    };
    // Kept from frame to frame, as its room is.
    std::vector<DotPlace> dots;
    mutable std::array<WireShape, numInstances> outputShapes;
    mutable std::array<WireShape, numLinks> linkShapes;
    mutable std::array<WireShape, 2> ringShapes;
    mutable WireShape ringOutShape;
    mutable LayerCache::Key shapesFrom, shapesNow;
    mutable std::array<WireShape, numInstances> blockOutlines;
    mutable WireShape gridOutlines;
    // The outlines of the cells a small area holds.
    mutable WireShape someCellOutlines;
};
} // namespace OV::UI

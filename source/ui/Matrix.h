#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace OV::UI
{
// The 8 x 8 routing matrix: operator blocks, the four output buses, the ring
// block and the wires between them. It edits the processor's layout and
// follows every edit with layoutChanged; it keeps no copy of the patch.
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

    // The wires are animated: repaint all the time.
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
    // The animation's clock in milliseconds; replaceable so a picture can be
    // taken at a known moment.
    std::function<double()> now { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    double startTime = now();

private:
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

    void drawWires (juce::Graphics&, double seconds) const;
    void drawOutputWires (juce::Graphics&, double seconds) const;
    void drawRingWires (juce::Graphics&, double seconds) const;
    void drawLinks (juce::Graphics&, double seconds) const;
    void drawBuses (juce::Graphics&, const std::array<float, 4>& weights) const;
    void drawRing (juce::Graphics&) const;
    void drawBlock (juce::Graphics&, int slot, const std::array<float, 4>& weights) const;
    void drawGesture (juce::Graphics&) const;
};
} // namespace OV::UI

#pragma once

#include "model/Layout.h"
#include "ui/EditorState.h"

#include <juce_graphics/juce_graphics.h>

// Where everything on the routing matrix stands, the shapes of its wires and
// the hit tests on them, in the matrix's own 640 x 524 coordinates. Drawing
// and interaction both go through these, so what is drawn is what is hit.
namespace OV::UI::MatrixGeometry
{
constexpr float portRadius = 8.0f;  // a point closer than this is on a port
constexpr float wireReach = 10.0f;  // clicks and hover find wires closer than this
constexpr float wheelReach = 7.0f;  // the wheel finds links closer than this
constexpr float busBase = 418.0f;   // output wires end 2 above the buses

// A layout may come from a patch: its cells, outputs and definitions are
// brought into range here before they place or index anything.
juce::Point<int> cellOf (const Layout::Inst& inst);
int outOf (const Layout::Inst& inst);
int defOf (const Layout::Inst& inst);
// True when slot `slot` is a used instance.
bool isUsed (const Layout& layout, int slot);
// True when link slot `slot` is used and joins two used instances.
bool isDrawnLink (const Layout& layout, int slot);

juce::Rectangle<float> blockRect (juce::Point<int> cell);
juce::Point<float> portOf (juce::Point<int> cell);
juce::Rectangle<float> busRect (int out);
float busCentre (int out);
juce::Rectangle<float> ringRect();
// Where a block's per-instance line is written: under its definition number,
// above its port and, on a carrier, left of its output badge.
juce::Rectangle<int> infoArea (juce::Point<int> cell, bool carrier);
// What a drag from the palette hides with the pointer at `pointer`, on a panel
// drawn `scale` times its size on the desktop: the drag image (68 x 42 on the
// desktop) and the pointer's arrow (taken as 12 x 20 there) below its tip.
// JUCE offsets the image by its half size taken in the panel's units, so its
// top-left corner stays 34, 21 up-left of the pointer at every scale.
juce::Rectangle<float> hiddenByDrag (juce::Point<float> pointer, float scale);
// Where the "Replace with op" hint is written while a definition is dragged
// there: just under what the drag hides (the target block is under the image),
// and inside the panel.
juce::Rectangle<int> replaceLabelArea (juce::Point<float> pointer, float scale);

// The grid cell (column, row) whose area holds p, (-1, -1) outside the grid.
juce::Point<int> cellAt (juce::Point<float> p);
// The instance seen on a cell: the lowest used slot there, -1 when empty.
int instOnCell (const Layout& layout, juce::Point<int> cell);
// The instance whose block (not its margin) holds p, -1 for none.
int instAt (const Layout& layout, juce::Point<float> p);
// The instance whose port is within the port radius of p, -1 for none.
int portAt (const Layout& layout, juce::Point<float> p);
int busAt (juce::Point<float> p);
bool onRing (juce::Point<float> p);

juce::Path outputWirePath (const Layout& layout, int slot);
juce::Path linkPath (const Layout& layout, int from, int to);
// The distance from p to the nearest point of the path.
float distanceTo (const juce::Path& path, juce::Point<float> p);
// The nearest link or output wire within wireReach, links first on a tie.
Selection wireAt (const Layout& layout, juce::Point<float> p);
// The nearest link strictly within `reach`, -1 for none.
int linkNear (const Layout& layout, juce::Point<float> p, float reach);
} // namespace OV::UI::MatrixGeometry

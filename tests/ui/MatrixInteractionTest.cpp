#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/MatrixGeometry.h"

#include <gtest/gtest.h>

namespace
{
using namespace OV::Test;
using OV::UI::Selection;
namespace Geo = OV::UI::MatrixGeometry;

// An editor on an empty patch of four definitions; blocks are placed by cell.
struct MatrixFixture : EditorFixture
{
    MatrixFixture()
    {
        processor->layout = OV::Layout();
        processor->layout.numDefs = 4;
        processor->layoutChanged();
        state().select ({});
        last = processor->getCurrentRouting();
    }

    OV::UI::Matrix& matrix() { return root().matrix; }
    OV::Layout& layout() { return processor->layout; }
    Selection selection() { return state().selection; }

    int place (int def, int col, int row, int out = -1)
    {
        const int slot = processor->placeInstance (def, col, row);
        layout().insts[(size_t) slot].out = out;
        show();
        return slot;
    }

    int link (int from, int to, float amount)
    {
        const int l = processor->connect (from, to);
        processor->setParam (OV::ParamId::link (l), amount);
        show();
        return l;
    }

    // Publishes what the test wrote into the layout, as every edit is, and
    // has the editor take it: the matrix draws and hit-tests its own copy.
    void show()
    {
        processor->layoutChanged();
        state().refreshLayout();
        last = processor->getCurrentRouting();
    }

    float amount (int l) { return processor->getParam (OV::ParamId::link (l)); }

    // True once since the last call when the layout was compiled and published.
    bool published()
    {
        const auto* now = processor->getCurrentRouting();
        const bool changed = now != last;
        last = now;
        return changed;
    }

    // A drag from the palette as the root would deliver it.
    juce::DragAndDropTarget::SourceDetails drop (const juce::String& text, juce::Point<int> at, juce::Component* from = nullptr)
    {
        return { text, from != nullptr ? from : &root().palette, at };
    }

    const OV::Routing* last = nullptr;
};

// The lines of text the component draws.
juce::StringArray linesDrawn (juce::Component& c) { return juce::StringArray::fromLines (drawnText (c)); }

juce::Point<float> blockCentre (int col, int row) { return { 54.0f + 76.0f * col, 35.0f + 50.0f * row }; }
juce::Point<float> port (int col, int row) { return { 54.0f + 76.0f * col, 56.0f + 50.0f * row }; }
juce::Point<float> busCentre (int k) { return { 90.5f + 153.0f * k, 436.0f }; }

// Press at `from`, drag to `to`, release there: the whole gesture.
void pull (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    press (c, from);
    dragTo (c, from, to);
    release (c, to, from, {}, true);
}

TEST (MatrixInteraction, BlocksHitInsideTheirMarginsAndPortsWithinEightPixels)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 0, 0), below = f.place (1, 0, 1);

    struct Case { juce::Point<float> p; int inst; };
    for (const auto& c : { Case { { 24, 18 }, a }, Case { { 20, 14 }, a }, Case { { 87.9f, 55.9f }, a }, Case { { 17, 11 }, -1 },
                           Case { { 88, 30 }, -1 }, Case { { 54, 56 }, -1 }, Case { { 54, 64 }, below }, Case { { 15, 30 }, -1 },
                           Case { { 630, 30 }, -1 } })
        EXPECT_EQ (m.instAt (c.p), c.inst) << c.p.toString();

    // A press in the margin hits no block and selects nothing.
    f.state().select ({ Selection::Instance, a });
    click (m, { 17, 11 });
    EXPECT_EQ (f.selection(), Selection {});

    // The port at (54, 56): 7 away a press pulls a wire, 8 away it presses the block below.
    press (m, { 54, 63 });
    EXPECT_EQ (m.mode, OV::UI::Matrix::pullingWire);
    EXPECT_EQ (m.source, a);
    release (m, { 54, 63 }, { 54, 63 });
    press (m, { 54, 64 });
    EXPECT_EQ (m.mode, OV::UI::Matrix::pressingBlock);
    EXPECT_EQ (m.source, below);
    release (m, { 54, 64 }, { 54, 64 });
    EXPECT_EQ (f.selection(), (Selection { Selection::Instance, below }));
}

TEST (MatrixInteraction, ClicksSelectBusesTheRingWiresAndNothing)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 0, 0), b = f.place (1, 2, 0, 1);
    const int l = f.link (a, b, 0.5f);
    const auto onLink = m.linkPath (a, b).getPointAlongPath (m.linkPath (a, b).getLength() / 2);
    const auto onOutputWire = Geo::outputWirePath (f.layout(), b).getPointAlongPath (100.0f);

    struct Case { juce::Point<float> p; Selection expected; };
    for (const auto& c : { Case { busCentre (0), { Selection::Output, 0 } }, Case { { 160.9f, 451.9f }, { Selection::Output, 0 } },
                           Case { busCentre (3), { Selection::Output, 3 } }, Case { { 200, 482 }, { Selection::Ring, 0 } },
                           Case { { 439.9f, 509.9f }, { Selection::Ring, 0 } }, Case { onLink, { Selection::Link, l } },
                           Case { onOutputWire, { Selection::OutputWire, b } }, Case { { 600, 380 }, {} },
                           Case { { 162, 436 }, {} } })
    {
        f.state().select ({ Selection::Instance, a });
        click (m, c.p);
        EXPECT_EQ (f.selection(), c.expected) << c.p.toString();
    }
    EXPECT_FALSE (f.published());
}

TEST (MatrixInteraction, WiresAreFoundByTheirDistanceNotTheirLength)
{
    MatrixFixture f;
    auto& m = f.matrix();
    // Down the same column: the link bows out to the right, its middle near
    // (96.75, 110.5) running almost straight down.
    const int a = f.place (0, 0, 0), b = f.place (1, 0, 3);
    const int l = f.link (a, b, 0.5f);
    const juce::Point<float> middle { 96.75f, 110.5f };
    EXPECT_LT (Geo::distanceTo (m.linkPath (a, b), middle), 0.5f);

    struct Case { float dx; Selection wire; int wheelLink; };
    for (const auto& c : { Case { 0.0f, { Selection::Link, l }, l }, Case { 6.5f, { Selection::Link, l }, l },
                           Case { 7.5f, { Selection::Link, l }, -1 }, Case { 9.5f, { Selection::Link, l }, -1 },
                           Case { 10.5f, {}, -1 } })
    {
        const auto p = middle.translated (c.dx, 0.0f);
        EXPECT_EQ (m.wireAt (p), c.wire) << c.dx;
        EXPECT_EQ (Geo::linkNear (f.layout(), p, Geo::wheelReach), c.wheelLink) << c.dx;
    }
}

TEST (MatrixInteraction, PullingFromAPortLinksBlocksOrFeedsBackAndAgainChangesNothing)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 1, 1), b = f.place (1, 3, 4);

    // Onto itself: a feedback link at 0.25, selected.
    pull (m, port (1, 1), blockCentre (1, 1));
    ASSERT_EQ (f.selection().kind, Selection::Link);
    const int feedback = f.selection().index;
    EXPECT_TRUE (f.layout().links[(size_t) feedback].used);
    EXPECT_EQ (f.layout().links[(size_t) feedback].from, a);
    EXPECT_EQ (f.layout().links[(size_t) feedback].to, a);
    EXPECT_FLOAT_EQ (f.amount (feedback), 0.25f);
    EXPECT_TRUE (f.published());

    // Again, after the player has changed its amount: the same link, unchanged.
    f.processor->setParam (OV::ParamId::link (feedback), 0.7f);
    f.state().select ({});
    pull (m, port (1, 1), blockCentre (1, 1));
    EXPECT_EQ (f.selection(), (Selection { Selection::Link, feedback }));
    EXPECT_FLOAT_EQ (f.amount (feedback), 0.7f);
    EXPECT_EQ (std::count_if (f.layout().links.begin(), f.layout().links.end(), [] (auto& k) { return k.used; }), 1);

    // Onto another block: a link at 0.4. Into empty space: nothing.
    pull (m, port (1, 1), blockCentre (3, 4) + juce::Point<float> (20, -10));
    ASSERT_EQ (f.selection().kind, Selection::Link);
    EXPECT_EQ (f.layout().links[(size_t) f.selection().index].to, b);
    EXPECT_FLOAT_EQ (f.amount (f.selection().index), 0.4f);
    f.published();
    pull (m, port (1, 1), { 600, 380 });
    EXPECT_FALSE (f.published());
    EXPECT_EQ (m.mode, OV::UI::Matrix::idle);
    EXPECT_EQ (m.source, -1);
}

TEST (MatrixInteraction, AClickOnADotSelectsItsBlockAndAWireNeedsTheMoveThreshold)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 1, 1);
    const auto usedLinks = [&f] { return std::count_if (f.layout().links.begin(), f.layout().links.end(), [] (auto& k) { return k.used; }); };

    // The dot's upper half lies inside the block; its lower half outside.
    for (const auto& dot : { port (1, 1) + juce::Point<float> (0, -5), port (1, 1) + juce::Point<float> (2, 5) })
    {
        f.state().select ({});
        click (m, dot);
        EXPECT_EQ (f.selection(), (Selection { Selection::Instance, a }));
        pull (m, dot, dot + juce::Point<float> (0, -4)); // under the threshold: still a click
        EXPECT_EQ (f.selection(), (Selection { Selection::Instance, a }));
        EXPECT_EQ (usedLinks(), 0);
        EXPECT_FALSE (f.published());
    }

    // Dragged from the dot back onto its own block: feedback.
    pull (m, port (1, 1), port (1, 1) + juce::Point<float> (0, -5));
    ASSERT_EQ (f.selection().kind, Selection::Link);
    EXPECT_EQ (f.layout().links[(size_t) f.selection().index].to, a);
    EXPECT_EQ (usedLinks(), 1);
}

TEST (MatrixInteraction, PullingOntoABusRoutesTheInstanceThere)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 2, 2, 0);
    pull (m, port (2, 2), busCentre (1) + juce::Point<float> (60, 14));
    EXPECT_EQ (f.layout().insts[(size_t) a].out, 1);
    EXPECT_EQ (f.selection(), (Selection { Selection::Instance, a }));
    EXPECT_TRUE (f.published());
    EXPECT_TRUE (f.processor->getCurrentRouting()->outHasCarrier[1]);
}

TEST (MatrixInteraction, FourPixelsAreAClickFivePixelsAMoveOntoEmptyCellsOnly)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 0, 0), other = f.place (1, 2, 0);
    const auto from = blockCentre (0, 0);

    pull (m, from, from + juce::Point<float> (4, 0));
    EXPECT_EQ (f.selection(), (Selection { Selection::Instance, a }));
    EXPECT_FALSE (f.published());

    // Five pixels on its own cell: it stays, nothing is selected anew.
    f.state().select ({});
    pull (m, from, from + juce::Point<float> (3, 4));
    EXPECT_EQ (f.selection(), Selection {});
    EXPECT_EQ (f.layout().insts[(size_t) a].col, 0);
    EXPECT_FALSE (f.published());

    // Onto an occupied cell: both stay.
    pull (m, from, blockCentre (2, 0));
    EXPECT_EQ (f.layout().insts[(size_t) a].col, 0);
    EXPECT_EQ (f.layout().insts[(size_t) other].col, 2);

    // While moving, the cell under the pointer is the drop cell, margins included.
    press (m, from);
    dragTo (m, from, { 92, 60 });
    EXPECT_EQ (m.dropCell, juce::Point<int> (1, 1));
    EXPECT_TRUE (m.moved);
    release (m, { 92, 60 }, from, {}, true);
    EXPECT_EQ (m.dropCell, juce::Point<int> (-1, -1));
    EXPECT_EQ (f.layout().insts[(size_t) a].col, 1);
    EXPECT_EQ (f.layout().insts[(size_t) a].row, 1);
    EXPECT_EQ (f.selection(), Selection {});
    EXPECT_TRUE (f.published());
}

TEST (MatrixInteraction, TheWheelStepsALinkWithinZeroToOneAsOneGesture)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 0, 0), b = f.place (1, 0, 3, 2);
    const int l = f.link (a, b, 0.9f);
    HostSpy spy (*f.processor);
    const int index = parameterIndex (*f.processor, OV::ParamId::link (l));

    wheel (m, { 96.75f, 110.5f }, 1.0f);
    EXPECT_FLOAT_EQ (f.amount (l), 1.0f);
    EXPECT_EQ (f.selection(), (Selection { Selection::Link, l }));
    EXPECT_EQ (spy.begins, juce::Array<int> { index });
    EXPECT_EQ (spy.ends, juce::Array<int> { index });

    wheel (m, { 96.75f, 110.5f }, -2.0f);
    EXPECT_FLOAT_EQ (f.amount (l), 0.5f);
    wheel (m, { 96.75f, 110.5f }, -8.0f);
    EXPECT_FLOAT_EQ (f.amount (l), 0.0f);

    // Over the output wire of b, far from the link: nothing at all.
    f.state().select ({});
    spy.begins.clear();
    const auto onOutput = Geo::outputWirePath (f.layout(), b).getPointAlongPath (60.0f);
    ASSERT_EQ (m.wireAt (onOutput), (Selection { Selection::OutputWire, b }));
    wheel (m, onOutput, 1.0f);
    EXPECT_FLOAT_EQ (f.amount (l), 0.0f);
    EXPECT_TRUE (spy.begins.isEmpty());
    EXPECT_EQ (f.selection(), Selection {});
}

TEST (MatrixInteraction, DeleteRemovesTheSelectedWireOrInstanceWithItsLinks)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const auto del = juce::KeyPress (juce::KeyPress::deleteKey);
    const int a = f.place (0, 0, 0), b = f.place (1, 2, 2, 1), c = f.place (2, 4, 4, 2);
    const int ab = f.link (a, b, 0.5f), bc = f.link (b, c, 0.5f), bb = f.link (b, b, 0.2f), ac = f.link (a, c, 0.5f);
    const auto used = [&] (int l) { return f.layout().links[(size_t) l].used; };

    f.state().select ({ Selection::Link, ac });
    EXPECT_TRUE (pressKey (m, del));
    EXPECT_FALSE (used (ac));
    EXPECT_EQ (f.selection(), Selection {});
    EXPECT_TRUE (f.published());

    f.state().select ({ Selection::OutputWire, c });
    EXPECT_TRUE (pressKey (m, juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (f.layout().insts[(size_t) c].out, -1);
    EXPECT_TRUE (f.layout().insts[(size_t) c].used);
    EXPECT_TRUE (used (bc));

    // An instance goes with every link from or to it; others stay.
    f.state().select ({ Selection::Instance, b });
    EXPECT_TRUE (pressKey (m, del));
    EXPECT_FALSE (f.layout().insts[(size_t) b].used);
    EXPECT_FALSE (used (ab) || used (bc) || used (bb));
    EXPECT_TRUE (f.layout().insts[(size_t) a].used && f.layout().insts[(size_t) c].used);
    EXPECT_TRUE (f.published());

    // Nothing removable: the key is still used, the selection stays, nothing is published.
    for (const auto s : { Selection { Selection::Output, 1 }, Selection { Selection::Link, ab }, Selection { Selection::Instance, b },
                          Selection { Selection::Ring, 0 }, Selection { Selection::Instance, 99 } })
    {
        f.state().select (s);
        EXPECT_TRUE (pressKey (m, del));
        EXPECT_EQ (f.selection(), s);
    }
    EXPECT_FALSE (f.published());

    // With a modifier, or another key, the key is left to the parent.
    f.state().select ({ Selection::Instance, a });
    EXPECT_FALSE (pressKey (m, juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (pressKey (m, juce::KeyPress ('x')));
    EXPECT_TRUE (f.layout().insts[(size_t) a].used);
}

TEST (MatrixInteraction, PaletteDropsPlaceOrSwitchOnlyValidDefinitionsFromThisEditor)
{
    MatrixFixture f;
    auto& m = f.matrix();
    auto& p = *f.processor;
    const int zero = f.place (0, 1, 1), two = f.place (2, 3, 3);
    p.setParam (OV::ParamId::inst (zero, "rmul"), 3.0f);
    p.setParam (OV::ParamId::inst (zero, "detune"), 7.0f);
    p.setParam (OV::ParamId::inst (zero, "trim"), 0.5f);
    f.published();

    // Hovering shows the cell and the definition; leaving clears them.
    const auto over = f.drop ("def:2", blockCentre (5, 6).toInt());
    ASSERT_TRUE (m.isInterestedInDragSource (over));
    m.itemDragMove (over);
    EXPECT_EQ (m.dropCell, juce::Point<int> (5, 6));
    EXPECT_EQ (m.dropDef, 2);
    m.itemDragExit (over);
    EXPECT_EQ (m.dropCell, juce::Point<int> (-1, -1));
    EXPECT_EQ (m.dropDef, -1);

    // On an empty cell: a new instance, selected.
    m.itemDropped (over);
    const int placed = p.layout.instAt (5, 6);
    ASSERT_GE (placed, 0);
    EXPECT_EQ (p.layout.insts[(size_t) placed].def, 2);
    EXPECT_EQ (f.selection(), (Selection { Selection::Instance, placed }));
    EXPECT_TRUE (f.published());

    // On a block of the same definition: nothing.
    f.state().select ({});
    m.itemDropped (f.drop ("def:2", blockCentre (3, 3).toInt()));
    EXPECT_EQ (p.layout.insts[(size_t) two].def, 2);
    EXPECT_EQ (f.selection(), Selection {});
    EXPECT_FALSE (f.published());

    // On a block of another definition: it switches and loses its tuning.
    m.itemDropped (f.drop ("def:2", { 100, 70 }));
    EXPECT_EQ (p.layout.insts[(size_t) zero].def, 2);
    EXPECT_EQ (f.selection(), (Selection { Selection::Instance, zero }));
    EXPECT_EQ (p.getParam (OV::ParamId::inst (zero, "rmul")), 1.0f);
    EXPECT_EQ (p.getParam (OV::ParamId::inst (zero, "detune")), 0.0f);
    EXPECT_EQ (p.getParam (OV::ParamId::inst (zero, "trim")), 1.0f);
    EXPECT_TRUE (f.published());

    // Indices this patch lacks, malformed texts, the grid's edge: nothing.
    f.state().select ({});
    for (const auto* text : { "def:9", "def:4", "def:-1", "def:", "def:x1", "def:99999999999", "op:1" })
    {
        m.itemDragMove (f.drop (text, blockCentre (6, 6).toInt()));
        EXPECT_EQ (m.dropDef, -1) << text;
        m.itemDropped (f.drop (text, blockCentre (6, 6).toInt()));
        EXPECT_EQ (p.layout.instAt (6, 6), -1) << text;
    }
    m.itemDropped (f.drop ("def:1", { 624, 100 }));
    m.itemDropped (f.drop ("def:1", { 100, 410 }));
    EXPECT_EQ (f.selection(), Selection {});
    EXPECT_FALSE (f.published());

    // A drag from another editor's palette is not ours, whatever it names.
    MatrixFixture other;
    for (const auto* text : { "def:9", "def:1" })
    {
        const auto foreign = f.drop (text, blockCentre (6, 6).toInt(), &other.root().palette);
        EXPECT_FALSE (m.isInterestedInDragSource (foreign)) << text;
        m.itemDropped (foreign);
        EXPECT_EQ (p.layout.instAt (6, 6), -1) << text;
    }
    EXPECT_TRUE (m.isInterestedInDragSource (f.drop ("def:1", { 100, 70 }, &m)));
    EXPECT_FALSE (m.isInterestedInDragSource (f.drop ("def:1", { 100, 70 }, &other.root().matrix)));
}

TEST (MatrixInteraction, APaletteDragPlacesWhatItCarries)
{
    MatrixFixture f;
    auto& palette = f.root().palette;
    const juce::Point<float> from { 48, 34 + 58 * 3 + 10 };
    press (palette, from);
    const auto description = palette.dragDescription (mouseEvent (palette, from + juce::Point<float> (0, 30), {}, 1, from, true));
    f.matrix().itemDropped (f.drop (description, blockCentre (7, 7).toInt()));
    const int slot = f.layout().instAt (7, 7);
    ASSERT_GE (slot, 0);
    EXPECT_EQ (f.layout().insts[(size_t) slot].def, 3);
}

TEST (MatrixInteraction, TheWireMenuActsOnlyOnTheSameWireStillSelected)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 0, 0), b = f.place (1, 2, 2, 1);
    const int l = f.link (a, b, 0.5f);

    const auto itemText = [] (const juce::PopupMenu& menu)
    {
        juce::PopupMenu::MenuItemIterator items (menu);
        return items.next() ? juce::String (items.getItem().itemID) + " " + items.getItem().text : juce::String();
    };
    EXPECT_EQ (itemText (m.wireMenu ({ Selection::Link, l })), "1 Remove connection");
    EXPECT_EQ (itemText (m.wireMenu ({ Selection::OutputWire, b })), "1 Disconnect from output B");

    // Chosen after another click changed the selection: nothing is removed.
    const Selection wire { Selection::Link, l };
    f.state().select (wire);
    auto done = m.wireMenuDone (wire);
    f.state().select ({ Selection::Instance, a });
    done (1);
    EXPECT_TRUE (f.layout().links[(size_t) l].used);
    EXPECT_TRUE (f.layout().insts[(size_t) a].used);

    // Dismissed: nothing. Chosen with the wire still selected: removed.
    f.state().select (wire);
    done (0);
    EXPECT_TRUE (f.layout().links[(size_t) l].used);
    done (1);
    EXPECT_FALSE (f.layout().links[(size_t) l].used);
    EXPECT_EQ (f.selection(), Selection {});

    // After the matrix is gone the callback does nothing.
    auto orphan = std::make_unique<OV::UI::Matrix> (f.state());
    const Selection output { Selection::OutputWire, b };
    auto late = orphan->wireMenuDone (output);
    orphan.reset();
    f.state().select (output);
    late (1);
    EXPECT_EQ (f.layout().insts[(size_t) b].out, 1);
}

TEST (MatrixInteraction, HoverSetsTheCursorAndTheHoveredThing)
{
    MatrixFixture f;
    auto& m = f.matrix();
    const int a = f.place (0, 0, 0), b = f.place (1, 2, 2);
    const int l = f.link (a, b, 0.5f);
    const auto onLink = m.linkPath (a, b).getPointAlongPath (m.linkPath (a, b).getLength() / 2);

    struct Case { juce::Point<float> p; int inst; Selection wire; juce::MouseCursor::StandardCursorType cursor; };
    for (const auto& c : { Case { blockCentre (0, 0), a, {}, juce::MouseCursor::DraggingHandCursor },
                           Case { port (0, 0), a, {}, juce::MouseCursor::CrosshairCursor },
                           Case { port (0, 0) + juce::Point<float> (0, 7), a, {}, juce::MouseCursor::CrosshairCursor },
                           Case { onLink, -1, { Selection::Link, l }, juce::MouseCursor::PointingHandCursor },
                           Case { busCentre (2), -1, {}, juce::MouseCursor::NormalCursor },
                           Case { { 320, 496 }, -1, {}, juce::MouseCursor::NormalCursor },
                           Case { { 600, 20 }, -1, {}, juce::MouseCursor::NormalCursor } })
    {
        m.mouseMove (mouseEvent (m, c.p));
        EXPECT_EQ (m.hoverInst, c.inst) << c.p.toString();
        EXPECT_EQ (m.hoverWire, c.wire) << c.p.toString();
        EXPECT_TRUE (m.getMouseCursor() == juce::MouseCursor (c.cursor)) << c.p.toString();
    }

    m.mouseMove (mouseEvent (m, onLink));
    m.dropCell = { 2, 2 };
    m.mouseExit (mouseEvent (m, { 700, 10 }));
    EXPECT_EQ (m.hoverInst, -1);
    EXPECT_EQ (m.hoverWire, Selection {});
    EXPECT_EQ (m.dropCell, juce::Point<int> (-1, -1));

    // While a wire is pulled the block under the pointer is the hovered one.
    press (m, port (0, 0));
    dragTo (m, port (0, 0), blockCentre (2, 2));
    EXPECT_EQ (m.hoverInst, b);
    EXPECT_EQ (m.dropCell, juce::Point<int> (-1, -1));
}

TEST (MatrixInteraction, TwoInstancesOnOneCellAreOneBlockToHoverPressAndDrawing)
{
    MatrixFixture f;
    auto& m = f.matrix();
    // As a loaded patch may have it: slots 0 and 1 on cell (2, 2), slot 1 a carrier of D.
    f.layout().insts[0] = { true, 0, 2, 2, -1 };
    f.layout().insts[1] = { true, 1, 2, 2, 3 };
    f.showLayout();

    for (const auto p : { blockCentre (2, 2), port (2, 2) })
    {
        m.mouseMove (mouseEvent (m, p));
        EXPECT_EQ (m.hoverInst, 0) << p.toString();
        press (m, p);
        EXPECT_EQ (m.source, 0) << p.toString();
        release (m, p, p);
    }
    // Drawn is slot 0: a plain block with white ink, not the yellow carrier.
    const auto image = snapshot (m);
    const auto body = image.getPixelAt (20 + 152 + 6, 14 + 100 + 30);
    EXPECT_LT (body.getSaturation(), 0.3f) << body.toString();
    EXPECT_TRUE (linesDrawn (m).contains ("1"));
    EXPECT_FALSE (linesDrawn (m).contains ("2"));
}

TEST (MatrixInteraction, LayoutValuesOutOfRangeAreBroughtIntoRangeBeforeUse)
{
    MatrixFixture f;
    auto& m = f.matrix();
    f.layout().insts[0] = { true, 20, 12, -3, 9 };
    f.layout().insts[1] = { true, -4, 3, 3, -7 };
    f.layout().links[0] = { true, 0, 1 };
    f.layout().links[1] = { true, 40, -2 };
    f.layout().links[2] = { true, 1, 5 }; // to a slot that is not placed
    f.showLayout();

    EXPECT_EQ (m.instAt (blockCentre (7, 0)), 0);
    EXPECT_EQ (m.instAt (blockCentre (3, 3)), 1);
    const auto lines = linesDrawn (m);
    EXPECT_TRUE (lines.contains ("8"));  // definition 20 shows as the last, 8
    EXPECT_TRUE (lines.contains ("1"));  // definition -4 as the first
    EXPECT_EQ (lines[lines.indexOf ("8") + 1], "D"); // output 9 as D, on its badge
    for (const auto p : { blockCentre (7, 0), port (7, 0), juce::Point<float> (300, 300), busCentre (3) })
    {
        m.mouseMove (mouseEvent (m, p));
        wheel (m, p, 1.0f);
        click (m, p);
    }
    f.state().select ({ Selection::Link, 1 });
    EXPECT_TRUE (pressKey (m, juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (f.layout().links[1].used);
}

// The processor's output over about a fifth of a second, holding one note.
double playedRms (OrvelProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 512);
    double sum = 0.0;
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        if (block >= 10)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    buffer.clear();
    p.processBlock (buffer, off);
    return std::sqrt (sum / (10.0 * 512.0));
}

TEST (MatrixInteraction, APatchBuiltFromNothingWithTheMouseIsHeard)
{
    MatrixFixture f;
    auto& m = f.matrix();
    auto& p = *f.processor;
    p.resetParameters();
    p.layout.numDefs = 1;
    f.show();
    EXPECT_LT (playedRms (p), 1.0e-5);

    // Add a second definition, drop a carrier and a modulator, wire and route them.
    press (f.root().palette, { 48, 34 + 58 + 25 });
    ASSERT_EQ (p.layout.numDefs, 2);
    m.itemDropped (f.drop ("def:0", blockCentre (2, 3).toInt()));
    m.itemDropped (f.drop ("def:1", blockCentre (2, 1).toInt()));
    pull (m, port (2, 3), busCentre (0));
    pull (m, port (2, 1), blockCentre (2, 3));
    const auto* routing = p.getCurrentRouting();
    ASSERT_TRUE (routing->outHasCarrier[0]);
    const double heard = playedRms (p);
    EXPECT_GT (heard, 0.01);

    // Remove the carrier: the modulator alone reaches no output.
    f.state().select ({ Selection::Instance, p.layout.instAt (2, 3) });
    pressKey (m, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_FALSE (p.getCurrentRouting()->outHasCarrier[0]);
    EXPECT_LT (playedRms (p), heard * 0.01);
}
} // namespace

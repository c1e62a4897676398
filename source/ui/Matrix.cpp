#include "ui/Matrix.h"

#include "plugin/PluginProcessor.h"
#include "ui/MatrixGeometry.h"

#include <algorithm>

namespace OV::UI
{
namespace Geo = MatrixGeometry;

namespace
{
    constexpr int moveThreshold = 5;
    // Two logical pixels round an area: more than its display pixels reach
    // beyond it at any scale down to 3/4, rounded outward.
    constexpr int nearlyTouching = 2, largestJoined = 40;
    const juce::String dragPrefix { "def:" };
} // namespace

Matrix::Matrix (EditorState& s) : state (s)
{
    // The panel paints its whole area, the root's corners included: nothing
    // behind it needs painting when it changes.
    setOpaque (true);
    setWantsKeyboardFocus (true);

    auto& params = state.processor.params;
    for (int def = 0; def < numDefs; ++def)
        shownParameters.push_back (params.getRawParameterValue (ParamId::op (def, "wave")));
    for (int slot = 0; slot < numInstances; ++slot)
        for (const char* name : { "rmul", "detune", "trim" })
            shownParameters.push_back (params.getRawParameterValue (ParamId::inst (slot, name)));
    for (int l = 0; l < numLinks; ++l)
        shownParameters.push_back (params.getRawParameterValue (ParamId::link (l)));
    for (const char* name : { "inA", "inB", "dest", "on" })
        shownParameters.push_back (params.getRawParameterValue (ParamId::ring (name)));
    startTimer (25);
}

int Matrix::instAt (juce::Point<float> p) const
{
    return Geo::instAt (state.layout(), p);
}

juce::Path Matrix::linkPath (int from, int to) const
{
    return Geo::linkPath (state.layout(), from, to);
}

Selection Matrix::wireAt (juce::Point<float> p) const
{
    return Geo::wireAt (state.layout(), p);
}

void Matrix::timerCallback()
{
    state.refreshLayout();
    dropGestureIfPatchReplaced();
    frameTime = now();
    frameInputs (inputsNow);
    shapeInputs (shapesScratch);
    const bool sameShapes = shapesScratch == shapesTicked;
    std::swap (shapesScratch, shapesTicked);
    dotAreas (animationSeconds(), dotsNow);
    if (inputsNow != lastInputs)
    {
        morphMoved = sameShapes;
        std::swap (lastInputs, inputsNow);
        dotRepaints.clear();
        repaint();
    }
    else if (dotsNow != lastDots)
    {
        // Only the dots moved: each from where it was to where it is now.
        dotMoves.clear();
        if (dotsNow.size() == lastDots.size())
            for (size_t i = 0; i < dotsNow.size(); ++i)
                dotMoves.push_back (dotsNow[i].getUnion (lastDots[i]));
        else
            for (const auto* list : { &dotsNow, &lastDots })
                dotMoves.insert (dotMoves.end(), list->begin(), list->end());
        // Areas that touch or nearly touch are joined. At a scale that puts
        // their edges between display pixels the window rounds each outward,
        // and it cuts areas that then overlap into many small pieces, each
        // painted and sent to the display on its own.
        // A joined area stays small, so that no drawing works over much
        // between the dots.
        // An area grown by a join is looked at against all the others again.
        for (bool joinedAny = true; joinedAny;)
        {
            joinedAny = false;
            for (size_t i = 0; i < dotMoves.size(); ++i)
                for (size_t j = i + 1; j < dotMoves.size();)
                {
                    const auto joined = dotMoves[i].getUnion (dotMoves[j]);
                    if (dotMoves[j].expanded (nearlyTouching).intersects (dotMoves[i]) && joined.getWidth() <= largestJoined
                        && joined.getHeight() <= largestJoined)
                    {
                        dotMoves[i] = joined;
                        dotMoves.erase (dotMoves.begin() + (std::ptrdiff_t) j);
                        joinedAny = true;
                    }
                    else
                    {
                        ++j;
                    }
                }
        }
        dotAreasNow.clear();
        for (const auto& r : dotMoves)
            dotAreasNow.add (r);
        for (const auto& r : dotAreasNow)
            repaint (r);
        dotRepaints.add (dotAreasNow);
    }
    std::swap (lastDots, dotsNow);
}

void Matrix::frameInputs (LayerCache::Key& key) const
{
    shapeInputs (key);
    for (const float w : state.weights())
        key.push_back ((double) w);
    key.push_back ((double) state.morphColour().getARGB());
}

void Matrix::shapeInputs (LayerCache::Key& key) const
{
    const auto& layout = state.layout();
    key.clear();
    const auto add = [&key] (auto... values) { (key.push_back ((double) values), ...); };

    add (getWidth(), getHeight(), layout.numDefs);
    for (const auto& inst : layout.insts)
        add (inst.used, inst.def, inst.col, inst.row, inst.out);
    for (const auto& link : layout.links)
        add (link.used, link.from, link.to);
    for (const auto& colour : layout.colours)
        add (colour.getARGB());

    for (const auto* parameter : shownParameters)
        add (parameter != nullptr ? parameter->load() : 0.0f);

    add (state.selection.kind, state.selection.index, hoverInst, hoverWire.kind, hoverWire.index);
    add (mode, source, moved, mouse.x, mouse.y, dropCell.x, dropCell.y, dropDef);
}

void Matrix::dropGestureIfPatchReplaced()
{
    if (mode == idle || state.processor.patchLoads.load() == patchAtPress)
        return;
    mode = idle;
    source = -1;
    hoverInst = -1;
    dropCell = { -1, -1 };
}

//==============================================================================
void Matrix::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto& layout = state.layout();
    // The same tests a press makes, so hover and press name the same block.
    hoverInst = instAt (p);
    if (hoverInst < 0)
        hoverInst = Geo::portAt (layout, p);

    if (hoverInst >= 0)
    {
        hoverWire = {};
        const bool onPort = Geo::portOf (Geo::cellOf (layout.insts[(size_t) hoverInst])).getDistanceFrom (p) < Geo::portRadius;
        setMouseCursor (onPort ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::DraggingHandCursor);
    }
    else if (Geo::busAt (p) >= 0 || Geo::onRing (p))
    {
        hoverWire = {};
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    else
    {
        hoverWire = wireAt (p);
        setMouseCursor (hoverWire.kind != Selection::None ? juce::MouseCursor::PointingHandCursor
                                                          : juce::MouseCursor::NormalCursor);
    }
}

void Matrix::mouseExit (const juce::MouseEvent&)
{
    hoverInst = -1;
    hoverWire = {};
    dropCell = { -1, -1 };
}

void Matrix::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto& layout = state.layout();
    grabKeyboardFocus();
    patchAtPress = state.processor.patchLoads.load();
    moved = false;
    mouse = p;
    mode = idle;
    source = -1;

    if (const int port = Geo::portAt (layout, p); port >= 0)
    {
        mode = pullingWire;
        source = port;
        return;
    }
    if (const int block = instAt (p); block >= 0)
    {
        mode = pressingBlock;
        source = block;
        return;
    }
    if (const int bus = Geo::busAt (p); bus >= 0)
    {
        state.select ({ Selection::Output, bus });
        return;
    }
    if (Geo::onRing (p))
    {
        state.select ({ Selection::Ring, 0 });
        return;
    }

    const auto wire = wireAt (p);
    state.select (wire);
    if (wire.kind != Selection::None && e.mods.isPopupMenu())
        showWireMenu (wire);
}

void Matrix::mouseDrag (const juce::MouseEvent& e)
{
    dropGestureIfPatchReplaced();
    mouse = e.position;
    if (e.getDistanceFromDragStart() >= moveThreshold)
        moved = true;

    if (mode == pressingBlock)
    {
        dropCell = Geo::cellAt (e.position);
        return;
    }
    dropCell = { -1, -1 };
    if (mode == pullingWire)
        hoverInst = instAt (e.position);
}

void Matrix::mouseUp (const juce::MouseEvent& e)
{
    dropGestureIfPatchReplaced();
    const int previous = mode;
    mode = idle;
    dropCell = { -1, -1 };
    // A source freed during the gesture (by the host, say) starts nothing.
    if (Geo::isUsed (state.layout(), source))
    {
        if (previous == pullingWire)
            releaseWire (e.position);
        else if (previous == pressingBlock)
            releaseBlock (e.position);
    }
    source = -1;
}

void Matrix::releaseWire (juce::Point<float> p)
{
    // The dot's upper half lies inside the block: a press there and a release
    // without moving is a click on the block, and must not link it to itself.
    if (! moved)
    {
        state.select ({ Selection::Instance, source });
        return;
    }
    const int from = source;
    if (const int bus = Geo::busAt (p); bus >= 0)
    {
        if (state.editLayout ([from, bus] (Layout& layout)
                              {
                                  layout.insts[(size_t) from].out = bus;
                                  return true;
                              }))
            state.select ({ Selection::Instance, from });
        return;
    }
    if (const int target = instAt (p); target >= 0)
    {
        int link = -1;
        state.editLayout ([this, from, target, &link] (Layout&)
                          {
                              link = state.processor.connect (from, target);
                              return link >= 0;
                          });
        if (link >= 0)
            state.select ({ Selection::Link, link });
    }
}

void Matrix::releaseBlock (juce::Point<float> p)
{
    if (! moved)
    {
        state.select ({ Selection::Instance, source });
        return;
    }
    const auto cell = Geo::cellAt (p);
    if (cell.x < 0 || Geo::instOnCell (state.layout(), cell) >= 0)
        return;
    const int moving = source;
    state.editLayout ([moving, cell] (Layout& layout)
                      {
                          auto& inst = layout.insts[(size_t) moving];
                          inst.col = cell.x;
                          inst.row = cell.y;
                          return true;
                      });
}

void Matrix::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int link = Geo::linkNear (state.layout(), e.position, Geo::wheelReach);
    if (link < 0)
        return;

    auto& processor = state.processor;
    const auto id = ParamId::link (link);
    auto* parameter = processor.params.getParameter (id);
    if (parameter == nullptr)
        return;
    // One gesture per wheel step, so a host records each step as one change.
    parameter->beginChangeGesture();
    processor.setParam (id, std::clamp (processor.getParam (id) + 0.25f * wheel.deltaY, 0.0f, 1.0f));
    parameter->endChangeGesture();
    state.select ({ Selection::Link, link });
}

//==============================================================================
bool Matrix::keyPressed (const juce::KeyPress& key)
{
    const bool erase = key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey);
    if (! erase || key.getModifiers().isAnyModifierKeyDown())
        return false;
    removeSelected();
    return true;
}

void Matrix::removeSelected()
{
    const auto selected = state.selection;
    const int index = selected.index;
    bool removed = false;
    state.editLayout ([selected, index, &removed] (Layout& layout)
                      {
                          if (selected.kind == Selection::OutputWire && Geo::isUsed (layout, index))
                          {
                              layout.insts[(size_t) index].out = -1;
                          }
                          else if (selected.kind == Selection::Link && index >= 0 && index < numLinks
                                   && layout.links[(size_t) index].used)
                          {
                              layout.links[(size_t) index].used = false;
                          }
                          else if (selected.kind == Selection::Instance && Geo::isUsed (layout, index))
                          {
                              layout.insts[(size_t) index].used = false;
                              for (auto& link : layout.links)
                                  if (link.used && (link.from == index || link.to == index))
                                      link.used = false;
                          }
                          else
                          {
                              return false;
                          }
                          removed = true;
                          return true;
                      });
    if (removed)
        state.select ({});
}

juce::PopupMenu Matrix::wireMenu (Selection wire) const
{
    juce::PopupMenu menu;
    if (wire.kind == Selection::Link)
        menu.addItem (1, "Remove connection");
    else if (wire.kind == Selection::OutputWire && Geo::isUsed (state.layout(), wire.index))
        if (const int out = Geo::outOf (state.layout().insts[(size_t) wire.index]); out >= 0)
            menu.addItem (1, juce::String ("Disconnect from output ") + outName (out));
    return menu;
}

std::function<void (int)> Matrix::wireMenuDone (Selection wire)
{
    // Runs after the menu has closed, perhaps after the matrix is gone or the
    // player has selected something else: only the same wire is removed.
    return [safe = juce::Component::SafePointer<Matrix> (this), wire] (int result)
    {
        if (result != 1 || safe == nullptr || safe->state.selection != wire)
            return;
        safe->removeSelected();
    };
}

void Matrix::showWireMenu (Selection wire)
{
    auto menu = wireMenu (wire);
    if (menu.getNumItems() == 0)
        return;
    // A menu is a desktop window of its own: it takes the editor's look only
    // when given it. It opens at the pointer, not under the whole panel.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition().withDeletionCheck (*this),
                        wireMenuDone (wire));
}

//==============================================================================
int Matrix::droppedDefinition (const SourceDetails& details) const
{
    // Only the leading digits after the prefix count; anything else, or an
    // index this patch does not have, names no definition.
    const auto text = details.description.toString();
    if (! text.startsWith (dragPrefix))
        return -1;
    const auto digits = text.substring (dragPrefix.length()).initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty() || digits.length() > 2)
        return -1;
    const int def = digits.getIntValue();
    return def < std::clamp (state.layout().numDefs, 0, numDefs) ? def : -1;
}

bool Matrix::isInterestedInDragSource (const SourceDetails& details)
{
    // Drags from another editor (another instance of the plug-in) carry that
    // patch's definitions: only our own palette's drags are taken.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    auto* from = details.sourceComponent.get();
    return container != nullptr && from != nullptr && juce::DragAndDropContainer::findParentDragContainerFor (from) == container
        && details.description.toString().startsWith (dragPrefix);
}

void Matrix::itemDragMove (const SourceDetails& details)
{
    dropDef = droppedDefinition (details);
    dropCell = dropDef >= 0 ? Geo::cellAt (details.localPosition.toFloat()) : juce::Point<int> { -1, -1 };
    // The replace hint is placed by the pointer, clear of the drag image.
    mouse = details.localPosition.toFloat();
}

void Matrix::itemDragExit (const SourceDetails&)
{
    dropCell = { -1, -1 };
    dropDef = -1;
}

void Matrix::itemDropped (const SourceDetails& details)
{
    dropCell = { -1, -1 };
    dropDef = -1;
    if (! isInterestedInDragSource (details))
        return;
    const int def = droppedDefinition (details);
    const auto cell = Geo::cellAt (details.localPosition.toFloat());
    if (def < 0 || cell.x < 0)
        return;

    auto& processor = state.processor;
    int selected = -1;
    state.editLayout ([&processor, &selected, def, cell] (Layout& layout)
                      {
                          if (const int target = Geo::instOnCell (layout, cell); target >= 0)
                              selected = processor.setInstanceDef (target, def) ? target : -1;
                          else
                              selected = processor.placeInstance (def, cell.x, cell.y);
                          return selected >= 0;
                      });
    if (selected >= 0)
        state.select ({ Selection::Instance, selected });
}
} // namespace OV::UI

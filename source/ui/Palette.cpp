/*
 * Draws and drives the operator palette: one entry per definition in the layout, then a dashed "+"
 * slot for adding one, and a footer counting placed instances. A press on an entry selects that
 * definition, and a drag of a few pixels from it starts a drag carrying "def:" and its index. A
 * press on the "+" slot asks the processor for a new definition and selects it. A 125 ms timer
 * refreshes the layout and repaints only when the key from pictureInputs, which gathers what paint
 * reads, changes. Painting and hit testing share the entry geometry in the constants at the top.
 */
#include "ui/Palette.h"

#include "engine/OpWaveBank.h"
#include "plugin/PluginProcessor.h"
#include "ui/Theme.h"

#include <algorithm>

namespace OV::UI
{
namespace
{
    // Entries start at y 34 and repeat every 58 px, each 50 tall, leaving 8 px gaps; entry 2 spans
    // y 150 to 200.
    constexpr float entryX = 10.0f, entryTop = 34.0f, entryStep = 58.0f, entryHeight = 50.0f;
    // How many pixels a press must move before it becomes a drag.
    constexpr int dragThreshold = 4;

    float entryY (int i) { return entryTop + entryStep * (float) i; }
} // namespace

Palette::Palette (EditorState& s) : state (s)
{
    startTimer (125);
}

int Palette::definitionCount() const
{
    // The count comes from a patch: keep it within the eight entries there are.
    return std::clamp (state.layout().numDefs, 0, OV::numDefs);
}

int Palette::entryAt (juce::Point<float> p) const
{
    // Entries are inset entryX on both sides, matching the 20 px less width paintEntry draws.
    if (p.x < entryX || p.x >= (float) getWidth() - entryX)
        return -1;
    const int count = definitionCount();
    // i may equal count, the index of the "+" slot, but it stays below numDefs. With count 3, a
    // press at y 150 to 200 returns 2, one at y 208 to 258 returns 3 (the slot), and one in a gap
    // returns -1.
    for (int i = 0; i < OV::numDefs && i <= count; ++i)
        if (p.y >= entryY (i) && p.y < entryY (i) + entryHeight)
            return i;
    return -1;
}

void Palette::paintEntry (juce::Graphics& g, int def, float y) const
{
    const float w = (float) getWidth(), rw = w - 20.0f;
    const bool selected = state.selection == Selection { Selection::Definition, def };

    g.setGradientFill (juce::ColourGradient (Theme::modBlock.brighter (0.2f), 0.0f, y, Theme::modBlock.darker (0.3f), 0.0f,
                                             y + entryHeight, false));
    g.fillRoundedRectangle (entryX, y, rw, entryHeight, 7.0f);
    g.setColour (selected ? Theme::text : Theme::edgeHi);
    g.drawRoundedRectangle (10.5f, y + 0.5f, std::max (rw - 1.0f, 0.0f), 49.0f, 7.0f, selected ? 1.6f : 1.0f);

    const int wave = juce::roundToInt (state.processor.getParam (ParamId::op (def, "wave")));
    const float* table = OpWaveBank::get().table (wave, 0);
    // One segment per pixel from x 42, rw - 40 of them once rw is at least 64; at rw 120 that is
    // 80 segments.
    const int segments = (int) std::floor (std::max (rw - 64.0f, 0.0f) + 24.0f);
    const int divisor = std::max (segments, 1);
    juce::Path picture;
    // The wave is centred on y + 25, the entry's middle, at 11.7 px per unit.
    picture.startNewSubPath (42.0f, y + 25.0f - 11.7f * table[0]);
    for (int k = 1; k <= segments; ++k)
        picture.lineTo (42.0f + (float) k, y + 25.0f - 11.7f * table[2047 * k / divisor]);
    g.setColour (Theme::wire.withAlpha ((juce::uint8) 0x8c));
    g.strokePath (picture, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (Theme::text);
    g.setFont (Theme::font (18.0f, true));
    g.drawText (juce::String (def + 1), juce::Rectangle<float> (16.0f, y, 30.0f, entryHeight), juce::Justification::centred,
                false);

    const int count = state.layout().countDef (def);
    // A definition with no instances shows its count dimmed.
    g.setColour (count > 0 ? Theme::text.withAlpha ((juce::uint8) 0xcc) : Theme::dim);
    g.setFont (Theme::font (10.0f, true));
    g.drawText (juce::String::charToString (0x00d7) + juce::String (count),
                juce::Rectangle<float> (16.0f, y + 4.0f, std::max (rw - 12.0f, 0.0f), 42.0f),
                juce::Justification::bottomRight, false);
}

void Palette::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    drawPanel (g, getLocalBounds().toFloat(), "Operators");

    // Read again for each entry: painting never edits, but a count that moved
    // under us must not walk past the last definition.
    // The root repaints round the panel's corners as the morph colour moves:
    // entries and the footer the clip misses are left out.
    const auto touched = [&g, w] (float top, float height)
    { return g.clipRegionIntersects (juce::Rectangle<float> (0.0f, top - 2.0f, w, height + 4.0f).getSmallestIntegerContainer()); };
    for (int i = 0; i < definitionCount(); ++i)
        if (touched (entryY (i), entryHeight))
            paintEntry (g, i, entryY (i));

    const int count = definitionCount();
    // The "+" slot sits at index count, right below the last entry, and is left out once every
    // definition is in use.
    if (count < OV::numDefs)
    {
        const float y = entryY (count);
        juce::Path outline, dashed;
        outline.addRoundedRectangle (11.0f, y + 1.0f, std::max (w - 22.0f, 0.0f), 48.0f, 7.0f);
        const float dashes[] { 4.0f, 4.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (Theme::dim);
        g.fillPath (dashed);
        g.setFont (Theme::font (20.0f, false));
        g.drawText ("+", juce::Rectangle<float> (entryX, y, w - 20.0f, entryHeight), juce::Justification::centred, false);
    }

    // The footer is the bottom 24 px, or the whole height on a shorter panel.
    const float footer = std::min (h, 24.0f);
    if (! touched (h - footer, footer))
        return;
    const auto& insts = state.layout().insts;
    const auto placed = std::count_if (insts.begin(), insts.end(), [] (const auto& inst) { return inst.used; });
    g.setColour (Theme::muted);
    g.setFont (Theme::font (10.5f, false));
    g.drawText (juce::String ((int) placed) + " / " + juce::String (OV::numInstances) + " placed",
                juce::Rectangle<float> (0.0f, h - footer, w, footer), juce::Justification::centred, false);
}

void Palette::mouseDown (const juce::MouseEvent& e)
{
    // pressed is the entry mouseDrag will carry; a press outside every entry sets it to -1, so no
    // drag starts.
    pressed = entryAt (e.position);
    if (pressed < 0)
        return;

    auto& processor = state.processor;
    if (pressed == definitionCount())
    {
        // A press that adds a definition is not the start of a drag.
        pressed = -1;
        int def = -1;
        // def stays -1 when addDefinition gives no index; the lambda then returns false and
        // nothing is selected.
        state.editLayout ([&processor, &def] (Layout&)
                          {
                              def = processor.addDefinition();
                              return def >= 0;
                          });
        if (def < 0)
            return;
        state.select ({ Selection::Definition, def });
        return;
    }
    state.select ({ Selection::Definition, pressed });
}

juce::String Palette::dragDescription (const juce::MouseEvent& e) const
{
    // Empty until the mouse has moved dragThreshold pixels, so a plain click starts no drag; with
    // pressed 2 the description is "def:2".
    if (pressed < 0 || e.getDistanceFromDragStart() < dragThreshold)
        return {};
    return "def:" + juce::String (pressed);
}

void Palette::mouseDrag (const juce::MouseEvent& e)
{
    const auto description = dragDescription (e);
    if (description.isEmpty())
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // A drag already under way is not restarted on each mouse move.
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // The last argument lets the drag leave this window for other JUCE windows.
    container->startDragging (description, this, juce::ScaledImage (dragImage (pressed), 1.0), true);
}

juce::Image Palette::dragImage (int def)
{
    // A 68 by 42 ARGB image cleared to transparent, so only the rounded block shows.
    juce::Image image (juce::Image::ARGB, 68, 42, true);
    juce::Graphics g (image);
    g.setColour (Theme::modBlock.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (0.0f, 0.0f, 68.0f, 42.0f, 6.0f);
    g.setColour (Theme::text);
    g.setFont (Theme::font (16.0f, true));
    g.drawText (juce::String (def + 1), juce::Rectangle<float> (0.0f, 0.0f, 68.0f, 42.0f), juce::Justification::centred,
                false);
    return image;
}

void Palette::timerCallback()
{
    state.refreshLayout();
    auto inputs = pictureInputs();
    // Comparing the whole key skips repaints while nothing the palette shows has moved.
    if (inputs != lastInputs)
    {
        lastInputs = std::move (inputs);
        repaint();
    }
}

LayerCache::Key Palette::pictureInputs() const
{
    const auto& processor = state.processor;
    const auto& layout = state.layout();
    // The key holds the size, the definition count, the selection, each definition's wave and
    // instance count, and each instance's used flag; the entries, the slot and the footer count
    // are all drawn from these.
    LayerCache::Key key { (double) getWidth(), (double) getHeight(), (double) layout.numDefs, (double) state.selection.kind,
                          (double) state.selection.index };
    for (int def = 0; def < OV::numDefs; ++def)
        key.insert (key.end(), { (double) processor.getParam (ParamId::op (def, "wave")), (double) layout.countDef (def) });
    for (const auto& inst : layout.insts)
        key.push_back (inst.used ? 1.0 : 0.0);
    return key;
}
} // namespace OV::UI

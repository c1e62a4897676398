/*
 * Builds the morph section's controls, ties each one to a morph parameter or to the pad, and keeps
 * what is shown in step with the processor. Changes flow out in two ways: through setAsGesture for
 * parameters, and through state.editLayout for the path and its loop points. Changes come back in
 * two ways as well. Each change broadcast from the processor reloads the layout and rebuilds the
 * loop lists, and a 125 ms timer re-reads the mode, run-as and sync parameters to show only the
 * controls that apply. The pad owns the play, record and edit mode; the panel only mirrors that
 * mode in its three toggle buttons.
 */
#include "ui/MorphPanel.h"

#include <utility>

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/MorphPath.h"
#include "ui/Theme.h"

namespace OV::UI
{
namespace
{
    // Turns a short suffix such as "pon" or "len" into the full morph parameter ID that every
    // control and lookup in this file uses.
    juce::String mo (const char* suffix)
    {
        return ParamId::morph (suffix);
    }
} // namespace

MorphPanel::MorphPanel (EditorState& s)
    : state (s),
      pad (s),
      timeline (s),
      tabs ({ "XY pad", "Scan A-D" }, 0),
      pathOn (s.processor, mo ("pon"), "Path on"),
      eachNote (s.processor, mo ("voice"), "Each note"),
      tempoSync (s.processor, mo ("sync"), "Tempo sync"),
      restart (s.processor, mo ("ks"), "Restart on note"),
      play ("Play"),
      record ("Record"),
      edit ("Edit"),
      shapes (juce::String()),
      runsAs (s.processor, mo ("pmode"), "Runs as"),
      division (s.processor, mo ("div"), "Length"),
      feel (s.processor, mo ("feel"), "Feel"),
      loopFrom ("Loop from"),
      loopTo ("Loop to"),
      length (s.processor, mo ("len"), "Length"),
      rate (s.processor, mo ("rate"), "Rate"),
      amount (s.processor, mo ("amt"), "Amount"),
      scan (s.processor, mo ("scan"), "Scan"),
      wheelX (s.processor, mo ("wx"), "Wheel X"),
      wheelY (s.processor, mo ("wy"), "Wheel Y"),
      pressX (s.processor, mo ("px"), "Press X"),
      pressY (s.processor, mo ("py"), "Press Y")
{
    // Every child starts visible here; the updateVisibility call at the end of the constructor
    // hides the ones the current parameters rule out.
    for (auto* c : std::initializer_list<juce::Component*> { &pad, &timeline, &tabs, &pathOn, &eachNote, &tempoSync, &restart,
                                                             &play, &record, &edit, &shapes, &runsAs, &division, &feel,
                                                             &loopFrom, &loopTo, &length, &rate, &amount, &scan, &wheelX,
                                                             &wheelY, &pressX, &pressY })
        addAndMakeVisible (c);

    // The tab index becomes the mode parameter, 0 for the XY pad and 1 for scan. updateVisibility
    // then reads the parameter back at once rather than waiting up to 125 ms for the timer.
    tabs.onChange = [this] (int index)
    {
        setAsGesture (state.processor, mo ("mode"), (float) index);
        updateVisibility();
    };

    // The mode goes to the pad first, so whatever the pad began in the old mode ends there; only
    // then are the buttons re-toggled from the pad's actual mode.
    play.onClick = [this] { setMode (MorphPad::playMode); };
    record.onClick = [this] { setMode (MorphPad::recordMode); };
    edit.onClick = [this] { setMode (MorphPad::editMode); };
    // Matches the pad's initial playMode, set without notification so no click handler runs.
    play.setToggleState (true, juce::dontSendNotification);
    play.setTooltip ("Drag on the pad to set the manual position");
    record.setTooltip ("Hold the mouse down on the pad and move: releasing stores the movement as the path");
    edit.setTooltip ("Click to add a point, drag to move one, double-click to delete");

    // A stored recording puts the pad back in play mode: the buttons follow.
    pad.onChange = [this]
    {
        showModeButtons();
        refreshLoops();
    };

    shapes.box.setTextWhenNothingSelected ("Shape...");
    // The items take ids 1 to 5 in the order of shapeNames, which are the ids MorphPath::shape
    // accepts; id 0 means nothing is selected.
    shapes.box.addItemList (MorphPath::shapeNames, 1);
    shapes.box.onChange = [this] { applyShape(); };
    // Either box stores both loop points, each read afresh from its own box.
    loopFrom.box.onChange = [this] { storeLoop(); };
    loopTo.box.onChange = [this] { storeLoop(); };

    // Unregistered in the destructor. Each broadcast reloads the layout and rebuilds the loop
    // lists.
    state.processor.addChangeListener (this);
    refreshLoops();
    updateVisibility();
    // Re-checks visibility every 125 ms, so parameter changes made away from this panel, such as
    // automation, show within a tick.
    startTimer (125);
}

MorphPanel::~MorphPanel()
{
    state.processor.removeChangeListener (this);
}

void MorphPanel::setMode (int mode)
{
    // pad.setMode ends whatever the mouse began in the old mode before the new mode applies.
    pad.setMode (mode);
    showModeButtons();
}

void MorphPanel::showModeButtons()
{
    const int mode = pad.getMode();
    play.setToggleState (mode == MorphPad::playMode, juce::dontSendNotification);
    record.setToggleState (mode == MorphPad::recordMode, juce::dontSendNotification);
    edit.setToggleState (mode == MorphPad::editMode, juce::dontSendNotification);
}

void MorphPanel::applyShape()
{
    // Only ids 1 and above are shapes; 0 is the empty "Shape..." state this method itself
    // restores.
    const int id = shapes.box.getSelectedId();
    if (id >= 1)
    {
        auto& processor = state.processor;
        // The new shape replaces the whole path and turns the path on. Its times are spaced as a
        // cycle when pmode is above 0.5, otherwise as an envelope. For example, the four-point
        // "Square" gets t 0, 0.25, 0.5, 0.75 as a cycle and 0, 1/3, 2/3, 1 as an envelope.
        state.editLayout ([&processor, id] (Layout& layout)
                          {
                              layout.path = MorphPath::shape (id);
                              // Old loop indices would point at points of the replaced path, so
                              // both are cleared.
                              layout.loopStart = -1;
                              layout.loopEnd = -1;
                              MorphPath::space (layout.path, processor.getParam (mo ("pmode")) > 0.5f);
                              setAsGesture (processor, mo ("pon"), 1.0f);
                              return true;
                          });
        // The loop lists must now offer one entry per point of the new shape.
        refreshLoops();
    }
    // The box is a menu of actions, not a setting: it always reads "Shape..." again.
    shapes.box.setSelectedId (0, juce::dontSendNotification);
}

void MorphPanel::storeLoop()
{
    // Id 1 is "-" and id i + 2 is point i; a box with nothing selected also means no loop point.
    const auto pointOf = [] (const juce::ComboBox& box) { return box.getSelectedId() >= 1 ? box.getSelectedId() - 2 : -1; };
    // For example, a box showing "Point 3" has id 4 and gives point 2; "-" (id 1) and an empty box
    // (id 0) both give -1.
    const int from = pointOf (loopFrom.box), to = pointOf (loopTo.box);
    state.editLayout ([from, to] (Layout& layout)
                      {
                          layout.loopStart = from;
                          layout.loopEnd = to;
                          return true;
                      });
}

void MorphPanel::refreshLoops()
{
    const auto& layout = state.layout();
    const int n = (int) layout.path.size();
    for (auto* box : { &loopFrom.box, &loopTo.box })
    {
        // Cleared and refilled without notification, so rebuilding never fires storeLoop and
        // writes the half-built boxes back into the layout.
        box->clear (juce::dontSendNotification);
        box->addItem ("-", 1);
        for (int i = 0; i < n; ++i)
            box->addItem ("Point " + juce::String (i + 1), i + 2);
    }
    // Loop points read from a patch may lie outside the path: those select nothing.
    const auto select = [n] (juce::ComboBox& box, int point)
    { box.setSelectedId (point >= -1 && point < n ? point + 2 : 0, juce::dontSendNotification); };
    // With a four-point path, loopStart -1 selects "-" (id 1), loopStart 2 selects id 4, and
    // loopStart 5 selects nothing (id 0).
    select (loopFrom.box, layout.loopStart);
    select (loopTo.box, layout.loopEnd);
}

void MorphPanel::updateVisibility()
{
    const auto& p = state.processor;
    // Each parameter is read as a float and counts as on above 0.5.
    const bool scanMode = p.getParam (mo ("mode")) > 0.5f;
    const bool cycle = p.getParam (mo ("pmode")) > 0.5f;
    const bool synced = p.getParam (mo ("sync")) > 0.5f;

    // The tabs are repainted only when the shown tab disagrees with the parameter, so the 125 ms
    // timer does not repaint them on every tick.
    if (tabs.selected != (scanMode ? 1 : 0))
    {
        tabs.selected = scanMode ? 1 : 0;
        tabs.repaint();
    }

    // Scan mode keeps only the scan knob among the mode-dependent controls. An envelope path shows
    // length and the loop boxes. A cycle shows tempo sync and restart, and then either division
    // and feel when synced or rate when not.
    for (auto* c : std::initializer_list<juce::Component*> { &pathOn, &eachNote, &play, &record, &edit, &shapes, &runsAs, &amount })
        c->setVisible (! scanMode);
    scan.setVisible (scanMode);
    for (auto* c : std::initializer_list<juce::Component*> { &length, &loopFrom, &loopTo })
        c->setVisible (! scanMode && ! cycle);
    tempoSync.setVisible (! scanMode && cycle);
    restart.setVisible (! scanMode && cycle);
    division.setVisible (! scanMode && cycle && synced);
    feel.setVisible (! scanMode && cycle && synced);
    rate.setVisible (! scanMode && cycle && ! synced);
}

void MorphPanel::timerCallback()
{
    updateVisibility();
}

void MorphPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The layout is refreshed first, so refreshLoops reads the new path rather than the old one.
    state.refreshLayout();
    refreshLoops();
}

void MorphPanel::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat(), {});
    // The pad's marker repaints the panel under it at every frame: the
    // headings are laid out only when a repaint holds them.
    g.setColour (Theme::muted);
    g.setFont (Theme::font (10.5f, true));
    // Each heading is drawn only when the repainted region touches it, widened by 2 px so glyph
    // edges on the border still draw.
    for (const auto& [text, area] : { std::pair<const char*, juce::Rectangle<int>> { "MORPH", { 204, 10, 100, 14 } },
                                      { "MOD WHEEL AND PRESSURE", { 540, 122, 200, 14 } } })
        if (g.clipRegionIntersects (area.expanded (2)))
            g.drawText (text, area, juce::Justification::centredLeft, false);
}

void MorphPanel::resized()
{
    // Some controls share places: scan sits over runsAs and shapes, length sits over tempoSync and
    // restart, the loop boxes sit over division, feel and rate. updateVisibility never shows both
    // members of any of these pairs at once.
    pad.setBounds (12, 12, 178, 178);
    tabs.setBounds (256, 6, 140, 24);
    pathOn.setBounds (404, 6, 80, 24);
    eachNote.setBounds (486, 6, 92, 24);
    play.setBounds (584, 6, 52, 24);
    record.setBounds (640, 6, 52, 24);
    edit.setBounds (696, 6, 52, 24);
    runsAs.setBounds (204, 38, 112, 42);
    shapes.setBounds (204, 90, 112, 26);
    scan.setBounds (204, 36, 80, 80);
    length.setBounds (324, 34, 68, 80);
    loopFrom.setBounds (400, 38, 96, 42);
    loopTo.setBounds (500, 38, 96, 42);
    tempoSync.setBounds (324, 36, 110, 22);
    restart.setBounds (324, 62, 130, 22);
    division.setBounds (452, 38, 80, 42);
    feel.setBounds (536, 38, 80, 42);
    rate.setBounds (452, 34, 68, 80);
    amount.setBounds (672, 34, 72, 80);
    timeline.setBounds (204, 140, 320, 40);
    wheelX.setBounds (536, 138, 51, 56);
    wheelY.setBounds (589, 138, 51, 56);
    pressX.setBounds (642, 138, 51, 56);
    pressY.setBounds (695, 138, 51, 56);
}
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"
#include "ui/MorphPad.h"
#include "ui/Timeline.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
// The morph section: the pad and its timeline, the XY or scan choice, the
// path's settings and loop, and the wheel and pressure depths. Only the
// controls that apply to the current settings are shown.
class MorphPanel : public juce::Component,
                   public juce::Timer,
                   public juce::ChangeListener
{
public:
    explicit MorphPanel (EditorState& state);
    ~MorphPanel() override;

    // Rebuilds both loop-point lists from the live path.
    void refreshLoops();
    // Shows the controls that apply to the current parameter values.
    void updateVisibility();

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    EditorState& state;
    MorphPad pad;
    Timeline timeline;
    Tabs tabs;
    Toggle pathOn, eachNote, tempoSync, restart;
    juce::TextButton play, record, edit;
    Choice shapes, runsAs, division, feel, loopFrom, loopTo;
    Knob length, rate, amount, scan, wheelX, wheelY, pressX, pressY;

private:
    void setMode (int mode);
    void showModeButtons();
    void applyShape();
    void storeLoop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorphPanel)
};
} // namespace OV::UI

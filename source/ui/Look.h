#pragma once

#include "ui/Theme.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <vector>

namespace OV::UI
{
// The editor's look and feel, installed once on the root so every child draws
// with it. Windows that live on the desktop (menus, alerts, call-outs, file
// choosers) do not inherit it and must be given it explicitly.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    // The colour of the nearest "accent" property up the parent chain (a page
    // that belongs to one output stores that output's colour there), else the
    // theme's accent.
    static juce::Colour accentOf (const juce::Component& component);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    // An alert is a desktop window of its own: give it this look, or it draws
    // with the framework's default one.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3,
                                          juce::MessageBoxIconType iconType, int numButtons,
                                          juce::Component* associatedComponent) override;

    // An alert outlives the editor that opened it unless it is closed with it:
    // it would lose this look and point at the component it was centred on.
    // Every alert made with this look is kept track of, and closeAlerts
    // dismisses those still open, as if cancelled.
    void keepTrackOf (juce::Component& alert);
    void closeAlerts();

private:
    std::vector<juce::Component::SafePointer<juce::Component>> alerts;
};

// Opens `menu` under `target`, drawn in the target's look (a menu window on the
// desktop does not inherit it). `done` runs later with the chosen item ID (0
// when dismissed): it must check that whatever it touches still exists.
void showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> done);
} // namespace OV::UI

/*
 * Draws the editor's small controls and ties three of them to the processor's parameters. Knob,
 * Choice and Toggle each bind a framework control through an AudioProcessorValueTreeState
 * attachment. The attachment is made only when the parameter ID exists, so an unknown ID gives a
 * control that moves nothing. Knob and Choice draw their own value text and labels around the
 * child control. setAsGesture sets a value from code as one host gesture, and Tabs is a row of
 * named tabs that reports a changed selection through onChange.
 */
#include "ui/Widgets.h"

#include "plugin/PluginProcessor.h"
#include "ui/Look.h"

#include <algorithm>

namespace OV::UI
{
//==============================================================================
Knob::Knob (OrvelProcessor& processor, const juce::String& paramId, const juce::String& text) : label (text)
{
    // May be null; the knob then draws no value text and gets no attachment or tooltip.
    param = processor.params.getParameter (paramId);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The arc runs from 1.25 pi to 2.75 pi, a 270-degree sweep with its gap at the bottom, and the
    // pointer stops at both ends.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    // A drag of 180 pixels covers the whole range.
    slider.setMouseDragSensitivity (180);
    slider.setVelocityBasedMode (false);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    // The value text is drawn by the knob, so any change (the host's too) repaints it.
    slider.onValueChange = [this] { repaint(); };
    slider.addListener (this);
    addAndMakeVisible (slider);

    if (param != nullptr)
    {
        // The attachment also arms double-click and Alt-click to return to the
        // parameter's default, sent to the host as one gesture.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.params, paramId, slider);
        // The tooltip is the parameter's name, cut to 64 characters.
        slider.setTooltip (param->getName (64));
    }
}

Knob::~Knob()
{
    slider.removeListener (this);
    // The attachment's destructor does not end a gesture it began.
    if (held && param != nullptr)
        param->endChangeGesture();
}

// An unknown ID sets nothing. Otherwise the host sees begin, the change through setParam, and end,
// as one gesture.
void setAsGesture (OrvelProcessor& processor, const juce::String& paramId, float value)
{
    auto* parameter = processor.params.getParameter (paramId);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    processor.setParam (paramId, value);
    parameter->endChangeGesture();
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    // A bottom strip of up to 26 px holds the text, and the slider is the largest square above it,
    // centred. For a 60 x 90 knob, t is 26 and s is min(60, 64) = 60, placed at (0, 2).
    const int t = std::min (h, 26);
    const int s = std::max (0, std::min (w, h - t));
    slider.setBounds (w / 2 - s / 2, (h - t) / 2 - s / 2, s, s);
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int t = std::min (h, 26);
    // The value takes the strip's top 13 px and the label the rest. At height 90, the value spans
    // y 64 to 77 and the label 77 to 90.
    const int valueHeight = std::min (t, 13);

    g.setColour (Theme::text);
    g.setFont (Theme::font (11.5f, true));
    g.drawText (param != nullptr ? param->getCurrentValueAsText() : juce::String(), 0, h - t, w, valueHeight,
                juce::Justification::centred, true);

    g.setColour (Theme::muted);
    g.setFont (Theme::font (10.5f, false));
    g.drawText (label, 0, h - t + valueHeight, w, t - valueHeight, juce::Justification::centred, true);
}

//==============================================================================
Choice::Choice (OrvelProcessor& processor, const juce::String& paramId, const juce::String& text) : label (text)
{
    auto* param = processor.params.getParameter (paramId);
    // The attachment maps values over the items present when it is made.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        box.addItemList (choice->choices, 1);
    // A menu picks the value; the keys stay with the matrix.
    box.setWantsKeyboardFocus (false);
    addAndMakeVisible (box);
    // Any existing parameter gets an attachment, but only a choice parameter fills the box with
    // items, so any other kind leaves it empty.
    if (param != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.params, paramId, box);
}

// A box tied to no parameter; its items and its handling are left to the caller.
Choice::Choice (const juce::String& text) : label (text)
{
    // A menu picks the value; the keys stay with the matrix.
    box.setWantsKeyboardFocus (false);
    addAndMakeVisible (box);
}

void Choice::resized()
{
    const int w = getWidth(), h = getHeight();
    // A label takes a strip of up to 15 px at the top, and the box, at most 26 px tall, is centred
    // in what remains. At height 50 the box sits at y 19.
    const int strip = label.isNotEmpty() ? std::min (h, 15) : 0;
    const int rest = h - strip;
    const int c = std::min (rest, 26);
    box.setBounds (0, strip + (rest - c) / 2, w, c);
}

void Choice::paint (juce::Graphics& g)
{
    if (label.isEmpty())
        return;
    g.setColour (Theme::muted);
    g.setFont (Theme::font (10.5f, false));
    // The label is drawn 14 px high, inside the 15 px strip that resized leaves.
    g.drawText (label, 0, 0, getWidth(), std::min (getHeight(), 14), juce::Justification::centredLeft, true);
}

//==============================================================================
Toggle::Toggle (OrvelProcessor& processor, const juce::String& paramId, const juce::String& caption)
{
    // The caption is set only when it differs from the current text.
    if (getButtonText() != caption)
        setButtonText (caption);
    if (processor.params.getParameter (paramId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.params, paramId, *this);
}

//==============================================================================
Tabs::Tabs (const juce::StringArray& tabNames, int initial) : selected (initial), names (tabNames) {}

void Tabs::mouseDown (const juce::MouseEvent& e)
{
    const int n = names.size();
    // With no tabs there is nothing to choose; the clamp below would give -1.
    if (n == 0 || getWidth() <= 0)
        return;
    // Maps x across equal tab widths. With width 300 and three tabs, x 250 gives 2.5, so tab 2; x
    // at the right edge gives 3 and is clamped to 2.
    const int index = std::clamp ((int) ((float) e.x / (float) getWidth() * (float) n), 0, n - 1);
    // Clicking the selected tab neither repaints nor calls onChange.
    if (index == selected)
        return;
    selected = index;
    repaint();
    if (onChange)
        onChange (index);
}

void Tabs::paint (juce::Graphics& g)
{
    const auto accent = Look::accentOf (*this);
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 7.0f);

    const int n = names.size();
    // The max keeps the division valid with no tabs; each tab is then inset 2 px on every side.
    const float tw = w / (float) std::max (n, 1);
    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> tab ((float) i * tw + 2.0f, 2.0f, std::max (tw - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f));
        const bool isSelected = i == selected;
        if (isSelected)
        {
            // Only the selected tab gets the accent fill and outline, and its name is drawn bold
            // in the text colour.
            g.setColour (accent.withAlpha ((juce::uint8) 0x38));
            g.fillRoundedRectangle (tab, 5.0f);
            g.setColour (accent.withAlpha ((juce::uint8) 0xcc));
            g.drawRoundedRectangle (tab, 5.0f, 1.0f);
        }
        g.setColour (isSelected ? Theme::text : Theme::muted);
        g.setFont (Theme::font (12.0f, isSelected));
        g.drawText (names[i], tab, juce::Justification::centred, true);
    }
}
} // namespace OV::UI

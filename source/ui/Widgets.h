#pragma once

#include "ui/ChoiceBox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OrvelProcessor;

namespace OV::UI
{
// A rotary knob bound to one parameter, with its value text and a caption under
// it. An ID that names no parameter leaves it unbound and silent.
class Knob : public juce::Component,
             private juce::Slider::Listener
{
public:
    Knob (OrvelProcessor& processor, const juce::String& paramId, const juce::String& label);
    // Gone while the player holds it (the editor closed, its page rebuilt): the
    // host still hears the end of the gesture its press began.
    ~Knob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // True between the press that began a host gesture and its release.
    bool isHeld() const { return held; }

    juce::Slider slider;
    juce::RangedAudioParameter* param = nullptr;
    juce::String label;
    // Declared after the slider, so the binding goes first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { held = true; }
    void sliderDragEnded (juce::Slider*) override { held = false; }

    bool held = false;
};

// Sets a parameter as one change of the player's, between a begin and an end
// of a host gesture, so hosts that record only inside gestures see it.
void setAsGesture (OrvelProcessor& processor, const juce::String& paramId, float value);

// A combo box with a caption above it; bound to a choice parameter, or left to
// its owner (the unbound form) to fill and follow.
class Choice : public juce::Component
{
public:
    Choice (OrvelProcessor& processor, const juce::String& paramId, const juce::String& label);
    explicit Choice (const juce::String& label);

    void paint (juce::Graphics&) override;
    void resized() override;

    ChoiceBox box;
    juce::String label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

// A switch bound to one toggle parameter; the button text is its label.
class Toggle : public juce::ToggleButton
{
public:
    Toggle (OrvelProcessor& processor, const juce::String& paramId, const juce::String& label);

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

// A strip of equal-width tabs; the owner remembers the choice via onChange.
class Tabs : public juce::Component
{
public:
    Tabs (const juce::StringArray& names, int selected);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    int selected = 0;
    std::function<void (int)> onChange;
    juce::StringArray names;
};
} // namespace OV::UI

#pragma once

#include "ui/Root.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OrvelProcessor;

// The editor window: one root component laid out at 1280 x 800 and scaled as a
// whole to the window.
class OrvelEditor : public juce::AudioProcessorEditor
{
public:
    explicit OrvelEditor (OrvelProcessor& owner);

    void paint (juce::Graphics&) override;
    void resized() override;

    OV::UI::Root root;
};

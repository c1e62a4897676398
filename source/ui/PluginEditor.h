#pragma once

#include "ui/Root.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OrvelProcessor;

// The editor window: one root component laid out at 1280 x 800 and scaled as a
// whole to the window, never larger than the display it is on.
class OrvelEditor : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    explicit OrvelEditor (OrvelProcessor& owner);
    ~OrvelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Limits the window (the size box and the corner) to what fits `area`, the
    // user area of a display, less `frame`, the room taken round the editor by
    // its window; a window larger than that shrinks.
    void fitToDisplay (juce::Rectangle<int> area, juce::Point<int> frame);

    static constexpr float smallestScale = 0.75f, largestScale = 2.0f;
    // The largest scale that fits the display; the largest of all until the
    // platform tells which display the window is on.
    float fittingScale = largestScale;

    OV::UI::Root root;

private:
    void timerCallback() override;
    // Asks the platform for the display the window is on, once it is on one.
    void checkDisplay();
    void scaleTo (float scale);
};

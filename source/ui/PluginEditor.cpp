#include "ui/PluginEditor.h"

#include "plugin/PluginProcessor.h"

#include <algorithm>

OrvelEditor::OrvelEditor (OrvelProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      root (owner, [this] (float s)
            { setSize (juce::roundToInt (OV::UI::Root::logicalWidth * s), juce::roundToInt (OV::UI::Root::logicalHeight * s)); })
{
    addAndMakeVisible (root);
    setResizable (true, true);
    setResizeLimits (960, 600, 2560, 1600);
    getConstrainer()->setFixedAspectRatio (1.6);
    setSize (OV::UI::Root::logicalWidth, OV::UI::Root::logicalHeight);
}

void OrvelEditor::paint (juce::Graphics& g)
{
    g.fillAll (OV::UI::Theme::bg);
}

void OrvelEditor::resized()
{
    // The largest scale that fits both sides: a host that ignores the aspect
    // ratio gets a band of background rather than clipped panels, and a zero
    // size (which would make the transform singular) is skipped.
    const float f = std::min ((float) getWidth() / (float) OV::UI::Root::logicalWidth,
                              (float) getHeight() / (float) OV::UI::Root::logicalHeight);
    root.setBounds (0, 0, OV::UI::Root::logicalWidth, OV::UI::Root::logicalHeight);
    if (f > 0.0f)
        root.setTransform (juce::AffineTransform::scale (f));
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace OV::UI
{
// A combo box that repaints whenever the pointer comes or goes over any part
// of it. The look fills a box differently while the pointer is over it, but
// JUCE repaints a box only for the pointer crossing the box itself, not the
// text label that covers most of it: leaving through the text (as the pointer
// does after a menu closes over it) would leave the hover fill standing. The
// box hears its label's pointer events as the label's mouse listener.
class ChoiceBox : public juce::ComboBox
{
public:
    void mouseEnter (const juce::MouseEvent& e) override
    {
        juce::ComboBox::mouseEnter (e);
        repaint();
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::ComboBox::mouseExit (e);
        repaint();
    }
};
} // namespace OV::UI

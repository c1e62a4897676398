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
//
// It draws itself whole, in a picture of its own on the display's pixels, and
// blends that on. A window repaints an area from the area's corner, and JUCE
// draws a slanted or curved edge a few levels apart depending on where that
// corner lies and where the area cuts the edge: the box's arrow, repainted
// alone (for a hover, or where a tooltip lay over it), came out up to eleven
// levels off the same arrow in a whole repaint, and stayed so until the next
// one. Drawn whole in its own frame, it gives the same pixels every time.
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

    void paint (juce::Graphics& g) override;

private:
    juce::Image picture;
};
} // namespace OV::UI

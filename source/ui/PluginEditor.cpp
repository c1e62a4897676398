#include "ui/PluginEditor.h"

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

OrvelEditor::OrvelEditor (OrvelProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      root (owner, [this] (float s) { scaleTo (s); })
{
    addAndMakeVisible (root);
    // The editor fills all of its area, so the window behind it need not
    // paint under every repaint of a panel.
    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (960, 600, 2560, 1600);
    getConstrainer()->setFixedAspectRatio (1.6);
    setSize (OV::UI::Root::logicalWidth, OV::UI::Root::logicalHeight);
    // The window may move to another display, or the display may change.
    startTimer (500);
}

OrvelEditor::~OrvelEditor()
{
    stopTimer();
}

void OrvelEditor::paint (juce::Graphics& g)
{
    // The root fills its own area with an opaque background: a pixel wholly
    // within it shows nothing of what is painted here. The root is scaled, so
    // the painting of its parent is not clipped round it by itself.
    const auto inside = root.getLocalBounds().toFloat().transformedBy (root.getTransform());
    const auto left = (int) std::ceil (inside.getX()), top = (int) std::ceil (inside.getY());
    const auto right = (int) std::floor (inside.getRight()), bottom = (int) std::floor (inside.getBottom());
    if (right > left && bottom > top)
        g.excludeClipRegion ({ left, top, right - left, bottom - top });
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
    root.topBar.showScale (f);
}

void OrvelEditor::parentHierarchyChanged()
{
    checkDisplay();
}

void OrvelEditor::timerCallback()
{
    checkDisplay();
}

void OrvelEditor::scaleTo (float scale)
{
    // A size beyond the display stops at the largest that fits, the corner's limit.
    if (scale >= fittingScale)
    {
        setSize (getConstrainer()->getMaximumWidth(), getConstrainer()->getMaximumHeight());
        return;
    }
    const float s = std::max (scale, smallestScale);
    setSize (juce::roundToInt (OV::UI::Root::logicalWidth * s), juce::roundToInt (OV::UI::Root::logicalHeight * s));
}

void OrvelEditor::checkDisplay()
{
    auto* peer = getPeer();
    if (peer == nullptr || ! isShowing())
        return;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;
    // What the window adds round the editor: the standalone's title and
    // option bars, and the system's frame where it tells its size.
    const auto* window = getTopLevelComponent();
    juce::Point<int> frame { window->getWidth() - getWidth(), window->getHeight() - getHeight() };
    if (const auto border = peer->getFrameSizeIfPresent())
        frame += { border->getLeftAndRight(), border->getTopAndBottom() };
    fitToDisplay (display->userArea, frame);
}

void OrvelEditor::fitToDisplay (juce::Rectangle<int> area, juce::Point<int> frame)
{
    const float fit = std::min ((float) (area.getWidth() - frame.x) / (float) OV::UI::Root::logicalWidth,
                                (float) (area.getHeight() - frame.y) / (float) OV::UI::Root::logicalHeight);
    // Below the smallest size the window cannot go: it then stays at that.
    const float largest = std::clamp (fit, smallestScale, largestScale);
    if (largest == fittingScale)
        return;
    fittingScale = largest;
    root.topBar.limitScales (largest);
    // A width of whole steps of 8 gives a height of whole pixels at 1.6, so the
    // corner stops at the limit exactly. Also shrinks a window that is larger now.
    const int width = 8 * (int) std::floor ((float) OV::UI::Root::logicalWidth * largest / 8.0f + 1.0e-3f);
    setResizeLimits (960, 600, width, width * 5 / 8);
}

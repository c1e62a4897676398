#pragma once

#include "ui/Details.h"
#include "ui/EditorState.h"
#include "ui/HoverTooltips.h"
#include "ui/KeyFocus.h"
#include "ui/Look.h"
#include "ui/Matrix.h"
#include "ui/MorphPanel.h"
#include "ui/OutputPanel.h"
#include "ui/Palette.h"
#include "ui/RootBackdrop.h"
#include "ui/TopBar.h"

#include <functional>

namespace OV::UI
{
// The whole editor in its fixed 1280 x 800 logical space; the editor scales it
// as one piece. It is the drag container for operator drags from the palette.
class Root : public juce::Component,
             public juce::DragAndDropContainer,
             public juce::Timer
{
public:
    static constexpr int logicalWidth = 1280;
    static constexpr int logicalHeight = 800;

    Root (OrvelProcessor& processor, std::function<void (float)> scale);
    ~Root() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Redraws the background when the morph colour has changed.
    void timerCallback() override;
    // Marks what shows of the background for redrawing: the gaps between the
    // panels and the panels' rounded corners, not the panels themselves.
    void repaintBackground();
    // Where the background shows: the gaps and the panels' rounded corners.
    juce::RectangleList<int> backgroundShows() const;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override { return keys.createTraverser(); }

    // Declaration order is construction order: the panels need the state and
    // the look, and go before them.
    EditorState state;
    Look look;
    TopBar topBar;
    Palette palette;
    Matrix matrix;
    Details details;
    MorphPanel morph;
    OutputPanel output;
    HoverTooltips tooltips;
    // The keys belong to the matrix.
    KeyFocus keys { *this, matrix };

private:
    juce::uint32 backgroundShown = 0;
    RootBackdrop backdrop;
};

// The root's background in its own coordinates: the panels that paint their
// whole area draw it themselves where their rounded corners leave it showing.
void paintRootBackground (juce::Graphics& g, juce::Colour morph);
// The tint the background lays over its plain colour.
juce::ColourGradient rootGradient (juce::Colour morph);

// All of the morph colour that the background's pixels depend on. Its tint is
// so faint, and drawn premultiplied, that most small moves of the morph leave
// every pixel as it was: a repaint is needed only when this changes.
juce::uint32 rootBackgroundKey (juce::Colour morph);
} // namespace OV::UI

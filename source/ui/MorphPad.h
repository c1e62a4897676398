#pragma once

#include "model/Routing.h"
#include "ui/EditorState.h"
#include "ui/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace OV::UI
{
// The square XY pad of the morph panel: the blend of the four output colours,
// the manual position, the sounding voices and the morph path. A drag plays the
// manual position, records a new path, or moves path points, by mode.
class MorphPad : public juce::Component,
                 public juce::Timer
{
public:
    enum Mode
    {
        playMode = 0,
        recordMode = 1,
        editMode = 2
    };

    explicit MorphPad (EditorState& state);
    ~MorphPad() override;

    int getMode() const { return mode; }
    // Whatever the mouse began in the old mode ends here: an open host gesture
    // is closed, a recording dropped, a point let go.
    void setMode (int newMode);
    bool isRecording() const { return recording; }

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Runs after the pad changed the path's shape (a stored recording, an added
    // or deleted point), not while a point is dragged.
    std::function<void()> onChange;

    // The gesture clock in ms; tests replace it to record in a time of their own.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    struct Sample
    {
        double time; // ms
        juce::Point<float> position;
    };

    int mode = playMode;
    EditorState& state;
    juce::Image background;
    juce::String backgroundKey;
    juce::Array<Sample> samples;
    bool recording = false;
    int dragIndex = -1;

    // The point the last single click added, and the path and loop as they
    // were before it: the double-click that click began takes it back exactly.
    struct Added
    {
        int index = -1;
        std::vector<PathPoint> path;
        int loopStart = -1, loopEnd = -1;
    };
    std::optional<Added> added;

    // The patch the gesture began on (the processor's count of loaded patches).
    int patchAtPress = 0;

    // The press that began a host gesture on X and Y must end it, whatever
    // happens to the mode or the pad before the release.
    bool gestureOpen = false;
    // A moved point waits for the next frame (or the release) to be published:
    // each publish rebuilds whatever listens to the processor.
    bool publishPending = false;

    // Everything the pad shows but its markers, and where the markers are: the
    // frame tick repaints the whole pad when the first changed, else only the
    // places the markers left and went to.
    LayerCache::Key stillInputs() const;
    LayerCache::Key markerInputs() const;
    juce::RectangleList<int> markerAreas() const;
    LayerCache::Key lastStill, lastMarkers;
    // Where the markers were at the last tick and where paints since drew
    // them: the engine moves them between a tick and the paint it asked for.
    juce::RectangleList<int> lastMarkerAreas, drawnMarkerAreas;

    juce::Point<float> positionOf (const juce::MouseEvent&) const;
    int pointAt (juce::Point<float> mouse) const;
    bool cycle() const;
    // While the morph runs as a scan the pad is not shown as a path editor and
    // changes neither the path nor the manual position.
    bool scanning() const;
    // A gesture still open when another patch was loaded ends without writing
    // into it; an unfinished recording is dropped.
    void dropGestureIfPatchReplaced();
    void beginGesture();
    void endGesture();
    void setPosition (juce::Point<float> p);
    void publish();
    void storeRecording();
    void paintBackground (juce::Graphics&);
    void paintPath (juce::Graphics&, bool active, bool isCycle);
    void paintMarkers (juce::Graphics&);
    void paintCornerTags (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorphPad)
};
} // namespace OV::UI

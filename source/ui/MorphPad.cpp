/*
 * Draws and edits a two-dimensional morph pad: a cached colour-gradient background, the stored
 * morph path with its loop, the manual position ring, and the engine's live and per-voice markers.
 * Mouse input depends on the mode. Play writes the morph x and y parameters inside a host change
 * gesture, record also samples the stroke and turns it into a timed path on release, and edit
 * adds, drags and removes path points through state.editLayout. A 25 ms timer refreshes the
 * layout, publishes drag edits at most once per tick, and compares numeric keys of the inputs so
 * that only the marker areas are repainted when nothing else changed. Every mouse handler first
 * calls dropGestureIfPatchReplaced, so a patch loaded mid-gesture discards that gesture's state.
 */
#include "ui/MorphPad.h"

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/MorphPath.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
namespace
{
    // Pixel distance from a point's centre within which a press picks that point; it is wider than
    // the 5.5 px radius of an edit-mode dot.
    constexpr float hitRadius = 9.0f;
    constexpr float corner = 10.0f;

    // Treats a morph parameter as a switch: any value above 0.5 counts as on.
    bool isOn (const OrvelProcessor& processor, const char* suffix)
    {
        return processor.getParam (ParamId::morph (suffix)) > 0.5f;
    }

    // Path coordinates are normalised 0..1, and scaling by the pad size gives pixels: (0.5, 0.25)
    // on a 200 x 100 pad is (100, 25).
    juce::Point<float> circleCentre (const PathPoint& p, float w, float h)
    {
        return { p.x * w, p.y * h };
    }

    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
    {
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    }

    void outlineCircle (juce::Graphics& g, juce::Point<float> centre, float diameter, float thickness)
    {
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), thickness);
    }
} // namespace

MorphPad::MorphPad (EditorState& s) : state (s)
{
    // Drives timerCallback every 25 ms, about 40 times a second.
    startTimer (25);
}

MorphPad::~MorphPad()
{
    // Destroyed mid-drag (editor closed, panel rebuilt): the host must not be
    // left with a gesture that never ends, nor the engine with a stale path.
    endGesture();
    if (publishPending)
        publish();
}

void MorphPad::setMode (int newMode)
{
    // Leaving a mode ends its work first: the open gesture is closed, a recording in progress is
    // thrown away unstored, and a pending drag edit is published before the mode changes.
    endGesture();
    recording = false;
    samples.clearQuick();
    dragIndex = -1;
    added.reset();
    if (publishPending)
        publish();
    // Out-of-range values are clamped to the nearest end, so an unknown mode becomes play or edit
    // mode.
    mode = std::clamp (newMode, (int) playMode, (int) editMode);
    repaint();
}

// Each tick keeps the layout current, then repaints the whole pad when any still-layer input
// changed, or only the marker areas when just markers moved.
void MorphPad::timerCallback()
{
    state.refreshLayout();
    dropGestureIfPatchReplaced();
    // A dragged point reaches the engine once a frame, not once per mouse event.
    if (publishPending)
        publish();
    // Repaint only what would change.
    auto stillNow = stillInputs();
    auto markersNow = markerInputs();
    if (stillNow != lastStill)
    {
        repaint();
    }
    else if (markersNow != lastMarkers)
    {
        // The union of where markers are now, where they were at the last change, and where paint
        // actually drew them since then, so a marker that moved between ticks is erased everywhere
        // it was shown.
        auto areas = markerAreas();
        areas.add (lastMarkerAreas);
        areas.add (drawnMarkerAreas);
        for (const auto& r : areas)
            repaint (r);
        // A shape that reaches past the right side of what is repainted is
        // drawn a shade lighter in the last column there (the renderer moves
        // its edge inside); repainting a pixel at the pad's right edge puts
        // that column where a whole repaint of the pad puts it.
        repaint (getWidth() - 1, areas.getBounds().getY(), 1, 1);
    }
    // The baseline moves only after a change; while nothing changes, drawnMarkerAreas keeps
    // collecting, so the next partial repaint still covers every drawn marker.
    if (stillNow != lastStill || markersNow != lastMarkers)
    {
        lastMarkerAreas = markerAreas();
        drawnMarkerAreas.clear();
    }
    lastStill = std::move (stillNow);
    lastMarkers = std::move (markersNow);
}

// Flattens everything the background, path and point layer depend on into doubles; two keys are
// equal only when none of these inputs changed. The sample count is included, so each new recorded
// sample forces a full repaint to extend the stroke.
LayerCache::Key MorphPad::stillInputs() const
{
    const auto& layout = state.layout();
    LayerCache::Key key;
    key.reserve (128);
    // Appends each argument, converted to double, in argument order through a fold expression.
    const auto add = [&key] (auto... values) { (key.push_back ((double) values), ...); };

    add (getWidth(), getHeight(), mode, recording, samples.size(), layout.loopStart, layout.loopEnd);
    for (const auto& c : layout.colours)
        add (c.getARGB());
    for (const auto& p : layout.path)
        add (p.t, p.x, p.y);
    add (state.morph (EditorState::Morph::pathOn), state.morph (EditorState::Morph::mode), state.morph (EditorState::Morph::pathMode));
    return key;
}

// Key for the moving layer only. The manual position is always included. The engine's live flag,
// morph position, and each active voice with its index are added unless a scan runs, because a
// scan draws none of them.
LayerCache::Key MorphPad::markerInputs() const
{
    const auto& processor = state.processor;
    const auto& engine = processor.engine;
    LayerCache::Key key;
    key.reserve (64);
    const auto add = [&key] (auto... values) { (key.push_back ((double) values), ...); };

    add (state.morph (EditorState::Morph::x), state.morph (EditorState::Morph::y));
    // A scan shows neither the voices nor the live morph.
    if (scanning())
        return key;
    add (engine.live.load (std::memory_order_relaxed), engine.morphX.load (std::memory_order_relaxed),
         engine.morphY.load (std::memory_order_relaxed));
    for (size_t v = 0; v < engine.voiceOn.size(); ++v)
        if (engine.voiceOn[v].load (std::memory_order_relaxed))
            add (v, engine.voiceX[v].load (std::memory_order_relaxed), engine.voiceY[v].load (std::memory_order_relaxed));
    return key;
}

juce::RectangleList<int> MorphPad::markerAreas() const
{
    // Every place a marker may have drawn: the manual ring, each voice, the
    // live dot, each with its soft edge.
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& processor = state.processor;
    const auto& engine = processor.engine;
    juce::RectangleList<int> areas;
    // Each box is the marker's diameter plus 4 px, 2 px per side, rounded outwards to whole
    // pixels.
    const auto add = [&areas] (float x, float y, float diameter)
    { areas.add (juce::Rectangle<float> (diameter + 4.0f, diameter + 4.0f).withCentre ({ x, y }).getSmallestIntegerContainer()); };

    // 23 covers the outer 22 px ring of paintMarkers plus its 1 px stroke. Voices use their 16 px
    // halo and the live dot its 8 px fill; the live area is added even when active voices hide
    // that dot.
    add (state.morph (EditorState::Morph::x) * w, state.morph (EditorState::Morph::y) * h, 23.0f);
    if (scanning())
        return areas;
    for (size_t v = 0; v < engine.voiceOn.size(); ++v)
        if (engine.voiceOn[v].load (std::memory_order_relaxed))
            add (engine.voiceX[v].load (std::memory_order_relaxed) * w, engine.voiceY[v].load (std::memory_order_relaxed) * h, 16.0f);
    if (engine.live.load (std::memory_order_relaxed))
        add (engine.morphX.load (std::memory_order_relaxed) * w, engine.morphY.load (std::memory_order_relaxed) * h, 8.0f);
    return areas;
}

void MorphPad::resized()
{
    // An empty image makes paintBackground build a new one at the new size on the next paint.
    background = {};
}

// A pathMode above 0.5 means a cycle: paintPath closes the line back to the first point, and
// recorded times stop short of 1.
bool MorphPad::cycle() const
{
    return state.morph (EditorState::Morph::pathMode) > 0.5f;
}

// A morph mode above 0.5 means a scan, during which the pad edits nothing and shows no voices or
// live morph.
bool MorphPad::scanning() const
{
    return state.morph (EditorState::Morph::mode) > 0.5f;
}

// A patchLoads count different from the last one seen means the layout under the current gesture
// came from an older patch, so every piece of gesture state is cleared.
void MorphPad::dropGestureIfPatchReplaced()
{
    const int loads = state.processor.patchLoads.load();
    if (loads == patchAtPress)
        return;
    patchAtPress = loads;
    endGesture();
    recording = false;
    samples.clearQuick();
    dragIndex = -1;
    added.reset();
    // What was moved belonged to the patch that has gone (it was stored with
    // that patch); the new one is already published.
    publishPending = false;
    repaint();
}

juce::Point<float> MorphPad::positionOf (const juce::MouseEvent& e) const
{
    // A pad of zero width or height divides by 1 instead of 0. Results are clamped, so a drag past
    // the edge pins there: x = 250 on a 200 px pad gives 1.0.
    const float w = (float) std::max (1, getWidth());
    const float h = (float) std::max (1, getHeight());
    return { juce::jlimit (0.0f, 1.0f, e.position.x / w), juce::jlimit (0.0f, 1.0f, e.position.y / h) };
}

// Hit-tests in pixels against the current layout; where circles overlap, the lowest index wins,
// and a miss returns -1.
int MorphPad::pointAt (juce::Point<float> mouse) const
{
    const auto& path = state.layout().path;
    for (size_t i = 0; i < path.size(); ++i)
        if (circleCentre (path[i], (float) getWidth(), (float) getHeight()).getDistanceFrom (mouse) < hitRadius)
            return (int) i;
    return -1;
}

// Opens one host gesture covering both x and y, and only once however often it is called;
// endGesture closes it the same way, so repeated calls never unbalance the host.
void MorphPad::beginGesture()
{
    if (gestureOpen)
        return;
    for (const char* suffix : { "x", "y" })
        if (auto* p = state.processor.params.getParameter (ParamId::morph (suffix)))
            p->beginChangeGesture();
    gestureOpen = true;
}

void MorphPad::endGesture()
{
    if (! gestureOpen)
        return;
    for (const char* suffix : { "x", "y" })
        if (auto* p = state.processor.params.getParameter (ParamId::morph (suffix)))
            p->endChangeGesture();
    gestureOpen = false;
}

// Writes both axes as normalised 0..1 values; callers open a gesture first so the host sees them
// as one movement.
void MorphPad::setPosition (juce::Point<float> p)
{
    state.processor.setParam (ParamId::morph ("x"), p.x);
    state.processor.setParam (ParamId::morph ("y"), p.y);
}

// Clears the pending flag and runs an edit that changes nothing but returns true, which hands the
// layout, with any moved point, on to the engine.
void MorphPad::publish()
{
    publishPending = false;
    state.editLayout ([] (Layout&) { return true; });
}

void MorphPad::mouseDown (const juce::MouseEvent& e)
{
    const auto p = positionOf (e);
    // Runs before any mode is handled, so the press starts from cleared state if a patch arrived
    // since the last event.
    dropGestureIfPatchReplaced();
    // Reset here so a press that a scan ignores leaves nothing for mouseDrag to move.
    dragIndex = -1;
    // A scan blends the outputs by its own knob: the pad's position and path
    // play no part, so no mode of the pad edits them meanwhile.
    if (scanning())
        return;
    if (mode == recordMode)
    {
        // The first sample is taken at the press, which gives the stroke its start time;
        // storeRecording later discards strokes shorter than 50 ms.
        recording = true;
        samples.clearQuick();
        samples.add ({ clock(), p });
        beginGesture();
        setPosition (p);
    }
    else if (mode == playMode)
    {
        beginGesture();
        setPosition (p);
    }
    else
    {
        // The second press of a double-click adds nothing: the double-click
        // that follows decides what happens to the point the first one added.
        dragIndex = pointAt (e.position);
        if (e.getNumberOfClicks() > 1)
            return;
        added.reset();
        // A hit on an existing point only selects it for dragging and leaves the path unchanged.
        if (dragIndex >= 0)
            return;
        const bool isCycle = cycle();
        std::optional<Added> before;
        state.editLayout ([&before, p, isCycle] (Layout& layout)
                          {
                              auto& path = layout.path;
                              // A full path rejects the press: the edit returns false, before
                              // stays empty, and nothing is added.
                              if ((int) path.size() >= maxPathPoints)
                                  return false;
                              // Saved before the append: the old path, its loop, and the index the
                              // new point receives. mouseDoubleClick uses this record to undo
                              // exactly this addition.
                              before = Added { (int) path.size(), path, layout.loopStart, layout.loopEnd };
                              // The new point starts at time 0, and MorphPath::space then
                              // re-spaces the whole path.
                              path.push_back ({ 0.0f, p.x, p.y });
                              MorphPath::space (path, isCycle);
                              return true;
                          });
        if (! before.has_value())
            return;
        // The edit already published the whole layout, so any drag still pending went out with it.
        publishPending = false;
        // The new point becomes the dragged one, so moving after the press carries it along at
        // once.
        dragIndex = before->index;
        added = std::move (before);
        if (onChange)
            onChange();
    }
    repaint();
}

void MorphPad::mouseDrag (const juce::MouseEvent& e)
{
    dropGestureIfPatchReplaced();
    const auto p = positionOf (e);
    // Record mode without a running recording drags path points like edit mode. A press that a
    // scan ignored left dragIndex at -1, so such a drag moves nothing.
    if (mode == editMode || (mode == recordMode && ! recording))
    {
        // A program change or state restore may have replaced the path since
        // the press: only a point that still exists is moved.
        const int index = dragIndex;
        if (index >= 0 && index < (int) state.layout().path.size())
        {
            // Published once a frame (see the timer), not at every mouse event.
            state.editLayout ([index, p] (Layout& layout)
                              {
                                  // Checked again inside the edit because the outer check read the
                                  // layout before this edit began.
                                  if (index < (int) layout.path.size())
                                  {
                                      layout.path[(size_t) index].x = p.x;
                                      layout.path[(size_t) index].y = p.y;
                                  }
                                  // Returning false keeps this edit unpublished; publishPending
                                  // leaves publishing to the timer or mouseUp.
                                  return false;
                              });
            publishPending = true;
            repaint();
        }
        return;
    }

    // Writes belong inside the gesture the press opened; a drag whose press
    // came in another mode has none and changes nothing.
    if (! gestureOpen)
        return;
    setPosition (p);
    if (recording)
        samples.add ({ clock(), p });
    repaint();
}

void MorphPad::mouseUp (const juce::MouseEvent&)
{
    dropGestureIfPatchReplaced();
    // The x and y gesture ends before storeRecording makes its own parameter changes.
    endGesture();
    if (recording)
    {
        recording = false;
        storeRecording();
    }
    // A drag edit still waiting for the timer goes out at release.
    if (publishPending)
        publish();
    dragIndex = -1;
    repaint();
}

void MorphPad::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (mode != editMode || scanning())
        return;
    dropGestureIfPatchReplaced();
    const int i = pointAt (e.position);
    if (i < 0)
        return;
    const bool isCycle = cycle();
    bool changed = false;
    state.editLayout ([this, i, isCycle, &changed] (Layout& layout)
                      {
                          // Undo applies only to the point the last press added: its index
                          // matches, it is still last, and the saved path had exactly that many
                          // points. A press on a 4-point path adds index 4, leaving 5 points, and
                          // a double-click there restores the saved 4.
                          if (added.has_value() && i == added->index && (size_t) i + 1 == layout.path.size()
                              && added->path.size() == (size_t) i)
                          {
                              // A double-click on empty pad: its first click added this
                              // point and re-spaced the others. Taking it back restores
                              // the path and its loop exactly, a recording's timing included.
                              layout.path = std::move (added->path);
                              layout.loopStart = added->loopStart;
                              layout.loopEnd = added->loopEnd;
                          }
                          else
                          {
                              // Deleting keeps at least two points: a 3-point path drops to 2,
                              // while a 2-point path is left alone. The loop is cleared because
                              // its indices may no longer match the points.
                              if (layout.path.size() < 3 || (size_t) i >= layout.path.size())
                                  return false;
                              layout.path.erase (layout.path.begin() + i);
                              layout.loopStart = -1;
                              layout.loopEnd = -1;
                              MorphPath::space (layout.path, isCycle);
                          }
                          changed = true;
                          return true;
                      });
    if (! changed)
        return;
    // Both branches published, so no pending drag or undo record outlives the change.
    added.reset();
    dragIndex = -1;
    publishPending = false;
    if (onChange)
        onChange();
    repaint();
}

void MorphPad::storeRecording()
{
    const int n = samples.size();
    // Fewer than two samples give no duration to divide by.
    if (n < 2)
        return;
    const double start = samples.getReference (0).time;
    // Sample times are in milliseconds, hence the division: samples from 0 to 1500 ms give 1.5
    // seconds.
    const double seconds = (samples.getReference (n - 1).time - start) / 1000.0;
    // A click is not a gesture: it leaves the path and the mode alone.
    if (seconds < 0.05)
        return;

    std::vector<juce::Point<float>> positions;
    positions.reserve ((size_t) n);
    for (const auto& s : samples)
        positions.push_back (s.position);
    // Reduces the stroke to at most maxPathPoints points, returned as indices; these index samples
    // directly because positions was built from samples in the same order.
    const auto keep = MorphPath::simplify (positions, maxPathPoints);

    const bool isCycle = cycle();
    // A cycle wraps to its first point after t = 1, so its last point sits just short of it.
    const float scale = isCycle ? 0.999f : 1.0f;
    std::vector<PathPoint> path;
    for (const int k : keep)
    {
        const auto& s = samples.getReference (k);
        // Time is normalised to the stroke's length: in a 2 s stroke, a sample 1 s in gets t =
        // 0.5, or 0.4995 in a cycle.
        path.push_back ({ (float) ((s.time - start) / 1000.0 / seconds) * scale, s.position.x, s.position.y });
    }
    samples.clearQuick();

    auto& processor = state.processor;
    // The path and the timing it was recorded with are one change: a host
    // saving meanwhile gets both or neither.
    const bool stored = state.editLayout ([&] (Layout& layout)
                                          {
                                              layout.path = std::move (path);
                                              layout.loopStart = -1;
                                              layout.loopEnd = -1;
                                              // The stroke length sets the timing. A cycle without
                                              // sync gets rate 1 / seconds, so 2 s gives 0.5,
                                              // clamped to 0.01..20. A synced cycle keeps its
                                              // rate, and a one-shot path gets len = seconds,
                                              // clamped to 0.1..30. pon is switched on in every
                                              // case.
                                              if (isCycle && ! isOn (processor, "sync"))
                                                  setAsGesture (processor, ParamId::morph ("rate"),
                                                                (float) juce::jlimit (0.01, 20.0, 1.0 / seconds));
                                              else if (! isCycle)
                                                  setAsGesture (processor, ParamId::morph ("len"), (float) juce::jlimit (0.1, 30.0, seconds));
                                              setAsGesture (processor, ParamId::morph ("pon"), 1.0f);
                                              return true;
                                          });
    if (! stored)
        return;
    publishPending = false;
    // Recording ends in play mode; mode is part of the still key, so the timer repaints the pad.
    mode = playMode;
    if (onChange)
        onChange();
}

//==============================================================================
void MorphPad::paintBackground (juce::Graphics& g)
{
    // The cache key lists every layout colour, so a colour change rebuilds the image just as a
    // size change does.
    const auto& colours = state.layout().colours;
    juce::String key;
    for (const auto& c : colours)
        key << c.toString() << ' ';

    const int w = getWidth(), h = getHeight();
    if (background.isNull() || key != backgroundKey || background.getWidth() != std::max (1, w)
        || background.getHeight() != std::max (1, h))
    {
        // Width and height are at least 1, matching the size test above, so a zero-sized pad still
        // caches one image.
        background = juce::Image (juce::Image::ARGB, std::max (1, w), std::max (1, h), false, juce::SoftwareImageType());
        backgroundKey = key;
        juce::Graphics ig (background);
        const juce::Colour corners[] { colours[0], colours[1], colours[2], colours[3] };
        const float fw = (float) std::max (1, w), fh = (float) std::max (1, h);
        // Two Oklab blends per 4 x 4 block: cheap enough once, too dear per frame.
        for (int y = 0; y < background.getHeight(); y += 4)
            for (int x = 0; x < background.getWidth(); x += 4)
            {
                // Colours are sampled at each block's centre, 2 px in, with u and v running 0..1
                // across the pad.
                const float u = ((float) x + 2.0f) / fw, v = ((float) y + 2.0f) / fh;
                // Bilinear weights for top-left, top-right, bottom-left and bottom-right, summing
                // to 1. At the pad's centre each is 0.25; near the top-left corner the first is
                // close to 1.
                const float weights[] { (1.0f - u) * (1.0f - v), u * (1.0f - v), (1.0f - u) * v, u * v };
                const juce::Colour mix[] { blendOklab (corners, weights, 4), Theme::bg };
                // The corner mix is toned toward Theme::bg, 58 parts colour to 42 parts
                // background. Blocks at the right or bottom edge may reach past the image, and
                // only their inside part is filled.
                const float shade[] { 0.58f, 0.42f };
                ig.setColour (blendOklab (mix, shade, 2));
                ig.fillRect (x, y, 4, 4);
            }
    }
    g.drawImageAt (background, 0, 0);
}

// Draws a polyline through the points in index order, closed for a cycle: solid with a glow when
// active, dashed when not.
void MorphPad::paintPath (juce::Graphics& g, bool active, bool isCycle)
{
    const auto& layout = state.layout();
    const auto& points = layout.path;
    const float w = (float) getWidth(), h = (float) getHeight();
    const int n = (int) points.size();
    if (n == 0)
        return;

    juce::Path line;
    line.startNewSubPath (circleCentre (points[0], w, h));
    for (int i = 1; i < n; ++i)
        line.lineTo (circleCentre (points[(size_t) i], w, h));
    if (isCycle)
        line.closeSubPath();
    if (active)
    {
        drawGlow (g, line, juce::Colours::white.withAlpha ((juce::uint8) 0xbf), 1.6f, 2);
    }
    else
    {
        juce::Path dashed;
        // Dashes 4 px long with 4 px gaps, stroked 1.2 px wide.
        const float dashes[] { 4.0f, 4.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.fillPath (dashed);
    }

    // Loop points come from patches too: draw only a loop that fits the path.
    if (! isCycle && layout.loopStart >= 0 && layout.loopStart < layout.loopEnd && layout.loopEnd < n)
    {
        // Requires 0 <= loopStart < loopEnd < n. With 5 points, a loop from 1 to 3 traces the
        // segments 1-2 and 2-3 in the danger colour.
        juce::Path loop;
        loop.startNewSubPath (circleCentre (points[(size_t) layout.loopStart], w, h));
        for (int i = layout.loopStart + 1; i <= layout.loopEnd; ++i)
            loop.lineTo (circleCentre (points[(size_t) i], w, h));
        drawGlow (g, loop, Theme::danger, 2.4f, 2);
    }

    const bool editing = mode == editMode;
    // Edit mode draws larger points with labels, numbered from 1 for the first point.
    const float diameter = editing ? 11.0f : 6.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto c = circleCentre (points[(size_t) i], w, h);
        g.setColour (Theme::bg);
        fillCircle (g, c, diameter);
        g.setColour (juce::Colours::white);
        outlineCircle (g, c, diameter, 1.4f);
        if (editing)
        {
            g.setFont (Theme::font (9.0f, true));
            g.drawText (juce::String (i + 1), juce::Rectangle<float> (c.x + 6.0f, c.y - 14.0f, 16.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

void MorphPad::paintMarkers (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    auto& processor = state.processor;

    // The live stroke is drawn from its samples while recording and needs at least two of them to
    // form a line.
    if (recording && samples.size() >= 2)
    {
        juce::Path gesture;
        gesture.startNewSubPath (samples.getReference (0).position.x * w, samples.getReference (0).position.y * h);
        for (int i = 1; i < samples.size(); ++i)
            gesture.lineTo (samples.getReference (i).position.x * w, samples.getReference (i).position.y * h);
        drawGlow (g, gesture, Theme::danger, 2.0f, 2);
    }

    // The ring shows the x and y parameters themselves: a white 18 px ring inside a darker 22 px
    // one.
    const juce::Point<float> manual (processor.getParam (ParamId::morph ("x")) * w, processor.getParam (ParamId::morph ("y")) * h);
    g.setColour (juce::Colours::white);
    outlineCircle (g, manual, 18.0f, 2.0f);
    g.setColour (Theme::bg.withAlpha ((juce::uint8) 0x99));
    outlineCircle (g, manual, 22.0f, 1.0f);

    // In scan mode only the manual ring is drawn.
    if (isOn (processor, "mode"))
        return;
    const auto& engine = processor.engine;
    bool anyVoice = false;
    for (size_t v = 0; v < engine.voiceOn.size(); ++v)
    {
        if (! engine.voiceOn[v].load (std::memory_order_relaxed))
            continue;
        anyVoice = true;
        const juce::Point<float> at (engine.voiceX[v].load (std::memory_order_relaxed) * w,
                                     engine.voiceY[v].load (std::memory_order_relaxed) * h);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        fillCircle (g, at, 16.0f);
        g.setColour (juce::Colours::white);
        fillCircle (g, at, 8.0f);
    }
    // The live morph dot appears only when no voice is active; with any voice on, the voice dots
    // are shown instead.
    if (! anyVoice && engine.live.load (std::memory_order_relaxed))
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        fillCircle (g, { engine.morphX.load (std::memory_order_relaxed) * w, engine.morphY.load (std::memory_order_relaxed) * h },
                    8.0f);
    }
}

void MorphPad::paintCornerTags (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Tag positions follow the background's colour order: top-left, top-right, bottom-left,
    // bottom-right. numOutputs must not exceed these four entries.
    const juce::Point<int> places[] { { 6, 5 }, { w - 24, 5 }, { 6, h - 21 }, { w - 24, h - 21 } };
    g.setFont (Theme::font (12.0f, true));
    for (int i = 0; i < numOutputs; ++i)
    {
        const auto colour = state.layout().colours[(size_t) i];
        const juce::Rectangle<float> tag ((float) places[i].x, (float) places[i].y, 18.0f, 16.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (tag, 4.0f);
        const float r = colour.getFloatRed(), gr = colour.getFloatGreen(), b = colour.getFloatBlue();
        // Perceived brightness from weighted squares of the channels: white gives 1 and takes dark
        // text, while pure blue gives about 0.26 and takes white text.
        const float brightness = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
        g.setColour (brightness > 0.72f ? Theme::bg : juce::Colours::white);
        g.drawText (outName (i), tag, juce::Justification::centred, false);
    }
}

void MorphPad::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    auto& processor = state.processor;

    g.saveState();
    juce::Path clip;
    // Everything up to restoreState is clipped to the rounded pad shape with a 10 px corner
    // radius.
    clip.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, corner);
    g.reduceClipRegion (clip);
    paintBackground (g);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    // Faint lines at one, two and three quarters of each side, in integer pixels: on a 203 px pad,
    // x = 50, 101 and 152.
    for (const int q : { 1, 2, 3 })
    {
        g.fillRect (q * w / 4, 0, 1, h);
        g.fillRect (0, q * h / 4, w, 1);
    }

    // The path counts as active when pon is on and no scan runs; an inactive path is drawn dashed.
    const bool active = isOn (processor, "pon") && ! isOn (processor, "mode");
    paintPath (g, active, cycle());
    paintMarkers (g);
    // Records where markers were really drawn in this paint, for timerCallback to repaint at the
    // next marker change.
    drawnMarkerAreas.add (markerAreas());
    g.restoreState();

    g.setColour (Theme::edgeHi);
    // Inset by half a pixel so the 1 px border falls on whole pixels, with sizes kept non-negative
    // on a tiny pad; border and tags are drawn after the clip is restored.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0), corner, 1.0f);
    paintCornerTags (g);
}
} // namespace OV::UI

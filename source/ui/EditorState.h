#pragma once

#include "model/Layout.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class OrvelProcessor;

namespace OV::UI
{
// What the player has selected; the details panel shows its page.
struct Selection
{
    enum Kind : int
    {
        None = 0,
        Definition = 1, // operator definition 0..7
        Instance = 2,   // instance slot 0..15
        Link = 3,       // link slot 0..31 (a self link is feedback)
        Output = 4,     // output path 0..3 = A..D
        Ring = 5,       // the ring modulator
        OutputWire = 6  // the instance slot whose output wire is selected
    };

    int kind = None;
    int index = -1;

    bool operator== (const Selection& other) const { return kind == other.kind && index == other.index; }
    bool operator!= (const Selection& other) const { return ! (*this == other); }
};

// The little state every panel shares: the processor, the selection and the
// callbacks that follow a selection change.
class EditorState : private juce::ChangeListener
{
public:
    explicit EditorState (OrvelProcessor& p);
    ~EditorState() override;

    // Takes the layout again if it changed, stores the selection, then runs
    // every listener in registration order.
    void select (Selection s);

    // Morph weights of outputs A..D: the engine's own gains while voices or a
    // morph cycle are sounding, else what the morph parameters say.
    std::array<float, 4> weights() const;

    // The squared weights normalised to sum 1 (left as they are when all are
    // near 0): each output's share of the morph.
    std::array<float, 4> weightShares() const;

    // The blend of the four output colours by the weight shares.
    juce::Colour morphColour() const;

    // The layout every panel draws, hit-tests and builds its pages from: the
    // editor's own copy of the processor's, as it stood after a whole edit or
    // load. A host may replace the processor's layout from any thread, while
    // the editor reads it for milliseconds at a time.
    const Layout& layout() const { return shown; }

    // Takes the processor's layout again when it has changed since the copy
    // was taken; true then. Panels call it where they start their work (a
    // timer, a change message), never halfway through reading the copy.
    bool refreshLayout();

    // Makes an edit to the processor's layout under its patch lock and
    // publishes it when the edit says it changed something; the copy follows.
    // An edit worked out on a copy of another patch than the live one (a host
    // loaded one meanwhile) would land on the wrong blocks: it is dropped, the
    // copy taken again, and false returned.
    bool editLayout (const std::function<bool (Layout&)>& edit);

    OrvelProcessor& processor;
    Selection selection;
    std::vector<std::function<void()>> listeners;

    // The morph parameters the panels read at every frame, found once: by
    // name they would be looked up many times a tick.
    enum class Morph
    {
        x,
        y,
        mode,
        scan,
        pathOn,
        pathMode
    };
    float morph (Morph which) const
    {
        const auto* value = morphParams[(size_t) which];
        return value != nullptr ? value->load() : 0.0f;
    }

private:
    // Every published change reaches the message thread as a change message,
    // ahead of the input that follows it.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshLayout(); }
    void takeLayout();
    Layout shown;
    int shownGeneration = -1;
    int shownLoads = -1;

    std::array<const std::atomic<float>*, 6> morphParams {};
    // Every panel asks for the morph colour at every frame: the blend is made
    // again only when its inputs change.
    mutable std::array<float, 4> blendedShares { -1.0f, -1.0f, -1.0f, -1.0f };
    mutable std::array<juce::Colour, 4> blendedColours;
    mutable juce::Colour blended;
};
} // namespace OV::UI

/*
 * Keeps the details panel's one page in step with the selection and the processor's layout. A
 * selection change runs rebuild through the listener registered first. A processor change message
 * refreshes the layout copy, then either rebuilds or clears a selection that no longer names a
 * used slot, and that clearing rebuilds through the same listener. While a knob of the page is
 * held, the rebuild only marks itself pending, and knobReleased runs it from the message loop
 * after the release.
 */
#include "ui/Details.h"

#include "plugin/PluginProcessor.h"
#include "ui/Pages.h"
#include "ui/Theme.h"

namespace OV::UI
{
namespace
{
    // True for 0..size-1 only: a negative index, or one at or past size, is out, so any index is
    // out when size is 0.
    bool inRange (int index, int size)
    {
        return index >= 0 && index < size;
    }

    // Whether a selection still names something of the live layout.
    bool stillValid (const Selection& s, const Layout& layout)
    {
        // None, outputs and the ring stay valid whatever the layout holds. Instances and links
        // must also still be used, and an output wire needs its instance to be used with a
        // non-negative out.
        switch (s.kind)
        {
            case Selection::Definition: return inRange (s.index, layout.numDefs);
            case Selection::Instance: return inRange (s.index, numInstances) && layout.insts[(size_t) s.index].used;
            case Selection::Link: return inRange (s.index, numLinks) && layout.links[(size_t) s.index].used;
            case Selection::OutputWire:
                return inRange (s.index, numInstances) && layout.insts[(size_t) s.index].used && layout.insts[(size_t) s.index].out >= 0;
            default: return true;
        }
    }

    // Indices are bounded by the fixed slot counts, not by the live layout. Anything out of range,
    // or an unknown kind, falls through to the empty page.
    std::unique_ptr<Page> pageFor (EditorState& state, const Selection& s)
    {
        const auto& layout = state.layout();
        switch (s.kind)
        {
            case Selection::Definition:
                if (inRange (s.index, numDefs))
                    return makeOperatorPage (state, s.index, -1);
                break;
            case Selection::Instance:
                if (inRange (s.index, numInstances))
                    return makeOperatorPage (state, std::clamp (layout.insts[(size_t) s.index].def, 0, numDefs - 1), s.index);
                break;
            case Selection::Link:
                if (inRange (s.index, numLinks))
                    return makeLinkPage (state, s.index);
                break;
            case Selection::Output:
                if (inRange (s.index, numOutputs))
                    return makeOutputPage (state, s.index);
                break;
            case Selection::Ring: return makeRingPage (state);
            case Selection::OutputWire:
                if (inRange (s.index, numInstances))
                    return makeOutWirePage (state, s.index);
                break;
            default: break;
        }
        return makeEmptyPage (state);
    }
} // namespace

Details::Details (EditorState& s) : state (s)
{
    // Registered first, so the page is rebuilt before anything else reacts.
    state.listeners.push_back ([this] { rebuild(); });
    state.processor.addChangeListener (this);
}

Details::~Details()
{
    state.processor.removeChangeListener (this);
    page.reset();
}

void Details::rebuild()
{
    if (page != nullptr && holdsKnob (*page))
    {
        // Destroying the knob would leave its host gesture open.
        rebuildPending = true;
        return;
    }
    rebuildPending = false;

    // page is already null while the old page is destroyed, and the old page is gone before
    // pageFor builds the new one.
    auto old = std::move (page);
    old.reset();

    page = pageFor (state, state.selection);
    addAndMakeVisible (*page);
    // The new page gets the panel's bounds here; addAndMakeVisible alone leaves it unsized.
    resized();
    repaint();
}

void Details::knobReleased()
{
    if (! rebuildPending)
        return;
    // Called from inside the knob's own mouse-up: rebuild once it is over.
    juce::Component::SafePointer<Details> self (this);
    // SafePointer covers a panel deleted before the message runs. rebuildPending is tested again
    // because a rebuild may have run in between and cleared it.
    juce::MessageManager::callAsync ([self]
                                     {
                                         if (self != nullptr && self->rebuildPending)
                                             self->rebuild();
                                     });
}

void Details::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The copy is refreshed first, so the selection is judged against what the processor holds
    // now, not against an older copy.
    state.refreshLayout();
    if (stillValid (state.selection, state.layout()))
        rebuild();
    else
        state.select ({ Selection::None, -1 }); // our own listener rebuilds
}

void Details::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat(), {});
}

void Details::resized()
{
    if (page != nullptr)
        page->setBounds (getLocalBounds());
}
} // namespace OV::UI

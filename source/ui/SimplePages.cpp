/*
 * Builds three editor pages: a help page with only text, a page for a modulation or feedback wire,
 * and a page for a block's wire to an output. Each factory returns a new page bound to the
 * EditorState. The buttons change the live layout through editLayout and then clear the selection
 * through selectLater.
 */
#include "plugin/PluginProcessor.h"
#include "ui/Pages.h"
#include "ui/Widgets.h"

#include <algorithm>

namespace OV::UI
{
namespace
{
    const juce::String arrow = juce::String::charToString ((juce::juce_wchar) 0x2192);

    // The operator number (from 1) an instance plays.
    juce::String operatorNumber (const Layout& layout, int slot)
    {
        // The slot is clamped into the instance range. def counts from 0, so an instance with def
        // 0 shows as operator 1.
        return juce::String (layout.insts[(size_t) std::clamp (slot, 0, numInstances - 1)].def + 1);
    }

    class EmptyPage : public Page
    {
    public:
        // Static text with no controls, so it reads nothing from the layout.
        explicit EmptyPage (EditorState& s) : Page (s)
        {
            title = "Orvel";
            subtitle = "Matrix FM with four morphing output paths";
            // The help text sits in a fixed box in page coordinates.
            makeLabel ("Drag an operator from the left onto the grid. Drag the same one again for a linked clone: it shares "
                       "the sound, but runs as its own oscillator. Drop a different one onto a block to swap it in, keeping "
                       "the block's wires.\n\n"
                       "Drag from a block's dot onto another block to modulate it, onto itself for feedback, or onto an "
                       "output A-D to hear it.\n\n"
                       "Click a block, a wire, an output or the ring mod to edit it here. Scroll on a wire to change its "
                       "amount. Right-click a wire, or press Delete, to remove it.\n\n"
                       "The morph pad below blends the four outputs. Its stored path can run as an envelope on each note or "
                       "as a cycle synced to the tempo.",
                       13.0f, juce::Justification::topLeft, { 12, 70, 470, 300 });
        }
    };

    class LinkPage : public Page
    {
    public:
        // `link` indexes layout.links directly, so the caller passes an index inside it.
        LinkPage (EditorState& s, int link) : Page (s)
        {
            const auto& layout = state.layout();
            const auto& l = layout.links[(size_t) link];
            // A feedback wire runs from an operator to itself. It changes the title, the subtitle
            // and the knob's label, but the knob drives the same link parameter.
            const bool feedback = l.from == l.to;
            title = feedback ? "Feedback on operator " + operatorNumber (layout, l.from)
                             : "Operator " + operatorNumber (layout, l.from) + " " + arrow + " operator " + operatorNumber (layout, l.to);
            subtitle = feedback ? "The operator modulates itself: from bright to noisy."
                                : "Phase modulation: the index sets how far the modulator pushes the carrier.";

            // The knob is bound to this link's own parameter, ParamId::link (link).
            make<Knob> (state.processor, ParamId::link (link), feedback ? "Feedback" : "Mod index").setBounds (168, 80, 160, 170);
            makeLabel ("Tip: scroll on a wire to change its amount. Right-click a wire, or press Delete, to remove it.", 12.0f,
                       juce::Justification::centred, { 16, 262, 464, 20 });

            auto& remove = make<juce::TextButton> ("Remove connection");
            remove.setBounds (178, 300, 140, 30);
            // The lambda captures the index by value, so the click acts on the link the page was
            // built for.
            remove.onClick = [this, link]
            {
                state.editLayout ([link] (Layout& live)
                                  {
                                      // The link is marked unused rather than erased, so the other
                                      // links keep their indices.
                                      live.links[(size_t) link].used = false;
                                      return true;
                                  });
                // The selection is cleared through selectLater, after the edit.
                selectLater ({ Selection::None, -1 });
            };
        }
    };

    class OutWirePage : public Page
    {
    public:
        OutWirePage (EditorState& s, int slot) : Page (s)
        {
            const auto& layout = state.layout();
            const auto& inst = layout.insts[(size_t) slot];
            // Between an edit and the change message that clears the selection
            // the wire may already be gone; the page then speaks of output A.
            const int o = std::clamp (inst.out, 0, numOutputs - 1);
            const juce::String x = outName (o);
            // The page takes the colour of the output the wire feeds.
            setAccent (layout.colours[(size_t) o]);

            // x is the clamped output's name, so the title, the subtitle and the button all name
            // the same output.
            title = "Operator " + operatorNumber (layout, slot) + " " + arrow + " output " + x;
            subtitle = "This block is a carrier: what it plays is heard through output " + x + "'s path.";
            makeLabel ("Disconnecting keeps the block and its modulation wires; it just stops being heard. To move it to another "
                       "output, drag from the block's dot onto that output.\n\n"
                       "Tip: right-click a wire, or press Delete, to remove it.",
                       12.5f, juce::Justification::topLeft, { 12, 80, 470, 90 });

            auto& disconnect = make<juce::TextButton> ("Disconnect from output " + x);
            disconnect.setBounds (158, 190, 180, 30);
            disconnect.onClick = [this, slot]
            {
                state.editLayout ([slot] (Layout& live)
                                  {
                                      // An output of -1 detaches the block; its modulation wires
                                      // and its slot stay as they are.
                                      live.insts[(size_t) slot].out = -1;
                                      return true;
                                  });
                // As on the link page, the selection is cleared through selectLater after the
                // edit.
                selectLater ({ Selection::None, -1 });
            };
        }
    };
} // namespace

// Each factory hands ownership of the new page to the caller.
std::unique_ptr<Page> makeEmptyPage (EditorState& state)
{
    return std::make_unique<EmptyPage> (state);
}

std::unique_ptr<Page> makeLinkPage (EditorState& state, int link)
{
    return std::make_unique<LinkPage> (state, link);
}

std::unique_ptr<Page> makeOutWirePage (EditorState& state, int slot)
{
    return std::make_unique<OutWirePage> (state, slot);
}
} // namespace OV::UI

/*
 * Builds the details pages for one output and for the ring modulator. Both are TabbedPages: the
 * constructor sets the title, the subtitle and the controls above the tab strip, and fill builds
 * the chosen tab's controls into the Holder that TabbedPage creates anew on each tab change.
 * OutputPage reads its colour and its "fed by" subtitle from the layout once, when it is built, so
 * the page shows the routing as it stood then. The page classes sit in an anonymous namespace, so
 * other files reach them only through makeOutputPage and makeRingPage.
 */
#include "plugin/PluginProcessor.h"
#include "ui/Details.h"
#include "ui/Graphs.h"
#include "ui/Pages.h"
#include "ui/PathTabs.h"

namespace OV::UI
{
namespace
{
    // The character put before a repeat count, as in the "(x2)" of the comment below.
    const juce::String times = juce::String::charToString ((juce::juce_wchar) 0x00d7);

    // "Fed by operators 2 (x2), 5", from the carriers routed to the output.
    juce::String fedBy (const OrvelProcessor& processor, const Layout& layout, int output)
    {
        // For each definition d, counts the used instances routed to this output; a definition
        // with none is left out, and one with more than one gets its count. E.g. two used
        // instances of definition index 1 and one of index 4 give the items "2" (with a count of
        // 2) and "5".
        juce::StringArray items;
        for (int d = 0; d < numDefs; ++d)
        {
            int n = 0;
            for (const auto& inst : layout.insts)
                n += inst.used && inst.out == output && inst.def == d ? 1 : 0;
            if (n > 0)
                items.add (juce::String (d + 1) + (n > 1 ? " (" + times + juce::String (n) + ")" : juce::String()));
        }
        // The ring mod may feed an output that has no carriers of its own.
        juce::String text = items.isEmpty()
                              ? juce::String ("No FM carriers routed here")
                              : "Fed by operator" + juce::String (items.size() >= 2 ? "s " : " ") + items.joinIntoString (", ");
        // The parameters are floats, so the input indices are rounded and the on switch is
        // compared with 0.5.
        const int inA = juce::roundToInt (processor.getParam (ParamId::ring ("inA")));
        const int inB = juce::roundToInt (processor.getParam (ParamId::ring ("inB")));
        // The ring mod is mentioned only when it is on, aims at this output, and takes two
        // different inputs that each have carriers.
        if (processor.getParam (ParamId::ring ("on")) > 0.5f && juce::roundToInt (processor.getParam (ParamId::ring ("dest"))) == output
            && inA != inB && layout.outUsed (inA) && layout.outUsed (inB))
            text << ", plus the ring mod";
        return text;
    }

    // One page per output: level, pan and drive knobs and a filter graph above a strip whose tabs
    // are filter, envelopes, two LFOs and effects. The tab choice goes through outputTab, so every
    // output page opens on the tab last chosen on any of them; 148 is the strip's top, below the
    // knobs.
    class OutputPage : public TabbedPage
    {
    public:
        OutputPage (EditorState& s, int index)
            : TabbedPage (s, { "Filter", "Envelopes", "LFO 1", "LFO 2", "Effects" }, outputTab, 148), output (index)
        {
            auto& processor = state.processor;
            // The layout's colours are indexed by output, so output must be below their count; the
            // colour becomes both the title dot and the accent.
            const auto c = state.layout().colours[(size_t) output];
            colour = c.getARGB();
            setAccent (c);
            title = "Output " + juce::String (outName (output));
            subtitle = fedBy (processor, state.layout(), output);

            auto& colourButton = make<juce::TextButton> ("Colour");
            colourButton.setBounds (400, 16, 80, 26);
            // The button is owned by this page through make, so the reference captured here lives
            // as long as the button's callback. The picker opens only when the page sits inside a
            // Details, whose callout anchors it to the button.
            colourButton.onClick = [this, &colourButton]
            {
                if (auto* details = findParentComponentOfClass<Details>())
                    details->callout.open (makeColourPicker (state, *details, output), colourButton);
            };

            const std::pair<const char*, const char*> knobs[] { { "level", "Level" }, { "pan", "Pan" }, { "drive", "Drive" } };
            // Knobs step 78 px from x 16, landing at 16, 94 and 172, each 74 wide, which leaves
            // room for the graph at 260.
            int x = 16;
            for (const auto& [name, label] : knobs)
            {
                make<Knob> (processor, ParamId::path (output, name), label).setBounds (x, 62, 74, 78);
                x += 78;
            }
            make<FilterGraph> (processor, output).setBounds (260, 66, 220, 70);
        }

        void fill (Holder& holder, int tab) override
        {
            auto& processor = state.processor;
            // Tabs 2 and 3 are the LFOs, so tab - 2 gives LFO 0 or 1; any later tab falls to
            // effects.
            if (tab == 0)
                filterTab (holder, processor, output);
            else if (tab == 1)
                envTab (holder, processor, output);
            else if (tab == 2 || tab == 3)
                holder.make<LfoTab> (processor, output, tab - 2).setBounds (0, 0, 496, 340);
            else
                fxTab (holder, processor, output);
        }

        // The output this page edits; it also picks the path for the knobs, the filter graph and
        // every tab.
        int output;
    };

    // Shares the tab builders with OutputPage but passes ringPath and remembers its tab in
    // ringTab. Only the on toggle sits above the strip, so the strip starts higher, at 62.
    class RingPage : public TabbedPage
    {
    public:
        explicit RingPage (EditorState& s) : TabbedPage (s, { "Inputs", "Filter", "Envelopes", "LFO 1", "LFO 2" }, ringTab, 62)
        {
            auto& processor = state.processor;
            title = "Ring modulator";
            // Counts outputs with carriers, since the ring mod multiplies two of them; the warning
            // is fixed when the page is built.
            int routed = 0;
            for (int o = 0; o < numOutputs; ++o)
                routed += state.layout().outUsed (o) ? 1 : 0;
            subtitle = routed < 2 ? "Needs at least two outputs with carriers routed to them"
                                  : "Multiplies two outputs note by note, then feeds its own path into an output";
            make<Toggle> (processor, ParamId::ring ("on"), "On").setBounds (416, 18, 64, 24);
        }

        void fill (Holder& holder, int tab) override
        {
            auto& processor = state.processor;
            // Inputs comes first here, so the LFOs are tabs 3 and 4 and tab - 3 maps them to 0 and
            // 1.
            if (tab == 0)
                inputsTab (holder);
            else if (tab == 1)
                filterTab (holder, processor, ringPath);
            else if (tab == 2)
                envTab (holder, processor, ringPath);
            else
                holder.make<LfoTab> (processor, ringPath, tab - 3).setBounds (0, 0, 496, 340);
        }

    private:
        // Three sections stacked at y 4, 80 and 190, each heading's controls just below it; the
        // rows of four controls share the 464 px width.
        void inputsTab (Holder& h)
        {
            auto& processor = state.processor;
            auto ring = [] (const char* name) { return ParamId::ring (name); };
            h.addSection ({ 16, 4, 464, 14 }, "Inputs");
            h.make<Choice> (processor, ring ("inA"), "Input 1").setBounds (16, 22, 108, 42);
            h.make<Choice> (processor, ring ("tapA"), "Tap").setBounds (134, 22, 108, 42);
            h.make<Choice> (processor, ring ("inB"), "Input 2").setBounds (252, 22, 108, 42);
            h.make<Choice> (processor, ring ("tapB"), "Tap").setBounds (370, 22, 108, 42);

            h.addSection ({ 16, 80, 464, 14 }, "Modulator");
            h.make<Knob> (processor, ring ("blend"), "Ring / AM").setBounds (16, 98, 111, 78);
            h.make<Knob> (processor, ring ("offset"), "Offset 2").setBounds (133, 98, 111, 78);
            h.make<Knob> (processor, ring ("dry"), "Dry inputs").setBounds (250, 98, 111, 78);
            h.make<Knob> (processor, ring ("gain"), "Gain").setBounds (367, 98, 111, 78);

            h.addSection ({ 16, 190, 464, 14 }, "Destination");
            h.make<Choice> (processor, ring ("dest"), "Into output").setBounds (16, 214, 150, 42);
            h.make<Knob> (processor, ring ("amt"), "Amount").setBounds (176, 206, 71, 78);
            auto& mix = h.make<Knob> (processor, ring ("mix"), "FM / Ring");
            mix.setBounds (253, 206, 71, 78);
            mix.slider.setTooltip ("Balance between the FM outputs and the ring mod. Left: FM only. Centre: both, with the ring mod "
                                   "following the morph like its output. Right: only the ring mod, at full level wherever the morph is");
            // Level and drive belong to the ring's own path, addressed like an output path through
            // ParamId::path, not through ParamId::ring.
            h.make<Knob> (processor, ParamId::path (ringPath, "level"), "Level").setBounds (330, 206, 71, 78);
            h.make<Knob> (processor, ParamId::path (ringPath, "drive"), "Drive").setBounds (407, 206, 71, 78);
        }
    };
} // namespace

std::unique_ptr<Page> makeOutputPage (EditorState& state, int output)
{
    // Returned as a plain Page, so callers need not see OutputPage.
    return std::make_unique<OutputPage> (state, output);
}

std::unique_ptr<Page> makeRingPage (EditorState& state)
{
    return std::make_unique<RingPage> (state);
}
} // namespace OV::UI

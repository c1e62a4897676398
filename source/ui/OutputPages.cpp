#include "plugin/PluginProcessor.h"
#include "ui/Pages.h"

namespace OV::UI
{
namespace
{
    class OutputPage : public TabbedPage
    {
    public:
        OutputPage (EditorState& s, int index)
            : TabbedPage (s, { "Filter", "Envelopes", "LFO 1", "LFO 2", "Effects" }, outputTab, 148), output (index)
        {
            const auto c = state.processor.layout.colours[(size_t) output];
            colour = c.getARGB();
            setAccent (c);
            title = "Output " + juce::String (outName (output));
        }

        void fill (Holder&, int) override {}

        int output;
    };

    class RingPage : public TabbedPage
    {
    public:
        explicit RingPage (EditorState& s) : TabbedPage (s, { "Inputs", "Filter", "Envelopes", "LFO 1", "LFO 2" }, ringTab, 62)
        {
            title = "Ring modulator";
        }

        void fill (Holder&, int) override {}
    };
} // namespace

std::unique_ptr<Page> makeOutputPage (EditorState& state, int output)
{
    return std::make_unique<OutputPage> (state, output);
}

std::unique_ptr<Page> makeRingPage (EditorState& state)
{
    return std::make_unique<RingPage> (state);
}
} // namespace OV::UI

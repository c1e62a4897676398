#pragma once

#include "ui/GuiHarness.h"
#include "ui/Page.h"
#include "ui/Widgets.h"

#include <gtest/gtest.h>

namespace juce
{
// Readable failures for lists of texts.
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "[" << a.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace OV::Test
{
// An editor over an empty layout, with helpers to build one and to look at the
// details panel's page. The remembered tabs start and end at 0.
struct DetailsEditor
{
    DetailsEditor()
    {
        OV::UI::outputTab = OV::UI::ringTab = 0;
        auto& l = layout();
        l.insts = {};
        l.links = {};
        l.numDefs = 1;
        processor().layoutChanged();
        pumpMessages();
    }

    ~DetailsEditor() { OV::UI::outputTab = OV::UI::ringTab = 0; }

    OrvelProcessor& processor() { return *f.processor; }
    OV::Layout& layout() { return f.processor->layout; }
    OV::UI::Details& details() { return f.root().details; }
    OV::UI::Page& page() { return *details().page; }

    // An instance of `def` at (col, row) feeding `out`; grows the definitions
    // to hold `def`.
    int place (int def, int col, int row, int out = -1)
    {
        layout().numDefs = std::max (layout().numDefs, def + 1);
        const int slot = processor().placeInstance (def, col, row);
        if (slot >= 0)
            layout().insts[(size_t) slot].out = out;
        return slot;
    }

    int link (int from, int to) { return processor().connect (from, to); }

    // Publishes the layout and lets the change message arrive.
    void publish()
    {
        processor().layoutChanged();
        pumpMessages();
    }

    void select (int kind, int index)
    {
        f.state().select ({ kind, index });
        pumpMessages();
    }

    juce::Button& button (const juce::String& text)
    {
        auto* b = findButton (page(), text);
        if (b == nullptr)
            ADD_FAILURE() << "no button " << text;
        return *b;
    }

    std::vector<OV::UI::Knob*> knobs() { return findAll<OV::UI::Knob> (page()); }
    juce::StringArray knobLabels()
    {
        juce::StringArray labels;
        for (auto* k : knobs())
            labels.add (k->label);
        return labels;
    }

    EditorFixture f;
};

struct DetailsFixture : ::testing::Test,
                        DetailsEditor
{
};
} // namespace OV::Test

/*
 * Builds the controls of a path's tabs. The free functions lay fixed-position controls into a
 * given Holder, while LfoTab and FxRow are Holders that poll processor parameters on a timer and
 * adjust themselves. LfoTab only switches which speed controls are visible from the sync value;
 * FxRow clears and rebuilds all its controls when the effect type, or a delay's sync, changes.
 * fxTab makes a path's rows and gives each one the same swap callback, which exchanges every
 * parameter of two slots, so both rows' timers then rebuild them to match.
 */
#include "ui/PathTabs.h"

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/Graphs.h"
#include "ui/Look.h"

#include <algorithm>

namespace OV::UI
{
void filterTab (Holder& h, OrvelProcessor& processor, int path)
{
    auto id = [path] (const char* name) { return ParamId::path (path, name); };
    h.make<Choice> (processor, id ("ft"), "Type").setBounds (16, 4, 200, 42);
    h.make<FilterGraph> (processor, path).setBounds (16, 54, 464, 132);
    // The knobs step 117 px from x 16, so the fourth spans 367 to 478, inside the column that ends
    // at 480.
    const std::pair<const char*, const char*> knobs[] { { "cut", "Cutoff" }, { "res", "Resonance" }, { "kt", "Key track" }, { "fenv", "Env amount" } };
    int x = 16;
    for (const auto& [name, label] : knobs)
    {
        h.make<Knob> (processor, id (name), label).setBounds (x, 200, 111, 84);
        x += 117;
    }
    h.addSection ({ 16, 296, 464, 14 }, "Vowel and comb");
    h.makeLabel ("Vowel sweeps A-E-I-O-U with the cutoff knob. Comb tunes its delay to the cutoff, and Resonance sets its feedback.",
                 11.5f, juce::Justification::topLeft, { 12, 314, 470, 40 });
}

void envTab (Holder& h, OrvelProcessor& processor, int path)
{
    struct Block { const char* heading; const char* names[4]; };
    const Block blocks[] { { "Filter envelope", { "fa", "fd", "fs", "fr" } }, { "Amp envelope", { "aa", "ad", "as", "ar" } } };
    const char* labels[] { "Attack", "Decay", "Sustain", "Release" };
    for (int e = 0; e < 2; ++e)
    {
        const auto& b = blocks[e];
        // The two blocks stack 166 px apart; every y below is offset by `top`.
        const int top = 166 * e;
        juce::StringArray ids;
        // The IDs keep attack, decay, sustain, release order, which labels[k], ids[k] and the
        // EnvelopeGraph all rely on by index.
        for (const auto* name : b.names)
            ids.add (ParamId::path (path, name));
        h.addSection ({ 16, 2 + top, 464, 14 }, b.heading);
        h.make<EnvelopeGraph> (processor, ids).setBounds (16, 20 + top, 464, 54);
        for (int k = 0; k < 4; ++k)
            h.make<Knob> (processor, ids[k], labels[k]).setBounds (16 + 117 * k, 78 + top, 111, 76);
    }
}

//==============================================================================
juce::String lfoId (int path, int lfo, const char* name)
{
    // `lfo` counts from zero but the ID from one: lfo 1 gives "l2_" followed by the name.
    return ParamId::path (path, "l" + juce::String (lfo + 1) + "_" + name);
}

LfoTab::LfoTab (OrvelProcessor& p, int pathIndex, int lfoIndex) : processor (p), path (pathIndex), lfo (lfoIndex)
{
    auto id = [this] (const char* name) { return lfoId (path, lfo, name); };
    makeAt<LfoGraph> ({ 16, 4, 464, 96 }, processor, path, lfo);
    makeAt<Choice> ({ 16, 112, 226, 42 }, processor, id ("shape"), "Shape");
    makeAt<Choice> ({ 254, 112, 226, 42 }, processor, id ("dest"), "Target");
    // The kept pointers let update() reach these controls after construction.
    amount = &makeAt<Knob> ({ 16, 166, 90, 84 }, processor, id ("amt"), "Amount");
    // Rate and length share the place right of the amount; one shows at a time.
    rate = &makeAt<Knob> ({ 116, 166, 90, 84 }, processor, id ("rate"), "Rate");
    length = &makeAt<Choice> ({ 116, 172, 170, 42 }, processor, id ("div"), "Length");
    feel = &makeAt<Choice> ({ 296, 172, 170, 42 }, processor, id ("feel"), "Feel");
    sync = &makeAt<Toggle> ({ 16, 270, 140, 24 }, processor, id ("sync"), "Tempo sync");
    restart = &makeAt<Toggle> ({ 176, 270, 160, 24 }, processor, id ("ks"), "Restart on note");
    // Visibility is set before the first paint; the timer then re-reads sync every 100 ms.
    update();
    startTimer (100);
}

void LfoTab::update()
{
    // Sync is read as a float, and any value above 0.5 counts as on.
    const bool synced = processor.getParam (lfoId (path, lfo, "sync")) > 0.5f;
    rate->setVisible (! synced);
    length->setVisible (synced);
    feel->setVisible (synced);
}

//==============================================================================
namespace
{
    // The eight parameters of an effect slot, in the order they are exchanged.
    const char* const slotParams[] { "type", "p1", "p2", "p3", "mix", "sync", "time", "stime" };
} // namespace

// Nothing is made here; build() must follow, as fxTab does.
FxRow::FxRow (OrvelProcessor& p, int pathIndex, int slotIndex, std::function<void (int, int)> swapSlots)
    : processor (p), path (pathIndex), slot (slotIndex), swap (std::move (swapSlots))
{
}

void FxRow::build()
{
    // Clearing first keeps a rebuild from stacking a second set of controls.
    clear();
    auto id = [this] (const char* name) { return ParamId::fx (path, slot, name); };
    // The type indexes the effect table: a value from outside is clamped first.
    lastType = std::clamp (juce::roundToInt (processor.getParam (id ("type"))), 0, numFxTypes - 1);
    lastSynced = processor.getParam (id ("sync")) > 0.5f;

    make<Choice> (processor, id ("type"), "").setBounds (26, 6, 118, 28);
    auto& up = make<juce::TextButton> (juce::String::charToString ((juce::juce_wchar) 0x25b2));
    up.setBounds (26, 40, 56, 22);
    up.setEnabled (slot > 0);
    up.onClick = [this]
    {
        // The bound is checked again in the click handler as well as by disabling the button at
        // slot 0.
        if (slot > 0)
            swap (slot, slot - 1);
    };
    auto& down = make<juce::TextButton> (juce::String::charToString ((juce::juce_wchar) 0x25bc));
    down.setBounds (88, 40, 56, 22);
    down.setEnabled (slot < numFxPerOutput - 1);
    down.onClick = [this]
    {
        if (slot < numFxPerOutput - 1)
            swap (slot, slot + 1);
    };

    // A slot with no effect shows only its type choice and the two move buttons.
    if (lastType == fxNone)
        return;

    // Each control starts right of the last one, so a synced delay's wider
    // time choice never reaches under the next knob. An unsynced delay has its
    // sync switch beside four knobs: they close up a little so the switch and
    // its caption stay inside the row.
    const bool switchBeside = lastType == fxDelay && ! lastSynced;
    // With three knob labels, an unsynced delay's mix starts at 152 + 3 * 62 = 338 and ends at
    // 398, so its switch at 400 ends at 460, inside the 464-wide row.
    const int knobWidth = switchBeside ? 60 : 64, knobStep = switchBeside ? 62 : 68;
    int x = 152;
    const auto& info = fxInfo[(size_t) lastType];
    for (int k = 0; k < 3; ++k)
    {
        const juce::String label (info.params[(size_t) k]);
        // An empty label skips that parameter without advancing x, so the following controls close
        // up.
        if (label.isEmpty())
            continue;
        // A synced delay's first control is the 104-wide time choice, and it advances x by 108
        // rather than by knobStep.
        if (k == 0 && lastType == fxDelay && lastSynced)
        {
            make<Choice> (processor, id ("stime"), "Time").setBounds (x, 16, 104, 42);
            x += 108;
            continue;
        }
        // Only a delay's first knob uses "time"; every other knob is named by its index, "p1" to
        // "p3".
        const juce::String name = (k == 0 && lastType == fxDelay) ? "time" : "p" + juce::String (k + 1);
        make<Knob> (processor, ParamId::fx (path, slot, name), label).setBounds (x, 0, knobWidth, 76);
        x += knobStep;
    }
    make<Knob> (processor, id ("mix"), "Mix").setBounds (x, 0, knobWidth, 76);

    // With the wider time choice the knobs fill the row, so the switch goes
    // under the choice, where it covers no caption.
    if (lastType == fxDelay)
        make<Toggle> (processor, id ("sync"), "Sync").setBounds (lastSynced ? juce::Rectangle<int> (152, 58, 70, 20)
                                                                            : juce::Rectangle<int> (x + knobWidth + 2, 50, 60, 22));
}

void FxRow::timerCallback()
{
    // A held knob keeps its row until the release, so its gesture can end.
    if (holdsKnob (*this))
        return;
    // The type is clamped the same way as in build(), so an out-of-range value does not trigger a
    // rebuild on every tick.
    const int type = std::clamp (juce::roundToInt (processor.getParam (ParamId::fx (path, slot, "type"))), 0, numFxTypes - 1);
    const bool synced = processor.getParam (ParamId::fx (path, slot, "sync")) > 0.5f;
    // A sync change only triggers a rebuild for a delay, the one type whose layout depends on it.
    if (type != lastType || (type == fxDelay && synced != lastSynced))
    {
        build();
        repaint();
    }
}

void FxRow::paint (juce::Graphics& g)
{
    drawFrame (g, getLocalBounds().toFloat(), Theme::bg.withAlpha ((juce::uint8) 0x80), 8.0f);
    // The slot number is drawn in the accent colour only while the slot has an effect.
    g.setColour (lastType != fxNone ? Look::accentOf (*this) : Theme::dim);
    g.setFont (Theme::font (14.0f, true));
    g.drawText (juce::String (slot + 1), 4, 0, 18, getHeight(), juce::Justification::centred, true);
    // The frame and number are drawn first, then the Holder's own painting.
    Holder::paint (g);
}

void fxTab (Holder& content, OrvelProcessor& processor, int path)
{
    // Values move in their own units, so the exchange is exact.
    auto swap = [&processor, path] (int a, int b)
    {
        // All eight parameters move, type included, so both rows' timers see a new type or sync
        // and rebuild.
        for (const auto* name : slotParams)
        {
            const auto idA = ParamId::fx (path, a, name), idB = ParamId::fx (path, b, name);
            // Both values are read before either is written, so neither side reads a value already
            // overwritten.
            const float va = processor.getParam (idA), vb = processor.getParam (idB);
            setAsGesture (processor, idA, vb);
            setAsGesture (processor, idB, va);
        }
    };
    for (int s = 0; s < numFxPerOutput; ++s)
    {
        // Every row gets a copy of the same callback; it holds `processor` by reference.
        auto& row = content.make<FxRow> (processor, path, s, swap);
        row.build();
        // The timer starts after build(), so its first check compares against what was built.
        row.startTimer (125);
        // Rows are 78 px high and placed 84 px apart, which leaves a 6 px gap between them.
        row.setBounds (16, 2 + 84 * s, 464, 78);
    }
}
} // namespace OV::UI

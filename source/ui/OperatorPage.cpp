/*
 * Builds the editor page for one operator definition and, when given a placed slot, for that
 * instance too. The shared part is keyed by the definition: the waveform menu, the wave view,
 * seven knobs and an envelope graph. The instance part adds per-instance knobs, an output menu,
 * and buttons that clone, unlink or remove the slot. Layout edits go through state.editLayout,
 * whose lambda returns whether it changed anything, and the selection that follows an edit is
 * requested with selectLater. A 125 ms timer keeps the waveform menu showing the live parameter.
 */
#include "plugin/PluginProcessor.h"
#include "ui/Graphs.h"
#include "ui/Pages.h"
#include "ui/Widgets.h"

#include <algorithm>

namespace OV::UI
{
namespace
{
    // Appended to the label of the per-instance ratio knob.
    const juce::String times = juce::String::charToString ((juce::juce_wchar) 0x00d7);

    // Counts the used slots holding this definition in slot order. The instance's position is its
    // rank among them, and it is a clone when any lower slot shares the definition. For example,
    // with the definition in slots 2, 5 and 9, slot 5 reads "Instance 2 of 3 (clone)" and slot 2
    // reads "Instance 1 of 3 (original)".
    juce::String instanceSubtitle (const Layout& layout, int def, int instance)
    {
        int n = 0, position = 0;
        bool earlier = false;
        for (int slot = 0; slot < numInstances; ++slot)
        {
            const auto& inst = layout.insts[(size_t) slot];
            if (! inst.used || inst.def != def)
                continue;
            ++n;
            if (slot < instance)
                earlier = true;
            if (slot == instance)
                position = n;
        }
        if (n < 2)
            return "Single instance";
        return "Instance " + juce::String (position) + " of " + juce::String (n) + (earlier ? " (clone)" : " (original)")
             + ". Shared settings change every instance.";
    }

    // The nearest free cell around (c, r), or col -1 when there is none. Only
    // the diagonals toward larger rows are tried.
    juce::Point<int> freeCellNear (const Layout& layout, int c, int r)
    {
        auto onGrid = [] (int v) { return v >= 0 && v < gridSize; };
        // Searches rings at distances 1 to 11. At each distance it tries below, right, left,
        // above, then the two lower diagonals, and returns the first cell that is on the grid and
        // empty (instAt below 0). From (3, 3), the first try is (3, 4) and the last try at
        // distance 1 is (2, 4).
        for (int d = 1; d <= 11; ++d)
        {
            const juce::Point<int> tries[] { { c, r + d }, { c + d, r }, { c - d, r }, { c, r - d }, { c + d, r + d }, { c - d, r + d } };
            for (auto cell : tries)
                if (onGrid (cell.x) && onGrid (cell.y) && layout.instAt (cell.x, cell.y) < 0)
                    return cell;
        }
        return { -1, -1 };
    }

    class OperatorPage : public Page,
                         public juce::Timer
    {
    public:
        // A slot below 0 means the page shows the unplaced definition alone, without the instance
        // part.
        OperatorPage (EditorState& s, int definition, int slot) : Page (s), def (definition), instance (slot)
        {
            auto& processor = state.processor;
            const auto& layout = state.layout();
            const bool isInstance = instance >= 0;

            title = "Operator " + juce::String (def + 1);
            subtitle = isInstance ? instanceSubtitle (layout, def, instance)
                                  : "Drag it onto the grid to place it. Every placement after the first is a linked clone.";

            // The accent follows the instance's output colour only when the output is in range; a
            // modulator-only instance stores -1 and keeps the default.
            const int out = isInstance ? layout.insts[(size_t) instance].out : -1;
            if (out >= 0 && out < numOutputs)
            {
                colour = layout.colours[(size_t) out].getARGB();
                setAccent (layout.colours[(size_t) out]);
            }

            addSection ({ 16, 64, 464, 14 }, "Shared by every instance");
            waveChoice = &make<Choice> ("Waveform");
            waveChoice->setBounds (16, 82, 220, 42);
            for (int w = 0; w < numWaves; ++w)
            {
                // A heading and column start whenever a wave's family differs from the previous
                // wave's, so a family split across the wave list would get a second heading.
                if (w == 0 || waveFamily (w) != waveFamily (w - 1))
                {
                    // A column per family: as one list the waves would run off the screen.
                    if (w > 0)
                        waveChoice->box.getRootMenu()->addColumnBreak();
                    waveChoice->box.addSectionHeading (waveFamily (w));
                }
                waveChoice->box.addItem (waveNames[(size_t) w], w + 1);
            }
            waveChoice->box.onChange = [this]
            {
                const int id = waveChoice->box.getSelectedId();
                // Ids are wave index plus 1; an id of 0, meaning nothing selected, writes nothing.
                if (id > 0)
                    setAsGesture (state.processor, ParamId::op (def, "wave"), (float) (id - 1));
            };
            make<WaveView> (processor, def).setBounds (248, 82, 232, 58);

            const std::pair<const char*, const char*> shared[] { { "ratio", "Ratio" }, { "level", "Level" }, { "vel", "Velocity" },
                                                                 { "a", "Attack" },    { "d", "Decay" },    { "s", "Sustain" },
                                                                 { "r", "Release" } };
            // Seven knobs at a 66 px step from x 16: the last starts at 412 and ends at 476,
            // inside the section that ends at 480.
            int x = 16;
            for (const auto& [name, label] : shared)
            {
                make<Knob> (processor, ParamId::op (def, name), label).setBounds (x, 150, 64, 78);
                x += 66;
            }
            make<EnvelopeGraph> (processor, juce::StringArray { ParamId::op (def, "a"), ParamId::op (def, "d"), ParamId::op (def, "s"),
                                                                ParamId::op (def, "r") })
                .setBounds (16, 234, 464, 56);

            if (isInstance)
                addInstancePart();

            // Called before the timer starts, so the menu shows the current wave as soon as the
            // page appears.
            syncWave();
            startTimer (125);
        }

        void timerCallback() override { syncWave(); }

        int def;
        int instance;
        // Both point at children created by make; outputChoice stays null when the page has no
        // instance part.
        Choice* waveChoice = nullptr;
        Choice* outputChoice = nullptr;

    private:
        void addInstancePart()
        {
            auto& processor = state.processor;
            const auto& layout = state.layout();
            addSection ({ 16, 304, 464, 14 }, "This instance only");
            make<Knob> (processor, ParamId::inst (instance, "rmul"), "Ratio " + times).setBounds (16, 324, 80, 78);
            make<Knob> (processor, ParamId::inst (instance, "detune"), "Detune").setBounds (100, 324, 80, 78);
            make<Knob> (processor, ParamId::inst (instance, "trim"), "Level trim").setBounds (184, 324, 80, 78);

            outputChoice = &make<Choice> ("Output");
            outputChoice->setBounds (286, 336, 194, 42);
            outputChoice->box.addItem ("None (modulator only)", 1);
            for (int o = 0; o < numOutputs; ++o)
                outputChoice->box.addItem ("Output " + juce::String (outName (o)), o + 2);
            // Output -1 selects "None" (id 1), output 0 selects id 2, and so on.
            outputChoice->box.setSelectedId (layout.insts[(size_t) instance].out + 2, juce::dontSendNotification);
            outputChoice->box.onChange = [this]
            {
                const int id = outputChoice->box.getSelectedId();
                if (id <= 0)
                    return;
                // The change message rebuilds the page in the new output's colour.
                state.editLayout ([slot = instance, out = id - 2] (Layout& live)
                                  {
                                      if (! live.insts[(size_t) slot].used)
                                          return false;
                                      live.insts[(size_t) slot].out = out;
                                      return true;
                                  });
            };

            auto& clone = make<juce::TextButton> ("Clone");
            clone.setBounds (16, 420, 94, 30);
            clone.setTooltip ("Place another instance of this operator next to this one");
            clone.onClick = [this] { cloneInstance(); };

            auto& unlink = make<juce::TextButton> ("Unlink");
            unlink.setBounds (118, 420, 94, 30);
            unlink.setTooltip ("Turn this instance into its own operator");
            // Unlink needs at least two instances of this definition and room for one more
            // definition.
            unlink.setEnabled (layout.countDef (def) >= 2 && layout.numDefs < numDefs);
            unlink.onClick = [this]
            {
                bool unlinked = false;
                // unlinkInstance runs inside the edit. Its result both tells editLayout whether
                // anything changed and decides whether the same slot is selected again afterwards.
                state.editLayout ([this, &unlinked] (Layout&)
                                  {
                                      unlinked = state.processor.unlinkInstance (instance);
                                      return unlinked;
                                  });
                if (! unlinked)
                    return;
                selectLater ({ Selection::Instance, instance });
            };

            auto& remove = make<juce::TextButton> ("Remove");
            remove.setBounds (220, 420, 94, 30);
            remove.onClick = [this] { removeInstance(); };
        }

        // Places a new instance of this definition near the original's cell. The edit reports no
        // change when freeCellNear finds no cell or placeInstance returns a negative slot, and
        // only a placed slot becomes the selection.
        void cloneInstance()
        {
            auto& processor = state.processor;
            int slot = -1;
            state.editLayout ([this, &processor, &slot] (Layout& layout)
                              {
                                  const auto& inst = layout.insts[(size_t) instance];
                                  const auto cell = freeCellNear (layout, inst.col, inst.row);
                                  if (cell.x >= 0)
                                      slot = processor.placeInstance (def, cell.x, cell.y);
                                  return slot >= 0;
                              });
            if (slot < 0)
                return;
            selectLater ({ Selection::Instance, slot });
        }

        // Frees the slot and drops every used link that starts or ends at it, so no link is left
        // pointing at an empty slot; the selection is then cleared.
        void removeInstance()
        {
            state.editLayout ([slot = instance] (Layout& layout)
                              {
                                  layout.insts[(size_t) slot].used = false;
                                  for (auto& link : layout.links)
                                      if (link.used && (link.from == slot || link.to == slot))
                                          link.used = false;
                                  return true;
                              });
            selectLater ({ Selection::None, -1 });
        }

        // Shows the live wave without writing it back: a selected ID is not
        // announced, so the player's pick, automation and the randomiser all
        // show within a tick.
        void syncWave()
        {
            // The float parameter is rounded, then clamped to the wave range: 2.6 becomes wave 3
            // and id 4, and any value beyond the range shows the first or last wave.
            const int wave = juce::roundToInt (state.processor.getParam (ParamId::op (def, "wave")));
            waveChoice->box.setSelectedId (std::clamp (wave, 0, numWaves - 1) + 1, juce::dontSendNotification);
        }
    };
} // namespace

std::unique_ptr<Page> makeOperatorPage (EditorState& state, int def, int instance)
{
    return std::make_unique<OperatorPage> (state, def, instance);
}
} // namespace OV::UI

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "plugin/Randomise.h"
#include "support/TempFolder.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using OV::Test::TempFolder;

namespace
{
// What a plug-in wrapper hears from the processor, and so what a host is told:
// the last value reported for each parameter (NaN for none) and the gestures.
struct HostView : juce::AudioProcessorListener
{
    explicit HostView (int count) : values ((size_t) count, std::numeric_limits<float>::quiet_NaN()) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values[(size_t) index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<float> values;
    int gestures = 0;
};

struct WholePatchChange
{
    const char* name;
    std::function<void (OrvelProcessor&, const TempFolder&)> prepare;
    std::function<bool (OrvelProcessor&, const TempFolder&)> change;
};
} // namespace

// A host keeps whatever value it last heard for a parameter, even one the new
// patch shares with the old, so every value must be reported, and outside any
// gesture, which a host writing automation would take for the player's hand.
TEST (PatchNotice, WholePatchChangesReportEveryValueWithoutAGesture)
{
    const std::vector<WholePatchChange> changes {
        { "host program switch", {}, [] (OrvelProcessor& p, const TempFolder&) { p.setCurrentProgram (2); return true; } },
        { "patch stepping", {}, [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (3); return true; } },
        { "patch file",
          [] (OrvelProcessor& p, const TempFolder& t)
          {
              p.selectPatch (4);
              p.savePatchFile (t.file ("p.orvel"));
              p.selectPatch (0);
          },
          [] (OrvelProcessor& p, const TempFolder& t) { return p.loadPatchFile (t.file ("p.orvel")); } },
        { "bank file",
          [] (OrvelProcessor& p, const TempFolder& t) { p.saveBankFile (t.file ("b.ovbank")); },
          [] (OrvelProcessor& p, const TempFolder& t) { return p.loadBankFile (t.file ("b.ovbank")); } },
        { "undo",
          [] (OrvelProcessor& p, const TempFolder&)
          {
              p.pushRandomUndo();
              p.setCurrentProgram (1);
          },
          [] (OrvelProcessor& p, const TempFolder&) { return p.undoRandom(); } },
        { "random variation",
          {},
          [] (OrvelProcessor& p, const TempFolder&)
          {
              juce::Random random (7);
              OV::Randomise::vary (p, 0.5f, random);
              return true;
          } },
    };

    for (const auto& c : changes)
    {
        TempFolder temp;
        OrvelProcessor processor;
        if (c.prepare)
            c.prepare (processor, temp);

        const auto& params = processor.getParameters();
        HostView view (params.size());
        processor.addListener (&view);
        const bool done = c.change (processor, temp);
        processor.removeListener (&view);

        ASSERT_TRUE (done) << c.name;
        for (int i = 0; i < params.size(); ++i)
            EXPECT_EQ (view.values[(size_t) i], params[i]->getValue()) << c.name << ": " << params[i]->getName (100);
        EXPECT_EQ (view.gestures, 0) << c.name;
    }
}

namespace
{
// The program numbers the processor announced, read as a wrapper reads them
// when told the program changed.
struct ProgramView : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.programChanged)
            announced.push_back (p->getCurrentProgram());
    }
    std::vector<int> announced;
};

struct ProgramChange
{
    const char* name;
    std::function<void (OrvelProcessor&, const TempFolder&)> prepare;
    std::function<void (OrvelProcessor&, const TempFolder&)> change;
    std::optional<int> announced; // the last number announced, none when the host must not hear one
};
} // namespace

// A host keeps its program parameter until told: the player's patch commands
// tell it the new number. A host's own switch is not echoed back to it, and a
// number past the program list the host was given (five factory programs) is
// not announced, as JUCE's VST3 wrapper would round it to the last program
// and switch to that one.
TEST (PatchNotice, ThePlayersPatchCommandsTellTheHostTheProgramNumber)
{
    const std::vector<ProgramChange> changes {
        { "patch stepping", {}, [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (3); }, 3 },
        { "add a copy",
          [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (1); },
          [] (OrvelProcessor& p, const TempFolder&) { p.addPatchCopy(); },
          2 },
        { "remove this patch",
          [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (2); },
          [] (OrvelProcessor& p, const TempFolder&) { p.removeCurrentPatch(); },
          2 },
        { "bank file",
          [] (OrvelProcessor& p, const TempFolder& t)
          {
              p.saveBankFile (t.file ("b.ovbank"));
              p.selectPatch (3);
          },
          [] (OrvelProcessor& p, const TempFolder& t) { p.loadBankFile (t.file ("b.ovbank")); },
          0 },
        { "host's own switch", {}, [] (OrvelProcessor& p, const TempFolder&) { p.setCurrentProgram (2); }, {} },
        { "copy past the host's list",
          [] (OrvelProcessor& p, const TempFolder&) { p.selectPatch (4); },
          [] (OrvelProcessor& p, const TempFolder&) { p.addPatchCopy(); },
          {} },
    };

    for (const auto& c : changes)
    {
        TempFolder temp;
        OrvelProcessor processor;
        if (c.prepare)
            c.prepare (processor, temp);

        ProgramView view;
        processor.addListener (&view);
        c.change (processor, temp);
        processor.removeListener (&view);

        if (c.announced.has_value())
        {
            ASSERT_FALSE (view.announced.empty()) << c.name;
            EXPECT_EQ (view.announced.back(), *c.announced) << c.name;
            EXPECT_EQ (processor.currentProgram, *c.announced) << c.name;
        }
        else
        {
            EXPECT_TRUE (view.announced.empty()) << c.name;
        }
    }
}

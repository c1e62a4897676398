#include <gtest/gtest.h>

#include "plugin/ProcessorHelpers.h"
#include "support/TempFolder.h"
#include "ui/GuiHarness.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

using OV::Test::allParamValues;
using OV::Test::TempFolder;

namespace
{
void onAnotherThread (const std::function<void()>& work)
{
    std::thread (work).join();
}

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// What a plug-in wrapper hears from the processor: how many values were
// reported on the message thread (where JUCE's VST3 wrapper tells the host at
// once), and the last value reported for each parameter.
struct Reports : juce::AudioProcessorListener
{
    explicit Reports (int count) : last ((size_t) count, -1.0f) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (onMessageThread())
            ++onMessage;
        if (juce::isPositiveAndBelow (index, (int) last.size()))
            last[(size_t) index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> onMessage { 0 };
    std::vector<float> last;
};

juce::MemoryBlock hostState (OrvelProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

juce::ValueTree savedHostState (OrvelProcessor& p)
{
    const auto blob = hostState (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

void restore (OrvelProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The live patch as a whole: every value, and the layout as text.
struct Patch
{
    std::vector<float> values;
    juce::String layout;
    bool operator== (const Patch& other) const { return values == other.values && layout == other.layout; }
};

Patch livePatch (const OrvelProcessor& p)
{
    return { allParamValues (p), p.layout.toTree().toXmlString() };
}

// A fresh processor's patch after `load`, for comparison.
Patch patchAfter (const std::function<void (OrvelProcessor&)>& load)
{
    OrvelProcessor reference;
    load (reference);
    return livePatch (reference);
}

bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && ! done(); ++i)
        OV::Test::pumpMessages (10);
    return done();
}
} // namespace

// Whichever thread a host switches from, the program is loaded when the call
// returns: the number, every value, the layout, the routing the next block
// plays and the state a host saves all agree. The host is told every value
// from the message thread, where JUCE's VST3 wrapper passes it on at once.
TEST (ProgramSwitch, AProgramIsLoadedWhenTheSwitchReturnsOnAnyThread)
{
    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "another thread" : "message thread");
        OrvelProcessor p;
        const auto* routingBefore = p.getCurrentRouting();
        Reports reports (p.getParameters().size());
        p.addListener (&reports);

        if (fromAnotherThread)
            onAnotherThread ([&p] { p.setCurrentProgram (3); });
        else
            p.setCurrentProgram (3);

        EXPECT_EQ (p.getCurrentProgram(), 3);
        EXPECT_TRUE (livePatch (p) == patchAfter ([] (OrvelProcessor& r) { r.setCurrentProgram (3); }));
        EXPECT_EQ (p.layout.name, "Vowel Drift");
        EXPECT_NE (p.getCurrentRouting(), routingBefore);
        const auto saved = savedHostState (p);
        EXPECT_EQ (static_cast<int> (saved.getProperty ("program")), 3);
        EXPECT_EQ (saved.getChildWithName ("Layout").getProperty ("name").toString(), "Vowel Drift");

        EXPECT_TRUE (pumpUntil ([&] { return reports.onMessage >= p.getParameters().size(); }));
        for (int i = 0; i < p.getParameters().size(); ++i)
            EXPECT_EQ (reports.last[(size_t) i], p.getParameters()[i]->getValue()) << i;
        p.removeListener (&reports);
    }
}

namespace
{
// A VST3 host's receiver of edits: what it was told, on which thread.
struct FakeHandler : Steinberg::Vst::IComponentHandler
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::Vst::IComponentHandler_iid)
            || Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::FUnknown_iid))
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override
    {
        ++gestures;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        values[id] = value;
        threads.insert (std::this_thread::get_id());
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    std::atomic<int> references { 0 }, gestures { 0 };
    std::map<Steinberg::Vst::ParamID, double> values;
    std::set<std::thread::id> threads;
};

// The host's name for a parameter, as JUCE's VST3 wrapper makes it.
Steinberg::Vst::ParamID hostIdOf (juce::AudioProcessorParameter* p)
{
    const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
    return static_cast<Steinberg::Vst::ParamID> (id.hashCode()) & 0x7fffffffu;
}
} // namespace

// A VST3 host asks for a switch through its controller on a thread of its
// own (on Linux JUCE's wrapper has its own message thread while no editor is
// open). The host is told every new value on that thread before the call
// returns, without gestures, so nothing it does next can come before them;
// the message thread then has nothing left to announce. Without the host's
// object, the message thread tells it as before.
TEST (ProgramSwitch, AHostsOwnThreadIsToldTheSwitchedValuesBeforeTheCallReturns)
{
    for (const bool withHandler : { true, false })
    {
        SCOPED_TRACE (withHandler ? "the host's object handed over" : "no host object");
        OrvelProcessor p;
        FakeHandler handler;
        p.setIComponentHandler (withHandler ? &handler : nullptr);
        Reports reports (p.getParameters().size());
        p.addListener (&reports);

        std::thread::id hostThread;
        onAnotherThread ([&]
        {
            hostThread = std::this_thread::get_id();
            p.setCurrentProgram (3);
        });

        if (withHandler)
        {
            ASSERT_EQ (handler.values.size(), (size_t) p.getParameters().size());
            for (auto* param : p.getParameters())
                EXPECT_EQ (handler.values[hostIdOf (param)], (double) param->getValue()) << param->getName (100);
            EXPECT_EQ (handler.threads, std::set<std::thread::id> { hostThread });
            EXPECT_EQ (handler.gestures, 0);
        }
        if (withHandler)
            OV::Test::pumpMessages (100);
        else
            EXPECT_TRUE (pumpUntil ([&] { return reports.onMessage >= p.getParameters().size(); }));
        EXPECT_EQ (reports.onMessage, withHandler ? 0 : p.getParameters().size());
        p.removeListener (&reports);
        p.setIComponentHandler (nullptr);
        EXPECT_EQ (handler.references, 0);
    }
}

// The announcement a switch made off the message thread leaves there is
// dropped by a restore that comes first: told after the restore, the host
// would hand the switched program's values back over the restored ones.
TEST (ProgramSwitch, ARestoreCancelsTheAnnouncementOfAnEarlierSwitch)
{
    for (const bool restoreFromAnotherThread : { false, true })
    {
        SCOPED_TRACE (restoreFromAnotherThread ? "restore on another thread" : "restore on the message thread");
        OrvelProcessor p;
        p.setParam ("master", 0.7f);
        const auto saved = hostState (p);
        const auto expected = livePatch (p);

        onAnotherThread ([&p] { p.setCurrentProgram (3); });
        if (restoreFromAnotherThread)
            onAnotherThread ([&] { restore (p, saved); });
        else
            restore (p, saved);

        Reports reports (p.getParameters().size());
        p.addListener (&reports);
        OV::Test::pumpMessages (50);
        p.removeListener (&reports);

        EXPECT_EQ (reports.onMessage, 0);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_TRUE (livePatch (p) == expected);
    }
}

namespace
{
// A host that switches programs from inside an audio block, as a play head
// asked for the position there.
struct SwitchingPlayHead : juce::AudioPlayHead
{
    SwitchingPlayHead (OrvelProcessor& p, int program) : processor (p), target (program) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (target >= 0)
            processor.setCurrentProgram (target);
        return {};
    }
    OrvelProcessor& processor;
    int target;
};
} // namespace

// Inside an audio block a switch loads nothing: it is handed to the message
// thread, which loads it as soon as it runs, unless a restore came first.
TEST (ProgramSwitch, ASwitchAskedForInsideAnAudioBlockIsLoadedOnTheMessageThread)
{
    for (const bool restoreBetween : { false, true })
    {
        SCOPED_TRACE (restoreBetween ? "a restore before the message thread runs" : "nothing between");
        OrvelProcessor p;
        p.prepareToPlay (48000.0, 256);
        const auto saved = hostState (p);
        const auto initMorph = livePatch (p);
        SwitchingPlayHead head (p, 3);
        p.setPlayHead (&head);

        OV::Test::runBlock (p, 2, 256);
        p.setPlayHead (nullptr);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_TRUE (livePatch (p) == initMorph);

        if (restoreBetween)
        {
            restore (p, saved);
            OV::Test::pumpMessages (50);
            EXPECT_EQ (p.getCurrentProgram(), 0);
            EXPECT_TRUE (livePatch (p) == initMorph);
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&p] { return p.getCurrentProgram() == 3; }));
            EXPECT_TRUE (livePatch (p) == patchAfter ([] (OrvelProcessor& r) { r.setCurrentProgram (3); }));
        }
    }
}

namespace
{
// The values reported while the test runs an audio block, as JUCE's VST3
// wrapper collects them for the block's outputs.
struct BlockReports : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (inBlock)
            reported.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    bool inBlock = false;
    std::vector<std::pair<int, float>> reported;
};

std::vector<std::pair<int, float>> reportsOfOneBlock (OrvelProcessor& p, BlockReports& reports)
{
    reports.reported.clear();
    reports.inBlock = true;
    OV::Test::runBlock (p, 2, 256);
    reports.inBlock = false;
    return reports.reported;
}
} // namespace

namespace
{
struct AfterASwitch
{
    const char* name;
    bool switchOnAnotherThread;
    std::function<void (OrvelProcessor&, const juce::MemoryBlock& initMorph)> then;
};
} // namespace

// A value a switch reports off the message thread waits in JUCE's VST3
// wrapper, which sends it after the next block has taken the host's own
// edits, and a restore does not replace it: the host would hand it back over
// whatever came later. So the next block reports every such parameter again
// with the value it has by then, and only that block.
TEST (ProgramSwitch, TheBlockAfterASwitchOffTheMessageThreadReportsItsValuesAsTheyAreNow)
{
    const std::vector<AfterASwitch> cases {
        { "then a host's edit", true,
          [] (OrvelProcessor& p, const juce::MemoryBlock&) { p.params.getParameter ("op1_wave")->setValueNotifyingHost (0.5f); } },
        { "then a restore", true, [] (OrvelProcessor& p, const juce::MemoryBlock& initMorph) { restore (p, initMorph); } },
        { "on the message thread", false, [] (OrvelProcessor&, const juce::MemoryBlock&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvelProcessor p;
        p.prepareToPlay (48000.0, 256);
        const auto initMorph = hostState (p);
        BlockReports reports;
        reportsOfOneBlock (p, reports);
        p.addListener (&reports);

        if (c.switchOnAnotherThread)
            onAnotherThread ([&p] { p.setCurrentProgram (3); });
        else
            p.setCurrentProgram (3);
        c.then (p, initMorph);

        const auto again = reportsOfOneBlock (p, reports);
        const int wave = p.params.getParameter ("op1_wave")->getParameterIndex();
        const bool waveReported = std::any_of (again.begin(), again.end(), [wave] (auto r) { return r.first == wave; });
        EXPECT_EQ (waveReported, c.switchOnAnotherThread);
        for (const auto& [index, value] : again)
            EXPECT_EQ (value, p.getParameters()[index]->getValue()) << p.getParameters()[index]->getName (100);
        EXPECT_TRUE (reportsOfOneBlock (p, reports).empty()) << "reported once";
        p.removeListener (&reports);
    }
}

namespace
{
struct TwoLoads
{
    const char* name;
    std::function<void (OrvelProcessor&, const TempFolder&)> loads;
    std::function<void (OrvelProcessor&, const TempFolder&)> last; // the whole patch that must stay, alone
};

// Program 1 with its first operator's wave changed, as a patch file.
void writeEditedPatch (const TempFolder& temp)
{
    OrvelProcessor source;
    source.setCurrentProgram (1);
    source.setParam ("op1_wave", 9.0f);
    ASSERT_TRUE (source.savePatchFile (temp.file ("edited.orvel")));
}
} // namespace

// The live patch is one whole patch and the edits made after it: of two
// whole-patch loads from different threads, the later one is what plays,
// shows and is saved, never one patch's layout with another's values.
TEST (ProgramSwitch, TheLaterOfTwoWholePatchLoadsStaysWhole)
{
    const std::vector<TwoLoads> cases {
        { "a host's switch, then the player loads a patch file",
          [] (OrvelProcessor& p, const TempFolder& t)
          {
              onAnotherThread ([&p] { p.setCurrentProgram (3); });
              p.loadPatchFile (t.file ("edited.orvel"));
          },
          [] (OrvelProcessor& p, const TempFolder& t) { p.loadPatchFile (t.file ("edited.orvel")); } },
        { "the player selects a patch, then a host restores a state and switches",
          [] (OrvelProcessor& p, const TempFolder&)
          {
              p.selectPatch (2);
              OrvelProcessor other;
              other.setParam ("master", 0.2f);
              const auto state = hostState (other);
              onAnotherThread ([&]
              {
                  restore (p, state);
                  p.setCurrentProgram (3);
              });
          },
          [] (OrvelProcessor& p, const TempFolder&) { p.setCurrentProgram (3); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        writeEditedPatch (temp);
        OrvelProcessor p;
        c.loads (p, temp);
        const auto expected = patchAfter ([&] (OrvelProcessor& r) { c.last (r, temp); });

        EXPECT_TRUE (livePatch (p) == expected) << "at once";
        OV::Test::pumpMessages (50);
        EXPECT_TRUE (livePatch (p) == expected) << "later";

        OrvelProcessor reloaded;
        restore (reloaded, hostState (p));
        EXPECT_TRUE (livePatch (reloaded) == expected) << "saved";
    }
}

// A host calling from its own thread while the player works the bank in the
// editor: the bank, the layout and the program number are never changed by
// both at once (the thread sanitizer sees every access), and each ends whole.
TEST (ProgramSwitch, HostCallsAndEditorCommandsOverTheBankTakeTurns)
{
    OrvelProcessor p;
    const auto state = hostState (p);
    std::atomic<bool> hostDone { false };
    std::thread host ([&]
    {
        for (int round = 0; round < 40; ++round)
        {
            p.setCurrentProgram (round % 5);
            juce::MemoryBlock blob;
            p.getStateInformation (blob);
            restore (p, round % 2 == 0 ? state : blob);
            for (int i = 0; i < p.getNumPrograms(); ++i)
                p.getProgramName (i);
        }
        hostDone = true;
    });

    for (int round = 0; ! hostDone; ++round)
    {
        const juce::ScopedLock lock (p.patchLock);
        switch (round % 4)
        {
            case 0: p.addPatchCopy(); break;
            case 1: p.selectPatch (round % p.bank.size()); break;
            case 2: p.removeCurrentPatch(); break;
            default: p.loadFactoryBank(); break;
        }
        OV::Test::pumpMessages();
    }
    host.join();

    const juce::ScopedLock lock (p.patchLock);
    EXPECT_TRUE (juce::isPositiveAndBelow (p.getCurrentProgram(), p.bank.size()));
    EXPECT_GE (p.bank.size(), 1);
}

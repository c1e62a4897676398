// The editor open while a host works on threads of its own: a host switches
// programs, restores and saves states from any thread, and an audio thread
// plays, while the editor paints, runs its timers, hit-tests, builds pages
// and edits the patch on the message thread.
#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "support/AudioThread.h"
#include "ui/MatrixGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
using namespace OV::Test;
using OV::UI::Selection;
namespace Geo = OV::UI::MatrixGeometry;
using Clock = std::chrono::steady_clock;

// Every timer of the editor, run once as the message loop would run them. A
// tick may rebuild a page and so delete timers further down the list.
void tickEveryTimer (juce::Component& editor)
{
    std::vector<juce::Component::SafePointer<juce::Component>> all { &editor };
    for (auto* c : findAll<juce::Component> (editor))
        all.emplace_back (c);
    for (auto& c : all)
        if (auto* timer = dynamic_cast<juce::Timer*> (c.getComponent()))
            timer->timerCallback();
}

juce::MemoryBlock stateOf (OrvelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

TEST (EditorHostThreads, PaintsAndTicksWhileAHostSwitchesRestoresAndSaves)
{
    EditorFixture f;
    auto& p = *f.processor;
    f.editor->setSize (1280, 800);
    const int programs = p.getNumPrograms();
    ASSERT_GE (programs, 2);

    // States of every program, and one with the bank's patches edited.
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < programs; ++i)
    {
        p.setCurrentProgram (i);
        states.push_back (stateOf (p));
    }
    p.setCurrentProgram (0);
    pumpMessages();

    AudioThread audio (p);
    std::atomic<bool> hostRunning { true };
    std::atomic<int> hostCalls { 0 };
    std::thread host ([&]
                      {
                          std::mt19937 random (7);
                          juce::MemoryBlock saved;
                          while (hostRunning)
                          {
                              switch (random() % 3)
                              {
                                  case 0: p.setCurrentProgram ((int) (random() % (unsigned) programs)); break;
                                  case 1:
                                  {
                                      const auto& s = states[random() % states.size()];
                                      p.setStateInformation (s.getData(), (int) s.getSize());
                                      break;
                                  }
                                  default: p.getStateInformation (saved); break;
                              }
                              ++hostCalls;
                              std::this_thread::sleep_for (std::chrono::milliseconds (random() % 6));
                          }
                      });

    // The message thread: timers, paints, hovers and pages, as a player
    // looking at the editor would have them, for 20 seconds and at least 30
    // frames and host calls (a sanitizer's build on a busy machine paints
    // slowly), unless the run stalls.
    const Selection selections[] { {}, { Selection::Instance, 0 }, { Selection::Link, 0 }, { Selection::Output, 1 },
                                   { Selection::Ring, 0 }, { Selection::Definition, 0 }, { Selection::OutputWire, 0 } };
    auto& matrix = f.root().matrix;
    int frames = 0;
    const auto start = Clock::now();
    constexpr int enough = 30;
    while ((Clock::now() < start + std::chrono::seconds (20) || frames < enough || hostCalls < enough)
           && Clock::now() < start + std::chrono::minutes (5))
    {
        tickEveryTimer (*f.editor);
        snapshot (*f.editor);
        const auto at = juce::Point<float> ((float) (frames * 37 % 620), (float) (frames * 53 % 520));
        matrix.mouseMove (mouseEvent (matrix, at));
        matrix.wireAt (at);
        if (frames % 10 == 0)
            f.state().select (selections[(size_t) (frames / 10) % std::size (selections)]);
        pumpMessages();
        ++frames;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    hostRunning = false;
    host.join();
    audio.stop();

    EXPECT_GE (frames, enough);
    EXPECT_GE (hostCalls.load(), enough);
    EXPECT_GT (audio.blocks.load(), 0);
    // Once the host is done the editor shows the patch that stayed.
    pumpMessages();
    tickEveryTimer (*f.editor);
    EXPECT_TRUE (f.state().layout().toTree().isEquivalentTo (p.layout.toTree()));
}

// A small patch the matrix edits over and over. The test marks what an edit
// must set together with the layout (a new link's amount, a placed block's
// tuning) with values no edit writes, so a state saved halfway through an
// edit shows.
struct EditLoop
{
    static constexpr float marker = 0.9f;
    static constexpr float markedTrim = 0.05f;

    explicit EditLoop (EditorFixture& fixture) : f (fixture), p (*fixture.processor)
    {
        p.layout = OV::Layout();
        p.layout.numDefs = 2;
        a = p.placeInstance (0, 0, 0);
        b = p.placeInstance (1, 3, 3);
        p.layout.insts[(size_t) b].out = 0;
        markUnused();
        p.layoutChanged();
        f.state().refreshLayout();
    }

    void markUnused()
    {
        for (int l = 0; l < OV::numLinks; ++l)
            if (! p.layout.links[(size_t) l].used)
                p.setParam (OV::ParamId::link (l), marker);
        for (int s = 0; s < OV::numInstances; ++s)
            if (! p.layout.insts[(size_t) s].used)
                p.setParam (OV::ParamId::inst (s, "trim"), markedTrim);
    }

    static juce::Point<float> centreOf (juce::Point<int> cell) { return Geo::blockRect (cell).getCentre(); }

    // Press, drag and release as the mouse would.
    void pull (juce::Point<float> from, juce::Point<float> to)
    {
        auto& m = f.root().matrix;
        press (m, from);
        dragTo (m, from, to);
        release (m, to, from, {}, true);
    }

    // One round of the edits a player makes on the matrix.
    void round()
    {
        auto& m = f.root().matrix;
        const auto& shown = f.state().layout();
        const auto cellA = Geo::cellOf (shown.insts[(size_t) a]);
        const auto cellB = Geo::cellOf (shown.insts[(size_t) b]);

        // A wire from A onto B, then removed with Delete.
        pull (Geo::portOf (cellA), centreOf (cellB));
        pressKey (m, juce::KeyPress (juce::KeyPress::deleteKey));

        // B moved to the other of its two cells.
        const juce::Point<int> other = cellB == juce::Point<int> (3, 3) ? juce::Point<int> (5, 1) : juce::Point<int> (3, 3);
        pull (centreOf (cellB), centreOf (other));

        // A block dropped from the palette onto a free cell, then removed.
        m.itemDropped ({ "def:1", &f.root().palette, centreOf ({ 6, 6 }).toInt() });
        pressKey (m, juce::KeyPress (juce::KeyPress::deleteKey));

        // Knobs turned back on what is unused, as a player might.
        markUnused();
        pumpMessages();
    }

    EditorFixture& f;
    OrvelProcessor& p;
    int a = -1, b = -1;
};

TEST (EditorHostThreads, MatrixEditsNeverTearAStateAHostSaves)
{
    EditorFixture f;
    f.editor->setSize (1280, 800);
    EditLoop loop (f);
    auto& p = *f.processor;
    const int a = loop.a, b = loop.b;

    AudioThread audio (p);
    std::atomic<bool> hostRunning { true };
    std::vector<juce::MemoryBlock> saved;
    std::atomic<int> saves { 0 };
    std::thread host ([&]
                      {
                          while (hostRunning && saved.size() < 1000)
                          {
                              saved.push_back (stateOf (p));
                              ++saves;
                              std::this_thread::yield();
                          }
                      });

    // 8 seconds and enough of both, unless the run stalls.
    int rounds = 0;
    const auto start = Clock::now();
    constexpr int enoughRounds = 20, enoughSaves = 50;
    while ((Clock::now() < start + std::chrono::seconds (8) || rounds < enoughRounds || saves < enoughSaves)
           && Clock::now() < start + std::chrono::minutes (5))
    {
        loop.round();
        ++rounds;
    }
    hostRunning = false;
    host.join();
    audio.stop();

    ASSERT_GE (rounds, enoughRounds);
    ASSERT_GE ((int) saved.size(), enoughSaves);
    EXPECT_EQ (p.layout.insts[(size_t) b].used, true);

    // Every state loads back as one patch: what the layout holds and the
    // values an edit sets with it came from the same moment.
    OrvelProcessor checker;
    int withLink = 0, withDrop = 0, moved = 0, torn = 0;
    for (const auto& state : saved)
    {
        checker.setStateInformation (state.getData(), (int) state.getSize());
        const auto& layout = checker.layout;
        bool whole = layout.insts[(size_t) a].used && layout.insts[(size_t) b].used;
        for (int l = 0; l < OV::numLinks; ++l)
        {
            const auto& link = layout.links[(size_t) l];
            if (! link.used)
                continue;
            ++withLink;
            whole = whole && link.from == a && link.to == b && checker.getParam (OV::ParamId::link (l)) != EditLoop::marker;
        }
        for (int s = 0; s < OV::numInstances; ++s)
        {
            if (s == a || s == b || ! layout.insts[(size_t) s].used)
                continue;
            ++withDrop;
            whole = whole && checker.getParam (OV::ParamId::inst (s, "trim")) == 1.0f;
        }
        const auto cellB = Geo::cellOf (layout.insts[(size_t) b]);
        moved += cellB == juce::Point<int> (5, 1) ? 1 : 0;
        whole = whole && (cellB == juce::Point<int> (3, 3) || cellB == juce::Point<int> (5, 1));
        torn += whole ? 0 : 1;
    }
    EXPECT_EQ (torn, 0) << "of " << saved.size() << " states";
    // The saves caught the patch in each of its shapes, not only at rest.
    EXPECT_GT (withLink, 0);
    EXPECT_GT (withDrop, 0);
    EXPECT_GT (moved, 0);
}

// An edit worked out on the editor's picture of a patch that a host has
// since replaced would land on other blocks: it is dropped.
TEST (EditorHostThreads, AnEditOnAPatchAHostHasReplacedIsDropped)
{
    EditorFixture f;
    EditLoop loop (f);
    auto& p = *f.processor;
    const auto before = p.layout.toTree();
    // Another thread loads the same patch again: the editor has not yet seen it.
    std::thread ([&p] { p.loadState (p.saveState()); }).join();
    int runs = 0;
    EXPECT_FALSE (f.state().editLayout ([&runs] (OV::Layout& layout)
                                        {
                                            ++runs;
                                            layout.insts[0].used = false;
                                            return true;
                                        }));
    EXPECT_EQ (runs, 0);
    EXPECT_TRUE (p.layout.toTree().isEquivalentTo (before));
    // The editor now shows the patch that came, and edits land on it.
    EXPECT_TRUE (f.state().editLayout ([] (OV::Layout& layout)
                                       {
                                           layout.insts[0].out = 2;
                                           return true;
                                       }));
    EXPECT_EQ (p.layout.insts[0].out, 2);
    EXPECT_EQ (f.state().layout().insts[0].out, 2);
}
} // namespace

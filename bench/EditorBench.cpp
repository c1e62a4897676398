// What the open editor costs per frame, drawn with the software renderer as a
// window would draw it: the editor's 25 ms timers run, the areas they ask to
// repaint are collected and painted in one pass, clipped to those areas.
// Run it under a virtual display (xvfb-run), as the editor tests are.
#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <memory>

namespace
{
void ensureGui()
{
    // Kept until the process ends: shutting the framework down while the
    // benchmark library's statics are being destroyed is not safe.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

// Hears every repaint that reaches the editor, in the editor's own pixels:
// installed on the top-level component, it stands where a window would.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::RectangleList<int>& r) : areas (r) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& areas;
};

struct OpenEditor
{
    // sound: 0 no audio, 1 audio running with no note (a free-running morph
    // path moves), 2 a chord held.
    OpenEditor (int patch, int percent, int sound)
    {
        ensureGui();
        processor = std::make_unique<OrvelProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
        processor->selectPatch (patch);
        editor.reset (dynamic_cast<OrvelEditor*> (processor->createEditor()));
        editor->setVisible (true);
        editor->setSize (OV::UI::Root::logicalWidth * percent / 100, OV::UI::Root::logicalHeight * percent / 100);
        image = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        // The animation runs on a clock of our own, one tick per frame.
        editor->root.matrix.now = [this] { return clock; };
        editor->root.matrix.startTime = 0.0;
        if (sound == 2)
        {
            juce::MidiBuffer chord;
            for (const int note : { 48, 55, 60, 64 })
                chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            juce::AudioBuffer<float> buffer (2, blockSize);
            processor->processBlock (buffer, chord);
        }
        playing = sound != 0;
        // A first full paint and frame, as a window's first, fill whatever the
        // panels keep from one frame to the next.
        paintAll();
        advance();
        paint (tick());
    }

    ~OpenEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    // 25 ms of sound, when audio runs: the scope, the voices and the morph move.
    void advance()
    {
        clock += 25.0;
        if (! playing)
            return;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;
        for (int done = 0; done < 1200; done += blockSize)
            processor->processBlock (buffer, none);
    }

    // The repaints the frame timers ask for: all of them, or only the matrix's
    // (1), the output panel's (2), the pad's (3), the root's background (4) or
    // the top bar's (5). The top bar ticks every tenth frame, as its timer does.
    juce::RectangleList<int> tick (int only = 0)
    {
        const bool topBarTicks = ++ticks % 10 == 0;
        juce::RectangleList<int> areas;
        editor->setCachedComponentImage (new RepaintRecorder (areas));
        auto& root = editor->root;
        if (only == 0 || only == 1)
            root.matrix.timerCallback();
        if (only == 0 || only == 2)
            root.output.timerCallback();
        if (only == 0 || only == 3)
            root.morph.pad.timerCallback();
        if (only == 0 || only == 4)
            root.timerCallback();
        if ((only == 0 || only == 5) && topBarTicks)
            root.topBar.timerCallback();
        editor->setCachedComponentImage (nullptr);
        return areas;
    }

    void paint (const juce::RectangleList<int>& areas)
    {
        if (areas.isEmpty())
            return;
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, areas);
        juce::Graphics g (context);
        editor->paintEntireComponent (g, true);
    }

    void paintAll() { paint (juce::RectangleList<int> (editor->getLocalBounds())); }

    static constexpr int blockSize = 240;
    std::unique_ptr<OrvelProcessor> processor;
    std::unique_ptr<OrvelEditor> editor;
    juce::Image image;
    double clock = 0.0;
    int ticks = 0;
    bool playing = false;
};

// One frame: the timers' repaints, painted. Arguments: factory patch, scale in
// per cent, sound (0 none, 1 audio running with no note, 2 a chord held), and
// optionally one panel's timer alone.
void editorFrame (benchmark::State& state)
{
    OpenEditor open ((int) state.range (0), (int) state.range (1), (int) state.range (2));
    const int only = state.range (3);
    double area = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        open.advance();
        state.ResumeTiming();
        const auto areas = open.tick (only);

        open.paint (areas);
        for (const auto& r : areas)
            area += (double) r.getWidth() * r.getHeight();
    }
    state.counters["px"] = benchmark::Counter (area / (double) std::max<benchmark::IterationCount> (state.iterations(), 1));
}
BENCHMARK (editorFrame)
    ->ArgNames ({ "patch", "scale", "sound", "only" })
    ->ArgsProduct ({ { 0, 2 }, { 75, 100, 125, 200 }, { 0, 1, 2 }, { 0 } })
    ->Unit (benchmark::kMillisecond);
// Each panel's share, on the first patch, whose morph path runs free while
// audio runs.
BENCHMARK (editorFrame)
    ->ArgNames ({ "patch", "scale", "sound", "only" })
    ->ArgsProduct ({ { 0 }, { 100, 200 }, { 0, 1, 2 }, { 1, 2, 3, 4, 5 } })
    ->Unit (benchmark::kMillisecond);

// The whole editor, as on opening or resizing the window.
void editorWhole (benchmark::State& state)
{
    OpenEditor open (0, (int) state.range (0), 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        open.advance();
        state.ResumeTiming();
        open.paintAll();
    }
}
BENCHMARK (editorWhole)->ArgName ("scale")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
} // namespace

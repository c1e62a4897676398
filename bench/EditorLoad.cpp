// How much of a core the editor's message thread takes while the window is
// open: the editor on the desktop (run it on a display, a virtual one will do,
// with or without a window manager), optionally with a chord held while audio
// renders at its real pace on a thread of its own. Prints the thread's CPU time
// as a share of the wall time.
//
//   orvel_editorload [seconds=20] [patch=0] [scale=100] [notes=0]
//
// It runs as a JUCE application, so the framework sets the windowing system up
// as for the standalone app (on X11 that includes its error handlers: a bare
// display lacks atoms a window manager would have made, and the default
// handler would end the program over them). The window has no title bar, so
// no frame takes room from the editor: it opens at the size asked for, or the
// run stops and says so rather than measure another size.
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <ctime>
#endif

namespace
{
// CPU seconds of the calling thread, or a negative number where unknown.
double threadSeconds()
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    timespec t {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
#endif
    return -1.0;
}

struct Options
{
    double seconds = 20.0;
    int patch = 0;
    int percent = 100;
    bool notes = false;
};

Options readOptions (const juce::StringArray& args)
{
    const auto arg = [&] (int i, double fallback) { return i < args.size() ? args[i].getDoubleValue() : fallback; };
    Options o;
    o.seconds = arg (0, o.seconds);
    o.patch = (int) arg (1, o.patch);
    o.percent = (int) arg (2, o.percent);
    o.notes = arg (3, 0.0) != 0.0;
    return o;
}

// One measurement: the processor playing on its thread, the editor in a
// window, two seconds for the window to appear and draw itself whole, then the
// measured span; quits the application when done.
class LoadRun : private juce::Timer
{
public:
    explicit LoadRun (const Options& o) : options (o)
    {
        processor.prepareToPlay (rate, blockSize);
        processor.selectPatch (options.patch);
        audio = std::thread ([this] { play(); });

        editor.reset (dynamic_cast<OrvelEditor*> (processor.createEditor()));
        editor->setSize (wantedWidth(), wantedHeight());
        editor->addToDesktop (0);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        startTimer (2000);
    }

    ~LoadRun() override
    {
        stopTimer();
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
        running.store (false);
        audio.join();
    }

    int result = 0;

private:
    static constexpr int blockSize = 240;
    static constexpr double rate = 48000.0;

    int wantedWidth() const { return OV::UI::Root::logicalWidth * options.percent / 100; }
    int wantedHeight() const { return OV::UI::Root::logicalHeight * options.percent / 100; }

    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        if (options.notes)
            for (const int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
        while (running.load())
        {
            processor.processBlock (buffer, midi);
            midi.clear();
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    void timerCallback() override
    {
        if (cpu0 < -1.5)
        {
            // A window smaller than asked (a display too small for it) would
            // measure another scale under this one's name.
            if (editor->getWidth() != wantedWidth() || editor->getHeight() != wantedHeight())
            {
                std::printf ("the editor opened at %d x %d, not the %d x %d of %d %%: the display is too small for it\n",
                             editor->getWidth(), editor->getHeight(), wantedWidth(), wantedHeight(), options.percent);
                finish (1);
                return;
            }
            cpu0 = threadSeconds();
            wall0 = juce::Time::getMillisecondCounterHiRes();
            startTimer (juce::jmax (1, juce::roundToInt (1000.0 * options.seconds)));
            return;
        }

        const double cpu = threadSeconds() - cpu0;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        if (cpu0 < 0.0)
            std::printf ("thread CPU time is not available here\n");
        else
            std::printf ("patch %d, %d %%, %s: message thread %.1f %% of a core over %.1f s\n", options.patch, options.percent,
                         options.notes ? "notes held" : "at rest", 100.0 * cpu / wall, wall);
        finish (cpu0 < 0.0 ? 1 : 0);
    }

    void finish (int code)
    {
        stopTimer();
        result = code;
        std::fflush (stdout);
        juce::JUCEApplicationBase::quit();
    }

    Options options;
    OrvelProcessor processor;
    std::atomic<bool> running { true };
    std::thread audio;
    std::unique_ptr<OrvelEditor> editor;
    // Below -1.5 until the measured span begins.
    double cpu0 = -2.0, wall0 = 0.0;
};

class EditorLoadApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "orvel_editorload"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override { run = std::make_unique<LoadRun> (readOptions (getCommandLineParameterArray())); }

    void shutdown() override
    {
        if (run != nullptr)
            setApplicationReturnValue (run->result);
        run.reset();
    }

private:
    std::unique_ptr<LoadRun> run;
};

juce::JUCEApplicationBase* createApp()
{
    return new EditorLoadApp();
}
} // namespace

// What JUCE's application macro expands to; the macro itself is kept from
// programs built with the plug-in's settings, as this one is.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

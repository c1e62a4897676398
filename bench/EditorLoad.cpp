// How much of a core the editor's message thread takes while the window is
// open: the editor on the desktop (run it on a display, a virtual one will do,
// with or without a window manager), optionally with a chord held while audio
// renders at its real pace on a thread of its own. Prints the thread's CPU time
// as a share of the wall time.
//
//   orvel_editorload [seconds=20] [patch=0] [scale=100] [notes=0]
//
// seconds above 0 (at most a day), a factory patch from 0 to 4, the scale in
// per cent from 75 to 200 as the editor offers it, notes 0 or 1. Anything
// else is refused with a word and exit code 2, rather than measured as
// something else.
//
// It runs as a JUCE application, so the framework sets the windowing system up
// as for the standalone app (on X11 that includes its error handlers: a bare
// display lacks atoms a window manager would have made, and the default
// handler would end the program over them). The window has no title bar, so
// no frame takes room from the editor: it opens at the size asked for, or the
// run stops and says so rather than measure another size. Without a display
// there is no window to measure, and the run stops at once (exit code 1).
#include "model/NumberText.h"
#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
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
    // Why the arguments cannot be used; empty when they can.
    juce::String refusal;
};

// A whole number from lo to hi, or none.
std::optional<int> wholeIn (const juce::String& text, int lo, int hi)
{
    const auto number = OV::numberIn (text);
    if (! number.has_value() || *number < lo || *number > hi || *number != std::floor (*number))
        return std::nullopt;
    return (int) *number;
}

Options readOptions (const juce::StringArray& args)
{
    Options o;
    const auto refuse = [&o] (const juce::String& what, const juce::String& given)
    {
        if (o.refusal.isEmpty())
            o.refusal = what + ", not \"" + given + "\"";
    };
    if (args.size() > 4)
        o.refusal = "at most four arguments";
    if (args.size() > 0)
    {
        const auto seconds = OV::numberIn (args[0]);
        if (seconds.has_value() && *seconds > 0.0 && *seconds <= 86400.0)
            o.seconds = *seconds;
        else
            refuse ("seconds must be a number above 0 and at most 86400", args[0]);
    }
    const int lastPatch = (int) std::size (OV::Factory::entries) - 1;
    if (args.size() > 1)
    {
        if (const auto patch = wholeIn (args[1], 0, lastPatch))
            o.patch = *patch;
        else
            refuse ("patch must be a factory patch from 0 to " + juce::String (lastPatch), args[1]);
    }
    if (args.size() > 2)
    {
        if (const auto percent = wholeIn (args[2], 75, 200))
            o.percent = *percent;
        else
            refuse ("scale must be from 75 to 200 % (a whole number), as the editor is sized", args[2]);
    }
    if (args.size() > 3)
    {
        if (const auto notes = wholeIn (args[3], 0, 1))
            o.notes = *notes == 1;
        else
            refuse ("notes must be 0 or 1", args[3]);
    }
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
        // The editor would open nowhere and the run would measure a message
        // thread with nothing to draw.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            refuse ("there is no display to open the editor's window on");
            return;
        }
        processor.prepareToPlay (rate, blockSize);
        processor.selectPatch (options.patch);
        audio = std::thread ([this] { play(); });

        editor.reset (dynamic_cast<OrvelEditor*> (processor.createEditor()));
        editor->setSize (wantedWidth(), wantedHeight());
        editor->addToDesktop (0);
        if (editor->getPeer() == nullptr)
        {
            refuse ("the editor's window could not be opened");
            return;
        }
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
        if (audio.joinable())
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

    // Ends the run before it measures anything.
    void refuse (const juce::String& why)
    {
        std::fprintf (stderr, "orvel_editorload: %s\n", why.toRawUTF8());
        finish (1);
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

    void initialise (const juce::String&) override { run = std::make_unique<LoadRun> (options); }

    void shutdown() override
    {
        if (run != nullptr)
            setApplicationReturnValue (run->result);
        run.reset();
    }

    Options options;

private:
    std::unique_ptr<LoadRun> run;
};

Options startOptions;

juce::JUCEApplicationBase* createApp()
{
    auto* app = new EditorLoadApp();
    app->options = startOptions;
    return app;
}
} // namespace

// What JUCE's application macro expands to; the macro itself is kept from
// programs built with the plug-in's settings, as this one is.
int main (int argc, char* argv[])
{
    // Refused before the framework starts, which needs a display.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    startOptions = readOptions (args);
    if (startOptions.refusal.isNotEmpty())
    {
        std::fprintf (stderr, "orvel_editorload: %s\nusage: orvel_editorload [seconds=20] [patch=0] [scale=100] [notes=0]\n",
                      startOptions.refusal.toRawUTF8());
        return 2;
    }
    juce::JUCEApplicationBase::createInstance = &createApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

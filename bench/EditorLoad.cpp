// How much of a core the editor's message thread takes while the window is
// open: the editor on the desktop (run it on a display, a virtual one will do),
// optionally with a chord held while audio renders at its real pace on a
// thread of its own. Prints the thread's CPU time as a share of the wall time.
//
//   orvel_editorload [seconds=20] [patch=0] [scale=100] [notes=0]
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <ctime>
#endif

namespace juce
{
// The framework's own message pump step, present in every build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

void pumpFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace

int main (int argc, char** argv)
{
    const auto arg = [&] (int i, double fallback) { return argc > i ? std::atof (argv[i]) : fallback; };
    const double seconds = arg (1, 20.0);
    const int patch = (int) arg (2, 0.0);
    const int percent = (int) arg (3, 100.0);
    const bool notes = arg (4, 0.0) != 0.0;

    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int blockSize = 240;
    constexpr double rate = 48000.0;
    auto processor = std::make_unique<OrvelProcessor>();
    processor->prepareToPlay (rate, blockSize);
    processor->selectPatch (patch);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        if (notes)
            for (const int note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
        while (running.load())
        {
            processor->processBlock (buffer, midi);
            midi.clear();
            next += period;
            std::this_thread::sleep_until (next);
        }
    });

    {
        std::unique_ptr<OrvelEditor> editor (dynamic_cast<OrvelEditor*> (processor->createEditor()));
        editor->setSize (OV::UI::Root::logicalWidth * percent / 100, OV::UI::Root::logicalHeight * percent / 100);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);

        pumpFor (2.0); // the window appears and draws itself whole
        const double cpu0 = threadSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        pumpFor (seconds);
        const double cpu = threadSeconds() - cpu0;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        if (cpu0 < 0.0)
            std::printf ("thread CPU time is not available here\n");
        else
            std::printf ("patch %d, %d %%, %s: message thread %.1f %% of a core over %.1f s\n", patch, percent,
                         notes ? "notes held" : "at rest", 100.0 * cpu / wall, wall);

        processor->editorBeingDeleted (editor.get());
    }
    running.store (false);
    audio.join();
    return 0;
}

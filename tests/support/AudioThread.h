/*
 * Drives a processor from a second thread. The constructor starts a loop that clears a stereo
 * buffer and calls processBlock until running goes false; stop() or the destructor ends the loop
 * and joins the thread.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace OV::Test
{
// An audio thread as a host runs one: 256-sample blocks, a note now and then,
// until stopped (or destroyed).
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p)
        : thread ([this, &p]
                  {
                      juce::AudioBuffer<float> buffer (2, 256);
                      juce::MidiBuffer midi;
                      for (int n = 0; running; ++n)
                      {
                          midi.clear();
                          // Every 40 blocks a note-on whose pitch steps up from 48 and wraps after
                          // 24 steps: block 80 plays 50, block 960 plays 48 again; all notes go
                          // off 20 blocks after each note-on.
                          if (n % 40 == 0)
                              midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n / 40 % 24, 0.8f), 0);
                          if (n % 40 == 20)
                              midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                          buffer.clear();
                          p.processBlock (buffer, midi);
                          blocks = n + 1;
                      }
                  })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

private:
    // Declared after running and blocks, so both are built before the loop starts reading them.
    std::thread thread;
};
} // namespace OV::Test

#pragma once

#include "ui/Page.h"

#include <functional>

class OrvelProcessor;

namespace OV::UI
{
// Tab contents of the output and ring pages; `path` is 0..3 for outputs A..D
// and 4 for the ring modulator's own path.
void filterTab (Holder& h, OrvelProcessor& processor, int path);
void envTab (Holder& h, OrvelProcessor& processor, int path);
// The four effect rows of output path `path`.
void fxTab (Holder& content, OrvelProcessor& processor, int path);

// ID of a parameter of one of a path's two LFOs ("B_l2_rate").
juce::String lfoId (int path, int lfo, const char* name);

// One LFO: shape, target, amount and its speed, a free rate or, with tempo
// sync, a length and feel. It polls the sync setting, so a change from the
// host or the randomiser swaps the speed controls too.
class LfoTab : public Holder,
               public juce::Timer
{
public:
    LfoTab (OrvelProcessor& processor, int path, int lfo);

    void update();
    void timerCallback() override { update(); }

    OrvelProcessor& processor;
    int path;
    int lfo;
    Knob* amount = nullptr;
    Knob* rate = nullptr;
    Choice* length = nullptr;
    Choice* feel = nullptr;
    Toggle* sync = nullptr;
    Toggle* restart = nullptr;
};

// One effect slot of an output: its type and the controls that type uses, and
// two buttons that move the whole effect to the neighbouring slot. It polls
// the type (and a delay's sync) and rebuilds its controls when they change.
class FxRow : public Holder,
              public juce::Timer
{
public:
    FxRow (OrvelProcessor& processor, int path, int slot, std::function<void (int, int)> swap);

    void build();
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    OrvelProcessor& processor;
    int path;
    int slot;
    std::function<void (int, int)> swap;
    int lastType = -1;
    bool lastSynced = true;
};
} // namespace OV::UI

#include "plugin/ProcessorHelpers.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OV::Test::runBlock;

TEST (ProcessorCore, IdentityBusesAndTail)
{
    OrvelProcessor p;
    EXPECT_EQ (p.getName(), "Orvel");
    // Every release falls the 80 dB to where a voice ends in twice its time;
    // the tail must not stop before the longest has.
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged != nullptr && param->getName (100).endsWith ("release"))
        {
            EXPECT_GE (p.getTailLengthSeconds(), 2.0 * ranged->getNormalisableRange().end) << param->getName (100);
        }
    }
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ ((int) p.getParameters().size(), OV::numParameters);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set out;
        bool accepted;
    };
    for (const auto& c : { Case { Set::stereo(), true },
                           Case { Set::mono(), true },
                           Case { Set::quadraphonic(), false },
                           Case { Set::create5point1(), false },
                           Case { Set::disabled(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.out.getDescription();
    }
    EXPECT_FALSE (p.checkBusesLayoutSupported ({}));
}

TEST (ProcessorCore, TransportFollowsThePlayHeadAndKeepsTheLastFiniteTempo)
{
    OrvelProcessor p;
    OV::Test::FakePlayHead head;
    p.prepareToPlay (48000.0, 64);

    // No play head: the defaults, stopped.
    runBlock (p, 2, 64);
    EXPECT_EQ (p.settings.bpm, 120.0);
    EXPECT_EQ (p.settings.ppq, 0.0);
    EXPECT_FALSE (p.settings.playing);
    EXPECT_EQ (p.hostBpm.load(), 120.0);

    p.setPlayHead (&head);
    head.set (133.0, 16.5, true);
    runBlock (p, 2, 64);
    EXPECT_EQ (p.settings.bpm, 133.0);
    EXPECT_EQ (p.settings.ppq, 16.5);
    EXPECT_TRUE (p.settings.playing);
    EXPECT_EQ (p.hostBpm.load(), 133.0);

    struct Case
    {
        const char* what;
        juce::Optional<double> bpm, ppq;
        bool playing;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : { Case { "no tempo, no position", {}, {}, true },
                           Case { "tempo NaN", nan, nan, true },
                           Case { "tempo infinite", inf, -inf, false } })
    {
        head.set (c.bpm, c.ppq, c.playing);
        runBlock (p, 2, 64);
        EXPECT_EQ (p.settings.bpm, 133.0) << c.what;
        EXPECT_EQ (p.settings.ppq, 16.5) << c.what;
        EXPECT_EQ (p.settings.playing, c.playing) << c.what;
        EXPECT_EQ (p.hostBpm.load(), 133.0) << c.what;
    }

    // A finite tempo is taken as reported, however slow; a synced quarter-note
    // delay then lasts as long as it does at the 20 BPM floor.
    p.setParam ("A_fx1_sync", 1.0f);
    p.setParam ("A_fx1_stime", 10.0f); // "1/4"
    for (const double bpm : { 0.0, -90.0, 10.0 })
    {
        head.set (bpm, 16.5, true);
        runBlock (p, 2, 64);
        EXPECT_EQ (p.settings.bpm, bpm);
        EXPECT_EQ (p.hostBpm.load(), bpm);
        EXPECT_FLOAT_EQ (p.settings.fx[0][0].time, 3.0f) << bpm;
    }
    head.set (133.0, 16.5, true);
    runBlock (p, 2, 64);
    EXPECT_FLOAT_EQ (p.settings.fx[0][0].time, 60.0f / 133.0f);

    // A play head without a position stops the transport but keeps the place.
    head.clear();
    runBlock (p, 2, 64);
    EXPECT_FALSE (p.settings.playing);
    EXPECT_EQ (p.settings.bpm, 133.0);

    p.setPlayHead (nullptr);
    head.set (90.0, 1.0, true);
    runBlock (p, 2, 64);
    EXPECT_FALSE (p.settings.playing);
    EXPECT_EQ (p.settings.bpm, 133.0);
}

TEST (ProcessorCore, BlockReadsTheParametersIntoTheSnapshot)
{
    OrvelProcessor p;
    p.prepareToPlay (48000.0, 64);
    p.setParam ("master", 0.125f);
    p.setParam ("bend", 12.0f);
    runBlock (p, 2, 64);
    EXPECT_FLOAT_EQ (p.settings.master, 0.125f);
    EXPECT_FLOAT_EQ (p.settings.bend, 12.0f);
}

TEST (ProcessorCore, TimerRetiresRoutingsThatAreNeitherCurrentNorInUse)
{
    OrvelProcessor p;
    p.prepareToPlay (48000.0, 64);
    p.timerCallback();
    ASSERT_EQ (p.numRoutings(), 1);

    // The audio thread takes the routing of this moment.
    runBlock (p, 2, 64);
    const auto* taken = p.getRoutingInUse();
    EXPECT_EQ (taken, p.getCurrentRouting());

    p.layoutChanged();
    p.layoutChanged();
    EXPECT_EQ (p.numRoutings(), 3);
    EXPECT_EQ (p.getRoutingInUse(), taken);

    // The one in use survives; the middle one was never taken and goes.
    p.timerCallback();
    EXPECT_EQ (p.numRoutings(), 2);
    EXPECT_EQ (p.getRoutingInUse(), taken);

    // Once a block has taken the newest, the old one goes too.
    runBlock (p, 2, 64);
    EXPECT_EQ (p.getRoutingInUse(), p.getCurrentRouting());
    p.timerCallback();
    EXPECT_EQ (p.numRoutings(), 1);
}

TEST (ProcessorCore, LayoutChangedPublishesEveryCallAndBroadcasts)
{
    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;

    OrvelProcessor p;
    p.addChangeListener (&counter);
    p.dispatchPendingMessages();
    counter.count = 0;

    // Start from an empty layout: the constructor loads the first factory patch.
    p.layout = OV::Layout();
    const auto* before = p.getCurrentRouting();
    p.placeInstance (0, 2, 3);
    p.layoutChanged();
    const auto* after = p.getCurrentRouting();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before);
    EXPECT_EQ (after->orderCount, 1);
    EXPECT_TRUE (after->slots[0].used);

    // Even an unchanged layout compiles a fresh routing.
    p.layoutChanged();
    EXPECT_NE (p.getCurrentRouting(), after);

    p.dispatchPendingMessages();
    EXPECT_GE (counter.count, 1);
    p.removeChangeListener (&counter);
}

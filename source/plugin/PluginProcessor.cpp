#include "plugin/PluginProcessor.h"

#include "model/Params.h"

#include <cmath>

OrvelProcessor::OrvelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      params (*this, nullptr, "Params", OV::createParameterLayout())
{
    // Every ID the reader asks for comes from the same table as the parameters,
    // so a failed bind means a broken build, not bad input.
    [[maybe_unused]] const bool bound = reader.bind (params);
    jassert (bound);
    layoutChanged();
    loadFactoryBank();
    startTimer (500);
}

OrvelProcessor::~OrvelProcessor()
{
    stopTimer();
}

void OrvelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::ignoreUnused (sampleRate, samplesPerBlock);
}

bool OrvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void OrvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Announce the routing before using it, and only use it once it is seen to be
    // still current: the timer never frees a routing that is current or announced.
    OV::Routing* routing = nullptr;
    do
    {
        routing = currentRouting.load();
        routingInUse.exchange (routing);
    } while (currentRouting.load() != routing);

    const int n = buffer.getNumSamples();

    settings.playing = false;
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            // A broken host tempo would stall or race every synced time, so the
            // last good one stays.
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                settings.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
                settings.ppq = *ppq;
            settings.playing = position->getIsPlaying();
        }
    }
    hostBpm.exchange (settings.bpm);

    reader.read (settings);

    // The engine is not wired in yet: the block stays silent.
    buffer.clear();
    juce::ignoreUnused (routing, n, midi);
}

void OrvelProcessor::layoutChanged()
{
    auto compiled = layout.compile();
    {
        const juce::ScopedLock lock (routingMutex);
        currentRouting.exchange (compiled.get());
        routings.push_back (std::move (compiled));
    }
    sendChangeMessage();
}

void OrvelProcessor::timerCallback()
{
    const juce::ScopedLock lock (routingMutex);
    const auto* current = currentRouting.load();
    const auto* inUse = routingInUse.load();
    routings.erase (std::remove_if (routings.begin(),
                                    routings.end(),
                                    [current, inUse] (const std::unique_ptr<OV::Routing>& r)
                                    { return r.get() != current && r.get() != inUse; }),
                    routings.end());
}

int OrvelProcessor::numRoutings() const
{
    const juce::ScopedLock lock (routingMutex);
    return (int) routings.size();
}

juce::AudioProcessorEditor* OrvelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvelProcessor();
}

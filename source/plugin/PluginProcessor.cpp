#include "plugin/PluginProcessor.h"

#include "plugin/ThreadScopes.h"

#include "ui/PluginEditor.h"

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
    heldReports.reported = std::vector<std::atomic<bool>> ((size_t) getParameters().size());
    for (auto* p : getParameters())
        p->addListener (&heldReports);
    loadFactoryBank();
    hostProgramCount = getNumPrograms();
    // A host reads every value of a new plug-in itself; an announcement still
    // waiting for the message thread would only reach it as a burst of edits.
    {
        const juce::ScopedLock lock (patchLock);
        patchNoticeWanted = false;
        patchNotice.cancelPendingUpdate();
    }
    startTimer (500);
}

OrvelProcessor::~OrvelProcessor()
{
    for (auto* p : getParameters())
        p->removeListener (&heldReports);
    // Waits for an announcement or a switch the message thread may be
    // carrying out right now.
    const juce::ScopedLock lock (patchLock);
    patchNoticeWanted = false;
    patchNotice.cancelPendingUpdate();
    programRequest.cancelPendingUpdate();
    stopTimer();
}

void OrvelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The rate comes from the host or the audio device. One that is not a
    // positive number makes every pitch and coefficient meaningless, and a
    // negative one sends the wave lookup outside its tables, so the previous
    // preparation stays (or, without one, the block stays silent).
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;
    engine.prepare (sampleRate, samplesPerBlock);
    // The mono scratch bounds each engine call, so a host that sends a larger
    // block than it announced (or announces an absurd one) is rendered in
    // pieces instead of overrunning or allocating without bound.
    scratchRight.assign ((size_t) juce::jlimit (512, OV::Engine::maxChunkSize, samplesPerBlock), 0.0f);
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
    const OV::ThreadScope audioBlock (OV::ThreadScope::audioBlock);
    renderBlock (buffer, midi);
    reportHeldValuesAgain();
}

void OrvelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const OV::ThreadScope audioBlock (OV::ThreadScope::audioBlock);
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
    reportHeldValuesAgain();
}

void OrvelProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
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
            // A tempo that is no number would poison every synced time, so the
            // last good one stays. Any finite tempo is taken as reported: the
            // reader and the status line hold it to the range synced times use.
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
                settings.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
                settings.ppq = *ppq;
            settings.playing = position->getIsPlaying();
        }
    }
    hostBpm.exchange (settings.bpm);

    reader.read (settings);

    const int channels = buffer.getNumChannels();
    // Without prepareToPlay the engine has no buffers to render into.
    if (routing == nullptr || scratchRight.empty())
    {
        buffer.clear();
        return;
    }

    float* left = channels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    int pos = 0;
    for (const auto event : midi)
    {
        const int at = juce::jlimit (0, n, event.samplePosition);
        if (at > pos)
        {
            renderSpan (left, right, pos, at, *routing);
            pos = at;
        }
        handleMidi (event.data, event.numBytes, *routing);
    }
    if (pos < n)
        renderSpan (left, right, pos, n, *routing);

    for (int ch = 2; ch < channels; ++ch)
        buffer.clear (ch, 0, n);
}

void OrvelProcessor::renderSpan (float* left, float* right, int from, int to, const OV::Routing& routing)
{
    // A buffer without channels still takes its MIDI (a dropped note-off would
    // hang a note) but has nowhere to render to.
    if (left == nullptr)
        return;

    if (right != nullptr)
    {
        engine.render (left + from, right + from, to - from, settings, routing);
        return;
    }

    const int capacity = (int) scratchRight.size();
    while (from < to)
    {
        const int count = juce::jmin (to - from, capacity);
        auto* l = left + from;
        auto* r = scratchRight.data();
        engine.render (l, r, count, settings, routing);
        for (int i = 0; i < count; ++i)
            l[i] = (l[i] + r[i]) * 0.5f;
        from += count;
    }
}

void OrvelProcessor::handleMidi (const juce::uint8* data, int size, const OV::Routing& routing)
{
    // Raw bytes, not juce::MidiMessage: building one for a long SysEx allocates.
    if (size < 2)
        return;

    const int status = data[0] & 0xf0;
    const int data1 = data[1] & 0x7f;
    const int data2 = size > 2 ? data[2] & 0x7f : 0;
    constexpr float by127 = 1.0f / 127.0f;

    if (status == 0xd0)
    {
        engine.pressure = (float) data1 * by127;
        return;
    }
    if (size < 3)
        return;

    switch (status)
    {
        case 0x90:
            if (data2 != 0)
                engine.noteOn (data1, (float) data2 * by127, settings, routing);
            else
                engine.noteOff (data1);
            break;
        case 0x80:
            engine.noteOff (data1);
            break;
        case 0xb0:
            if (data1 == 120 || data1 == 123)
            {
                // All sound off and all notes off both cut at once, with no release.
                for (auto& voice : engine.voices)
                {
                    voice.active = false;
                    voice.gate = false;
                    voice.note = -1;
                }
            }
            else if (data1 == 1)
            {
                engine.modWheel = (float) data2 * by127;
            }
            break;
        case 0xe0:
            engine.bendSemitones = (float) ((data1 | (data2 << 7)) - 8192) / 8192.0f * settings.bend;
            break;
        case 0xa0:
            engine.pressure = (float) data2 * by127;
            break;
        default:
            break;
    }
}

void OrvelProcessor::layoutChanged()
{
    // The editor copies the layout under this lock whenever the count moves,
    // so it never draws a layout a host thread is halfway through loading.
    const juce::ScopedLock patch (patchLock);
    ++layoutGeneration;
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
    return new OrvelEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvelProcessor();
}

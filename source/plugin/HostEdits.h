#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace Steinberg::Vst
{
class IComponentHandler;
}

namespace OV
{
// The VST3 host's own receiver of edits, as JUCE's VST3 wrapper hands it to
// the processor. The wrapper reports a value to the host only from JUCE's
// message thread, and on Linux that is a thread of the wrapper's own until an
// editor opens, not the host's. A switch the host asks for through the
// controller arrives on the host's UI thread instead, where the host takes
// edits at once; reported there, the new values are with the host when the
// call returns, before any edit or restore the host makes next.
class HostEdits
{
public:
    HostEdits() = default;
    ~HostEdits();

    // Takes the host's object (the wrapper may hand over none, or another
    // one later). Any thread.
    void setHandler (Steinberg::FUnknown* handler);

    // Tells the host every parameter's present value, on the calling thread,
    // without opening a gesture. False, telling nothing, when there is no
    // host object to tell.
    bool tellEveryValue (const juce::Array<juce::AudioProcessorParameter*>& parameters);

private:
    juce::CriticalSection lock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    std::vector<juce::int64> ids;

    JUCE_DECLARE_NON_COPYABLE (HostEdits)
};
} // namespace OV

#include "plugin/HostEdits.h"

// The SDK's own headers, which JUCE's warning flags would flag.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace OV
{
namespace
{
constexpr juce::int64 noHostId = -1;

// The wrapper's name for a parameter on the host's side: the hash of its ID,
// kept positive for hosts that take the sign as a flag (JUCE's default). A
// parameter without an ID has a name only the wrapper knows.
juce::int64 hostIdOf (const juce::AudioProcessorParameter& parameter)
{
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    if (withId == nullptr)
        return noHostId;
    return static_cast<juce::uint32> (withId->paramID.hashCode()) & 0x7fffffffu;
}
} // namespace

HostEdits::~HostEdits()
{
    setHandler (nullptr);
}

void HostEdits::setHandler (Steinberg::FUnknown* unknown)
{
    Steinberg::Vst::IComponentHandler* next = nullptr;
    if (unknown != nullptr
        && unknown->queryInterface (Steinberg::Vst::IComponentHandler_iid, reinterpret_cast<void**> (&next)) != Steinberg::kResultOk)
        next = nullptr;

    const juce::ScopedLock sl (lock);
    if (handler != nullptr)
        handler->release();
    handler = next; // queryInterface has added the reference
}

bool HostEdits::tellEveryValue (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    const juce::ScopedLock sl (lock);
    if (handler == nullptr)
        return false;
    if (ids.size() != (size_t) parameters.size())
    {
        ids.clear();
        for (const auto* p : parameters)
            ids.push_back (hostIdOf (*p));
    }
    for (int i = 0; i < parameters.size(); ++i)
        if (const auto id = ids[(size_t) i]; id != noHostId)
            handler->performEdit ((Steinberg::Vst::ParamID) id, (double) parameters.getUnchecked (i)->getValue());
    return true;
}
} // namespace OV

// Program switches, and keeping a host's switch from undoing a later restore.
//
// JUCE's VST3 wrapper passes a parameter change on to the host at once only
// on what it takes for the message thread. A change made on any other thread
// is held back and sent as an output value of the next audio block, and a
// restore (which runs while the wrapper is setting state) neither sends nor
// replaces the values held back. On Linux the wrapper's message thread is one
// of its own until an editor is open, so a host calls from elsewhere. A
// switch loaded on the host's thread thus left its values waiting for the
// next block; when the host restored a state meanwhile, that block sent the
// old program's values out and the host handed them back over the restore.
//
// So a switch asked for off the message thread changes no parameter there:
// it is carried out on the message thread, where every value goes straight
// to the host, unless a restore comes first and drops it. Until then the
// host reads the new program number and saves the new program's patch.
#include "plugin/PluginProcessor.h"
#include "plugin/SettledValue.h"

namespace
{
// How long a switch asked for off the message thread waits. JUCE's VST3 host
// applies a switch made on another thread from inside its next restore, just
// before handing the state over; the wait keeps the message thread from
// loading and announcing the old program in that gap.
constexpr int switchDelayMs = 200;

// Values announced from the message thread while the host is on another
// thread may sit in the host's queue for a while and reach the plug-in after
// a restore. A restore from another thread that overlaps an announcement, or
// follows one this closely, announces the restored values after it, so they
// are the last the host holds.
constexpr double announcementEchoMs = 100.0;
} // namespace

int OrvelProcessor::getCurrentProgram()
{
    const int pending = pendingProgram.load();
    return pending >= 0 ? pending : currentProgram;
}

void OrvelProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, bank.size()))
        return;
    // JUCE's VST3 wrapper shows a program past the host's list as the last
    // program of that list, and as soon as the host sets its program
    // parameter (every restore does) asks for that one, which would drop the
    // patch just restored. The host cannot tell the two apart either.
    if (hostProgramCount > 0 && getCurrentProgram() >= hostProgramCount && index == hostProgramCount - 1)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        loadProgram (index);
        return;
    }

    const juce::ScopedLock lock (hostStateLock);
    // Edits made before this switch are the old program's: the switch drops them.
    editsWhileSwitching.clear();
    pendingProgram = index;
    pendingSwitch.startTimer (switchDelayMs);
}

void OrvelProcessor::carryOutPendingSwitch()
{
    pendingSwitch.stopTimer();
    // A host call under way on another thread finishes first; the switch
    // then runs, or was dropped by a restore.
    const juce::ScopedTryLock lock (hostStateLock);
    if (! lock.isLocked())
    {
        pendingSwitch.startTimer (switchDelayMs);
        return;
    }
    const int index = pendingProgram.load();
    if (! juce::isPositiveAndBelow (index, bank.size()))
    {
        pendingProgram = -1;
        return;
    }
    loadProgram (index);
    const auto& parameters = getParameters();
    for (size_t i = 0; i < editsWhileSwitching.edited.size(); ++i)
        if (editsWhileSwitching.edited[i].exchange (false))
            parameters[(int) i]->setValueNotifyingHost (editsWhileSwitching.values[i].load());
}

void OrvelProcessor::EditsWhileSwitching::parameterValueChanged (int index, float value)
{
    if (processor.pendingProgram.load() < 0 || ! juce::isPositiveAndBelow (index, (int) edited.size()))
        return;
    values[(size_t) index] = value;
    edited[(size_t) index] = true;
}

void OrvelProcessor::EditsWhileSwitching::applyTo (juce::ValueTree& patch) const
{
    auto paramTree = patch.getChildWithName (processor.params.state.getType());
    if (! paramTree.isValid())
        return;
    const auto& parameters = processor.getParameters();
    for (size_t i = 0; i < edited.size() && i < (size_t) parameters.size(); ++i)
    {
        if (! edited[i].load())
            continue;
        const auto* param = dynamic_cast<const juce::RangedAudioParameter*> (parameters[(int) i]);
        if (param == nullptr)
            continue;
        const auto value = OV::settledValue (*param, param->convertFrom0to1 (values[i].load()));
        auto child = paramTree.getChildWithProperty ("id", param->paramID);
        if (child.isValid())
            child.setProperty ("value", value, nullptr);
    }
}

void OrvelProcessor::EditsWhileSwitching::clear()
{
    for (auto& e : edited)
        e = false;
}

void OrvelProcessor::loadProgram (int index)
{
    const juce::ScopedLock lock (hostStateLock);
    // A switch made here supersedes one still waiting.
    pendingProgram = -1;
    pendingSwitch.stopTimer();
    currentProgram = index;
    loadState (bank.getReference (index));
    notifyPatchChanged();
}

void OrvelProcessor::announceProgram()
{
    // JUCE's VST3 wrapper reports the program number as an edit of its
    // program parameter. Off the message thread it would hold it for the next
    // block, which could send it after a restore and switch programs then.
    // A number past the program list the host was given cannot be shown:
    // the wrapper would round it to the last program and switch to that.
    if (! juce::MessageManager::existsAndIsCurrentThread() || currentProgram >= hostProgramCount)
        return;
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

bool OrvelProcessor::patchNoticeMayBeQueued() const
{
    return patchNoticeRunning.load()
           || juce::Time::getMillisecondCounterHiRes() - lastPatchNotice.load() < announcementEchoMs;
}

void OrvelProcessor::notifyPatchChanged()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        patchNotice.triggerAsyncUpdate();
        return;
    }

    patchNotice.cancelPendingUpdate();
    patchNoticeRunning = true;
    // Every value, not only the changed ones: the host may hold one the patch
    // never had (a toggle it left at 0.3, a step it sent between two steps).
    // Reported rather than set again, which could move a skewed value by a
    // rounding step.
    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
    lastPatchNotice = juce::Time::getMillisecondCounterHiRes();
    patchNoticeRunning = false;
}

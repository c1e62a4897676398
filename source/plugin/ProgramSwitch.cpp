// Program switches, and what the host hears of them.
//
// A switch is loaded on the thread that asks for it, under patchLock, so when
// setCurrentProgram returns the program number, every parameter, the routing
// the next block plays and the state a host saves all agree. Only a switch
// asked for inside an audio block is handed on, to the message thread, which
// loads it as soon as it is free: the audio thread loads nothing and takes no
// lock of ours.
//
// The host learns the new values in one of two ways:
//
// - A VST3 host asks for a switch through its controller, on its own UI
//   thread, and JUCE's wrapper hands the processor the host's receiver of
//   edits. The new values are told to it there, before the call returns
//   (HostEdits), so whatever the host does next (an edit, a restore, reading
//   the state) comes after them.
//
// - Otherwise a switch made off the message thread is announced from there,
//   so a host that plays no audio sees it too. JUCE's host keeps what the
//   plug-in announces while it is busy on another thread and hands it back to
//   the plug-in later, when a restore may have begun meanwhile. So a restore
//   cancels an announcement still waiting, an announcement and a restore
//   never overlap (both run under patchLock), and a restore that follows such
//   an announcement has the restored values told again.
//
// Either way a value changed off the message thread is also held by JUCE's
// wrapper and sent as an output of the next audio block, after that block has
// taken the host's own edits; a restore neither sends nor replaces it, and
// the host hands it back to the plug-in over whatever came later. So at the
// end of every block the parameters a whole-patch change reported off the
// message thread since the block before are reported again, from the audio
// thread, with the values they have now.
#include "plugin/PluginProcessor.h"
#include "plugin/ThreadScopes.h"

namespace OV
{
namespace
{
thread_local bool activeScopes[ThreadScope::numKinds] {};
} // namespace

ThreadScope::ThreadScope (Kind k) noexcept : kind (k), outer (activeScopes[k])
{
    activeScopes[kind] = true;
}

ThreadScope::~ThreadScope()
{
    activeScopes[kind] = outer;
}

bool ThreadScope::isActive (Kind k) noexcept
{
    return activeScopes[k];
}
} // namespace OV

int OrvelProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void OrvelProcessor::setCurrentProgram (int index)
{
    if (OV::ThreadScope::isActive (OV::ThreadScope::audioBlock))
    {
        // Checked against the bank on the message thread, which owns it.
        requestedProgram = index;
        programRequest.triggerAsyncUpdate();
        return;
    }

    bool announceLater = false;
    {
        const juce::ScopedLock lock (patchLock);
        if (! juce::isPositiveAndBelow (index, bank.size()))
            return;
        // JUCE's VST3 wrapper shows a program past the host's list as the last
        // program of that list, and as soon as the host sets its program
        // parameter (every restore does) asks for that one, which would drop
        // the patch just restored. The host cannot tell the two apart either.
        if (hostProgramCount > 0 && currentProgram.load() >= hostProgramCount && index == hostProgramCount - 1)
            return;
        loadProgram (index);
        // A VST3 host asks through its controller, on its own UI thread, which
        // is where it takes edits at once: told here, the host holds the new
        // values before it makes its next call, whatever that is.
        if (patchNoticeWanted && hostEdits.tellEveryValue (getParameters()))
            patchNoticeWanted = false;
        announceLater = patchNoticeWanted;
    }
    // Only once the lock is free: a host that goes on to restore a state
    // straight away (JUCE's does so for a switch it was asked for on another
    // thread) takes the lock back before the message thread can announce.
    if (announceLater)
        patchNotice.triggerAsyncUpdate();
}

void OrvelProcessor::loadRequestedProgram()
{
    const juce::ScopedLock lock (patchLock);
    if (const int index = requestedProgram.exchange (-1); index >= 0)
        setCurrentProgram (index);
}

void OrvelProcessor::loadProgram (int index)
{
    const juce::ScopedLock lock (patchLock);
    // This load is later than any switch asked for inside a block before it.
    requestedProgram = -1;
    currentProgram = index;
    loadState (bank.getReference (index));
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyPatchChanged();
    else
        patchNoticeWanted = true; // announced once the caller lets go of the lock
}

void OrvelProcessor::announceProgram()
{
    // JUCE's VST3 wrapper reports the program number as an edit of its
    // program parameter. Off the message thread it would hold it for the next
    // block, which could send it after a restore and switch programs then.
    // A number past the program list the host was given cannot be shown:
    // the wrapper would round it to the last program and switch to that.
    if (! juce::MessageManager::existsAndIsCurrentThread() || currentProgram.load() >= hostProgramCount)
        return;
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void OrvelProcessor::notifyPatchChanged()
{
    const juce::ScopedLock lock (patchLock);
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        patchNoticeWanted = false;
        patchNotice.cancelPendingUpdate();
        reportEveryValue();
        return;
    }
    patchNoticeWanted = true;
    patchNotice.triggerAsyncUpdate();
}

void OrvelProcessor::announceWantedPatch()
{
    // Waits for a host call under way on another thread; a restore among
    // them has cleared the wish.
    const juce::ScopedLock lock (patchLock);
    if (! patchNoticeWanted)
        return;
    patchNoticeWanted = false;
    reportEveryValue();
    announcedForAnotherThread = true;
}

void OrvelProcessor::reportEveryValue()
{
    // Every value, not only the changed ones: the host may hold one the patch
    // never had (a toggle it left at 0.3, a step it sent between two steps).
    // Reported rather than set again, which could move a skewed value by a
    // rounding step.
    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

void OrvelProcessor::HeldReports::parameterValueChanged (int index, float)
{
    if (! OV::ThreadScope::isActive (OV::ThreadScope::patchChange) || juce::MessageManager::existsAndIsCurrentThread()
        || ! juce::isPositiveAndBelow (index, (int) reported.size()))
        return;
    reported[(size_t) index] = true;
    any = true;
}

void OrvelProcessor::reportHeldValuesAgain()
{
    const bool everyValue = reportEveryValueAgain.exchange (false);
    if (! heldReports.any.exchange (false) && ! everyValue)
        return;
    // Only to the wrapper: the editor heard these values when they changed,
    // and its controls would post messages from the audio thread.
    const auto& parameters = getParameters();
    for (size_t i = 0; i < heldReports.reported.size(); ++i)
        if (heldReports.reported[i].exchange (false) || everyValue)
            sendParamChangeMessageToListeners ((int) i, parameters[(int) i]->getValue());
}

// Program switches, and what the host hears of them.
//
// A switch is loaded on the thread that asks for it, under patchLock, so when
// setCurrentProgram returns the program number, every parameter, the routing
// the next block plays and the state a host saves all agree. Only a switch
// asked for inside an audio block is handed on, to the message thread, which
// loads it as soon as it is free: the audio thread loads nothing and takes no
// lock of ours.
//
// The host learns the new values in two ways, both through JUCE's VST3
// wrapper. A value changed on another thread than the message thread is held
// by the wrapper and sent as an output of the next audio block. And a whole
// patch loaded off the message thread is announced from there as well, so a
// host that plays no audio sees it too. Two things the wrapper does shape
// the rest:
//
// - The wrapper sends what it holds after the block has taken the host's own
//   edits, and a restore neither sends nor replaces it; the host hands such
//   a value back to the plug-in, over the host's edit or the restored value.
//   So at the end of every block the parameters a whole-patch change of ours
//   reported off the message thread since the block before are reported
//   again, from the audio thread, with the values they have now.
//
// - JUCE's host carries out a switch asked for on another thread at the
//   start of its next restore, and what the plug-in announces from the
//   message thread during or after that restore comes back to it later, over
//   the restored values. So a restore cancels an announcement still waiting,
//   and an announcement and a restore never overlap: both run under
//   patchLock. An announcement can still reach JUCE's host in the moment
//   between the start of its restore and the plug-in's, which JUCE's host
//   keeps and hands on after the restore; so a restore that follows such an
//   announcement has the restored values told again, from the message
//   thread and from the next block, to take their place.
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
    const auto& parameters = getParameters();
    for (size_t i = 0; i < heldReports.reported.size(); ++i)
        if (heldReports.reported[i].exchange (false) || everyValue)
            parameters[(int) i]->sendValueChangedMessageToListeners (parameters[(int) i]->getValue());
}

#pragma once

#include "engine/Engine.h"
#include "plugin/HostEdits.h"
#include "model/Layout.h"
#include "model/ParamReader.h"
#include "model/Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The synthesizer as a host or the standalone shell sees it. Owns every piece of
// state; the audio thread touches only the engine, the snapshot and the routing
// pointers, and never locks.
class OrvelProcessor : public juce::AudioProcessor,
                       // JUCE 7 finds the extensions by their base class (JUCE 8 asks
                       // the processor for them instead).
                       public juce::VST3ClientExtensions,
                       public juce::ChangeBroadcaster,
                       public juce::Timer
{
public:
    OrvelProcessor();
    ~OrvelProcessor() override;

    const juce::String getName() const override { return "Orvel"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // Silence, as JUCE gives it; the block still reports again what a
    // whole-patch change left held (see ProgramSwitch.cpp), or the wrapper
    // would send those values as they were before.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    // How long a note can still sound after its note-off. The longest amplitude
    // release (10 s) takes 20 s to fall to the -80 dB where a voice ends, and the
    // largest reverb (6 s to -60 dB) needs 8 s more to fall that far. A delay
    // near its highest feedback repeats for minutes; waiting for that would keep
    // a host rendering near silence long after every note.
    double getTailLengthSeconds() const override { return 30.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    // Loads the program before it returns, on whichever thread the host calls
    // from, except inside an audio block: there the switch is only handed on,
    // to be loaded on the message thread at once (see ProgramSwitch.cpp).
    void setCurrentProgram (int index) override;
    void setIComponentHandler (Steinberg::FUnknown* handler) override { hostEdits.setHandler (handler); }
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Frees every compiled routing that is neither current nor in use.
    void timerCallback() override;

    // Compiles the layout and hands it to the audio thread. Call once after any
    // run of layout edits; nothing else publishes them.
    void layoutChanged();

    //==============================================================================
    // Parameter access and layout operations

    // Values are in the parameter's own units (a choice's index, 0 or 1 for a
    // toggle); out-of-range values are clamped, unknown IDs ignored or read as 0.
    void setParam (const juce::String& id, float value);
    float getParam (const juce::String& id) const;

    // Each returns the slot or definition it filled, or -1 (false) when the cell
    // is taken, a slot is full or an argument is out of range. None publishes.
    int placeInstance (int def, int col, int row);
    int connect (int from, int to);
    int addDefinition();
    bool unlinkInstance (int slot);
    bool setInstanceDef (int slot, int def);
    void resetParameters();

    //==============================================================================
    // Patch state

    juce::ValueTree saveState() const;
    // Makes a patch current. Only the values that change reach the host, so a
    // whole-patch change is followed by notifyPatchChanged; a host restoring
    // its state needs none, as it reads every value back afterwards.
    void loadState (const juce::ValueTree& tree);

    // Counts the patches loadState has made current. An editor gesture begun
    // on one patch (a wire pulled, a pad drag) checks it, so it never lands on
    // the patch that replaced it meanwhile. Hosts may switch from any thread.
    std::atomic<int> patchLoads { 0 };
    // Counts the changes of the layout (each layoutChanged, and a rename the
    // editor makes); changed under patchLock. The editor takes its copy of
    // the layout again when it moves.
    std::atomic<int> layoutGeneration { 0 };

    // Tells the host every parameter's value after a change of the whole patch
    // (a program switch, a patch or bank load, an undo, a random patch), so it
    // stops showing, automating and saving the previous patch's values. JUCE's
    // VST3 wrapper passes each value on as an edit; no gesture is opened around
    // them, so a host does not take them for the player moving controls. Called
    // off the message thread, it is carried out there as soon as that thread
    // is free, unless a host restore comes first (see ProgramSwitch.cpp).
    void notifyPatchChanged();

    //==============================================================================
    // Patch bank, programs and patch and bank files

    // The largest bank, in patches and in bytes of its file as Orvel writes
    // it (a patch file is held to the same bytes). A bank over either cannot
    // be saved, added to or loaded, so every bank Orvel writes loads again, in
    // a fraction of a second. A file is measured as Orvel would write it back,
    // so one that loads also saves: text written otherwise (other line ends,
    // characters Orvel writes as references) can take more room written back.
    static constexpr int maxBankPatches = 128;
    static constexpr juce::int64 maxBankBytes = 8 * 1024 * 1024;

    // Why a patch or bank file was refused, or none when it was taken.
    enum class FileProblem
    {
        none,
        unreadable,     // no such file, a folder, or the system would not read it
        empty,
        tooLarge,       // over maxBankBytes, as it is or as Orvel would write it
        notUtf8,        // bytes that are not UTF-8 text: Latin-1, UTF-16, a zero byte
        notXml,         // not XML, or XML Orvel does not read (see XmlText.h)
        notPatch,       // its root is not a patch
        notBank,        // its root is not a bank
        noPatches,      // a bank that holds no patch
        tooManyPatches, // a bank of more than maxBankPatches
        notWritten      // the file system refused the save
    };

    // Name of a program: the live name for the current one, else the stored
    // layout's name ("Untitled" without one); "" out of range.
    juce::String patchName (int index) const;
    // Switches programs, storing the edits of the current one first. The
    // current program chosen again changes nothing: the live patch already
    // is that program, edits and all, and stays so.
    void selectPatch (int index);
    void storeCurrentPatch();
    // Does nothing when the bank already holds maxBankPatches.
    void addPatchCopy();
    // False, changing nothing, when the bank would become empty.
    bool removeCurrentPatch();
    void notifyBankChanged();
    void loadFactoryBank();
    // The "Orvel" patches of a bank file (empty when it is not a bank), and
    // its name; the name is untouched when the file cannot be parsed.
    juce::Array<juce::ValueTree> readBank (const juce::File& file, juce::String& name) const;
    // Each changes nothing when the file cannot be used and says why; the
    // savers also refuse what they would write over the bounds above.
    FileProblem tryLoadBankFile (const juce::File& file);
    FileProblem trySaveBankFile (const juce::File& file);
    FileProblem tryLoadPatchFile (const juce::File& file);
    FileProblem trySavePatchFile (const juce::File& file);
    // The same, true when the file was taken.
    bool loadBankFile (const juce::File& file) { return tryLoadBankFile (file) == FileProblem::none; }
    bool saveBankFile (const juce::File& file) { return trySaveBankFile (file) == FileProblem::none; }
    bool loadPatchFile (const juce::File& file) { return tryLoadPatchFile (file) == FileProblem::none; }
    bool savePatchFile (const juce::File& file) { return trySavePatchFile (file) == FileProblem::none; }
    // Saves the live patch on the randomiser's undo list, with its program.
    void pushRandomUndo();
    // Puts the newest saved patch back in the program it was saved from,
    // stepping there first as the patch buttons do, so the edits of the
    // program left behind are kept and no other program is written over.
    // Entries whose program or bank is gone are dropped; false when none is
    // left.
    bool undoRandom();
    // How many saved patches undoRandom can still put back.
    int randomUndoCount() const;
    // Where patch and bank files go by default: "Orvel" in the user's Documents.
    static juce::File userFolder();
    // The name a file gives a patch or bank: its name without the extension
    // and without the spaces typed round it.
    static juce::String nameOf (const juce::File& file);

    //==============================================================================
    // Offline audition

    struct AuditionResult
    {
        float rms = 0.0f;        // of the mono mix (left + right) / 2
        float peak = 0.0f;       // largest absolute left or right sample
        float dcOffset = 0.0f;   // absolute mean of the mono mix
        float brightness = 0.0f; // RMS frequency of the mono mix in Hz
        bool finite = true;      // false once a sample was infinite or NaN
    };

    // Plays the current parameters and layout offline on a private engine at
    // 44100 Hz (whatever the host runs at): every note at velocity 0.8, released
    // after holdSeconds, rendered tailSeconds further. Message thread; leaves the
    // processor and its voices untouched.
    AuditionResult audition (const juce::Array<int>& notes, double holdSeconds, double tailSeconds) const;

    // Seeds the audition engine's random source (the LFOs' random shapes), so a
    // whole randomiser run can be reproduced; empty seeds it from the system.
    std::optional<juce::int64> auditionSeed;

    //==============================================================================
    // For inspection on the message thread: the list of compiled routings and
    // the two the audio thread may read. Any layoutChanged or timer tick moves them.
    int numRoutings() const;
    const OV::Routing* getCurrentRouting() const noexcept { return currentRouting.load(); }
    const OV::Routing* getRoutingInUse() const noexcept { return routingInUse.load(); }

    juce::AudioProcessorValueTreeState params;
    OV::ParamReader reader;
    OV::Settings settings;
    OV::Engine engine;
    OV::Layout layout;

    // Held by everything that reads or changes the bank, the live patch as a
    // whole or the current program outside the audio thread: the host's
    // program and state calls from any thread, the editor's patch and bank
    // commands and a randomiser run. Re-entrant; the audio thread never takes it.
    // Declared before everything that takes it on another thread.
    juce::CriticalSection patchLock;

private:
    // The audio block itself: the snapshot, the MIDI and the engine.
    void renderBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&);
    // Renders [from, to) of the block; a mono output gets the mean of the two
    // engine channels, rendered through the scratch channel in bounded pieces.
    void renderSpan (float* left, float* right, int from, int to, const OV::Routing& routing);
    void handleMidi (const juce::uint8* data, int size, const OV::Routing& routing);

    std::vector<std::unique_ptr<OV::Routing>> routings;
    std::atomic<OV::Routing*> currentRouting { nullptr };
    std::atomic<OV::Routing*> routingInUse { nullptr };
    juce::CriticalSection routingMutex;

    // Puts every toggle and choice exactly on the step its value stands for. A
    // toggle keeps whatever value a host sends it, and a restore skips a
    // parameter whose value already rounds to the stored one, so without this a
    // host would go on showing and saving a toggle at 0.3.
    void snapDiscreteParameters();

    //==============================================================================
    // Program switches and what the host hears of them (ProgramSwitch.cpp)

    // Makes a bank entry the live patch and tells the host its values; every
    // switch comes down to this. Under patchLock.
    void loadProgram (int index);
    // Tells the host the current program number after the plug-in changed it
    // itself (the editor's patch commands). Does nothing off the message thread.
    void announceProgram();
    // Reports every parameter's value to the host; message thread, under patchLock.
    void reportEveryValue();
    // The announcement notifyPatchChanged leaves to the message thread, if no
    // restore has cancelled it meanwhile.
    void announceWantedPatch();
    // A switch a host asked for inside an audio block, carried out on the
    // message thread.
    void loadRequestedProgram();
    // Called at the end of every audio block (see HeldReports).
    void reportHeldValuesAgain();

    struct PatchNotice : juce::AsyncUpdater
    {
        explicit PatchNotice (OrvelProcessor& p) : processor (p) {}
        void handleAsyncUpdate() override { processor.announceWantedPatch(); }
        OrvelProcessor& processor;
    };
    PatchNotice patchNotice { *this };
    // Where a switch asked for on a host's own thread is told at once.
    OV::HostEdits hostEdits;
    // Set, under patchLock, when a whole-patch change made off the message
    // thread waits to be announced; a restore clears it.
    bool patchNoticeWanted = false;

    struct ProgramRequest : juce::AsyncUpdater
    {
        explicit ProgramRequest (OrvelProcessor& p) : processor (p) {}
        void handleAsyncUpdate() override { processor.loadRequestedProgram(); }
        OrvelProcessor& processor;
    };
    ProgramRequest programRequest { *this };
    // The program asked for inside an audio block, -1 for none. Any later
    // whole-patch load (a switch, a restore) drops it.
    std::atomic<int> requestedProgram { -1 };

    // The parameters a whole-patch change reported on another thread than
    // the message thread since the last audio block. JUCE's VST3 wrapper
    // holds such a report and sends it as an output of the next block, after
    // that block has taken the host's own edits, and a restore neither sends
    // nor replaces it; the host then hands the value back to the plug-in over
    // whatever came later. So each block reports these again, with the values
    // they have by then. Lock-free: reports arrive on any thread.
    struct HeldReports : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float) override;
        void parameterGestureChanged (int, bool) override {}
        std::vector<std::atomic<bool>> reported;
        std::atomic<bool> any { false };
    };
    HeldReports heldReports;
    // JUCE's host keeps what the message thread announces while the host is
    // busy on another thread, and hands it to the plug-in later, when a
    // restore may have begun meanwhile. So a restore after such an
    // announcement has every value told again: from the message thread, and
    // from the next block, whose report replaces what the host keeps.
    bool announcedForAnotherThread = false; // under patchLock
    std::atomic<bool> reportEveryValueAgain { false };

    // How many programs the host's program list was built with: JUCE's VST3
    // wrapper takes the count once, when the host loads the plug-in.
    int hostProgramCount = 0;

public:
    juce::Array<juce::ValueTree> bank;
    juce::String bankName;
    juce::String bankFile;
    std::atomic<double> hostBpm { 120.0 };
    // Read by the host from any thread; changed under patchLock.
    std::atomic<int> currentProgram { 0 };

private:
    // The right channel for a mono output; sized in prepareToPlay.
    std::vector<float> scratchRight;

    //==============================================================================
    // Private members of the patch bank

    // The bank as its file (or the factory) holds it, sharing the trees of the
    // entries nobody has stored over since. Entries are only ever replaced,
    // never edited in place, so a shared tree is an unchanged one.
    juce::Array<juce::ValueTree> bankSource;
    // A bank file as readBank finds it: its patches, its name (when it was
    // parsed at all) and why it cannot be used, if it cannot.
    struct BankRead
    {
        juce::Array<juce::ValueTree> patches;
        std::optional<juce::String> name;
        FileProblem problem = FileProblem::none;
    };
    BankRead readBankFile (const juce::File& file) const;
    // Whether two patch trees load as the same patch: the same value for every
    // parameter and the same layout. A tree in memory holds its numbers as
    // doubles, the same tree read back from a file or a host state as the text
    // they were written as, which juce::ValueTree::isEquivalentTo tells apart.
    bool loadsAlike (const juce::ValueTree& a, const juce::ValueTree& b) const;
    void setBank (juce::Array<juce::ValueTree> patches, const juce::String& name, const juce::String& file);
    // The bank's differences from its source, as a child of the host state
    // (invalid when there are none), and the reverse: the bank rebuilt from its
    // source and the edits a host state holds, if any.
    juce::ValueTree bankEdits() const;
    void applyBankEdits (const juce::ValueTree& hostState);

    // A host state's bank file that could not be read when the state was
    // restored (a drive not mounted, say), with the program and the edits the
    // state held for it. The factory bank stands in meanwhile, and every state
    // saved until the player loads another bank carries these on as they came,
    // so a restore once the file is back finds its edits.
    struct AbsentBank
    {
        juce::String file;
        juce::var program;
        juce::ValueTree edits;
    };
    std::optional<AbsentBank> absentBank;

    //==============================================================================
    // Private members of the undo list

    // A patch saved before a random patch or variation, with the program it
    // was and the bank that program belonged to (a bankSerial).
    struct RandomUndo
    {
        juce::ValueTree patch;
        int program = 0;
        int bank = 0;
    };
    // Oldest first.
    std::vector<RandomUndo> randomHistory;
    // Tells the banks the processor has held apart: it moves on whenever the
    // bank is replaced by another (a bank file, the factory bank, a host
    // restore that brings other patches), not when the bank is saved or its
    // programs are edited. A host restores from a thread of its own.
    std::atomic<int> bankSerial { 0 };
    bool canUndo (const RandomUndo& entry) const;
    // Keeps the entries of the programs at `from` and after on their patches
    // when patches are inserted (by > 0) or removed (by < 0) before them.
    void moveRandomUndo (int from, int by);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelProcessor)
};

/*
 * Builds the randomiser menu and the patch menu of the top bar and acts on their choices. Each
 * menu opens through showMenu with a SafePointer, so an answer that arrives after the bar is gone
 * is dropped. Otherwise the chosen ID is decoded by range in randomMenuChosen or patchMenuChosen.
 * Reads of the bank and current program take the processor's patchLock, since a host may change
 * them from its own thread. Commands that throw patches away go through confirmThen, which checks
 * the bank again under that lock once the question is answered; loads, selections and confirmed
 * bank commands end in selectNone.
 */
#include "ui/TopBar.h"

#include "plugin/PluginProcessor.h"
#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
namespace
{
    // The ID ranges must stay apart: characters from 1, variations from 100, sections at 200 plus
    // their mask, undo at 300. randomMenuChosen tests undo first, so a section whose 200 + mask
    // reached 300 would act as undo.
    constexpr int undoId = 300;
    constexpr int firstCharacterId = 1;
    constexpr int firstVariationId = 100;
    constexpr int sectionsBaseId = 200;

    // One item of the sections submenu. Its mask becomes `parts` when the item is chosen, and
    // added to sectionsBaseId it is the item's ID.
    struct SectionItem
    {
        int mask;
        const char* text;
    };

    constexpr SectionItem sectionItems[] {
        { Randomise::sectionOperators, "Operators and routing" },
        { Randomise::sectionPaths, "Output paths" },
        { Randomise::sectionEffects, "Effects" },
        { Randomise::sectionRing, "Ring mod" },
        { Randomise::sectionMorph, "Morph path" },
    };

    // The index of each name is the doubling step passed to variationAmount, so the order sets the
    // amounts.
    const char* const variationNames[] { "Subtle", "Medium", "Wild" };

    // Doubles each step from 0.15: Subtle 0.15, Medium 0.3, Wild 0.6. The default amount of 0.3
    // therefore ticks Medium once vary is on.
    float variationAmount (int index)
    {
        return 0.15f * std::pow (2.0f, (float) index);
    }

    // Index 0 and any value out of range read "Any"; 1 up to the profile count map to
    // profiles[character - 1], so a character number is one more than its profile's position.
    juce::String characterName (int character)
    {
        const auto& profiles = Randomise::profiles();
        if (character < 1 || character > (int) profiles.size())
            return "Any";
        return profiles[(size_t) character - 1].name;
    }
} // namespace

juce::PopupMenu TopBar::randomMenu() const
{
    // A character is ticked only for whole-patch runs; after a variation or a sections run, no
    // character shows a tick.
    const bool whole = ! vary && parts == Randomise::wholePatch;
    juce::PopupMenu menu;
    menu.addSectionHeader ("New patch");
    // One more than the profiles, for "Any" at index 0.
    const int numCharacters = (int) Randomise::profiles().size() + 1;
    for (int c = 0; c < numCharacters; ++c)
        menu.addItem (firstCharacterId + c, characterName (c), true, whole && character == c);

    menu.addSectionHeader ("Vary this patch");
    // The stored float is matched within 0.01 rather than exactly, since both sides come from pow.
    for (int v = 0; v < (int) std::size (variationNames); ++v)
        menu.addItem (firstVariationId + v, variationNames[v], true, vary && std::abs (amount - variationAmount (v)) < 0.01f);

    juce::PopupMenu sections;
    for (const auto& item : sectionItems)
        sections.addItem (sectionsBaseId + item.mask, item.text, true, ! vary && parts == item.mask);
    // The submenu keeps the current character, so its title names it, as in "New any parts only".
    menu.addSubMenu ("New " + characterName (character).toLowerCase() + " parts only", sections);

    menu.addSeparator();
    const int undoCount = state.processor.randomUndoCount();
    // Disabled at zero; otherwise the label carries the count, as in "Undo (3)".
    menu.addItem (undoId, undoCount > 0 ? "Undo (" + juce::String (undoCount) + ")" : juce::String ("Undo"), undoCount > 0, false);
    return menu;
}

void TopBar::showRandomMenu()
{
    juce::Component::SafePointer<TopBar> safe (this);
    // The callback may come after the bar is destroyed; the SafePointer then turns it into
    // nothing.
    showMenu (randomMenu(), randomiseButton, [safe] (int id)
              {
                  if (safe != nullptr)
                      safe->randomMenuChosen (id);
              });
}

void TopBar::randomMenuChosen (int id)
{
    // Undo runs under patchLock, and the bar repaints whether or not anything was undone.
    if (id == undoId)
    {
        const juce::ScopedLock lock (state.processor.patchLock);
        if (state.processor.undoRandom())
            selectNone();
        repaint();
        return;
    }

    // Only the IDs the menu holds do anything; a dismissed menu gives 0.
    const int numCharacters = (int) Randomise::profiles().size() + 1;
    const auto section = std::find_if (std::begin (sectionItems), std::end (sectionItems),
                                       [id] (const SectionItem& item) { return sectionsBaseId + item.mask == id; });
    // Only a character clears vary and resets parts to the whole patch. A variation keeps the
    // character and parts, and a section keeps the character.
    if (id >= firstCharacterId && id < firstCharacterId + numCharacters)
    {
        vary = false;
        character = (Randomise::Character) (id - firstCharacterId);
        parts = Randomise::wholePatch;
    }
    else if (id >= firstVariationId && id < firstVariationId + (int) std::size (variationNames))
    {
        vary = true;
        amount = variationAmount (id - firstVariationId);
    }
    else if (section != std::end (sectionItems))
    {
        vary = false;
        parts = section->mask;
    }
    else
    {
        return;
    }
    // Every accepted choice starts a run at once with the new settings.
    randomise();
}

int TopBar::firstListedPatch() const
{
    const auto& p = state.processor;
    // patchMenu calls this while it already holds patchLock; the nested ScopedLock relies on the
    // critical section being re-entrant.
    const juce::ScopedLock lock (p.patchLock);
    const int n = p.bank.size();
    if (n <= maxListedPatches)
        return 0;
    // Centres a 500-patch window on the current program, clamped to the bank's ends. With 1200
    // patches and program 900 it starts at 650; with program 1100, the start 850 is clamped to
    // 700, listing 700 to 1199.
    return std::clamp (p.currentProgram - maxListedPatches / 2, 0, n - maxListedPatches);
}

juce::Array<juce::File> TopBar::userPatchFiles()
{
    // Lists only the folder's top level and only *.orvel files, in the order the iterator returns
    // them.
    juce::Array<juce::File> files;
    const auto folder = OrvelProcessor::userFolder();
    // A missing folder gives an empty list, and the menu then has no "Your patches" section.
    if (! folder.isDirectory())
        return files;
    // Stops early, so a folder of many files cannot stall the menu.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.orvel", juce::File::findFiles))
    {
        if (files.size() >= maxListedFiles)
            break;
        files.add (entry.getFile());
    }
    return files;
}

juce::PopupMenu TopBar::patchMenu (const juce::Array<juce::File>& files) const
{
    auto& p = state.processor;
    // A host may switch programs or restore a bank from its own thread.
    const juce::ScopedLock lock (p.patchLock);
    juce::PopupMenu menu;
    menu.addSectionHeader ("Bank: " + p.bankName);
    const int first = firstListedPatch();
    // Menu IDs run from 1 for the first listed patch, while the labels show 1-based bank numbers.
    // With the window at 650, ID 1 reads "651" and selects patch 650.
    const int last = std::min (p.bank.size(), first + maxListedPatches);
    for (int i = first; i < last; ++i)
        menu.addItem (i - first + 1, juce::String (i + 1) + "   " + p.patchName (i), true, i == p.currentProgram);

    // Limits the count again, so a longer list passed in still shows only 500 files.
    const int numFiles = std::min (files.size(), maxListedFiles);
    if (numFiles > 0)
    {
        menu.addSectionHeader ("Your patches");
        for (int k = 0; k < numFiles; ++k)
            menu.addItem (firstFileId + k, OrvelProcessor::nameOf (files.getReference (k)));
    }

    menu.addSeparator();
    // A copy is offered only while the bank is under maxBankPatches, and removal only when at
    // least one patch would remain.
    menu.addItem (addCopyId, "Add a copy of this patch to the bank", p.bank.size() < OrvelProcessor::maxBankPatches);
    menu.addItem (removePatchId, "Remove this patch from the bank", p.bank.size() >= 2);
    menu.addItem (factoryBankId, "Go back to the factory bank");
    return menu;
}

void TopBar::showPatchMenu()
{
    juce::Component::SafePointer<TopBar> safe (this);
    // The file list and first index are captured as the menu opens, so the chosen ID is decoded
    // against exactly what was shown, even if the folder changes meanwhile.
    const auto files = userPatchFiles();
    const int first = firstListedPatch();
    showMenu (patchMenu (files), patchButton, [safe, files, first] (int id)
              {
                  if (safe != nullptr)
                      safe->patchMenuChosen (id, files, first);
              });
}

void TopBar::patchMenuChosen (int id, const juce::Array<juce::File>& files, int firstListed)
{
    auto& p = state.processor;
    const int numFiles = std::min (files.size(), maxListedFiles);
    // The menu's items move up as patches go, so these two are easy to hit by
    // mistake, and each throws away patches: ask first.
    if (id == factoryBankId || id == removePatchId)
    {
        juce::String bankName;
        int patches = 0;
        {
            // A host may restore another bank from its own thread; the
            // question is asked once the lock is free again.
            const juce::ScopedLock lock (p.patchLock);
            bankName = p.bankName;
            patches = p.bank.size();
        }
        // Removal is asked about only when the bank, as just read, had two or more patches.
        if (id == factoryBankId)
            confirmThen ("Go back to the factory bank",
                         "Every patch of the bank \"" + bankName + "\", with your edits, is replaced by the factory patches.",
                         "Go back", [] (OrvelProcessor& processor) { processor.loadFactoryBank(); });
        else if (patches >= 2)
            confirmThen ("Remove this patch from the bank",
                         "\"" + state.layout().name + "\" is removed from the bank \"" + bankName + "\", with your edits.", "Remove",
                         [] (OrvelProcessor& processor) { processor.removeCurrentPatch(); });
        return;
    }
    // File IDs count from firstFileId over the captured list.
    if (id >= firstFileId && id < firstFileId + numFiles)
    {
        // The load takes the lock itself; a refusal is shown without it.
        if (loadPatchFile (files.getReference (id - firstFileId)))
            selectNone();
        return;
    }
    {
        // A host may switch programs or restore a bank from its own thread.
        const juce::ScopedLock lock (p.patchLock);
        // IDs 1 to maxListedPatches map back through the captured firstListed. Any other ID,
        // including 0 from a dismissed menu, returns without deselecting.
        if (id == addCopyId)
            p.addPatchCopy();
        else if (id >= 1 && id <= maxListedPatches)
            p.selectPatch (firstListed + id - 1);
        else
            return; // dismissed, or no item of this menu
    }
    selectNone();
}

void TopBar::confirmThen (const juce::String& title, const juce::String& message, const juce::String& action,
                          std::function<void (OrvelProcessor&)> command)
{
    juce::Component::SafePointer<TopBar> safe (this);
    // Keeps the current program and bank size at the moment of asking; if either has changed by
    // the time of the answer, the answer does nothing. For example, asked at program 4 of 12, a
    // confirm given after the host moved to 5, or after the bank dropped to 11, is dropped.
    int asked = 0, size = 0;
    {
        const juce::ScopedLock lock (state.processor.patchLock);
        asked = state.processor.getCurrentProgram();
        size = state.processor.bank.size();
    }
    askToConfirm (title, message, action, [safe, asked, size, command] (bool confirmed)
                  {
                      if (! confirmed || safe == nullptr)
                          return;
                      auto& p = safe->state.processor;
                      const juce::ScopedLock lock (p.patchLock);
                      if (p.getCurrentProgram() != asked || p.bank.size() != size)
                          return;
                      command (p);
                      // The command and the deselection both run with patchLock held.
                      safe->selectNone();
                  });
}
} // namespace OV::UI

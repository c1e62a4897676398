#include "ui/TopBar.h"

#include "plugin/PluginProcessor.h"
#include "ui/Theme.h"

namespace OV::UI
{
juce::String fileNameFor (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name).removeCharacters ("/\\");
    while (legal.contains (".."))
        legal = legal.replace ("..", ".");
    // A leading dot hides the file; trailing dots and spaces vanish on some systems.
    legal = legal.trimCharactersAtStart (". ").trimCharactersAtEnd (". ");
    return legal.isEmpty() ? juce::String ("Untitled") : legal;
}

namespace
{
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::warnAboutOverwriting;
    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The file a save writes for the dialog's answer: the extension forced, and
    // the name without the spaces typed round it, as the patch or bank it names.
    juce::File fileToWrite (const juce::File& chosen, const char* extension)
    {
        const auto name = OrvelProcessor::nameOf (chosen);
        return (name.isEmpty() ? chosen : chosen.getSiblingFile (name)).withFileExtension (extension);
    }
} // namespace

void TopBar::launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> done)
{
    // Where the system has no dialog of its own, the framework's chooser opens
    // inside this parent and so draws with the editor's look.
    auto* parent = getParentComponent();
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initial, request.pattern, true, false, parent);
    chooser->launchAsync (request.flags, [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
    // That chooser takes its window colour before it joins the editor.
    if (parent != nullptr)
        for (auto* child : parent->getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                box->setBackgroundColour (findColour (juce::AlertWindow::backgroundColourId));
}

void TopBar::choose (const ChooserRequest& request, void (TopBar::*handler) (const juce::File&))
{
    juce::Component::SafePointer<TopBar> safe (this);
    openChooser (request, [safe, handler] (const juce::File& file)
                 {
                     if (safe != nullptr)
                         (safe.getComponent()->*handler) (file);
                 });
}

void TopBar::writeChecked (const juce::String& title, const juce::File& chosen, const juce::File& target, std::function<void()> write)
{
    // The dialog warned about the name it returned; the forced extension or
    // the trimmed name may name another file, which must not be replaced silently.
    if (target == chosen || ! target.exists())
    {
        write();
        return;
    }
    juce::Component::SafePointer<TopBar> safe (this);
    askToReplace (title, target.getFullPathName() + " already exists. Replace it?", [safe, write] (bool replace)
                  {
                      if (safe != nullptr && replace)
                          write();
                  });
}

void TopBar::savePatch()
{
    const auto folder = OrvelProcessor::userFolder();
    folder.createDirectory();
    choose ({ "Save patch", folder.getChildFile (fileNameFor (state.layout().name) + ".orvel"), "*.orvel", saveFlags },
            &TopBar::savePatchChosen);
}

void TopBar::savePatchChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto target = fileToWrite (chosen, "orvel");
    writeChecked ("Save patch", chosen, target, [this, chosen, target]
                  {
                      auto& p = state.processor;
                      {
                          const juce::ScopedLock lock (p.patchLock);
                          // The file carries the new name, so it is set before the
                          // write and taken back when the write fails.
                          const auto previous = p.layout.name;
                          p.layout.name = OrvelProcessor::nameOf (chosen);
                          if (p.savePatchFile (target))
                          {
                              p.layoutChanged();
                          }
                          else
                          {
                              p.layout.name = previous;
                              showAlert ("Save patch", "The patch couldn't be saved to " + target.getFullPathName());
                          }
                      }
                      state.refreshLayout();
                      showPatchName();
                      repaint();
                  });
}

void TopBar::loadPatch()
{
    choose ({ "Load patch", OrvelProcessor::userFolder(), "*.orvel", openFlags }, &TopBar::loadPatchChosen);
}

void TopBar::loadPatchChosen (const juce::File& chosen)
{
    if (chosen != juce::File() && state.processor.loadPatchFile (chosen))
        selectNone();
}

void TopBar::saveBank()
{
    const auto folder = OrvelProcessor::userFolder();
    folder.createDirectory();
    juce::String name;
    {
        const juce::ScopedLock lock (state.processor.patchLock);
        name = state.processor.bankName;
    }
    const auto proposed = name == "Factory" ? juce::String ("My bank") : fileNameFor (name);
    choose ({ "Save bank", folder.getChildFile (proposed + ".ovbank"), "*.ovbank", saveFlags }, &TopBar::saveBankChosen);
}

void TopBar::saveBankChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    const auto target = fileToWrite (chosen, "ovbank");
    writeChecked ("Save bank", chosen, target, [this, target]
                  {
                      if (! state.processor.saveBankFile (target))
                          showAlert ("Save bank", "The bank couldn't be saved to " + target.getFullPathName());
                  });
}

void TopBar::loadBank()
{
    choose ({ "Load bank", OrvelProcessor::userFolder(), "*.ovbank", openFlags }, &TopBar::loadBankChosen);
}

void TopBar::loadBankChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    if (state.processor.loadBankFile (chosen))
        selectNone();
    else
        showAlert ("Load bank", chosen.getFileName() + " isn't a Orvel bank");
}
} // namespace OV::UI

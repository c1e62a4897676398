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

    using FileProblem = OrvelProcessor::FileProblem;

    // Why a file was refused, as the alert says it after "couldn't be loaded:"
    // or "couldn't be saved to ...:".
    juce::String reasonFor (FileProblem problem, bool saving)
    {
        const auto limit = juce::String (OrvelProcessor::maxBankBytes / (1024 * 1024)) + " MB";
        switch (problem)
        {
            case FileProblem::unreadable: return "the file can't be read";
            case FileProblem::empty: return "the file is empty";
            case FileProblem::tooLarge: return juce::String (saving ? "it would be" : "it is") + " larger than the " + limit + " a file may take";
            case FileProblem::notUtf8: return "it isn't UTF-8 text";
            case FileProblem::notXml: return "it isn't XML that Orvel can read";
            case FileProblem::notPatch: return "it isn't an Orvel patch";
            case FileProblem::notBank: return "it isn't an Orvel bank";
            case FileProblem::noPatches: return "it holds no patches";
            case FileProblem::tooManyPatches:
                return "it holds more than the " + juce::String (OrvelProcessor::maxBankPatches) + " patches a bank may have";
            case FileProblem::notWritten:
            case FileProblem::none: break;
        }
        return {};
    }

    juce::String loadRefusal (const juce::File& file, FileProblem problem)
    {
        return file.getFileName() + " couldn't be loaded: " + reasonFor (problem, false) + ".";
    }

    // A write the system refused has no more to say than where it failed.
    juce::String saveRefusal (const juce::String& what, const juce::File& file, FileProblem problem)
    {
        const auto reason = reasonFor (problem, true);
        return "The " + what + " couldn't be saved to " + file.getFullPathName() + (reason.isEmpty() ? "" : ": " + reason + ".");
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
                          if (const auto problem = p.trySavePatchFile (target); problem == FileProblem::none)
                          {
                              p.layoutChanged();
                          }
                          else
                          {
                              p.layout.name = previous;
                              showAlert ("Save patch", saveRefusal ("patch", target, problem));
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
    if (chosen != juce::File() && loadPatchFile (chosen))
        selectNone();
}

bool TopBar::loadPatchFile (const juce::File& file)
{
    const auto problem = state.processor.tryLoadPatchFile (file);
    if (problem != FileProblem::none)
        showAlert ("Load patch", loadRefusal (file, problem));
    return problem == FileProblem::none;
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
                      if (const auto problem = state.processor.trySaveBankFile (target); problem != FileProblem::none)
                          showAlert ("Save bank", saveRefusal ("bank", target, problem));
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
    if (const auto problem = state.processor.tryLoadBankFile (chosen); problem == FileProblem::none)
        selectNone();
    else
        showAlert ("Load bank", loadRefusal (chosen, problem));
}
} // namespace OV::UI

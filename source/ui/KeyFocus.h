#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace OV::UI
{
// Keeps the keyboard with one component of the editor (the matrix, whose keys
// remove what is selected). Left to the framework, a clicked button keeps the
// focus and clicks itself again on Return; a clicked page that wants no keys,
// or the editor when a host hands it the keys, passes them to the first control
// that takes them (a button, a box). A stray Return then runs a command nobody
// aimed at, and Delete no longer reaches the matrix. So after every click in
// the editor outside the target the keys return to it, and the editor's focus
// order knows no other component.
class KeyFocus : private juce::MouseListener
{
public:
    // Hears every press below `editorRoot`, which must outlive this.
    KeyFocus (juce::Component& editorRoot, juce::Component& keyTarget);
    ~KeyFocus() override;

    // For the root's createKeyboardFocusTraverser: every step lands on the target.
    std::unique_ptr<juce::ComponentTraverser> createTraverser() const;

private:
    void mouseUp (const juce::MouseEvent&) override;

    juce::Component& root;
    juce::Component& target;
};
} // namespace OV::UI

#pragma once

#include "ui/EditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace OV::UI
{
// A call-out box that belongs to the editor: it opens inside the root (so it
// draws with the editor's look and no page rebuild touches it), and closes
// when its owner goes, at the latest with the editor.
class OwnedCallout
{
public:
    OwnedCallout() = default;
    ~OwnedCallout() { close(); }

    // Replaces any open box by one showing `content`, pointing at `target`.
    void open (std::unique_ptr<juce::Component> content, juce::Component& target);
    void close();

    juce::Component* content() const { return shown.get(); }
    juce::CallOutBox* box() const { return callout.get(); }

private:
    // The box refers to its content: it goes first.
    std::unique_ptr<juce::Component> shown;
    std::unique_ptr<juce::CallOutBox> callout;
};

// The colour picker of output `output`: each change writes the colour, made
// opaque, into the layout and publishes it.
std::unique_ptr<juce::Component> makeColourPicker (EditorState& state, juce::Component& editorPart, int output);
} // namespace OV::UI

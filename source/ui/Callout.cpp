/*
 * Opens call-out boxes that the editor keeps owning instead of letting them delete themselves, and
 * builds the colour picker shown in one. open closes any earlier box, hosts the new one in the
 * editor's Root, and makes it modal. The picker never writes its opening colour; it writes each
 * later change through EditorState::editLayout.
 */
#include "ui/Callout.h"

#include "plugin/PluginProcessor.h"
#include "ui/Root.h"
#include "ui/Theme.h"

namespace OV::UI
{
void OwnedCallout::open (std::unique_ptr<juce::Component> content, juce::Component& target)
{
    // The old box goes before shown is replaced, because that box still refers to the old content.
    close();
    // A Root host gives the box the editor's look. If the target sits in no Root, the top-level
    // component is tried as one, and failing that it hosts the box itself.
    auto* parent = target.findParentComponentOfClass<Root>();
    if (parent == nullptr)
        parent = dynamic_cast<Root*> (target.getTopLevelComponent());
    juce::Component* host = parent != nullptr ? static_cast<juce::Component*> (parent) : target.getTopLevelComponent();

    shown = std::move (content);
    // The target's bounds are mapped into the host's coordinates, so the arrow points at the
    // target wherever it sits.
    callout = std::make_unique<juce::CallOutBox> (*shown, host->getLocalArea (&target, target.getLocalBounds()), host);
    // Modal, so a click elsewhere dismisses it; it stays owned here until the
    // next box or the owner's end.
    callout->enterModalState (true);
}

void OwnedCallout::close()
{
    // Only a box that is still modal is taken out of that state; one already dismissed is simply
    // destroyed.
    if (callout != nullptr && callout->isCurrentlyModal (false))
        callout->exitModalState (0);
    // The box is destroyed before the content it refers to.
    callout.reset();
    shown.reset();
}

namespace
{
    class ColourPicker : public juce::Component,
                         private juce::ChangeListener
    {
    public:
        ColourPicker (EditorState& s, juce::Component& editorPart, int index) : editor (&editorPart), state (&s), output (index)
        {
            selector.setColour (juce::ColourSelector::backgroundColourId, Theme::panelHi);
            // The opening colour is shown, not written.
            selector.setCurrentColour (state->layout().colours[(size_t) output], juce::dontSendNotification);
            selector.addChangeListener (this);
            addAndMakeVisible (selector);
            setSize (280, 260);
        }

        ~ColourPicker() override { selector.removeChangeListener (this); }

        void resized() override { selector.setBounds (getLocalBounds()); }

        juce::ColourSelector selector { juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 4, 7 };

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            // The editor state lives as long as the editor part we came from.
            if (editor == nullptr)
                return;
            // Alpha is forced to full, so a colour picked with transparency is still stored
            // opaque.
            const auto colour = selector.getCurrentColour().withAlpha ((juce::uint8) 0xff);
            state->editLayout ([this, colour] (Layout& layout)
                               {
                                   layout.colours[(size_t) output] = colour;
                                   // True tells editLayout that the layout changed, so it
                                   // publishes the edit.
                                   return true;
                               });
        }

        juce::Component::SafePointer<juce::Component> editor;
        EditorState* state;
        int output;
    };
} // namespace

std::unique_ptr<juce::Component> makeColourPicker (EditorState& state, juce::Component& editorPart, int output)
{
    return std::make_unique<ColourPicker> (state, editorPart, output);
}
} // namespace OV::UI

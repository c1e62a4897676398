#include "ui/KeyFocus.h"

#include <vector>

namespace OV::UI
{
namespace
{
    struct ToTarget : juce::ComponentTraverser
    {
        explicit ToTarget (juce::Component& c) : target (&c) {}

        juce::Component* getDefaultComponent (juce::Component*) override { return target; }
        // Tab stays where it is rather than walking on to a button or a box.
        juce::Component* getNextComponent (juce::Component*) override { return target; }
        juce::Component* getPreviousComponent (juce::Component*) override { return target; }
        std::vector<juce::Component*> getAllComponents (juce::Component*) override { return { target }; }

        juce::Component* target;
    };

    // Text being typed keeps its keys, and so does whatever is modal (the
    // colour call-out).
    bool keepsKeys (juce::Component* pressed)
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && (modal == pressed || modal->isParentOf (pressed)))
            return true;
        for (auto* c = pressed; c != nullptr; c = c->getParentComponent())
        {
            if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
                return true;
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->isEditable())
                return true;
        }
        return false;
    }
} // namespace

KeyFocus::KeyFocus (juce::Component& editorRoot, juce::Component& keyTarget) : root (editorRoot), target (keyTarget)
{
    // A focus container of its own: focus orders outside the editor (the
    // host's, the standalone window's) never reach into it for a control.
    root.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    root.addMouseListener (this, true);
}

KeyFocus::~KeyFocus()
{
    root.removeMouseListener (this);
}

std::unique_ptr<juce::ComponentTraverser> KeyFocus::createTraverser() const
{
    return std::make_unique<ToTarget> (target);
}

void KeyFocus::mouseUp (const juce::MouseEvent& e)
{
    // Heard after the pressed component has handled its release. Taking the
    // keys away during a press makes a button lose the focus while it is held,
    // and the framework then re-reads the pointer's state to decide whether it
    // is still down, which in an embedded plug-in window can drop the click.
    // A menu or a dialog the click opened keeps the keys until it closes.
    if (juce::Component::getNumCurrentlyModalComponents() > 0)
        return;
    auto* pressed = e.eventComponent;
    if (pressed == &target || target.isParentOf (pressed) || keepsKeys (pressed))
        return;
    if (target.isShowing())
        target.grabKeyboardFocus();
}
} // namespace OV::UI

#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

// In-process editor testing: no desktop window is needed, components are
// rendered with createComponentSnapshot and driven by synthesised events.
namespace OV::Test
{
// A processor prepared to play, and its editor as the host would create it.
struct EditorFixture
{
    EditorFixture();
    ~EditorFixture();

    OV::UI::Root& root() { return editor->root; }
    OV::UI::EditorState& state() { return editor->root.state; }
    // Has the editor take the processor's layout as the test left it, without
    // compiling it: the editor draws and hit-tests its own copy, taken again
    // whenever the layout changes.
    void showLayout()
    {
        ++processor->layoutGeneration;
        state().refreshLayout();
    }

    std::unique_ptr<OrvelProcessor> processor;
    std::unique_ptr<OrvelEditor> editor;
};

// Runs the messages already posted (callAsync, change broadcasts, attachment
// updates), then keeps dispatching for about `milliseconds`.
void pumpMessages (int milliseconds = 0);

// The component drawn at 1:1 into an ARGB image, children included.
juce::Image snapshot (juce::Component& component);
// Saves a snapshot for a person to look at (ORVEL_SNAPSHOT_DIR, when set).
void saveForViewing (const juce::Image& image, const juce::String& name);
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance = 2);
// The texts the component (children included) draws when painted at 1:1, in
// drawing order: one line per run of text, words split where the drawn text
// has a gap. Whitespace-only texts leave no trace.
juce::String drawnText (juce::Component& component);

// Mouse events delivered straight to the component, positions in its own
// coordinates.
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {},
                             int clicks = 1, juce::Point<float> downPosition = {}, bool dragged = false);
void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void dragTo (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {});
void release (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
              juce::ModifierKeys mods = {}, bool dragged = false);
void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void doubleClick (juce::Component& target, juce::Point<float> position);
void wheel (juce::Component& target, juce::Point<float> position, float deltaY);
bool pressKey (juce::Component& target, const juce::KeyPress& key);

// Every component of type T below `parent`, depth first in child order.
template <typename T>
std::vector<T*> findAll (juce::Component& parent)
{
    std::vector<T*> found;
    for (auto* child : parent.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            found.push_back (t);
        for (auto* below : findAll<T> (*child))
            found.push_back (below);
    }
    return found;
}

// The first button below `parent` with this text, or null.
juce::Button* findButton (juce::Component& parent, const juce::String& text);

// Clicks a button as the mouse would: down, then up over it.
void clickButton (juce::Button& button);

// Counts the repaints a component asks for: installed as its cached image,
// which hears of every repaint of a visible component. Desktop windows are not
// needed (a virtual display may not support them). Create it with new: the
// component owns it and deletes it.
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (juce::Component& c) : component (c) { component.setCachedComponentImage (this); }
    ~RepaintCounter() override = default;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    juce::Component& component;
    int count = 0;
};

// Records what a host would see of parameter changes and gestures.
struct HostSpy : juce::AudioProcessorListener
{
    explicit HostSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.add (index);
        if (open[index] <= 0)
            outside.add (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begins.add (index);
        ++open[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ends.add (index);
        --open[index];
    }

    // Every gesture begun has ended, and none ended that was not begun.
    bool balanced() const
    {
        for (const auto& [index, n] : open)
            if (n != 0)
                return false;
        return true;
    }

    juce::AudioProcessor& processor;
    juce::Array<int> changed, begins, ends;
    // Changes made while no gesture of that parameter was open.
    juce::Array<int> outside;
    std::map<int, int> open;
};

// A window for a component that needs no display: its peer claims the
// keyboard, so focus, presses through the framework's own mouse handling
// (which move the focus as in a host's window) and keys (which go to the
// focused component and up its parents) behave as on a desktop. The content
// is not owned; it may go first (an editor closed by a test).
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (juce::Component& content);
    ~TestWindow() override;

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override;

    // Left button down and up at a point of `target`, in its coordinates.
    void click (juce::Component& target, juce::Point<float> position);
    void press (juce::Component& target, juce::Point<float> position);
    void dragTo (juce::Component& target, juce::Point<float> position);
    void release (juce::Component& target, juce::Point<float> position);
    // The pointer moved there with no button held.
    void moveTo (juce::Component& target, juce::Point<float> position);
    // A key as the window hears it; true when a component used it.
    bool key (const juce::KeyPress& key);

private:
    void send (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods);

    juce::Component::SafePointer<juce::Component> content;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Host index of a parameter by its ID, -1 when there is none.
int parameterIndex (OrvelProcessor& processor, const juce::String& id);

// One entry of a pop-up menu as a player would see it, without showing it;
// subMenu points into the menu, which must outlive the entries.
struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false, header = false, separator = false;
    const juce::PopupMenu* subMenu = nullptr;
};
std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu);

// Points HOME (and so the user's Documents folder on POSIX systems) at a fresh
// temporary folder for the fixture's lifetime.
struct ScopedHome
{
    ScopedHome();
    ~ScopedHome();

    juce::File home;
    juce::String previous;
    bool hadPrevious = false;
};
} // namespace OV::Test

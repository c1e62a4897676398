#pragma once

#include "ui/EditorState.h"
#include "ui/Widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace OV::UI
{
// A component that owns the widgets it makes and draws section headings.
class Holder : public juce::Component
{
public:
    Holder() = default;
    ~Holder() override;

    // Makes a T, shows it, adds it as a child and keeps it.
    template <typename T, typename... Args>
    T& make (Args&&... args)
    {
        return adopt (std::make_unique<T> (std::forward<Args> (args)...));
    }

    // make, then place it.
    template <typename T, typename... Args>
    T& makeAt (juce::Rectangle<int> bounds, Args&&... args)
    {
        auto& c = make<T> (std::forward<Args> (args)...);
        c.setBounds (bounds);
        return c;
    }

    template <typename T>
    T& adopt (std::unique_ptr<T> component)
    {
        auto& c = *component;
        addAndMakeVisible (c);
        children.push_back (std::move (component));
        watch (c);
        return c;
    }

    // Destroys every widget, the last made first, and forgets the headings.
    void clear();

    void addSection (juce::Rectangle<int> bounds, const juce::String& title) { sections.push_back ({ bounds, title }); }

    // A label set as every page text is: text, font, colour, justification.
    juce::Label& makeLabel (const juce::String& text, float fontSize, juce::Justification justification,
                            juce::Rectangle<int> bounds);

    void paint (juce::Graphics&) override;

    struct Section
    {
        juce::Rectangle<int> bounds;
        juce::String title;
    };

    std::vector<std::unique_ptr<juce::Component>> children;
    std::vector<Section> sections;

private:
    // Knobs report their releases, so a rebuild that waited for one runs.
    static void watch (juce::Component&);
};

// A holder with a title, a subtitle and an optional colour dot.
class Page : public Holder
{
public:
    explicit Page (EditorState& s) : state (s) {}

    void paint (juce::Graphics&) override;

    // Selects `s` once the running click is over: the selection change
    // rebuilds the panel, which must not destroy the button that is calling.
    void selectLater (Selection s);

    // Draws this page's controls in an output's colour.
    void setAccent (juce::Colour colour);

    EditorState& state;
    juce::String title;
    juce::String subtitle;
    juce::uint32 colour = 0;
};

// A page with a strip of tabs; the content below the strip is rebuilt for the
// chosen tab, and the last tab chosen is remembered per kind of page.
class TabbedPage : public Page
{
public:
    TabbedPage (EditorState& s, const juce::StringArray& tabNames, int& rememberedTab, int tabsTop);

    virtual void fill (Holder& content, int tab) = 0;

    void resized() override;
    void show (int tab);

    Tabs tabs;
    int& rememberedTab;
    int tabsTop;
    std::unique_ptr<Holder> content;
};

// The tabs last chosen on any output page and on the ring page. They outlive
// editors: a new editor opens on the tab chosen in the last one.
extern int outputTab;
extern int ringTab;

// Lower-case hexadecimal ARGB, the form the "accent" property holds.
juce::String accentText (juce::Colour colour);

// True while the player holds a knob of this component (or below it).
bool holdsKnob (const juce::Component& component);
} // namespace OV::UI

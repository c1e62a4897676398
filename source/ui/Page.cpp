/*
 * Holds the shared page machinery. Holder owns its widgets and paints section headings, Page adds
 * the title block and deferred selection, and TabbedPage swaps in a fresh Holder for each tab. A
 * TabbedPage cannot fill itself in its constructor, so its first content appears on the first
 * resized, and each tab change destroys the old Holder before fill builds the new one. The chosen
 * tab is written through a reference to outputTab or ringTab, globals defined here. Knobs adopted
 * by a Holder report the end of their drags to the enclosing Details.
 */
#include "ui/Page.h"

#include "ui/Details.h"
#include "ui/Theme.h"

#include <algorithm>

namespace OV::UI
{
// Both start on the first tab.
int outputTab = 0;
int ringTab = 0;

namespace
{
    // Visits every Knob in the subtree depth first, and still descends into a knob's own children.
    template <typename Fn>
    void forEachKnob (const juce::Component& component, Fn&& fn)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* knob = dynamic_cast<Knob*> (child))
                fn (*knob);
            forEachKnob (*child, fn);
        }
    }
} // namespace

juce::String accentText (juce::Colour colour)
{
    // Widened to int64, so a full 32-bit ARGB value keeps its high bit as a positive number:
    // opaque white gives ffffffff.
    return juce::String::toHexString ((juce::int64) colour.getARGB());
}

bool holdsKnob (const juce::Component& component)
{
    bool held = false;
    // The walk goes on after a held knob is found; held only ever goes from false to true.
    forEachKnob (component, [&held] (Knob& k) { held = held || k.isHeld(); });
    return held;
}

//==============================================================================
Holder::~Holder()
{
    clear();
}

void Holder::clear()
{
    // Popping one at a time, not clearing the vector at once, fixes the order of destruction for
    // any widget that refers to one made before it.
    while (! children.empty())
        children.pop_back();
    sections.clear();
}

void Holder::watch (juce::Component& component)
{
    // Only knobs are watched; other widgets pass through untouched. The slider's onDragEnd is
    // replaced outright.
    auto* knob = dynamic_cast<Knob*> (&component);
    if (knob == nullptr)
        return;
    auto& slider = knob->slider;
    // The slider belongs to the knob the holder owns, so the captured reference lives as long as
    // the callback. The Details is looked up on release, not on adoption, when the holder may not
    // yet have a parent.
    slider.onDragEnd = [&slider]
    {
        if (auto* details = slider.findParentComponentOfClass<Details>())
            details->knobReleased();
    };
}

juce::Label& Holder::makeLabel (const juce::String& text, float fontSize, juce::Justification justification,
                                juce::Rectangle<int> bounds)
{
    auto& label = make<juce::Label>();
    label.setText (text, juce::dontSendNotification);
    label.setFont (Theme::font (fontSize, false));
    label.setColour (juce::Label::textColourId, Theme::muted);
    label.setJustificationType (justification);
    label.setBounds (bounds);
    return label;
}

void Holder::paint (juce::Graphics& g)
{
    const auto font = Theme::font (10.5f, true);
    for (const auto& s : sections)
    {
        const auto title = s.title.toUpperCase();
        g.setColour (Theme::muted);
        g.setFont (font);
        g.drawText (title, s.bounds, juce::Justification::centredLeft, true);

        // The rule starts 8 px after the heading text and runs to the section's right edge; a
        // title as wide as the section leaves no rule.
        const int start = s.bounds.getX() + (int) Theme::textWidth (font, title) + 8;
        const int end = s.bounds.getRight();
        if (end > start)
        {
            g.setColour (Theme::edge);
            g.fillRect (start, s.bounds.getY() + s.bounds.getHeight() / 2, end - start, 1);
        }
    }
}

//==============================================================================
void Page::paint (juce::Graphics& g)
{
    int x = 16, width = 400;
    // A colour of 0 means no dot, and the text starts at x 16 and is 400 wide; with a dot it
    // starts at 38 and is 378 wide, keeping the right edge at 416.
    if (colour != 0)
    {
        const juce::Colour c (colour);
        g.setColour (c.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (14.0f, 15.0f, 18.0f, 18.0f);
        g.setColour (c);
        g.fillEllipse (18.0f, 19.0f, 10.0f, 10.0f);
        x = 38;
        width = 378;
    }
    g.setColour (Theme::text);
    g.setFont (Theme::font (17.0f, true));
    g.drawText (title, x, 12, width, 24, juce::Justification::centredLeft, true);
    g.setColour (Theme::muted);
    g.setFont (Theme::font (11.5f, false));
    g.drawText (subtitle, x, 36, width, 16, juce::Justification::centredLeft, true);
    // Holder's section headings are painted last, over the title block.
    Holder::paint (g);
}

void Page::selectLater (Selection s)
{
    // The panel outlives its pages and lives as long as the editor state.
    juce::Component::SafePointer<juce::Component> panel (getParentComponent());
    auto* editorState = &state;
    juce::MessageManager::callAsync ([panel, editorState, s]
                                     {
                                         if (panel != nullptr)
                                             editorState->select (s);
                                     });
}

void Page::setAccent (juce::Colour c)
{
    getProperties().set ("accent", accentText (c));
}

//==============================================================================
TabbedPage::TabbedPage (EditorState& s, const juce::StringArray& tabNames, int& remembered, int top)
    : Page (s), tabs (tabNames, remembered), rememberedTab (remembered), tabsTop (top)
{
    addAndMakeVisible (tabs);
    tabs.setBounds (16, tabsTop, 464, 30);
    // A tab click writes the shared memory first, so the next page of the same kind opens on that
    // tab.
    tabs.onChange = [this] (int tab)
    {
        rememberedTab = tab;
        show (tab);
    };
}

void TabbedPage::resized()
{
    // The constructor cannot call fill (the page kind is not built yet); the
    // first layout shows the remembered tab.
    if (content == nullptr)
        show (rememberedTab);
}

void TabbedPage::show (int tab)
{
    // A remembered tab from another build could name a tab this page lacks.
    tab = std::clamp (tab, 0, std::max (tabs.names.size() - 1, 0));
    // The old content is destroyed before the new one is built, so two holders are never children
    // at once.
    content.reset();
    content = std::make_unique<Holder>();
    fill (*content, tab);
    addAndMakeVisible (*content);
    // Content fills the page from 38 px below the strip's top, 30 for the strip and 8 of gap.
    content->setBounds (0, tabsTop + 38, getWidth(), getHeight() - tabsTop - 38);
    tabs.selected = tab;
    tabs.repaint();
}
} // namespace OV::UI

#include "ui/GuiHarness.h"
#include "ui/Widgets.h"

#include "model/Params.h"

#include <gtest/gtest.h>

namespace
{
using namespace OV::Test;
namespace Theme = OV::UI::Theme;

struct WidgetsTest : ::testing::Test
{
    WidgetsTest() { processor.prepareToPlay (48000.0, 512); }

    // Controls draw with the editor's look, as they do inside the root.
    template <typename Control>
    Control& host (std::unique_ptr<Control>& control, int w, int h)
    {
        parent.setLookAndFeel (&look);
        parent.setSize (w, h);
        parent.addAndMakeVisible (*control);
        control->setBounds (0, 0, w, h);
        return *control;
    }

    ~WidgetsTest() override
    {
        parent.deleteAllChildren();
        parent.setLookAndFeel (nullptr);
    }

    OrvelProcessor processor;
    OV::UI::Look look;
    juce::Component parent;
};

// Rows of an image that hold a pixel close to `colour`.
juce::Range<int> rowsWith (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (coloursNear (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), colour.withAlpha ((juce::uint8) 255), tolerance)
                && image.getPixelAt (x, y).getAlpha() > 200)
            {
                first = first < 0 ? y : first;
                last = y;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

TEST_F (WidgetsTest, KnobLaysOutItsDialAndDrawsValueAndLabelUnderIt)
{
    auto owned = std::make_unique<OV::UI::Knob> (processor, "master", "Master");
    auto& knob = host (owned, 60, 80);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (3, 0, 54, 54));
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTooltip(), "Master");
    EXPECT_NEAR (knob.slider.getValue(), 0.8, 1.0e-6);

    const auto image = snapshot (knob);
    const auto valueRows = rowsWith (image, Theme::text, 12);
    const auto labelRows = rowsWith (image.getClippedImage ({ 0, 54, 60, 26 }), Theme::muted, 12);
    // White-ish value text only in its strip (the white pointer sits inside the dial).
    EXPECT_GE (rowsWith (image.getClippedImage ({ 0, 54, 60, 26 }), Theme::text, 12).getStart(), 0);
    EXPECT_LE (rowsWith (image.getClippedImage ({ 0, 54, 60, 26 }), Theme::text, 12).getEnd(), 13);
    EXPECT_FALSE (valueRows.isEmpty());
    EXPECT_GE (labelRows.getStart(), 13);
    EXPECT_LE (labelRows.getEnd(), 26);

    // A knob too low for a dial spends its whole height on the captions.
    knob.setSize (60, 20);
    EXPECT_EQ (knob.slider.getWidth(), 0);
}

TEST_F (WidgetsTest, KnobDoubleClickReturnsToDefaultAsOneHostGesture)
{
    auto owned = std::make_unique<OV::UI::Knob> (processor, "bend", "Bend range");
    auto& knob = host (owned, 60, 80);
    processor.setParam ("bend", 12.0f);
    pumpMessages();
    EXPECT_NEAR (knob.slider.getValue(), 12.0, 1.0e-6); // host and code changes move the knob

    HostSpy spy (processor);
    doubleClick (knob.slider, { 27.0f, 27.0f });
    EXPECT_FLOAT_EQ (processor.getParam ("bend"), 2.0f);
    const int index = parameterIndex (processor, "bend");
    EXPECT_TRUE (spy.begins.contains (index));
    EXPECT_TRUE (spy.ends.contains (index));
    EXPECT_TRUE (spy.changed.contains (index));
}

TEST_F (WidgetsTest, UnknownIdsLeaveControlsUnbound)
{
    auto knobOwned = std::make_unique<OV::UI::Knob> (processor, "nope", "Nothing");
    auto& knob = host (knobOwned, 60, 80);
    EXPECT_EQ (knob.param, nullptr);
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_TRUE (knob.slider.getTooltip().isEmpty());
    // No value text: only the muted label is drawn under the dial.
    EXPECT_TRUE (rowsWith (snapshot (knob).getClippedImage ({ 0, 54, 60, 13 }), Theme::text, 12).isEmpty());

    OV::UI::Choice choice (processor, "nope", "Nothing");
    EXPECT_EQ (choice.attachment, nullptr);
    EXPECT_EQ (choice.box.getNumItems(), 0);

    OV::UI::Toggle toggle (processor, "nope", "Nothing");
    EXPECT_EQ (toggle.attachment, nullptr);
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (toggle.getToggleState());
}

TEST_F (WidgetsTest, ChoiceListsTheParameterChoicesAndFollowsIt)
{
    const auto id = OV::ParamId::path (0, "ft");
    OV::UI::Choice choice (processor, id, "Filter");
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (processor.params.getParameter (id));
    ASSERT_NE (param, nullptr);
    ASSERT_EQ (choice.box.getNumItems(), param->choices.size());
    for (int i = 0; i < param->choices.size(); ++i)
    {
        EXPECT_EQ (choice.box.getItemText (i), param->choices[i]);
        EXPECT_EQ (choice.box.getItemId (i), i + 1);
    }
    processor.setParam (id, 3.0f);
    pumpMessages();
    EXPECT_EQ (choice.box.getSelectedItemIndex(), 3);

    choice.box.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getParam (id), 1.0f);

    // A float parameter binds, but has no items to offer.
    OV::UI::Choice notAChoice (processor, "master", "Master");
    EXPECT_EQ (notAChoice.box.getNumItems(), 0);
    EXPECT_NE (notAChoice.attachment, nullptr);
}

// A box draws its hover fill from where the pointer is when it paints, so it
// must be repainted whenever the pointer comes or goes over any part of it:
// over its text too, which fills most of it (the pointer leaves that way after
// a menu closed over the text).
TEST (ChoiceBoxes, ThePointerCrossingTheTextRepaintsTheBox)
{
    EditorFixture f;
    f.state().select ({ OV::UI::Selection::Definition, 0 });
    TestWindow window { *f.editor };
    juce::ComboBox* waveform = nullptr;
    for (auto* choice : findAll<OV::UI::Choice> (f.root().details))
        if (choice->label == "Waveform")
            waveform = &choice->box;
    ASSERT_NE (waveform, nullptr);

    const std::pair<juce::ComboBox*, const char*> boxes[] { { &f.root().morph.runsAs.box, "Runs as" },
                                                            { waveform, "Waveform" },
                                                            { &f.root().topBar.sizeBox, "size" } };
    for (const auto& [box, name] : boxes)
    {
        ASSERT_TRUE (box->isShowing()) << name;
        auto* text = dynamic_cast<juce::Label*> (box->getChildComponent (0));
        ASSERT_NE (text, nullptr) << name;
        // Straight down onto the text and straight up off it: the box itself
        // is never under the pointer.
        const auto onText = text->getBounds().getCentre().toFloat(), above = onText.withY (-6.0f);
        window.moveTo (*box, above);
        for (const auto to : { onText, above })
        {
            auto* counter = new RepaintCounter (*box);
            const int before = counter->count;
            window.moveTo (*box, to);
            EXPECT_GT (counter->count, before) << name << (to == onText ? " in" : " out");
            box->setCachedComponentImage (nullptr);
        }
    }
}

TEST_F (WidgetsTest, ChoiceLayout)
{
    struct Case { juce::String label; int w, h; juce::Rectangle<int> box; };
    const Case cases[] {
        { "", 120, 60, { 0, 17, 120, 26 } },       // centred, no strip
        { "Type", 120, 30, { 0, 15, 120, 15 } },   // strip 15, box 15
        { "Type", 120, 56, { 0, 22, 120, 26 } },   // strip 15, the rest centred
        { "Type", 120, 10, { 0, 10, 120, 0 } },    // nothing left for the box
    };
    for (const auto& c : cases)
    {
        OV::UI::Choice choice (c.label);
        choice.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (choice.box.getBounds(), c.box) << c.label << " " << c.h;
    }
}

TEST_F (WidgetsTest, ToggleSwitchesItsParameterWithAGesture)
{
    const auto id = OV::ParamId::ring ("on");
    auto owned = std::make_unique<OV::UI::Toggle> (processor, id, "On");
    auto& toggle = host (owned, 80, 24);
    EXPECT_EQ (toggle.getButtonText(), "On");
    EXPECT_TRUE (toggle.getToggleState());

    HostSpy spy (processor);
    click (toggle, { 10.0f, 12.0f });
    EXPECT_FLOAT_EQ (processor.getParam (id), 0.0f);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_TRUE (spy.begins.contains (parameterIndex (processor, id)));
    EXPECT_TRUE (spy.ends.contains (parameterIndex (processor, id)));
}

TEST_F (WidgetsTest, TabClicks)
{
    OV::UI::Tabs tabs ({ "Filter", "Envelopes", "LFO 1", "LFO 2", "Effects" }, 0);
    tabs.setBounds (0, 0, 480, 28);
    juce::Array<int> calls;
    tabs.onChange = [&] (int i) { calls.add (i); };

    press (tabs, { 480.0f, 10.0f }); // the right edge belongs to the last tab
    press (tabs, { 480.0f, 10.0f }); // the highlighted tab: nothing
    press (tabs, { 96.0f, 10.0f });  // exactly on a border: the tab to its right
    press (tabs, { 0.0f, 10.0f });
    EXPECT_EQ (calls, juce::Array<int> ({ 4, 1, 0 }));
    EXPECT_EQ (tabs.selected, 0);

    OV::UI::Tabs none ({}, 0);
    none.setBounds (0, 0, 100, 20);
    bool called = false;
    none.onChange = [&] (int) { called = true; };
    press (none, { 50.0f, 10.0f });
    EXPECT_FALSE (called);
    EXPECT_EQ (none.selected, 0);
}

TEST_F (WidgetsTest, SelectedTabDrawsInThePageAccent)
{
    parent.getProperties().set ("accent", juce::Colour (0xff19c9b6u).toString());
    auto tabsOwned = std::make_unique<OV::UI::Tabs> (juce::StringArray { "One", "Two" }, 1);
    auto& tabs = host (tabsOwned, 200, 28);
    const auto image = snapshot (tabs);
    // Teal pixels (the accent's hue) only in the selected tab.
    auto tealPixels = [&] (int x0, int x1)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += c.getGreen() > c.getRed() + 40 && c.getBlue() > c.getRed() + 40 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT (tealPixels (100, 200), 100);
    EXPECT_EQ (tealPixels (0, 100), 0);
}

TEST_F (WidgetsTest, BipolarKnobGrowsItsArcFromZero)
{
    // Ring offset runs from -1 to +1: at 0 there is no value arc at all; at a
    // positive value the arc lies right of the top only.
    auto owned = std::make_unique<OV::UI::Knob> (processor, OV::ParamId::ring ("offset"), "Offset");
    auto& knob = host (owned, 60, 80);
    auto accentPixels = [&] (juce::Rectangle<int> area)
    {
        const auto image = snapshot (knob).getClippedImage (area);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += coloursNear (image.getPixelAt (x, y), Theme::accent, 30) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (accentPixels ({ 0, 0, 60, 54 }), 0);

    processor.setParam (OV::ParamId::ring ("offset"), 0.5f);
    pumpMessages();
    EXPECT_GT (accentPixels ({ 31, 0, 29, 54 }), 5);
    EXPECT_EQ (accentPixels ({ 0, 0, 29, 54 }), 0);
}
} // namespace

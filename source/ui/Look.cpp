/*
 * Draws the editor's buttons, toggles, combo boxes, sliders, menus, call-outs and alerts in the
 * theme's colours. The constructor maps the framework's colour IDs to theme colours for everything
 * these overrides leave to the base class. Each drawing override chooses its colours from the
 * control's toggle, hover, press and focus state, and from accentOf, which walks up the parent
 * chain. Alerts made through createAlertWindow get this look and are recorded as safe pointers in
 * alerts; closeAlerts, run by the destructor, deletes the ones still modal and detaches the look
 * from the rest.
 */
#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
Look::Look()
{
    setColour (juce::ResizableWindow::backgroundColourId, Theme::bg);
    setColour (juce::Label::textColourId, Theme::text);
    setColour (juce::ComboBox::textColourId, Theme::text);
    setColour (juce::ComboBox::arrowColourId, Theme::muted);
    setColour (juce::PopupMenu::backgroundColourId, Theme::panelHi);
    setColour (juce::PopupMenu::textColourId, Theme::text);
    setColour (juce::PopupMenu::headerTextColourId, Theme::muted);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, Theme::text);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, Theme::panelHi);
    setColour (juce::TextButton::buttonOnColourId, Theme::accent);
    setColour (juce::ToggleButton::textColourId, Theme::text);
    setColour (juce::Slider::textBoxTextColourId, Theme::text);
    setColour (juce::TooltipWindow::backgroundColourId, Theme::panelHi);
    setColour (juce::TooltipWindow::textColourId, Theme::text);
    setColour (juce::TooltipWindow::outlineColourId, Theme::edgeHi);
    setColour (juce::TextEditor::backgroundColourId, Theme::bg);
    setColour (juce::TextEditor::textColourId, Theme::text);
    setColour (juce::TextEditor::outlineColourId, Theme::edge);
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent);
    setColour (juce::AlertWindow::backgroundColourId, Theme::panelHi);
    setColour (juce::AlertWindow::textColourId, Theme::text);
    setColour (juce::AlertWindow::outlineColourId, Theme::edgeHi);
    setColour (juce::ColourSelector::backgroundColourId, Theme::panelHi);
}

// The property is read as a hex string, so "ff3388cc" gives 0xff3388cc; a six-digit string leaves
// the top byte, the alpha, at 0. The nearest component carrying the property wins, the component
// itself first.
juce::Colour Look::accentOf (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* value = c->getProperties().getVarPointer ("accent"))
            return juce::Colour ((juce::uint32) value->toString().getHexValue32());
    return Theme::accent;
}

namespace
{
    // The half-pixel offset puts a 1px stroke on pixel centres: a 100 px wide component gets a box
    // from 0.5 to 99.5. The clamp keeps a zero-sized component from producing a negative size.
    juce::Rectangle<float> insetBox (int width, int height)
    {
        return { 0.5f, 0.5f, std::max ((float) width - 1.0f, 0.0f), std::max ((float) height - 1.0f, 0.0f) };
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
} // namespace

// The colour passed in is ignored. The fill checks toggled-on first, then pressed, then hovered,
// so an on button keeps its accent fill while pressed.
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto area = insetBox (button.getWidth(), button.getHeight());
    const bool on = button.getToggleState();
    const auto accent = accentOf (button);

    if (on)
        g.setColour (accent.withAlpha ((juce::uint8) 0xe6));
    else if (down)
        g.setColour (Theme::panelHi.brighter (0.15f));
    else if (highlighted)
        g.setColour (Theme::panelHi.brighter (0.07f));
    else
        g.setColour (Theme::panelHi);
    g.fillRoundedRectangle (area, 6.0f);

    if (on)
        g.setColour (accent.brighter (0.3f));
    else if (highlighted)
        g.setColour (Theme::edgeHi.brighter (0.2f));
    else
        g.setColour (Theme::edgeHi);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

// Every text button uses the same bold 12.5 font, whatever its height.
juce::Font Look::getTextButtonFont (juce::TextButton&, int)
{
    return Theme::font (12.5f, true);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (button.getToggleState())
        g.setColour (juce::Colours::white);
    else
        g.setColour (button.isEnabled() ? Theme::text : Theme::dim);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Leaves 4 px on each side; the clamp keeps buttons narrower than 8 px from getting a negative
    // width.
    g.drawText (button.getButtonText(), 4, 0, std::max (button.getWidth() - 8, 0), std::max (button.getHeight(), 0),
                juce::Justification::centred, true);
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const float h = (float) button.getHeight();
    // Centres the 14 px track vertically: for h = 24, t = 5, so the track spans 5 to 19 around the
    // centre at 12.
    const float t = h / 2.0f - 7.0f;
    const bool on = button.getToggleState();
    const auto accent = accentOf (button);

    g.setColour (on ? accent.withAlpha ((juce::uint8) 0xd9) : Theme::track);
    g.fillRoundedRectangle (2.0f, t, 26.0f, 14.0f, 7.0f);

    // The track runs from x 2 to 28. A 5 px thumb centred at 9 covers 4 to 14 when off; centred at
    // 21 it covers 16 to 26 when on.
    float thumbX = 9.0f;
    if (on)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x40));
        // The halo is 2 px larger than the track on every side, so it outlines the track rather
        // than covering it.
        g.drawRoundedRectangle (0.0f, t - 2.0f, 30.0f, 18.0f, 9.0f, 2.0f);
        g.setColour (juce::Colours::white);
        thumbX = 21.0f;
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    }
    g.fillEllipse (thumbX - 5.0f, h / 2.0f - 5.0f, 10.0f, 10.0f);

    g.setColour (highlighted ? Theme::text : Theme::text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (Theme::font (12.5f, false));
    // The label starts at 34, clear of the halo's right edge at 30.
    g.drawText (button.getButtonText(), juce::Rectangle<float> (34.0f, 0.0f, std::max ((float) button.getWidth() - 34.0f, 0.0f), h),
                juce::Justification::centredLeft, true);
}

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Filling with panelHi and outlining with edgeHi matches the menu colours the constructor
    // sets.
    g.fillAll (Theme::panelHi);
    g.setColour (Theme::edgeHi);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font Look::getPopupMenuFont()
{
    return Theme::font (13.0f, false);
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto area = insetBox (width, height);
    g.setColour (box.isMouseOverOrDragging (true) ? Theme::panelHi.brighter (0.08f) : Theme::panelHi);
    g.fillRoundedRectangle (area, 6.0f);

    // Only the outline shows keyboard focus, and it takes the accent of the box's page.
    g.setColour (box.hasKeyboardFocus (true) ? accentOf (box) : Theme::edgeHi);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    const float w = (float) width, mid = (float) height / 2.0f;
    juce::Path arrow;
    // The chevron is 8 px wide with its tip 14 px from the right edge, inside the 18 px that
    // positionComboBoxText leaves free.
    arrow.startNewSubPath (w - 18.0f, mid - 2.0f);
    arrow.lineTo (w - 14.0f, mid + 2.0f);
    arrow.lineTo (w - 10.0f, mid - 2.0f);
    g.setColour (Theme::muted);
    g.strokePath (arrow, roundStroke (1.5f));
}

juce::Font Look::getComboBoxFont (juce::ComboBox&)
{
    return Theme::font (12.5f, false);
}

void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from 8 to width - 18, ending where the arrow begins.
    label.setBounds (8, 0, box.getWidth() - 26, box.getHeight());
    const auto font = getComboBoxFont (box);
    // The font is set again only when it differs from the label's current one.
    if (label.getFont() != font)
        label.setFont (font);
}

juce::Font Look::getLabelFont (juce::Label&)
{
    return Theme::font (12.5f, false);
}

void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                             juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float fx = (float) x;
    // Centres the 4 px track on the component's height.
    const float t = (float) y + (float) height / 2.0f - 2.0f;
    g.setColour (Theme::track);
    g.fillRoundedRectangle (fx, t, (float) width, 4.0f, 2.0f);

    g.setColour (accentOf (slider));
    // Fills from the track's left end to the thumb. When sliderPos is left of x the fill has zero
    // width instead of a negative one.
    g.fillRoundedRectangle (std::min (sliderPos, fx), t, std::max (sliderPos - fx, 0.0f), 4.0f, 2.0f);

    g.setColour (juce::Colours::white);
    // The 12 px thumb is centred on the track's midline at t + 2.
    g.fillEllipse (sliderPos - 6.0f, t + 2.0f - 6.0f, 12.0f, 12.0f);
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                             float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 3.0f, (float) y + 3.0f, std::max ((float) width - 6.0f, 0.0f),
                                       std::max ((float) height - 6.0f, 0.0f));
    const float cx = area.getCentreX(), cy = area.getCentreY();
    // r is half the smaller side of the area inset by 3 px, so the knob stays round in a
    // non-square component.
    const float r = std::min (area.getWidth(), area.getHeight()) / 2.0f;
    const auto accent = accentOf (slider);

    // Bipolar knobs grow their arc from the value 0, not from the left end.
    float origin = startAngle;
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        origin = startAngle + (float) slider.valueToProportionOfLength (0.0) * (endAngle - startAngle);

    // The body's diameter is 1.36 r, a radius of 0.68 r, which sits inside the arc at radius r -
    // 2.5.
    const float body = 1.36f * r;
    g.setGradientFill (juce::ColourGradient (Theme::panelHi.brighter (0.25f), cx, cy - r, Theme::bg, cx, cy + r, false));
    g.fillEllipse (cx - body / 2.0f, cy - body / 2.0f, body, body);
    g.setColour (Theme::edgeHi);
    g.drawEllipse (cx - body / 2.0f, cy - body / 2.0f, body, body, 1.0f);

    const float arcRadius = r - 2.5f;
    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (Theme::track);
    g.strokePath (track, roundStroke (3.0f));

    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    // Skips the value arc when it would be shorter than 0.01 rad, as it is at the origin.
    if (std::abs (angle - origin) > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, std::min (angle, origin), std::max (angle, origin), true);
        drawGlow (g, value, accent, 3.0f, 2);
    }

    // Angles run clockwise from twelve o'clock, so sin gives x and -cos gives y. The pointer spans
    // 0.2 r to 0.52 r, inside the body.
    const float sx = std::sin (angle), sy = -std::cos (angle);
    // A disabled knob draws its pointer faded instead of hiding it.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (slider.isEnabled() ? 0xf2 : 0x66)));
    g.drawLine (cx + 0.2f * r * sx, cy + 0.2f * r * sy, cx + 0.52f * r * sx, cy + 0.52f * r * sy, 2.0f);
}

void Look::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour (Theme::panelHi);
    g.fillPath (path);
    g.setColour (Theme::edgeHi);
    // A mitered 1 px outline keeps the corners of the call-out's arrow sharp.
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::AlertWindow* Look::createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                            const juce::String& button2, const juce::String& button3,
                                            juce::MessageBoxIconType iconType, int numButtons,
                                            juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                            associatedComponent);
    if (window != nullptr)
    {
        // Without this, the alert draws with the framework's default look, since alerts do not
        // inherit a parent's look.
        window->setLookAndFeel (this);
        keepTrackOf (*window);
    }
    return window;
}

Look::~Look()
{
    // No alert may go on pointing at this look once it is destroyed.
    closeAlerts();
}

void Look::keepTrackOf (juce::Component& alert)
{
    // Drops the entries of alerts already deleted before adding the new one, so the list does not
    // grow with closed alerts.
    alerts.erase (std::remove_if (alerts.begin(), alerts.end(), [] (const auto& a) { return a.getComponent() == nullptr; }), alerts.end());
    alerts.emplace_back (&alert);
}

void Look::closeAlerts()
{
    for (auto& alert : alerts)
    {
        auto* window = alert.getComponent();
        if (window == nullptr)
            continue;
        // An open alert belongs to the modal manager, which tells its callback
        // (result 0, as if cancelled) when it is deleted. Any other is left to
        // its owner, without this look.
        if (window->isCurrentlyModal (false))
            delete window;
        else
            window->setLookAndFeel (nullptr);
    }
    // The pointers are cleared after the loop, so a second call finds nothing left to close.
    alerts.clear();
}

void showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> done)
{
    // The menu is a copy taken by value, so this call gives the look only to the menu that is
    // shown.
    menu.setLookAndFeel (&target.getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), std::move (done));
}
} // namespace OV::UI

#include "ui/GuiHarness.h"

#include <cstdlib>

namespace juce
{
// The framework's own message pump step; plug-in builds leave modal loops
// (and so runDispatchLoopUntil) out, but this is always there.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace OV::Test
{
EditorFixture::EditorFixture() : processor (std::make_unique<OrvelProcessor>())
{
    processor->prepareToPlay (48000.0, 512);
    editor.reset (dynamic_cast<OrvelEditor*> (processor->createEditor()));
}

EditorFixture::~EditorFixture()
{
    // The host's order: editor first, then the processor.
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());
    editor.reset();
    processor.reset();
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    do
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        if (milliseconds > 0)
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

void saveForViewing (const juce::Image& image, const juce::String& name)
{
    const auto* dir = std::getenv ("ORVEL_SNAPSHOT_DIR");
    if (dir == nullptr)
        return;
    juce::File file = juce::File (juce::String (dir)).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int clicks,
                             juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, downPosition, now, clicks, dragged);
}

void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    target.mouseDown (mouseEvent (target, position, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, position));
}

void dragTo (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
{
    target.mouseDrag (mouseEvent (target, to, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, from, true));
}

void release (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition, juce::ModifierKeys mods,
              bool dragged)
{
    target.mouseUp (mouseEvent (target, position, mods, 1, downPosition, dragged));
}

void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    press (target, position, mods);
    release (target, position, position, mods);
}

void doubleClick (juce::Component& target, juce::Point<float> position)
{
    click (target, position);
    const auto e = mouseEvent (target, position, juce::ModifierKeys::leftButtonModifier, 2, position);
    target.mouseDown (e);
    target.mouseUp (mouseEvent (target, position, {}, 2, position));
    target.mouseDoubleClick (e);
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    return target.keyPressed (key);
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* b : findAll<juce::Button> (parent))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

void clickButton (juce::Button& button)
{
    click (button, button.getLocalBounds().toFloat().getCentre());
}

int parameterIndex (OrvelProcessor& processor, const juce::String& id)
{
    if (auto* p = processor.params.getParameter (id))
        return p->getParameterIndex();
    return -1;
}
} // namespace OV::Test

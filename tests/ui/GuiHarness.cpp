/*
 * Shared helpers for the UI tests, working without a real window. EditorFixture builds a prepared
 * processor and its editor, and tears them down in the host's order. Mouse input comes two ways:
 * free functions that call a component's handlers directly, and TestWindow, whose in-memory peer
 * feeds events through the framework's own dispatch on a clock it advances itself. drawnText
 * paints a component through a recording renderer, including the matrix's own frame, and turns the
 * glyph numbers it sees back into text. Other helpers pump messages, take and save snapshots,
 * compare colours, list menu items and point HOME at a temporary folder for one scope.
 */
#include "ui/GuiHarness.h"

#include <cmath>
#include <cstdlib>
#include <map>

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
    // The processor is prepared before the editor is made, so the editor starts against a running
    // sample rate and block size.
    processor->prepareToPlay (48000.0, 512);
    // Null if the processor's editor is not an OrvelEditor.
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
    // With 0 or a negative time, end is now and the loop makes exactly one pass.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    do
    {
        // Dispatches up to 10000 pending messages per pass, stopping early as soon as none are
        // left.
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        // Sleeps only when a wait was asked for, so a zero-time pump returns at once.
        if (milliseconds > 0)
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

juce::Image snapshot (juce::Component& component)
{
    // Children are included and the scale is 1, so snapshot pixels equal component pixels;
    // converting gives every caller the same ARGB format.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

void saveForViewing (const juce::Image& image, const juce::String& name)
{
    const auto* dir = std::getenv ("ORVEL_SNAPSHOT_DIR");
    // Without ORVEL_SNAPSHOT_DIR set, nothing is written.
    if (dir == nullptr)
        return;
    juce::File file = juce::File (juce::String (dir)).getChildFile (name + ".png");
    // JUCE's FileOutputStream writes after any existing content, so an older file of the same name
    // is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    // Inclusive per-channel tolerance, alpha included: a tolerance of 24 accepts a difference of
    // exactly 24 in every channel.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

namespace
{
    // The characters of the glyphs drawn, in drawing order. Contexts see only
    // glyph numbers, so each typeface's numbers are mapped back through the
    // characters the editor uses.
    struct GlyphLog
    {
        // A glyph drawn at `at`, in the painted component's pixels.
        void add (const juce::Font& font, int glyph, juce::Point<float> at)
        {
            const auto c = characterOf (font, glyph);
            if (text.isNotEmpty())
            {
                // A new line starts when the baseline moves more than half a pixel or a glyph
                // steps back left. A space goes in when the gap since the last glyph's right edge
                // exceeds 0.15 of the font height, so a 20 px font needs a gap over 3 px.
                if (std::abs (at.y - last.y) > 0.5f || at.x < last.x)
                    text << "\n";
                else if (at.x - lastRight > 0.15f * font.getHeight())
                    text << " ";
            }
            text << juce::String::charToString (c);
            last = at;
            // The right edge comes from this character's width in this font, and the next glyph's
            // gap is measured from it.
            lastRight = at.x + font.getStringWidthFloat (juce::String::charToString (c));
        }

        juce::juce_wchar characterOf (const juce::Font& font, int glyph)
        {
            auto typeface = font.getTypefacePtr();
            // One map per typeface, built the first time that typeface is seen.
            auto& map = maps[typeface.get()];
            if (map.empty())
            {
                // Holding the reference-counted pointer keeps the typeface alive, so its raw
                // pointer stays a valid map key.
                keep.add (typeface);
                juce::String chars;
                // Printable ASCII from 33 to 126; the space is left out because spaces are worked
                // out from gaps instead.
                for (juce::juce_wchar c = 33; c < 127; ++c)
                    chars << juce::String::charToString (c);
                // A few further characters, given as UTF-8 bytes.
                chars << juce::String (juce::CharPointer_UTF8 ("\xc3\x97\xe2\x86\x92\xe2\x80\xa6"));
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface->getGlyphPositions (chars, glyphs, offsets);
                // Pairs glyph i with character i, bounded by both lengths; emplace keeps the first
                // character when two share a glyph number.
                for (int i = 0; i < glyphs.size() && i < chars.length(); ++i)
                    map.emplace (glyphs[i], chars[i]);
            }
            const auto found = map.find (glyph);
            // A glyph outside every mapped character is logged as '?'.
            return found != map.end() ? found->second : (juce::juce_wchar) '?';
        }

        juce::String text;
        std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> maps;
        juce::Array<juce::Typeface::Ptr> keep;
        juce::Point<float> last;
        float lastRight = 0.0f;
    };

    // A renderer that notes every glyph it draws; its pixel p is the painted
    // component's pixel (p + offset).
    class TextRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        // Renders into image with a zero origin and the given clip, like the plain software
        // renderer, and also notes each glyph.
        TextRecorder (const juce::Image& image, const juce::RectangleList<int>& clip, GlyphLog& l, juce::Point<float> o)
            : juce::LowLevelGraphicsSoftwareRenderer (image, {}, clip), log (l), offset (o)
        {
        }

        void drawGlyph (int glyph, const juce::AffineTransform& transform) override
        {
            // The glyph's position is its transform's translation, moved by offset into the
            // painted component's pixels.
            log.add (getFont(), glyph, juce::Point<float> { transform.getTranslationX(), transform.getTranslationY() } + offset);
            // Still draws the glyph, so the picture is painted as usual.
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
        }

    private:
        GlyphLog& log;
        juce::Point<float> offset;
    };
} // namespace

juce::String drawnText (juce::Component& component)
{
    // At least 1 by 1, so a component of zero size still gets a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    GlyphLog log;
    // The matrix draws in a frame of its own before showing it: its glyphs
    // are noted there, placed where the frame is shown.
    auto matrices = findAll<OV::UI::Matrix> (component);
    if (auto* m = dynamic_cast<OV::UI::Matrix*> (&component))
        matrices.push_back (m);
    for (auto* m : matrices)
    {
        // The frame starts at the whole pixel the matrix's corner lies in.
        const auto corner = component.getLocalPoint (m, juce::Point<float>());
        // The 1e-3 nudge keeps rounding error from dropping a whole pixel: a corner at 11.9996
        // floors to 12, not 11.
        const juce::Point<float> offset { std::floor (corner.x + 1.0e-3f), std::floor (corner.y + 1.0e-3f) };
        // Glyphs drawn into the matrix's frame are recorded there, shifted to where the frame sits
        // in the component.
        m->panelFrame.makeContext = [&log, offset] (const juce::Image& frame, const juce::RectangleList<int>& clip)
        { return std::make_unique<TextRecorder> (frame, clip, log, offset); };
    }
    {
        TextRecorder recorder (image, juce::RectangleList<int> (image.getBounds()), log, {});
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }
    // The hooks capture the local log by reference, so they are cleared before it goes out of
    // scope.
    for (auto* m : matrices)
        m->panelFrame.makeContext = nullptr;
    return log.text;
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int clicks,
                             juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    // Event time and press time are both now, and pressure, orientation, rotation and tilt are all
    // zero.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, downPosition, now, clicks, dragged);
}

void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    // The left button is added to whatever modifiers are given.
    target.mouseDown (mouseEvent (target, position, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, position));
}

void dragTo (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
{
    target.mouseDrag (mouseEvent (target, to, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, from, true));
}

void release (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition, juce::ModifierKeys mods,
              bool dragged)
{
    // The modifiers are passed unchanged, so by default the button reads as already up.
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
    // A single click first, then a press and release counted as 2, then mouseDoubleClick with the
    // press event.
    const auto e = mouseEvent (target, position, juce::ModifierKeys::leftButtonModifier, 2, position);
    target.mouseDown (e);
    target.mouseUp (mouseEvent (target, position, {}, 2, position));
    target.mouseDoubleClick (e);
}

void wheel (juce::Component& target, juce::Point<float> position, float deltaY)
{
    juce::MouseWheelDetails details {};
    // Only deltaY is set; every other wheel detail stays zero.
    details.deltaY = deltaY;
    target.mouseWheelMove (mouseEvent (target, position), details);
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    return target.keyPressed (key);
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    // Returns the first button, in findAll's order, whose text matches exactly; null if none does.
    for (auto* b : findAll<juce::Button> (parent))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

void clickButton (juce::Button& button)
{
    click (button, button.getLocalBounds().toFloat().getCentre());
}

namespace
{
    // Just enough of a native window: everything happens in memory.
    class MemoryPeer : public juce::ComponentPeer
    {
    public:
        MemoryPeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags) {}

        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;

        // No native window exists; bounds are the only state, and repaint requests are dropped.
        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        // Global and local differ only by the window's position, with no frame or scale.
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        // p is in window-local coordinates, so the test is against the zero-origin bounds.
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {}; }

    private:
        juce::Rectangle<int> bounds;
    };
} // namespace

TestWindow::TestWindow (juce::Component& c) : content (&c)
{
    // The window takes the content's size and sits at the origin.
    setBounds (c.getLocalBounds());
    addAndMakeVisible (c);
    // Creating the peer goes through createNewPeer, so the window gets a MemoryPeer.
    addToDesktop (0);
    setVisible (true);
}

TestWindow::~TestWindow()
{
    removeFromDesktop();
    // Detaches the content only if it still exists, so it is not left parented to a destroyed
    // window.
    if (content != nullptr)
        removeChildComponent (content.getComponent());
}

juce::ComponentPeer* TestWindow::createNewPeer (int styleFlags, void*)
{
    return new MemoryPeer (*this, styleFlags);
}

void TestWindow::send (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    // Converts the target's point into window coordinates and hands it to the peer, so the
    // framework's own hit-testing, enter and exit, and drag tracking decide who gets it. Without a
    // peer nothing is sent.
    if (auto* peer = getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, getLocalPoint (&target, position), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void TestWindow::press (juce::Component& target, juce::Point<float> position)
{
    // Far apart in time, so no two presses make a double-click.
    time += 1000;
    // A move with no button comes first, so the pointer arrives over the target before it presses.
    send (target, position, {});
    send (target, position, juce::ModifierKeys::leftButtonModifier);
}

void TestWindow::dragTo (juce::Component& target, juce::Point<float> position)
{
    // 20 ms steps keep events in time order.
    time += 20;
    send (target, position, juce::ModifierKeys::leftButtonModifier);
}

void TestWindow::release (juce::Component& target, juce::Point<float> position)
{
    time += 20;
    send (target, position, {});
}

void TestWindow::moveTo (juce::Component& target, juce::Point<float> position)
{
    time += 20;
    send (target, position, {});
}

void TestWindow::click (juce::Component& target, juce::Point<float> position)
{
    press (target, position);
    release (target, position);
}

bool TestWindow::key (const juce::KeyPress& k)
{
    auto* peer = getPeer();
    // False when there is no peer to take the key.
    return peer != nullptr && peer->handleKeyPress (k);
}

int parameterIndex (OrvelProcessor& processor, const juce::String& id)
{
    if (auto* p = processor.params.getParameter (id))
        return p->getParameterIndex();
    // -1 for an unknown id.
    return -1;
}

namespace
{
    void setVariable (const char* name, const char* value)
    {
       #if JUCE_WINDOWS
        // _putenv_s on Windows; setenv elsewhere, with 1 asking it to overwrite.
        _putenv_s (name, value);
       #else
        setenv (name, value, 1);
       #endif
    }
} // namespace

std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    // false: items are read only from this menu's own level, and sub-menus appear only as the
    // pointer stored in each entry.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader, item.isSeparator,
                             item.subMenu.get() });
    }
    return entries;
}

ScopedHome::ScopedHome()
    : home (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvel-home-" + juce::Uuid().toString()))
{
    home.createDirectory();
    // The previous HOME is kept so the destructor can put it back.
    if (const auto* value = std::getenv ("HOME"))
    {
        previous = value;
        hadPrevious = true;
    }
    setVariable ("HOME", home.getFullPathName().toRawUTF8());
}

ScopedHome::~ScopedHome()
{
    // Restores the earlier value before deleting the folder that HOME pointed at.
    setVariable ("HOME", hadPrevious ? previous.toRawUTF8() : "");
    home.deleteRecursively();
}
} // namespace OV::Test

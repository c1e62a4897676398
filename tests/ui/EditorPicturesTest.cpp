// The editor's pictures in a few telling states, compared pixel for pixel with
// reference pictures kept beside the tests. Whatever the panels keep between
// frames must leave these unchanged. ORVEL_WRITE_PICTURES=1 writes the
// references anew (then look at them before committing).
#include "ui/GuiHarness.h"

#include "model/Params.h"
#include "ui/MatrixGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using namespace OV::Test;
namespace Geo = OV::UI::MatrixGeometry;

constexpr int initMorph = 0, glassRing = 2;

juce::File referenceFile (const juce::String& name)
{
    return juce::File (ORVEL_TEST_PICTURES).getChildFile (name + ".png");
}

// Compares the picture with its reference; a mismatch is saved beside a
// picture of the differing pixels for viewing. A handful of pixels may differ
// by one level: JUCE's linear gradients count their steps from where the
// panel sits on the display, so the same panel painted at another place (as a
// window does with every repaint area, and a kept layer does in its own image)
// can round a pixel at a colour step the other way.
void expectPicture (const juce::Image& picture, const juce::String& name)
{
    const auto file = referenceFile (name);
    if (std::getenv ("ORVEL_WRITE_PICTURES") != nullptr)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    const auto reference = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (reference.isValid()) << "no reference picture " << file.getFullPathName();
    ASSERT_EQ (reference.getBounds(), picture.getBounds()) << name;

    juce::Image marks (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    int differing = 0, worst = 0;
    juce::Point<int> first { -1, -1 };
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = picture.getPixelAt (x, y), b = reference.getPixelAt (x, y);
            const int d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            if (d > 0)
            {
                if (differing++ == 0)
                    first = { x, y };
                marks.setPixelAt (x, y, juce::Colours::red);
            }
            worst = std::max (worst, d);
        }
    EXPECT_TRUE (differing <= 16 && worst <= 1) << name << ": " << differing << " pixels differ, by up to " << worst << ", the first at "
                             << first.toString();
    if (differing > 0)
    {
        saveForViewing (picture, name + "-now");
        saveForViewing (marks, name + "-differs");
    }
}

// The editor at a scale, on a factory patch, its animation at a fixed moment.
struct Pictures : EditorFixture
{
    explicit Pictures (int patch, int percent = 100)
    {
        editor->setSize (OV::UI::Root::logicalWidth * percent / 100, OV::UI::Root::logicalHeight * percent / 100);
        processor->selectPatch (patch);
        state().select ({});
        root().matrix.now = [] { return 1234.0; };
        root().matrix.startTime = 0.0;
        frame();
    }

    // One tick of every frame timer, as the window would see before painting.
    void frame()
    {
        root().matrix.timerCallback();
        root().output.timerCallback();
        root().morph.pad.timerCallback();
    }

    // The editor's pixels over a logical area of the root.
    juce::Image picture (juce::Rectangle<int> logical)
    {
        frame();
        const float scale = (float) editor->getWidth() / (float) OV::UI::Root::logicalWidth;
        const auto area = (logical.toFloat() * scale).getSmallestIntegerContainer();
        return editor->createComponentSnapshot (area, true, 1.0f).convertedToFormat (juce::Image::ARGB);
    }

    juce::Image matrixPicture() { return picture (root().matrix.getBounds()); }

    OV::UI::Matrix& matrix() { return root().matrix; }

    // The first used slot, and its block's centre and port in the matrix.
    int firstSlot() const
    {
        for (int i = 0; i < OV::numInstances; ++i)
            if (processor->layout.insts[(size_t) i].used)
                return i;
        return -1;
    }
    juce::Point<int> cellOf (int slot) const { return Geo::cellOf (processor->layout.insts[(size_t) slot]); }
};

TEST (EditorPictures, WholeEditorAndMatrixOnFactoryPatchesAtBothScales)
{
    {
        Pictures f (initMorph);
        expectPicture (f.picture ({ 0, 0, 1280, 800 }), "init-morph-100");
    }
    {
        Pictures f (glassRing, 200);
        expectPicture (f.matrixPicture(), "glass-ring-matrix-200");
    }
}

TEST (EditorPictures, MatrixGesturesAndHover)
{
    Pictures f (initMorph);
    auto& m = f.matrix();
    const int slot = f.firstSlot();
    ASSERT_GE (slot, 0);
    const auto cell = f.cellOf (slot);

    // A hovered block lights its port and the other instances of its definition.
    m.mouseMove (mouseEvent (m, Geo::blockRect (cell).getCentre()));
    expectPicture (f.matrixPicture(), "matrix-hover-block");
    m.mouseExit (mouseEvent (m, { 0.0f, 0.0f }));

    // A wire pulled from the port, the pointer over open ground.
    const auto port = Geo::portOf (cell);
    press (m, port);
    dragTo (m, port, { 330.0f, 300.0f });
    expectPicture (f.matrixPicture(), "matrix-wire-drag");
    release (m, { 330.0f, 300.0f }, port, {}, true);

    // A definition dragged over an empty cell, then over a block of another
    // definition.
    const int other = (Geo::defOf (f.processor->layout.insts[(size_t) slot]) + 1) % f.processor->layout.numDefs;
    const auto over = [&] (juce::Point<float> p)
    {
        m.itemDragMove ({ juce::var ("def:" + juce::String (other)), &f.root().palette, p.roundToInt() });
    };
    juce::Point<int> empty { -1, -1 };
    for (int i = 0; i < OV::gridSize * OV::gridSize && empty.x < 0; ++i)
        if (Geo::instOnCell (f.processor->layout, { i % OV::gridSize, i / OV::gridSize }) < 0)
            empty = { i % OV::gridSize, i / OV::gridSize };
    ASSERT_GE (empty.x, 0);
    over (Geo::blockRect (empty).getCentre());
    expectPicture (f.matrixPicture(), "matrix-drop-empty");
    over (Geo::blockRect (cell).getCentre());
    expectPicture (f.matrixPicture(), "matrix-drop-replace");
}

TEST (EditorPictures, PadAndOutputWhileAPathPlays)
{
    Pictures f (initMorph);
    auto& engine = f.processor->engine;
    // The engine as it publishes while two voices follow the path: gains,
    // voice positions and a sine in the scope.
    engine.live.store (true);
    const float gains[] { 0.3f, 0.7f, 0.5f, 0.2f };
    for (size_t k = 0; k < 4; ++k)
        engine.outGain[k].store (gains[k]);
    engine.morphX.store (0.4f);
    engine.morphY.store (0.6f);
    engine.voiceOn[0].store (true);
    engine.voiceX[0].store (0.25f);
    engine.voiceY[0].store (0.7f);
    engine.voiceOn[3].store (true);
    engine.voiceX[3].store (0.8f);
    engine.voiceY[3].store (0.3f);
    for (int i = 0; i < OV::Engine::scopeSize; ++i)
        engine.scope[(size_t) i].store (0.8f * std::sin (0.0491f * (float) i));
    engine.scopePos.store (1500);

    expectPicture (f.picture ({ 0, 590, 1280, 210 }), "pad-output-playing");
    expectPicture (f.matrixPicture(), "matrix-playing");
}
} // namespace
